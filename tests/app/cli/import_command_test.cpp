/*
 * Runs the built program's `import` command, and a few others, against a generated export of 20
 * vouchers and a fresh reference company, checking exit status, messages on both streams and the
 * files a run writes. The ImportCommand fixture builds the argument prefix and the masters run
 * that most tests repeat. Tests that damage the export rewrite bytes of order.dbf with the dBASE
 * header helpers and fieldSpan before running. Exit status 2 marks a run stopped by its arguments
 * or by a company it cannot open or write, and 1 is expected where the run logs refusals or
 * damage.
 */
#include "reference_engine/pelm_company.h"
#include "rules/value_rules.h"
#include "sample/marg_sample.h"
#include "support/dbf_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace vantrel::cli {
namespace {

using testing::PelmCompany;
using testing::TempDir;
using Outcome = testing::ProgramOutcome;
using testing::runVantrel;

// A generated export and a fresh reference company to import it into.
struct ImportCommand {
    // Members are built before this body runs, so exportDir already exists when the sample is
    // written into it.
    ImportCommand() {
        sample::MargSampleOptions options;
        options.outDir = exportDir.path();
        options.vouchers = 20;
        EXPECT_TRUE(sample::writeMargSample(options).ok);
    }

    // Holds just the export, the company and the year; each test appends the masters or vouchers
    // choice and whatever other options it needs.
    std::string base() const {
        return "import --marg '" + exportDir.path().string() + "' --pelm-home '" +
               company.homeText() + "' --company " + company.code + " --year 2024";
    }

    std::string logFile() const { return (scratch / "log.txt").string(); }

    // A masters run with the groups mapped automatically, its log in logFile().
    Outcome importMasters() const {
        return runVantrel(base() + " --masters --confirm-state --map-groups auto --log '" +
                              logFile() + "'",
                          scratch);
    }

    PelmCompany company;
    TempDir exportDir;
    TempDir scratch;
};

TEST(ImportCommand, ArgumentsThatStopTheRunBeforeItStarts) {
    ImportCommand f;

    struct Case {
        const char* name;
        std::string arguments;
        const char* stderrHolds;
    };

    // Each case must end with status 2 before any import starts. 31-02-2024 is laid out correctly
    // but names no real day, so it tests date validity rather than layout. 01-04-2025 is a real
    // day that lies outside the 2024 financial year.
    const std::vector<Case> cases = {
        {"state not confirmed", f.base() + " --masters",
         "Error: Kindly select the same state in Pelm Company as that in the Marg Company"},
        {"nothing chosen", f.base() + " --confirm-state",
         "Alert!: Kindly select Masters and Vouchers to proceed with the import."},
        {"date not a date", f.base() + " --masters --confirm-state --from 31-02-2024",
         "--from takes a date written DD-MM-YYYY"},
        {"date outside the year", f.base() + " --masters --confirm-state --to 01-04-2025",
         "Kindly select date in between the current financial year of the company!"},
        {"year not four digits", f.base() + " --masters --confirm-state --year 24", "--year"},
        {"unknown stock option", f.base() + " --masters --stock lots", "--stock"},
        {"missing export", "import --company 0001 --year 2024", "--marg"},
        {"export folder missing",
         "import --marg /no/such --pelm-home '" + f.company.homeText() +
             "' --company 0001 --year 2024 --masters --confirm-state",
         "Error: Error in OpenDBCon: "},
        {"company missing",
         "import --marg '" + f.exportDir.path().string() + "' --pelm-home '" +
             f.company.homeText() + "' --company 0999 --year 2024 --masters --confirm-state",
         "Unable to connect to database."},
        {"automation link outside Windows",
         f.base() + " --masters --confirm-state --engine automation",
         "the automation engine link exists only in the Windows build"},
        {"unknown engine link", f.base() + " --masters --confirm-state --engine real", "--engine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = runVantrel(c.arguments, f.scratch);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(c.stderrHolds), std::string::npos) << outcome.err;
    }
}

TEST(ImportCommand, ARunReportsCompletionAndASecondOneWritesTheLog) {
    ImportCommand f;
    const std::string logFile = (f.scratch / "log.txt").string();
    const std::string arguments =
        f.base() + " --masters --confirm-state --map-groups auto --log '" + logFile + "'";
    // The first run on a fresh company saves the masters. Either 0 or 1 passes, and the group
    // mapping is reported on standard error.
    Outcome first = runVantrel(arguments, f.scratch);
    EXPECT_LE(first.status, 1) << first.err;
    EXPECT_NE(first.out.find("Success: The masters have been imported successfully!"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.err.find("Group mapping: "), std::string::npos) << first.err;

    // Everything the first run saved is refused as a duplicate by the second.
    Outcome second = runVantrel(arguments, f.scratch);
    // Exit 1 because the duplicate refusals are logged. The log is expected with CRLF line ends.
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.out.find("Conversion log: " + logFile), std::string::npos) << second.out;
    const std::string log = testing::readBytes(logFile);
    EXPECT_NE(log.find("already exists"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n"), std::string::npos);
}

// A full disk, made real: no file the program writes may grow past 300 KB, which the company's
// write-ahead log soon does, while the export's store stays below it.
TEST(ImportCommand, ACompanyThatCannotBeWrittenStopsTheRunWithExitTwo) {
    ImportCommand f;
    const std::string logFile = (f.scratch / "log.txt").string();
    const std::string arguments =
        f.base() + " --masters --confirm-state --map-groups auto --log '" + logFile + "'";
    // dash counts the limit in blocks of 512 bytes; the signal would end the program instead
    // of letting the write fail.
    const Outcome outcome = runVantrel(arguments, f.scratch, "trap '' XFSZ; ulimit -f 600; exec ");

    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("The import stopped: the Pelm company cannot be written"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out.find("imported successfully"), std::string::npos) << outcome.out;
    const std::string log = testing::readBytes(logFile);
    EXPECT_NE(log.find("the company cannot be written, so the import stops here"),
              std::string::npos)
        << log;
    std::size_t entries = 0;
    // Counts every occurrence, stepping one byte past each match; a run that kept trying each
    // remaining record would log many.
    for (std::size_t at = log.find("cannot be written, so"); at != std::string::npos;
         at = log.find("cannot be written, so", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "one entry, not one per record left";

    // The company is whole: it opens and takes the same import once the disk has room.
    const Outcome again = runVantrel(arguments, f.scratch);
    EXPECT_LE(again.status, 1) << again.err;
    EXPECT_NE(again.out.find("The masters have been imported successfully!"), std::string::npos);
}

// Eight causes once printed the same line, led by the store's index entries and run together
// by raw separators.
TEST(ImportCommand, AConnectionThatFailsSaysWhyInPlainWords) {
    ImportCommand f;
    const std::filesystem::path notInstalled = f.scratch / "empty-folder";
    std::filesystem::create_directories(notInstalled);
    const std::filesystem::path aFile = f.scratch / "a-file";
    std::ofstream(aFile) << "x";
    // An installation whose data pointer names a folder that is not there.
    const std::filesystem::path moved = f.scratch / "moved";
    std::filesystem::copy(f.company.home(), moved, std::filesystem::copy_options::recursive);
    // Truncating DP.txt and writing a path under scratch that is never created leaves the copied
    // installation pointing at a missing data folder.
    std::ofstream(moved / "SYSTEM" / "DP.txt", std::ios::trunc) << (f.scratch / "gone").string();

    const std::string marg = "import --marg '" + f.exportDir.path().string() + "'";
    const std::string home = " --pelm-home '" + f.company.homeText() + "'";

    struct Case {
        const char* name;
        std::string arguments;
        const char* cause;
    };

    // Every case shares the lead-in "Unable to connect to database. " checked below, so only the
    // cause text tells the cases apart.
    const std::vector<Case> cases = {
        {"company code unknown", marg + home + " --company 0999 --year 2024",
         "Company 0999 not found in "},
        {"year the company does not have", marg + home + " --company 0001 --year 2031",
         "Financial year 2031 not found in company 0001"},
        {"home missing",
         marg + " --pelm-home '" + (f.scratch / "nowhere").string() +
             "' --company 0001 --year 2024",
         "the folder does not exist"},
        {"home is a file",
         marg + " --pelm-home '" + aFile.string() + "' --company 0001 --year 2024",
         "it is a file, not a folder"},
        {"home is not an installation",
         marg + " --pelm-home '" + notInstalled.string() + "' --company 0001 --year 2024",
         "so it is not a Pelm installation"},
        {"data pointer names a missing folder",
         marg + " --pelm-home '" + moved.string() + "' --company 0001 --year 2024",
         "does not exist (the installation's data pointer names it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runVantrel(c.arguments + " --masters --confirm-state", f.scratch);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find("Error: Unable to connect to database. "), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(c.cause), std::string::npos) << outcome.err;
        // Neither index-creation text nor raw "._" separators may reach the user; only the plain
        // cause is shown.
        EXPECT_EQ(outcome.err.find("Error creating index"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("._"), std::string::npos) << "separators shown as line ends";
    }
}

// A header whose record count is stale once lost most ledgers without a word: exit 0, no log.
TEST(ImportCommand, ATableTheReaderFindsDamagedIsReportedByInfoAndByTheRun) {
    ImportCommand f;
    const std::filesystem::path orderFile = f.exportDir / "order.dbf";
    std::string bytes = testing::readBytes(orderFile);
    // Bytes 4 to 7 of a dBASE header hold the little-endian record count. Lowering it to 11 leaves
    // the later records uncounted; for example, 30 parties leave 19, the number both messages must
    // report.
    const std::uint32_t parties = testing::getLe(bytes, 4, 4);
    // At least twelve records are needed so the stale count leaves some records beyond it.
    ASSERT_GT(parties, 11u);
    testing::putLe(bytes, 4, 11, 4);
    testing::writeBytes(orderFile, bytes);
    const std::string beyond = std::to_string(parties - 11);

    const Outcome info =
        runVantrel("marg info --marg '" + f.exportDir.path().string() + "'", f.scratch);
    // marg info exits 1, not 2, on a table it finds damaged.
    EXPECT_EQ(info.status, 1) << info.out << info.err;
    EXPECT_NE(info.out.find("the header counts 11 records, but the file holds " + beyond +
                            " more whole records"),
              std::string::npos)
        << info.out;

    const Outcome run = f.importMasters();
    // The run reports the same damage in its log, with the number of records affected, and exits 1
    // instead of 0.
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string log = testing::readBytes(f.logFile());
    EXPECT_NE(log.find("Marg export, order: the header counts 11 records, but the file holds " +
                       beyond + " more whole records"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[" + beyond + " records affected]"), std::string::npos) << log;
}

// Where a field's value starts in a record of the dBASE file `bytes`, and its width.
std::pair<std::size_t, std::size_t> fieldSpan(const std::string& bytes, std::string_view name) {
    // Field descriptors begin at byte 32, 32 bytes each, up to the 0x0D terminator. A field's name
    // runs from the descriptor's start to its first NUL, and its width is byte 16. Offsets
    // accumulate from 1, so a found field never has offset 0 and {0, 0} can signal not found. For
    // example, fields of widths 20 and 12 put the second field at offset 21.
    std::size_t offset = 1; // the deletion flag
    for (std::size_t at = 32; at + 32 <= bytes.size() && bytes[at] != '\x0D'; at += 32) {
        const std::string field(bytes.c_str() + at);
        const std::size_t width = static_cast<unsigned char>(bytes[at + 16]);
        if (field == name) {
            return {offset, width};
        }
        offset += width;
    }
    return {0, 0};
}

// A balance the reader cannot read once went to Pelm as 0 and the run ended with success.
TEST(ImportCommand, AnUnreadableBalanceIsAnErrorForItsLedgerNotAZero) {
    ImportCommand f;
    const std::filesystem::path orderFile = f.exportDir / "order.dbf";
    std::string bytes = testing::readBytes(orderFile);
    const auto [offset, width] = fieldSpan(bytes, "OPNING");
    ASSERT_GE(width, 9u);
    // Header length (bytes 8-9) and record length (bytes 10-11) locate any record; record 5 starts
    // at header + 5 × recordLength.
    const std::size_t header = testing::getLe(bytes, 8, 2);
    const std::size_t recordLength = testing::getLe(bytes, 10, 2);
    const std::size_t record = 5;
    const std::size_t nameAt = fieldSpan(bytes, "Parnam").first;
    ASSERT_NE(nameAt, 0u);
    // Nine characters, padded on the left with spaces to fill the field.
    std::string value = "34A114.63";
    value.insert(0, width - value.size(), ' ');
    bytes.replace(header + record * recordLength + offset, width, value);
    // Reads 20 bytes from the name field of the same damaged record, trimmed, so the log can be
    // searched for the ledger that got the bad value.
    const std::string party(
        rules::trim(std::string_view(bytes).substr(header + record * recordLength + nameAt, 20)));
    testing::writeBytes(orderFile, bytes);

    const Outcome run = f.importMasters();
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string log = testing::readBytes(f.logFile());
    EXPECT_NE(log.find("RTE error while importing  " + party), std::string::npos) << log;
    // The raw text must appear quoted in the log, and the store's own damage report must appear as
    // well.
    EXPECT_NE(log.find("'34A114.63'"), std::string::npos) << log;
    EXPECT_NE(log.find("Marg export, order: "), std::string::npos) << "the store says it too";
}

// What a newcomer reads before a first run: the choice the run needs, what the exit status says,
// and every table a sample export holds.
TEST(ImportCommand, HelpAndTheSampleExportSayWhatTheyDo) {
    TempDir scratch;
    const Outcome help = runVantrel("import --help", scratch);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("At least one of --masters and --vouchers is required."),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("Exit status: 0 done with nothing logged; 1 "), std::string::npos);

    const Outcome sample = runVantrel(
        "sample-export --vouchers 5 --out '" + (scratch / "marg").string() + "'", scratch);
    EXPECT_EQ(sample.status, 0) << sample.err;
    std::size_t listed = 0;
    for (const auto& file : std::filesystem::directory_iterator(scratch / "marg")) {
        ++listed;
        EXPECT_NE(sample.out.find("  " + file.path().filename().string() + ": "), std::string::npos)
            << file.path();
    }
    // The sample export holds 12 files, and each must appear in the printed list as "  name: ".
    EXPECT_EQ(listed, 12u);
}

TEST(ImportCommand, MappingFileLinesThatDoNotPairAreReported) {
    ImportCommand f;
    const std::filesystem::path csv = f.scratch / "groups.csv";
    std::ofstream(csv) << "Marg group,Pelm group\nNo Such Group,Sundry Debtors\n";
    Outcome outcome = runVantrel(
        f.base() + " --masters --confirm-state --map-groups '" + csv.string() + "'", f.scratch);
    EXPECT_LE(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("groups.csv:2: "), std::string::npos) << outcome.err;
}

} // namespace
} // namespace vantrel::cli

namespace vantrel::cli {
namespace {

// Overlapping matches count too, since each search resumes one byte past the previous hit.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(ImportCommand, TheSummaryAndTheRefusalsPointBackToTheRowsOfTheExport) {
    ImportCommand f;
    // A second masters run: every ledger the first saved is refused as already existing.
    ASSERT_LE(f.importMasters().status, 1);
    const std::string summary = (f.scratch / "summary.json").string();
    const std::string refusals = (f.scratch / "refusals.csv").string();
    const Outcome second =
        runVantrel(f.base() + " --masters --confirm-state --map-groups auto --summary '" +
                       summary + "' --refusals '" + refusals + "'",
                   f.scratch);
    ASSERT_EQ(second.status, 1) << second.err;
    const std::string json = testing::readBytes(summary);
    // Even with every ledger refused, the summary must say the identity holds and must not report
    // balances as false.
    EXPECT_NE(json.find("\"identityHolds\":true"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"balances\":false"), std::string::npos) << json;
    EXPECT_NE(second.out.find("Kind "), std::string::npos) << second.out;

    // One line per refused ledger, naming its [order] row by code.
    const std::string csv = testing::readBytes(refusals);
    // The leading newline anchors each match at a line start, so the header line is never counted.
    // Each matching line is one refused ledger from the order table.
    const std::size_t refusedLedgers = countOf(csv, "\nLedger,refused by the engine,order,");
    EXPECT_GT(refusedLedgers, 0u) << csv;
    // read equals refusedByEngine and saved is 0, so this run read exactly the ledgers it refused.
    EXPECT_NE(json.find("{\"kind\":\"Ledger\",\"read\":" + std::to_string(refusedLedgers) +
                        ",\"saved\":0,\"refusedByEngine\":" + std::to_string(refusedLedgers)),
              std::string::npos)
        << json << csv;
    // The names given to Marg codes lie beside the summary.
    const std::string mapping = testing::readBytes(f.scratch / "summary-mapping.csv");
    // rfind at position 0 checks that the file starts with its header. summary.json brings
    // summary-mapping.csv beside it.
    EXPECT_EQ(mapping.rfind("cache,marg,pelm\n", 0), 0u);
    EXPECT_GE(countOf(mapping, "\nledger,"), refusedLedgers);
}

TEST(ReconcileCommand, ExitsTwoOnAUsageErrorAndOneWhenTheBooksDiffer) {
    ImportCommand f;
    const std::string base = "reconcile --marg '" + f.exportDir.path().string() +
                             "' --pelm-home '" + f.company.homeText() + "' --year 2024 --out '" +
                             (f.scratch / "out").string() + "'";
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        const char* stdoutHolds;
    };
    // An empty stdoutHolds always matches, since find("") returns 0, so those cases check the
    // status only.
    const Case cases[] = {
        {"date not a date", base + " --company " + f.company.code + " --from 31-02-2024", 2, ""},
        {"range backwards",
         base + " --company " + f.company.code + " --from 01-05-2024 --to 01-04-2024", 2, ""},
        {"no such company", base + " --company 0999", 2, ""},
        // Nothing imported yet: every Marg ledger is missing from the company.
        {"books apart", base + " --company " + f.company.code, 1, "The books differ: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runVantrel(c.arguments, f.scratch);
        EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find(c.stdoutHolds), std::string::npos) << outcome.out;
    }
    // Checked once after all cases: some run among them must have written report.html into the out
    // folder.
    EXPECT_TRUE(std::filesystem::exists(f.scratch / "out" / "report.html"));
}

} // namespace
} // namespace vantrel::cli
