/*
 * Tests ConversionLog, which collects one entry per problem met during a conversion. Each entry
 * has a text, a RecordKind and an EntryCause, and log.text() always equals the entries' texts
 * joined in order. Most texts end in "_" as a separator. writeFile turns each underscore into CR
 * LF when it writes the log, plus any store error text, to a file named from the local time.
 * Helpers give each file test its own folder and environment, restored when the test ends, and
 * localTime builds the exact clock reading that a file name is derived from.
 */
#include "conversion/conversion_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace va = vantrel::conversion;
namespace fs = std::filesystem;

namespace {

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        // The process id plus a counter give each folder a distinct name, both across processes
        // and within one.
        static int counter = 0;
        m_path = fs::temp_directory_path() / ("vantrel_log_test_" + std::to_string(::getpid()) +
                                              "_" + std::to_string(++counter));
        fs::create_directories(m_path);
    }

    ~ScratchFolder() {
        // Removal errors are ignored, so the destructor never throws.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Sets an environment variable (or unsets it for std::nullopt) for the life of the object.
class ScopedEnv {
public:
    // std::nullopt means unset; the destructor restores the earlier value, or its absence.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }

    ~ScopedEnv() { set(m_old); }

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

    const char* m_name;
    std::optional<std::string> m_old;
};

std::string readFile(const fs::path& path) {
    // Binary mode keeps CR LF, so the exact bytes can be compared.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::chrono::system_clock::time_point
localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so year 2024, month 3 becomes tm_year 124
    // and tm_mon 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide whether summer time applies, so the result is the given wall-clock
    // time in the local zone, which is what logFileName reads back.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Type name, voucher number and date, in that order, as the expected texts show.
const va::VoucherRef kSale{"Sales", "S/12", "01-04-2023"};

} // namespace

TEST(ConversionLog, EntryForms) {
    struct Case {
        const char* name;
        std::function<void(va::ConversionLog&)> write;
        std::string text;
        va::RecordKind kind;
        va::EntryCause cause;
    };

    using K = va::RecordKind;
    using C = va::EntryCause;
    // Each case writes exactly one entry; the loop checks that its text is both the whole log and
    // the entry's own text, with the expected kind and cause.
    const Case kCases[] = {
        {"account group refused",
         [](auto& log) {
             // The source table and key are kept on the entry but never appear in its text.
             log.refused(K::AccountGroup, {"ACGROUP", "7"}, "Debtors", "Exists");
         },
         "Account Group Name : Debtors - Exists_", K::AccountGroup, C::EngineRefused},
        {"ledger refused", [](auto& log) { log.refused(K::Ledger, {}, "Cash", "Bad"); },
         "Ledger Name : Cash - Bad_", K::Ledger, C::EngineRefused},
        {"broker refused", [](auto& log) { log.refused(K::Broker, {}, "Ram", "Bad"); },
         "Salesman Name : Ram - Bad_", K::Broker, C::EngineRefused},
        {"item refused", [](auto& log) { log.refused(K::Item, {}, "Soap", "Bad"); },
         "Item Name : Soap - Bad_", K::Item, C::EngineRefused},
        {"material centre refused",
         [](auto& log) { log.refused(K::MaterialCentre, {}, "Depot", "Bad"); },
         "Material Centre : Depot - Bad_", K::MaterialCentre, C::EngineRefused},
        {"sale type refused ends in CR LF",
         [](auto& log) { log.refused(K::SaleType, {}, "Local", "Exists"); },
         "ST Name : Local - Exists\r\n", K::SaleType, C::EngineRefused},
        {"purchase type refused ends in CR LF",
         [](auto& log) { log.refused(K::PurchaseType, {}, "Central", "Exists"); },
         "PT Name : Central - Exists\r\n", K::PurchaseType, C::EngineRefused},
        {"bill sundry refused", [](auto& log) { log.refused(K::BillSundry, {}, "Freight", "Bad"); },
         "Bill Sundry Name : Freight - Bad_", K::BillSundry, C::EngineRefused},
        {"voucher refused",
         [](auto& log) {
             // The text reads "<type> voucher with Vch No : <number> on <date> - <reason>_".
             log.voucherRefused(K::InventoryVoucher, {"mdis", "9"}, kSale, "No");
         },
         "Sales voucher with Vch No : S/12 on 01-04-2023 - No_", K::InventoryVoucher,
         C::EngineRefused},
        {"voucher not sent: items",
         [](auto& log) { log.voucherNotSent({}, kSale, va::VoucherProblem::TooManyItems); },
         "Sales voucher with Vch No : S/12 - Maximum number of items present in this voucher "
         "exceeds 999_",
         K::InventoryVoucher, C::NotSent},
        {"voucher not sent: total",
         [](auto& log) { log.voucherNotSent({}, kSale, va::VoucherProblem::TotalBelowZero); },
         "Sales voucher with Vch No : S/12 - Total voucher amt of this voucher is less than zero_",
         K::InventoryVoucher, C::NotSent},
        {"voucher not sent: challan",
         [](auto& log) {
             // Not-sent entries name the voucher type and number but not the date, and carry a
             // fixed text for each VoucherProblem.
             log.voucherNotSent({}, kSale, va::VoucherProblem::PartlyAdjustedAgainstChallan);
         },
         "Sales voucher with Vch No : S/12 - This voucher is partially adjusted against challan_",
         K::InventoryVoucher, C::NotSent},
        {"order without type name",
         [](auto& log) {
             // With an empty type name, the text starts with the space that would have followed
             // it.
             log.voucherRefused(K::InventoryVoucher, {}, {"", "5", "02-04-2023"}, "No");
         },
         " voucher with Vch No : 5 on 02-04-2023 - No_", K::InventoryVoucher, C::EngineRefused},
        {"group row failed",
         [](auto& log) { log.recordFailed(K::AccountGroup, {}, "Debtors", "Overflow"); },
         "RTE error while importing  Debtors[Account Group]: Overflow_", K::AccountGroup,
         C::RecordFailed},
        {"ledger row failed", [](auto& log) { log.recordFailed(K::Ledger, {}, "Cash", "E"); },
         "RTE error while importing  Cash[ledger]: E_", K::Ledger, C::RecordFailed},
        {"item row failed", [](auto& log) { log.recordFailed(K::Item, {}, "Soap", "E"); },
         "RTE error while importing  Soap[item]: E_", K::Item, C::RecordFailed},
        {"centre row failed",
         [](auto& log) { log.recordFailed(K::MaterialCentre, {}, "Depot", "E"); },
         "RTE error while importing  Depot[Material Center]: E_", K::MaterialCentre,
         C::RecordFailed},
        {"accounting voucher failed",
         [](auto& log) {
             // Accounting voucher failures begin with "RTE error while importing" and inventory
             // ones with "Error while importing", both with two spaces before the voucher.
             log.voucherFailed(K::AccountingVoucher, {}, {"Payment", "3", "05-04-2023"}, "E");
         },
         "RTE error while importing  Payment voucher with Vch No : 3 on 05-04-2023: E_",
         K::AccountingVoucher, C::RecordFailed},
        {"inventory voucher failed",
         [](auto& log) { log.voucherFailed(K::InventoryVoucher, {}, kSale, "E"); },
         "Error while importing  Sales voucher with Vch No : S/12 on 01-04-2023: E_",
         K::InventoryVoucher, C::RecordFailed},
        {"group importer failed",
         [](auto& log) { log.importerFailed(K::AccountGroup, "No current record."); },
         "RTE error while importing Accounts groupNo current record._", K::AccountGroup,
         C::ImporterFailed},
        {"ledger importer failed", [](auto& log) { log.importerFailed(K::Ledger, "E"); },
         "RTE while importing ledgers E_", K::Ledger, C::ImporterFailed},
        {"item importer failed", [](auto& log) { log.importerFailed(K::Item, "E"); },
         "RTE while importing items E_", K::Item, C::ImporterFailed},
        {"centre importer failed", [](auto& log) { log.importerFailed(K::MaterialCentre, "E"); },
         "RTE while importing material centers E_", K::MaterialCentre, C::ImporterFailed},
        {"inventory importer failed",
         [](auto& log) { log.importerFailed(K::InventoryVoucher, "E"); },
         "RTE while importing inventory vouchers E_", K::InventoryVoucher, C::ImporterFailed},
        {"accounting importer failed",
         [](auto& log) { log.importerFailed(K::AccountingVoucher, "E"); },
         "RTE while importing accounting vouchers E_", K::AccountingVoucher, C::ImporterFailed},
        {"blank item name names its code",
         [](auto& log) {
             // The table and code of the blank record go into the text, since there is no name to
             // show.
             log.blankName(K::Item, {"pro", "12"});
         },
         "Error: Blank Item Name found (code '12' of pro)_", K::Item, C::BlankName},
        {"blank ledger name names its code",
         [](auto& log) {
             log.blankName(K::Ledger, {"order", "A1"});
         },
         "Error: Blank Ledger Name found (code 'A1' of order)_", K::Ledger, C::BlankName},
        {"connect failed with its cause", [](auto& log) { log.connectFailed("OpenDB false"); },
         "Unable to connect to database. OpenDB false._", K::Engine, C::Message},
        {"connect failed without a cause", [](auto& log) { log.connectFailed(); },
         "Unable to connect to database._", K::Engine, C::Message},
        {"engine unusable, with its cause",
         [](auto& log) { log.engineNotInstalled("Company.Load: no such object."); },
         "Error: Pelm is not correctly installed on this PC. Company.Load: no such object._",
         K::Engine, C::Message},
        {"engine missing", [](auto& log) { log.engineNotInstalled(); },
         "Error: Pelm is not correctly installed on this PC._", K::Engine, C::Message},
        {"any text", [](auto& log) { log.add("Something"); }, "Something_", K::Other, C::Message},
        {"store could not open the export",
         [](auto& log) {
             // Open problems take the prefix "Error in OpenDBCon: " and query problems "Error : ";
             // neither shows the table.
             log.storeProblem({vantrel::source::StoreProblem::Kind::Open, {}, "no such folder", 0});
         },
         "Error in OpenDBCon: no such folder_", K::Store, C::Message},
        {"store query failed",
         [](auto& log) {
             log.storeProblem(
                 {vantrel::source::StoreProblem::Kind::Query, "pro", "no such column", 0});
         },
         "Error : no such column_", K::Store, C::Message},
        {"a damaged table, with the records it costs",
         [](auto& log) {
             // A count above 0 is appended in brackets; the next case, with 0, leaves it out as an
             // unknown count.
             log.storeProblem({vantrel::source::StoreProblem::Kind::Table, "order",
                               "the file is cut short", 71});
         },
         "Marg export, order: the file is cut short [71 records affected]_", K::Store, C::Message},
        {"unreadable values, count unknown",
         [](auto& log) {
             log.storeProblem(
                 {vantrel::source::StoreProblem::Kind::Value, "pend", "final holds text", 0});
         },
         "Marg export, pend: final holds text_", K::Store, C::Message},
    };
    // Sale and purchase type refusals end in CR LF instead of the underscore, and the importer
    // texts differ in spacing from kind to kind, so each text is compared whole.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        va::ConversionLog log;
        c.write(log);
        EXPECT_EQ(log.text(), c.text);
        ASSERT_EQ(log.entries().size(), 1U);
        EXPECT_EQ(log.entries()[0].text, c.text);
        EXPECT_EQ(log.entries()[0].kind, c.kind);
        EXPECT_EQ(log.entries()[0].cause, c.cause);
        // Every form, even one with empty parts, makes the log non-blank.
        EXPECT_FALSE(log.isBlank());
    }
}

TEST(ConversionLog, RecordKeepsSourceNameAndReason) {
    va::ConversionLog log;
    // The key pair is stored as source.table and source.key.
    log.refused(va::RecordKind::Ledger, {"order", "A01"}, "Cash", "Name exists");
    log.voucherRefused(va::RecordKind::InventoryVoucher, {"mdis", "77"}, kSale, "No series");
    ASSERT_EQ(log.entries().size(), 2U);
    const va::LogEntry& ledger = log.entries()[0];
    EXPECT_EQ(ledger.source.table, "order");
    EXPECT_EQ(ledger.source.key, "A01");
    EXPECT_EQ(ledger.name, "Cash");
    EXPECT_EQ(ledger.reason, "Name exists");
    const va::LogEntry& voucher = log.entries()[1];
    EXPECT_EQ(voucher.source.key, "77");
    // For a voucher, name holds the voucher number, not its type.
    EXPECT_EQ(voucher.name, "S/12");
    EXPECT_EQ(voucher.reason, "No series");
    // text() is the entries' texts joined with nothing between them.
    EXPECT_EQ(log.text(), ledger.text + voucher.text);
}

TEST(ConversionLog, ErrorTextFromElsewhereBecomesOneRecordPerEntry) {
    va::ConversionLog log;
    log.add("First");
    // The text is split after each underscore into "Error : no such table_", "Error : syntax_" and
    // a final "tail" without one, each of the given kind.
    log.appendErrorText("Error : no such table_Error : syntax_tail", va::RecordKind::Store);
    EXPECT_EQ(log.text(), "First_Error : no such table_Error : syntax_tail");
    // One entry from add, plus three from the split text.
    ASSERT_EQ(log.entries().size(), 4U);
    EXPECT_EQ(log.entries()[1].reason, "Error : no such table");
    EXPECT_EQ(log.entries()[3].text, "tail");
    // Only the three split entries are Store; the first one, from add, is Other.
    EXPECT_EQ(log.countByKind().at(va::RecordKind::Store), 3U);

    // replace drops every entry and leaves a single one of the given kind.
    log.replace("Unable to connect to database._", va::RecordKind::Engine);
    EXPECT_EQ(log.text(), "Unable to connect to database._");
    ASSERT_EQ(log.entries().size(), 1U);
    EXPECT_EQ(log.entries()[0].kind, va::RecordKind::Engine);

    log.clear();
    EXPECT_TRUE(log.isBlank());
    EXPECT_TRUE(log.entries().empty());
    // Empty error text adds no entry.
    log.appendErrorText("", va::RecordKind::Store);
    EXPECT_TRUE(log.entries().empty());
}

TEST(ConversionLog, CountsEntriesPerKind) {
    va::ConversionLog log;
    log.refused(va::RecordKind::Item, {}, "A", "x");
    log.refused(va::RecordKind::Item, {}, "B", "x");
    log.recordFailed(va::RecordKind::Item, {}, "C", "x");
    log.refused(va::RecordKind::Ledger, {}, "D", "x");
    const auto counts = log.countByKind();
    // Refusals and row failures of the same kind are counted together.
    EXPECT_EQ(counts.at(va::RecordKind::Item), 3U);
    EXPECT_EQ(counts.at(va::RecordKind::Ledger), 1U);
    // Kinds with no entries are absent from the map rather than present with 0, so at() would
    // throw for them.
    EXPECT_EQ(counts.count(va::RecordKind::AccountGroup), 0U);
    // count narrows the tally to one kind and one cause.
    EXPECT_EQ(log.count(va::RecordKind::Item, va::EntryCause::EngineRefused), 2U);
    EXPECT_EQ(log.count(va::RecordKind::Item, va::EntryCause::RecordFailed), 1U);
    EXPECT_EQ(va::kindName(va::RecordKind::AccountGroup), "Account Group");
}

TEST(ConversionLog, BlankLog) {
    va::ConversionLog log;
    EXPECT_TRUE(log.isBlank());
    // Whitespace-only error text adds nothing.
    log.appendErrorText("   ", va::RecordKind::Other);
    EXPECT_TRUE(log.isBlank());
    log.add("");
    EXPECT_FALSE(log.isBlank()); // the separator alone is an entry
}

TEST(ConversionLogFile, OneLinePerEntryWithCrLfAndStoreErrorsLast) {
    ScratchFolder folder;
    va::ConversionLog log;
    log.refused(va::RecordKind::Ledger, {}, "Cash", "Exists");
    log.refused(va::RecordKind::Item, {}, "Soap", "Bad");
    // A fixed time, so the file name is known in advance.
    const auto now = localTime(2024, 3, 5, 7, 8, 9);

    struct Case {
        const char* name;
        const char* storeErrors;
        std::string contents;
    };

    // Each underscore becomes CR LF and one more CR LF ends the file, so two entries give a blank
    // third line.
    const Case kCases[] = {
        {"two entries give three lines, the last empty", "",
         "Ledger Name : Cash - Exists\r\nItem Name : Soap - Bad\r\n\r\n"},
        // The same log written again: store errors are appended after the run's entries.
        {"store error text follows the entries", "Error : no such table_",
         "Ledger Name : Cash - Exists\r\nItem Name : Soap - Bad\r\nError : no such table\r\n"
         "\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Store error text given here goes after the log's own entries.
        const va::LogFileResult result = log.writeFile(c.storeErrors, folder.path(), now);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.path, folder.path() / "MargErrorList_20240305_070809.txt");
        // Written again in the same second: the file is overwritten, not appended to.
        EXPECT_EQ(readFile(result.path), c.contents);
    }
    // writeFile also added the store error text to the log as one Store entry; the first pass,
    // with empty text, added none.
    EXPECT_EQ(log.countByKind().at(va::RecordKind::Store), 1U);
}

TEST(ConversionLogFile, UnderscoresAndSpecialEndingsInTheFile) {
    ScratchFolder folder;
    va::ConversionLog log;
    // Two blank-name entries each get their own line.
    log.blankName(va::RecordKind::Item, {"pro", "7"});
    log.blankName(va::RecordKind::Item, {"pro", "8"});
    // The underscore inside the name is treated like a separator and also becomes a line break.
    // This entry's own CR LF stands where an underscore would be, so no empty line follows it.
    log.refused(va::RecordKind::SaleType, {}, "Local_Sale", "Exists");
    log.add("end");
    // Any time will do here, since only the contents are compared.
    const auto result = log.writeFile("", folder.path(), std::chrono::system_clock::now());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(readFile(result.path), "Error: Blank Item Name found (code '7' of pro)\r\n"
                                     "Error: Blank Item Name found (code '8' of pro)\r\n"
                                     "ST Name : Local\r\nSale - Exists\r\nend\r\n\r\n");
}

TEST(ConversionLogFile, NameIsLocalDateAndTime) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* name;
    };

    // The cases include a year end and a midnight, which checks the zero padding of every field.
    static const Case kCases[] = {
        {2024, 3, 5, 7, 8, 9, "MargErrorList_20240305_070809.txt"},
        {2023, 12, 31, 23, 59, 58, "MargErrorList_20231231_235958.txt"},
        {2025, 1, 1, 0, 0, 0, "MargErrorList_20250101_000000.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The name is MargErrorList_, then four-digit year and two-digit month and day, an
        // underscore, then two-digit hour, minute and second.
        EXPECT_EQ(va::logFileName(localTime(c.year, c.month, c.day, c.hour, c.minute, c.second)),
                  c.name);
    }
}

TEST(ConversionLogFile, TemporaryFolderPrefersTempThenTmpdir) {
    struct Case {
        const char* name;
        std::optional<std::string> temp;
        std::optional<std::string> tmpdir;
        std::string folder;
    };

    const Case kCases[] = {
        {"TEMP wins", "/from/temp", "/from/tmpdir", "/from/temp"},
        {"TMPDIR without TEMP", std::nullopt, "/from/tmpdir", "/from/tmpdir"},
        {"empty TEMP counts as unset", "", "/from/tmpdir", "/from/tmpdir"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both variables are set for each case and restored at the end of that pass.
        ScopedEnv temp("TEMP", c.temp);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(va::temporaryFolder(), fs::path(c.folder));
    }
    ScopedEnv temp("TEMP", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", std::nullopt);
    // With neither variable set a folder is still found; the test does not fix which one.
    EXPECT_TRUE(va::temporaryFolder().has_value());
}

TEST(ConversionLogFile, WritesIntoTemp) {
    ScratchFolder folder;
    ScopedEnv temp("TEMP", folder.path().string());
    va::ConversionLog log;
    log.add("one");
    // Without a folder and a time, writeFile uses temporaryFolder and the current time.
    const va::LogFileResult result = log.writeFile("");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path.parent_path(), folder.path());
    // One entry gives its own line plus the closing empty line.
    EXPECT_EQ(readFile(result.path), "one\r\n\r\n");
}

TEST(ConversionLogFile, UnwritableFolderIsAnError) {
    ScratchFolder folder;
    // A folder that does not exist, and a "folder" that is a plain file: neither can take a
    // file, even for a user who may write anywhere.
    std::ofstream(folder.path() / "plain").put('x');
    // A missing folder, and a path that names a plain file.
    const fs::path kFolders[] = {folder.path() / "missing", folder.path() / "plain"};
    for (const fs::path& target : kFolders) {
        SCOPED_TRACE(target.string());
        va::ConversionLog log;
        log.add("one");
        const va::LogFileResult result =
            log.writeFile("", target, std::chrono::system_clock::now());
        EXPECT_FALSE(result.ok);
        // The error names the folder that could not be written to.
        EXPECT_NE(result.error.find(target.string()), std::string::npos) << result.error;
    }
}
