/*
 * Tests MargStore against small dBASE exports written by the fixture helpers: opening a folder,
 * logging the index statements that fail, running read-only queries with bound values and
 * case-insensitive text, reading nulls, numbers, dates and unreadable values, recording problems,
 * building indexes lazily and counting rows without loading. A final test checks the endings of
 * the importers' column lists from tables.h. openWithLog and errorText turn store.problems() into
 * the conversion log's text, and entries splits that text back into its entries. OpenExport writes
 * the full small export and opens it, so each test that uses it starts from the same opened store.
 */
#include "source/marg_store.h"
#include "source/tables.h"
#include "rules/value_rules.h"
#include "support/dbf_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel::source {
namespace {

using testing::FixtureRow;
using testing::TempDir;
using testing::writeTable;

// A small export with every table the index statements name; file names in mixed case, as
// DOS-era exporters write them.
void writeSmallExport(const std::filesystem::path& dir) {
    // The row whose Aliase is MARGSMS3 is the one the company-name query at the end of
    // QueriesBindValuesAndCompareTextWithoutCase finds; the second row checks that the query picks
    // only that row.
    writeTable(dir / "support.dbf", {{"Remark", 'C', 40}, {"Aliase", 'C', 10}, {"PCode", 'N', 3}},
               {{{"Shree Traders", "MARGSMS3", "0"}}, {{"other", "X", "1"}}});
    // Four records with the last one flagged deleted, so queries see three rows; A003's blank
    // OPNING is read as null, and A002's quote and ampersand test both the stored text and value
    // binding.
    writeTable(dir / "ORDER.DBF",
               {{"ordno", 'C', 8}, {"Parnam", 'C', 40}, {"OPNING", 'N', 12, 2}, {"Date", 'D', 8}},
               {{{"A001", "Cash", "1500", "2024-04-01"}},
                {{"A002", "D'Souza & Sons", "-250.5", ""}},
                {{"A003", "Blank Balance", "", "2024-03-31"}},
                {{"A004", "Deleted Party", "1", ""}, true}});
    writeTable(dir / "acgroup.dbf", {{"Parnam", 'C', 40}, {"Group", 'C', 8}, {"ORDNO", 'C', 8}},
               {{{"Sundry Debtors", "G1", "G1"}}});
    writeTable(dir / "SaleType.dbf",
               {{"Scode", 'C', 6}, {"Sgcode", 'C', 6}, {"Sname", 'C', 30}, {"Parnam", 'C', 30}},
               {{{"A", "GODWON", "Main Store", ""}}});
    // O_a holds a value only in the first record; OptionalColumnTextFallsBackToZero relies on
    // that.
    writeTable(dir / "pro.dbf",
               {{"code", 'N', 8}, {"billName", 'C', 40}, {"Igst", 'N', 6, 2}, {"O_a", 'N', 10, 3}},
               {{{"10", "PARACETAMOL", "12", " 5.5"}}, {{"11", "paracetamol 2", "", ""}}});
    writeTable(dir / "probat.dbf", {{"BatchNo", 'C', 10}, {"BillName", 'C', 40}, {"code", 'N', 8}},
               {{{"B1", "PARACETAMOL", "10"}}});
    // Three dates chosen for the date cases: only V1 falls in April 2024, and all three, V3
    // included, are on or before 2025-03-31.
    writeTable(dir / "mdis.dbf",
               {{"Voucher", 'C', 10},
                {"vcn", 'C', 10},
                {"Type", 'C', 1},
                {"Date", 'D', 8},
                {"codeP", 'C', 8},
                {"final", 'N', 12, 2}},
               {{{"V1", "1", "S", "2024-04-02", "A002", "118"}},
                {{"V2", "2", "S", "2024-05-10", "A002", "0"}},
                {{"V3", "1", "P", "2025-03-31", "A001", ""}}});
    // V1 has two lines and only V2 carries a challan, which the voucher-lines and blank-challan
    // cases count.
    writeTable(dir / "dis.dbf",
               {{"Voucher", 'C', 10}, {"code", 'N', 8}, {"Qty", 'N', 10, 3}, {"challan", 'C', 10}},
               {{{"V1", "10", "2", ""}}, {{"V1", "11", "1.5", ""}}, {{"V2", "10", "3", "C1"}}});
    writeTable(dir / "pend.dbf", {{"Voucher", 'C', 10}, {"Vcn", 'C', 10}, {"ord", 'C', 8}},
               {{{"V1", "1", "A002"}}});
    writeTable(dir / "gledger.dbf",
               {{"Voucher", 'C', 10}, {"Date", 'D', 8}, {"code", 'C', 8}, {"DEBIT", 'N', 12, 2}},
               {{{"V1", "2024-04-02", "A002", "118"}}});
}

// The small export, written and opened; the index entries of the opening are in `log`.
// Opens the store and appends the opening's problems to `log` in the conversion log's words.
bool openWithLog(MargStore& store, const std::filesystem::path& folder, std::string& log) {
    // Only problems added by this opening are logged, because the store keeps earlier ones across
    // openings (see OpeningProblemsAreValuesAndTheOldTextStillFormsFromThem).
    const std::size_t before = store.problems().size();
    const bool opened = store.open(folder);
    for (std::size_t i = before; i < store.problems().size(); ++i) {
        const StoreProblem& problem = store.problems()[i];
        // Open and Index problems get their own prefixes; Table, Value and Query problems are left
        // out of the opening log. Each entry ends in '_', which entries() relies on.
        if (problem.kind == StoreProblem::Kind::Open) {
            log += "Error in OpenDBCon: " + problem.description + "_";
        } else if (problem.kind == StoreProblem::Kind::Index) {
            log += "Error creating index: " + problem.description + "_";
        }
    }
    return opened;
}

// The failed queries and unreadable values met so far, in the conversion log's words.
std::string errorText(const MargStore& store) {
    // Only Query and Value problems go into this text, so opening problems never show up here; a
    // Value entry also names its table, which a Query entry does not.
    std::string text;
    for (const StoreProblem& problem : store.problems()) {
        if (problem.kind == StoreProblem::Kind::Query) {
            text += "Error : " + problem.description + "_";
        } else if (problem.kind == StoreProblem::Kind::Value) {
            text += "Error : " + problem.table + ": " + problem.description + "_";
        }
    }
    return text;
}

// Members are destroyed in reverse order, so the store goes before dir removes the folder it read.
struct OpenExport {
    OpenExport() {
        writeSmallExport(dir.path());
        opened = openWithLog(store, dir.path(), log);
    }

    TempDir dir;
    MargStore store;
    std::string log;
    bool opened = false;
};

// Entries of an error text. Index names hold underscores themselves, so the text is cut
// where the next entry begins rather than at every separator.
std::vector<std::string> entries(const std::string& text) {
    // Example: "Error : a_b_Error : c_" finds "_Error" at 11, giving "Error : a_b"; the next
    // search fails, so the end is the final '_' at 21, giving "Error : c". The text must end in
    // '_' or its last character is lost; empty text gives no entries.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = text.find("_Error", start);
        std::size_t end = next == std::string::npos ? text.size() - 1 : next;
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Each file is recorded as name and size, so a file that is created, removed or resized changes
// the set.
std::set<std::string> filesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string() + ":" +
                     std::to_string(std::filesystem::file_size(entry.path())));
    }
    return names;
}

// Each of the three cases is a folder that opening must reject.
TEST(MargStore, OpeningFailsForFoldersThatHoldNoExport) {
    TempDir dir;
    std::filesystem::create_directory(dir / "empty");
    std::ofstream(dir / "notafolder") << "x";

    struct Case {
        const char* name;
        std::filesystem::path folder;
    };

    const Case cases[] = {{"missing folder", dir / "missing"},
                          {"empty folder", dir / "empty"},
                          {"a file, not a folder", dir / "notafolder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MargStore store;
        std::string log;
        EXPECT_FALSE(openWithLog(store, c.folder, log));
        EXPECT_FALSE(store.isOpen());
        // The log must start with the opening prefix (rfind at 0) and end with the separator.
        EXPECT_EQ(log.rfind("Error in OpenDBCon: ", 0), 0u) << log;
        EXPECT_EQ(log.back(), '_');
        // A store whose opening failed runs no query, not even one that needs no table.
        EXPECT_FALSE(store.query("SELECT 1").has_value());
    }
}

TEST(MargStore, IndexStatementsLogOnlyTheOnesThatFailByTheirOwnText) {
    TempDir dir;
    writeSmallExport(dir.path());
    const std::set<std::string> before = filesIn(dir.path());
    MargStore store;
    // The same store is opened twice; each opening must log the same three failures and nothing
    // carried over from the first.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        std::string log;
        ASSERT_TRUE(openWithLog(store, dir.path(), log));
        std::vector<std::string> logged = entries(log);
        ASSERT_EQ(logged.size(), 3u) << log;
        EXPECT_EQ(logged[0].rfind("Error creating index: CREATE INDEX refsVchCode_idx ON pend "
                                  "(Vcn); - ",
                                  0),
                  0u);
        // order is an SQL keyword, and here it stands unbracketed in the statement, unlike the
        // queries, which write [order].
        EXPECT_EQ(logged[1].rfind("Error creating index: CREATE INDEX accName_idx ON order "
                                  "(Parnam); - ",
                                  0),
                  0u);
        EXPECT_EQ(logged[2].rfind("Error creating index: CREATE INDEX accCode_idx ON order "
                                  "(ORDNO); - ",
                                  0),
                  0u);
        auto rows = store.query("SELECT Parnam FROM [order] WHERE ordno = ?", {"A001"});
        ASSERT_TRUE(rows.has_value());
        // The column is looked up as "parnam" though it was selected as Parnam.
        EXPECT_EQ(rows->trimmedText("parnam"), "Cash");
    }
    // Compared by name and size, so opening twice must leave the export folder exactly as written.
    EXPECT_EQ(filesIn(dir.path()), before) << "the export folder must never be written";
}

TEST(MargStore, MissingTablesMakeTheirIndexStatementsFail) {
    TempDir dir;
    writeTable(dir / "support.dbf", {{"Remark", 'C', 40}, {"Aliase", 'C', 10}}, {});
    MargStore store;
    std::string log;
    ASSERT_TRUE(openWithLog(store, dir.path(), log));
    // Only support.dbf exists, so 15 entries are logged, and Remark_idx, the statement on support,
    // succeeds.
    EXPECT_EQ(entries(log).size(), 15u) << log; // all but the support index
    EXPECT_EQ(log.find("Remark_idx"), std::string::npos);
}

TEST(MargStore, ColumnTextReadsNullsNumbersDatesAndText) {
    OpenExport open;
    ASSERT_TRUE(open.opened) << open.log;
    MargStore& store = open.store;
    auto rows = store.query("SELECT ordno, Parnam, OPNING, Date FROM [order] ORDER BY ordno");
    ASSERT_TRUE(rows.has_value());
    // Rows are sorted by ordno, so rows 0 to 2 are A001 to A003.
    ASSERT_EQ(rows->rowCount(), 3u) << "the deleted record is not a row";

    struct Case {
        const char* name;
        std::size_t row;
        const char* column;
        const char* text;
    };

    const Case cases[] = {
        {"positive balance", 0, "OPNING", "1500"},
        {"negative balance with decimals", 1, "OPNING", "-250.5"},
        {"blank number reads as null, so as the empty text", 2, "opning", ""},
        {"date", 0, "Date", "2024-04-01"},
        {"blank date", 1, "DATE", ""},
        {"text keeps its characters", 1, "Parnam", "D'Souza & Sons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Column names in the cases differ in case from the file's (opning, DATE), so lookup
        // ignores case.
        EXPECT_EQ(rows->text(c.row, c.column), c.text);
    }
    // A blank N field is a null value, not a zero or an empty string.
    EXPECT_TRUE(rows->at(2, "OPNING").isNull());
    EXPECT_EQ(rows->at(0, "Date").kind(), Value::Kind::Date);
    // at() throws for an unknown column while fieldExists() answers false, and fieldExists ignores
    // case as well.
    EXPECT_THROW(rows->at(0, "NoSuchColumn"), std::out_of_range);
    EXPECT_FALSE(rows->fieldExists("NoSuchColumn"));
    EXPECT_TRUE(rows->fieldExists("PARNAM"));
}

TEST(MargStore, QueriesBindValuesAndCompareTextWithoutCase) {
    OpenExport open;
    ASSERT_TRUE(open.opened) << open.log;
    MargStore& store = open.store;

    struct Case {
        const char* name;
        const char* sql;
        std::vector<Param> params;
        std::size_t rows;
    };

    // The injection case matches nothing because the whole string is bound as one value. The date
    // cases count mdis vouchers: April 2024 holds only V1, and the last day of the year includes
    // all three. "v1" finds both V1 lines because text compares without case.
    const std::vector<Case> cases = {
        {"case-insensitive name", "SELECT * FROM [order] WHERE Parnam = ?", {"CASH"}, 1},
        {"quote in a bound value", "SELECT * FROM [order] WHERE Parnam = ?", {"d'souza & sons"}, 1},
        {"quote spliced into nothing",
         "SELECT * FROM [order] WHERE Parnam = ?",
         {"' OR 1=1 --"},
         0},
        {"dates compare as dates",
         "SELECT * FROM mdis WHERE Date >= ? AND Date <= ?",
         {isoDate(2024, 4, 1), isoDate(2024, 4, 30)},
         1},
        {"last day of the year included",
         "SELECT * FROM mdis WHERE Date <= ?",
         {isoDate(2025, 3, 31)},
         3},
        {"numeric code", "SELECT * FROM pro WHERE code = ?", {std::int64_t{10}}, 1},
        {"voucher lines", "SELECT * FROM dis WHERE Voucher = ?", {"v1"}, 2},
        {"blank challan is not a challan", "SELECT challan FROM dis WHERE challan <> ''", {}, 1},
        {"table names without case", "SELECT * FROM ACGROUP", {}, 1},
        {"empty result", "SELECT * FROM mdis WHERE vcn = ?", {"999"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = store.query(c.sql, c.params);
        ASSERT_TRUE(result.has_value()) << errorText(store);
        EXPECT_EQ(result->rowCount(), c.rows);
    }
    // None of the successful queries left a Query or Value problem behind.
    EXPECT_EQ(errorText(store), "");
    auto company = store.query("SELECT Remark FROM support WHERE Aliase = ?",
                               {std::string(kCompanyNameAlias)});
    ASSERT_TRUE(company && company->rowCount() == 1);
    EXPECT_EQ(company->trimmedText("Remark"), "Shree Traders");
}

TEST(MargStore, FailedQueriesAreNoResultAndGoToTheStoreErrorText) {
    OpenExport open;
    ASSERT_TRUE(open.opened) << open.log;
    MargStore& store = open.store;

    struct Case {
        const char* name;
        const char* sql;
        std::vector<Param> params;
    };

    const std::vector<Case> cases = {
        {"syntax error", "SELEC * FROM pro", {}},
        {"missing table", "SELECT * FROM nosuchtable", {}},
        {"missing column", "SELECT nosuchcolumn FROM pro", {}},
        {"wrong number of values", "SELECT * FROM pro WHERE code = ?", {}},
        {"writes are refused", "DELETE FROM pro", {}},
    };
    // Counts the entries so far; each failed query must add exactly one.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(store.query(c.sql, c.params).has_value());
        std::vector<std::string> logged = entries(errorText(store));
        ASSERT_EQ(logged.size(), before + 1);
        EXPECT_EQ(logged.back().rfind("Error : ", 0), 0u);
        ++before;
    }
    // The refused DELETE must have left both pro records in place.
    auto stillThere = store.query("SELECT * FROM pro");
    ASSERT_TRUE(stillThere.has_value());
    EXPECT_EQ(stillThere->rowCount(), 2u);

    std::string reopenLog;
    // Opening again keeps the earlier query failures rather than clearing them.
    ASSERT_TRUE(openWithLog(store, open.dir.path(), reopenLog));
    EXPECT_EQ(entries(errorText(store)).size(), before) << "kept while the program runs";
}

TEST(MargStore, UnreadableTableFailsOnlyTheQueriesThatNameIt) {
    TempDir dir;
    writeSmallExport(dir.path());
    // A file that is not a table does not stop the opening; only queries that name subdis fail.
    std::ofstream(dir / "subdis.dbf", std::ios::binary) << "this is not a table";
    MargStore store;
    std::string log;
    ASSERT_TRUE(openWithLog(store, dir.path(), log));
    EXPECT_FALSE(store.query("SELECT * FROM subdis").has_value());
    EXPECT_NE(errorText(store).find("Error : "), std::string::npos);
    EXPECT_TRUE(store.query("SELECT * FROM pro").has_value());
    std::string error;
    // A failed count leaves no value and fills the error string it is given.
    EXPECT_FALSE(store.sourceRowCount("subdis", &error).has_value());
    EXPECT_FALSE(error.empty());
}

// A number the reader cannot read keeps its text, so that an importer reading it as a number
// fails for that record and quotes it, instead of taking 0; a date or logical value that cannot
// be read is blank. The table gets one problem for all of them.
TEST(MargStore, ValuesThatAreNotTheirFieldsTypeAreKeptOrBlankAndReportedOnce) {
    TempDir dir;
    // Record 5 is deleted, so its "abc" is never read or reported. Record 2 is blank throughout
    // and record 3 holds a valid date and the unset logical '?', so neither is reported.
    writeTable(dir / "pro.dbf",
               {{"code", 'N', 8}, {"Igst", 'N', 9, 2}, {"Exp", 'D', 8}, {"Ok", 'L', 1}},
               {{{"10", "34A114.63", "2024-02-30", "T"}},
                {{"11", "", "", ""}},
                {{"12", "5", "2025-01-31", "?"}},
                {{"13", "1.2.3", "", "X"}},
                {{"14", "abc", "", ""}, true}});
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    auto items = store.query("SELECT code, Igst, Exp, Ok FROM pro ORDER BY code");
    ASSERT_TRUE(items.has_value()) << store.lastQueryError();
    ASSERT_EQ(items->rowCount(), 4u) << "no row is lost";

    struct Case {
        const char* name;
        std::size_t row;
        const char* column;
        const char* text;
        bool null;
    };

    const Case cases[] = {
        {"unreadable number keeps its text", 0, "Igst", "34A114.63", false},
        {"number with two points keeps its text", 3, "Igst", "1.2.3", false},
        {"blank number stays null", 1, "Igst", "", true},
        {"readable number", 2, "Igst", "5", false},
        {"unreadable date reads as blank", 0, "Exp", "", true},
        {"readable date", 2, "Exp", "2025-01-31", false},
        {"unset logical reads as blank", 2, "Ok", "", true},
        {"unreadable logical reads as blank", 3, "Ok", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(items->text(c.row, c.column), c.text);
        EXPECT_EQ(items->at(c.row, c.column).isNull(), c.null);
    }
    // The kept text must still fail rules::numberFromText, and the error must quote it so a
    // failing record can be traced.
    std::string kept = items->text(0, "Igst");
    try {
        rules::numberFromText(kept);
        ADD_FAILURE() << "a kept text must not read as a number";
    } catch (const rules::ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("34A114.63"), std::string::npos) << e.what();
    }
    // Read through number(), the kept text gives NaN, not 0.
    EXPECT_TRUE(std::isnan(items->at(0, "Igst").number()));

    std::vector<StoreProblem> values;
    for (const StoreProblem& p : store.problems()) {
        if (p.kind == StoreProblem::Kind::Value) {
            values.push_back(p);
        }
    }
    // One Value problem for the table. Record 1 has a bad Igst and Exp and record 4 a bad Igst and
    // Ok, so 2 records are affected. The date is quoted as the eight digits stored in the D field.
    ASSERT_EQ(values.size(), 1u) << "one problem per table, and none for blanks or '?'";
    EXPECT_EQ(values[0].table, "pro");
    EXPECT_EQ(values[0].records, 2u) << "records 1 and 4; the deleted record is not read";
    EXPECT_EQ(values[0].description,
              "field Igst holds 2 values that are not a number (the first, '34A114.63', in "
              "record 1); they are kept as written, so a record that needs one as a number "
              "fails and quotes it; field Exp holds 1 value that is not a date (the first, "
              "'20240230', in record 1); it reads as blank; field Ok holds 1 value that is not "
              "a logical value (the first, 'X', in record 4); it reads as blank.");
    EXPECT_EQ(entries(errorText(store)).size(), 1u) << errorText(store);
}

// Digits beyond any double read as infinity; no amount is infinite, so the value comes back as a
// text that no number reads, like any other number that cannot be read, is reported with the
// table's values, and reading it as text never throws.
TEST(MargStore, ANumberBeyondAnyDoubleIsKeptAsItsText) {
    TempDir dir;
    writeTable(dir / "pro.dbf", {{"code", 'N', 8}, {"Igst", 'N', 9, 0}}, {{{"10", "1"}}});
    std::string bytes = testing::readBytes(dir / "pro.dbf");
    // Header length, plus 1 for the deletion flag, plus code's 8 bytes gives the start of Igst's
    // 9-byte cell in the only record.
    const std::size_t cell = testing::getLe(bytes, 8, 2) + 1 + 8;
    // Nine characters, right-aligned like a numeric field, that no double can hold.
    bytes.replace(cell, 9, "    9e999");
    testing::writeBytes(dir / "pro.dbf", bytes);
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    auto items = store.query("SELECT code, Igst FROM pro");
    ASSERT_TRUE(items.has_value()) << store.lastQueryError();
    ASSERT_EQ(items->rowCount(), 1u);
    // The value is kept as the text "Inf", which number() reads as NaN, and it adds one Value
    // entry.
    EXPECT_EQ(items->text(0, "Igst"), "Inf");
    EXPECT_TRUE(std::isnan(items->at(0, "Igst").number()));
    EXPECT_EQ(entries(errorText(store)).size(), 1u) << errorText(store);
}

TEST(MargStore, NumberOfACellIsNaNForATextThatIsNoNumber) {
    struct Case {
        const char* name;
        Value value;
        double number; // NaN expected when this is NaN
    };

    const double nan = std::nan("");
    // null and blank text read as 0; text that is a numeral only in part ("12abc"), "inf" and a
    // date read as NaN.
    const Case cases[] = {
        {"null is 0", Value(), 0},
        {"integer", Value::integer(-7), -7},
        {"real", Value::real(2.5), 2.5},
        {"numeric text with blanks", Value::text(" 12.50 "), 12.5},
        {"negative text", Value::text("-0.5"), -0.5},
        {"blank text is 0", Value::text("  "), 0},
        {"kept unreadable number", Value::text("34A114.63"), nan},
        {"leading number only", Value::text("12abc"), nan},
        {"infinity is no numeral", Value::text("inf"), nan},
        {"a date", Value::date("2024-04-01"), nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NaN never equals NaN, so those cases are checked with isnan.
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(c.value.number())) << c.value.number();
        } else {
            EXPECT_EQ(c.value.number(), c.number);
        }
    }
}

TEST(MargStore, AnyNonBlankAnswersFromTheFileWithoutLoadingIt) {
    struct Case {
        const char* name;
        std::vector<FixtureRow> rows;
        std::optional<bool> answer;
    };

    // A challan on a deleted record does not count, and a file with no records answers false, not
    // nullopt.
    const std::vector<Case> cases = {
        {"no records", {}, false},
        {"all blank", {{{"V1", "", ""}}, {{"V2", "   ", ""}}}, false},
        {"a challan", {{{"V1", "", ""}}, {{"V2", "C7", ""}}}, true},
        {"a challan only on a deleted record", {{{"V1", "", ""}}, {{"V2", "C7", ""}, true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTable(dir / "mdis.dbf", {{"Voucher", 'C', 4}, {"CHALLAN", 'C', 6}, {"final", 'N', 6}},
                   c.rows);
        MargStore store;
        ASSERT_TRUE(store.open(dir.path()));
        // Table and column names differ in case from the file's, and still match.
        EXPECT_EQ(store.anyNonBlank("MDIS", "challan"), c.answer);
        // Written again after the question: a query sees the new file, so the question did
        // not load the old one.
        writeTable(dir / "mdis.dbf", {{"Voucher", 'C', 4}, {"CHALLAN", 'C', 6}, {"final", 'N', 6}},
                   {{{"N1", "", ""}}});
        // The query sees the rewritten file's single N1 record, so the earlier question read the
        // file without loading the table.
        auto rows = store.query("SELECT Voucher FROM mdis");
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->rowCount(), 1u);
        EXPECT_EQ(rows->text(0, "Voucher"), "N1");
    }

    TempDir dir;
    writeTable(dir / "mdis.dbf", {{"Voucher", 'C', 4}, {"final", 'N', 6}},
               {{{"V1", "12x"}}, {{"V2", ""}}});
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    // "12x" is kept as its text, so the field counts as non-blank though its other record is
    // empty.
    EXPECT_EQ(store.anyNonBlank("mdis", "final"), true) << "a number kept as its text is no blank";
    const std::size_t before = store.problems().size();
    // An unknown column gives nullopt and a Query problem naming mdis; an unknown table gives
    // nullopt and a Query problem whose text becomes the last query error, so two problems are
    // added.
    EXPECT_EQ(store.anyNonBlank("mdis", "challan"), std::nullopt);
    EXPECT_EQ(store.anyNonBlank("dis", "challan"), std::nullopt);
    ASSERT_EQ(store.problems().size(), before + 2);
    EXPECT_EQ(store.problems()[before].kind, StoreProblem::Kind::Query);
    EXPECT_EQ(store.problems()[before].table, "mdis");
    EXPECT_EQ(store.lastQueryError(), "the export has no table dis");
    store.close();
    // After close() the question has no answer, even for a column that answered true before.
    EXPECT_EQ(store.anyNonBlank("mdis", "final"), std::nullopt);
}

// Loading a table builds none of its indexes; the first query that filters or sorts on an
// indexed column builds that one index, and the look-ups use it.
TEST(MargStore, IndexesAreBuiltWhenAQueryFirstNeedsThem) {
    TempDir dir;
    writeTable(dir / "support.dbf",
               {{"Remark", 'C', 20}, {"Aliase", 'C', 10}, {"LCODE", 'C', 6}, {"PCode", 'N', 3}},
               {{{"Shree Traders", "MARGSMS3", "", "0"}}, {{"note", "", "A001", "1"}}});
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    const std::size_t openingProblems = store.problems().size();
    // Lists the indexes SQLite holds for support by reading sqlite_master through the store's own
    // query.
    auto indexes = [&] {
        std::vector<std::string> names;
        auto rows = store.query("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                "tbl_name = 'support' ORDER BY name");
        for (std::size_t r = 0; rows && r < rows->rowCount(); ++r) {
            names.push_back(rows->text(r, "name"));
        }
        return names;
    };
    // Loading alone builds no index on support.
    ASSERT_TRUE(store.loadTable("support"));
    EXPECT_EQ(indexes(), std::vector<std::string>{});

    const char* remarks = "SELECT Remark FROM SUPPORT WHERE LCODE = ? AND PCode = ? ORDER BY rowid";
    // "a001" finds A001 because text compares without case.
    auto remark = store.query(remarks, {"a001", 1});
    ASSERT_TRUE(remark.has_value()) << store.lastQueryError();
    ASSERT_EQ(remark->rowCount(), 1u);
    EXPECT_EQ(remark->text(0, "Remark"), "note");
    // Filtering on LCODE and PCode builds only vantrel_support_lcode.
    EXPECT_EQ(indexes(), std::vector<std::string>{"vantrel_support_lcode"})
        << "Remark is only selected, so Remark_idx is not built";

    // The query plan names the new index, so the look-up uses it rather than scanning support.
    auto plan = store.query(std::string("EXPLAIN QUERY PLAN ") + remarks, {"a001", 1});
    ASSERT_TRUE(plan.has_value()) << store.lastQueryError();
    std::string details;
    for (std::size_t r = 0; r < plan->rowCount(); ++r) {
        details += plan->text(r, "detail") + "\n";
    }
    EXPECT_NE(details.find("vantrel_support_lcode"), std::string::npos) << details;
    // Building indexes on demand adds no problem to those from the opening.
    EXPECT_EQ(store.problems().size(), openingProblems) << store.problems().back().description;
}

TEST(MargStore, OpeningProblemsAreValuesAndTheOldTextStillFormsFromThem) {
    TempDir dir;
    writeSmallExport(dir.path());
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    std::vector<StoreProblem> index;
    for (const StoreProblem& p : store.problems()) {
        if (p.kind == StoreProblem::Kind::Index) {
            index.push_back(p);
        }
    }
    // The same three failing statements as in the opening log, with the table each one names; pend
    // comes first.
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[0].table, "pend");
    EXPECT_EQ(index[0].description.rfind("CREATE INDEX refsVchCode_idx ON pend (Vcn); - ", 0), 0u);
    EXPECT_EQ(errorText(store), "") << "the opening's entries never were in the error text";

    EXPECT_FALSE(store.open(dir / "missing"));
    ASSERT_EQ(store.problems().back().kind, StoreProblem::Kind::Open);
    EXPECT_NE(store.problems().back().description.find("is not an existing folder"),
              std::string::npos);
    // 3 index problems from the first opening plus the 1 Open problem.
    EXPECT_EQ(store.problems().size(), 4u) << "opening again keeps what came before";
}

TEST(MargStore, RowCountsComeFromTheFilesWithoutLoading) {
    OpenExport open;
    ASSERT_TRUE(open.opened) << open.log;
    MargStore& store = open.store;
    // 3 of the 4 records written; the deleted one is not counted.
    EXPECT_EQ(store.sourceRowCount("order"), 3u);
    EXPECT_EQ(store.sourceRowCount("DIS"), 3u);
    // No pendings table exists, so there is no count; hasTable likewise answers false for subdis,
    // which has no file here.
    EXPECT_FALSE(store.sourceRowCount("pendings").has_value());
    EXPECT_TRUE(store.hasTable("Order"));
    EXPECT_FALSE(store.hasTable("subdis"));
}

TEST(MargStore, OptionalColumnTextFallsBackToZero) {
    OpenExport open;
    ASSERT_TRUE(open.opened) << open.log;
    MargStore& store = open.store;
    auto items = store.query("SELECT * FROM pro ORDER BY code");
    ASSERT_TRUE(items.has_value());
    // Row 0's O_a holds " 5.5" and comes back trimmed; row 1's blank value comes back empty;
    // centre B has no column and falls back to "0".
    EXPECT_EQ(optionalColumnText(*items, 0, "A"), "5.5");
    EXPECT_EQ(optionalColumnText(*items, 1, "a"), "");
    EXPECT_EQ(optionalColumnText(*items, 0, "B"), "0");
}

TEST(Tables, ColumnListsOfTheImporters) {
    struct Case {
        const char* name;
        std::string list;
        const char* expectedEnd;
    };

    const std::vector<Case> cases = {
        {"items without centres", columns::item({}), "packing,salsc,cgst"},
        {"items with two centres", columns::item({"A", "B"}), "packing,salsc,cgst,O_A,O_B"},
        {"batches", columns::batch("A"), "Ratea,mycode,O_A"},
        {"ledgers", std::string(columns::kParty), "PHONE4,DueDays,Mr"},
        {"account groups", std::string(columns::kAccountGroup), "Parnam,[Group]"},
        {"inventory headers", std::string(columns::kInventoryHeader), "remark4,pacun"},
        {"accounting entries", std::string(columns::kPosting),
         "Voucher,Type,Date,code,CREDIT,DEBIT,Mr,code1,vcsno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string end = c.expectedEnd;
        // Guards the substr below, which would throw if the list were shorter than its expected
        // ending.
        ASSERT_GE(c.list.size(), end.size());
        EXPECT_EQ(c.list.substr(c.list.size() - end.size()), end);
    }
}

} // namespace
} // namespace vantrel::source
