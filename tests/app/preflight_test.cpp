/*
 * Runs checkMargExport, the check made before converting an export folder, in three settings. One
 * is a hand-built export that has one planted defect of each finding kind. One is a generated
 * export that must yield nothing. One adds a date range, which turns an out-of-year voucher into a
 * refusal. The fixture tables are built row by row through rowOf and write, and patch then swaps
 * in bytes the table writer cannot produce. Separate cases pin down isGstinForm and
 * hasUnrepresentableText. The last test runs the check command as a process and checks its exit
 * statuses, its grouped text and the JSON file it writes.
 */
#include "app/preflight.h"
#include "rules/value_rules.h"
#include "sample/marg_sample.h"
#include "sample/sample_tables.h"
#include "support/dbf_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <utility>
#include <vector>

namespace vantrel::app {
namespace {

using testing::FixtureRow;
using testing::TempDir;
using Outcome = testing::ProgramOutcome;
using testing::runVantrel;
using Fields = std::vector<source::DbfFieldSpec>;
using Named = std::vector<std::pair<std::string, std::string>>;

// A row given by column name; the columns not named stay blank.
FixtureRow rowOf(const Fields& fields, const Named& values) {
    FixtureRow row;
    // Sized to the field list, so every column not named keeps an empty string in its own
    // position.
    row.values.resize(fields.size());
    for (const auto& [name, value] : values) {
        std::size_t i = 0;
        // Both sides are upper-cased, so a fixture may spell a column "ordno" or "ORDNO" whatever
        // case the field spec uses.
        while (i < fields.size() &&
               rules::toUpperCase(fields[i].name) != rules::toUpperCase(name)) {
            ++i;
        }
        // An unknown column name fails the test without stopping it, and its value is dropped
        // rather than written past the end.
        EXPECT_LT(i, fields.size()) << "no column " << name;
        if (i < fields.size()) {
            row.values[i] = value;
        }
    }
    return row;
}

void write(const std::filesystem::path& file,
           const Fields& fields,
           const std::vector<Named>& rows) {
    std::vector<FixtureRow> fixture;
    for (const Named& row : rows) {
        fixture.push_back(rowOf(fields, row));
    }
    testing::writeTable(file, fields, fixture);
}

// Replaces the one occurrence of `from` in the file's bytes: what the writer cannot write (a
// byte the code page leaves undefined, a number field holding letters) is planted so.
void patch(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::string bytes = testing::readBytes(file);
    const std::size_t at = bytes.find(from);
    // The two assertions demand exactly one match, so a patch never lands on a stray occurrence.
    // An ASSERT in a void helper only returns from patch, and the caller goes on.
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << from;
    // Every call here swaps strings of equal length, so the file keeps its size and each record
    // keeps its offset.
    bytes.replace(at, from.size(), to);
    testing::writeBytes(file, bytes);
}

// P5 and P6 both start with these 40 characters and differ only after them; the NameCollision
// finding on P6 rests on this.
const std::string kLongPrefix = "NORTH EASTERN PHARMACEUTICAL DISTRIBUTOR"; // 40 characters

// One export of the financial year 2024 with one planted defect of each sort the check looks
// for; everything else in it converts.
void writeDefectiveExport(const std::filesystem::path& dir) {
    write(dir / "support.dbf", sample::supportFields(),
          {{{"Aliase", "MARGSMS3"}, {"PCode", "0"}, {"Remark", "FIXTURE TRADERS"}},
           {{"LCODE", "P1"}, {"PCode", "15"}, {"Remark", "MUMBAI 27"}},
           {{"LCODE", "P4"}, {"PCode", "15"}, {"Remark", "MUMBAI 27"}}});
    // Only group G1 exists, so order P2's group GX is the unknown account group the test expects.
    write(dir / "acgroup.dbf", sample::acGroupFields(),
          {{{"ORDNO", "G1"}, {"Parnam", "SUNDRY DEBTORS"}}});
    // P3's tax number is shorter than P1's, and P4's begins with different digits from P1's. The
    // test expects GstinForm for P3 and GstinState for P4, and no finding for P1.
    write(
        dir / "order.dbf", sample::orderFields(),
        {{{"ordno", "P1"},
          {"Parnam", "ALPHA TRADERS"},
          {"scode", "G1"},
          {"GSTNo", "27ABCDE1234F1Z5"}},
         {{"ordno", "P2"}, {"Parnam", "BETA TRADERS"}, {"scode", "GX"}},
         {{"ordno", "P3"}, {"Parnam", "GAMMA TRADERS"}, {"scode", "G1"}, {"GSTNo", "27ABCDE1234F"}},
         {{"ordno", "P4"},
          {"Parnam", "DELTA TRADERS"},
          {"scode", "G1"},
          {"GSTNo", "29ABCDE1234F1Z5"}},
         {{"ordno", "P5"}, {"Parnam", kLongPrefix + " ONE"}, {"scode", "G1"}},
         {{"ordno", "P6"}, {"Parnam", kLongPrefix + " TWO"}, {"scode", "G1"}},
         {{"ordno", "P7"}, {"Parnam", "CAFQ STORES"}, {"scode", "G1"}}});
    // The writer only takes text it can encode, so P7's name is written with a plain letter first
    // and one byte is swapped in afterwards; CodePage is expected for P7.
    patch(dir / "order.dbf", "CAFQ", "CAF\x81");
    // The only godown is G01, which makes voucher 104's godown ZZ an unknown code.
    write(dir / "saletype.dbf", sample::saleTypeFields(),
          {{{"Scode", "G01"}, {"Sgcode", "GODWON"}, {"Parnam", "SHOP"}}});
    const Fields pro = sample::proFields({});
    write(dir / "pro.dbf", pro,
          {{{"code", "1"}, {"billName", "SOAP"}, {"Igst", "18"}},
           {{"code", "2"}, {"billName", "OIL"}, {"Mrp", "12.75"}}});
    // Letters in a number field make the whole pro table Unreadable, reported under the key "file"
    // rather than under an item.
    patch(dir / "pro.dbf", "12.75", "12A75");
    // Empty probat and pendings tables still exist, so subdis is the only table reported Missing.
    write(dir / "probat.dbf", sample::probatFields({}), {});
    write(dir / "pendings.dbf", sample::pendingsFields(), {});
    // No subdis: the table the conversion misses.

    const Fields mdis = sample::mdisFields();
    // Every header is a sale of type S whose vcn repeats the voucher number.
    const auto header = [](std::string voucher, std::string date, std::string party,
                           std::string godown, std::string total) {
        return Named{{"Voucher", voucher}, {"Type", "S"},      {"vcn", voucher}, {"Date", date},
                     {"Codep", party},     {"Godwon", godown}, {"final", total}};
    };
    const auto withChallan = [](Named row, std::string challan, std::string date) {
        row.push_back({"Challan", challan});
        row.push_back({"ChDate", date});
        return row;
    };
    const auto asType = [](Named row, std::string letter) {
        for (auto& [name, value] : row) {
            if (name == "Type") {
                value = letter;
            }
        }
        return row;
    };
    // Voucher 101 is clean. The rest plant one defect each: 103 an unknown party, 104 an unknown
    // godown, 105 too many lines, 106 a total below zero, 107 a partly adjusted challan and 108 a
    // date in the previous year. Voucher 102's defect sits in its line.
    write(dir / "mdis.dbf", mdis,
          {header("101", "2024-05-01", "P1", "G01", "100"),
           header("102", "2024-05-02", "P1", "G01", "100"),
           // Both a challan and the invoice made of it: read under both numbers, reported once.
           withChallan(header("103", "2024-05-03", "NOPE", "G01", "100"), "CH3", "2024-05-02"),
           header("104", "2024-05-04", "P1", "ZZ", "100"),
           header("105", "2024-05-05", "P1", "G01", "100000"),
           header("106", "2024-05-06", "P1", "G01", "-50"),
           header("107", "2024-05-07", "P1", "G01", "200"),
           header("108", "2023-06-01", "P1", "G01", "100"),
           // A sale return's returned lines are its goods, not a deduction: no finding.
           asType(header("109", "2024-05-09", "P1", "G01", "100"), "R")});
    const auto line = [](std::string voucher, std::string item, std::string rate) {
        return Named{{"Voucher", voucher}, {"Type", "S"}, {"code", item},
                     {"Qty", "1"},         {"pack", "1"}, {"rate", rate}};
    };
    // Item 99 is not in pro, which holds codes 1 and 2 only, so dis reports voucher 102 as
    // UnknownCode. The finding is keyed on the voucher, not the item.
    std::vector<Named> lines = {line("101", "1", "100"), line("102", "99", "100"),
                                line("103", "1", "100"), line("104", "1", "100"),
                                line("108", "1", "100")};
    // A thousand lines on voucher 105 are what the test relies on to trigger TooManyItems.
    for (int i = 0; i < 1000; ++i) {
        lines.push_back(line("105", "1", "100"));
    }
    // Voucher 106's only line is marked returned, and its total of -50 gives TotalBelowZero.
    Named returned = line("106", "1", "50");
    returned.push_back({"flg", "R"});
    lines.push_back(returned);
    // Voucher 107 has one line taken from challan C1 and one not, which is the PartlyAdjusted
    // case.
    Named fromChallan = line("107", "1", "100");
    fromChallan.push_back({"challan", "C1"});
    lines.push_back(fromChallan);
    lines.push_back(line("107", "1", "100"));
    // The same returned flag on voucher 109, a return, must give no finding.
    Named goodsBack = line("109", "1", "100");
    goodsBack.push_back({"flg", "R"});
    lines.push_back(goodsBack);
    write(dir / "dis.dbf", sample::disFields(), lines);

    // Voucher 120 debits 100 and credits 90, giving Unbalanced with "debits exceed credits by
    // 10.00". Voucher 121 posts to party GHOST, which has no master.
    write(dir / "gledger.dbf", sample::gledgerFields(),
          {{{"Voucher", "120"},
            {"Type", "Z"},
            {"Date", "2024-06-01"},
            {"code", "P1"},
            {"DEBIT", "100"}},
           {{"Voucher", "120"},
            {"Type", "Z"},
            {"Date", "2024-06-01"},
            {"code", "P4"},
            {"CREDIT", "90"}},
           {{"Voucher", "121"},
            {"Type", "C"},
            {"Date", "2024-06-02"},
            {"code", "GHOST"},
            {"code1", "P1"},
            {"CREDIT", "10"}}});
    // Bill 101 names party NOBODY, which no master holds.
    write(dir / "pend.dbf", sample::pendFields(),
          {{{"Voucher", "101"}, {"Type", "S"}, {"ord", "NOBODY"}, {"final", "100"}}});
}

using Key = std::tuple<FindingKind, std::string, std::string>;

TEST(Preflight, EachPlantedDefectIsReportedOnceWithItsSourceKey) {
    TempDir dir;
    writeDefectiveExport(dir.path());
    PreflightOptions options;
    options.margFolder = dir.path();
    options.year = 2024;
    const PreflightReport report = checkMargExport(options);
    // Stops before reading the findings of a report that failed to open, and shows its error.
    ASSERT_TRUE(report.opened) << report.error;

    struct Expected {
        FindingKind kind;
        const char* table;
        const char* key;
        bool refused;
    };

    // Seventeen findings, twelve of them refused. Name collisions, year, tax-number and code-page
    // findings are only reported.
    const std::vector<Expected> expected = {
        {FindingKind::Missing, "subdis", "table", true},
        {FindingKind::Unreadable, "pro", "file", true},
        {FindingKind::UnknownCode, "order", "P2", true},    // an account group
        {FindingKind::UnknownCode, "dis", "102", true},     // an item
        {FindingKind::UnknownCode, "mdis", "103", true},    // a party
        {FindingKind::UnknownCode, "mdis", "104", true},    // a godown
        {FindingKind::UnknownCode, "gledger", "121", true}, // a party of a posting
        {FindingKind::UnknownCode, "pend", "101", true},    // a party of a bill
        {FindingKind::NameCollision, "order", "P6", false},
        {FindingKind::TooManyItems, "mdis", "105", true},
        {FindingKind::TotalBelowZero, "mdis", "106", true},
        {FindingKind::PartlyAdjusted, "mdis", "107", true},
        {FindingKind::Unbalanced, "gledger", "120", true},
        {FindingKind::OutsideYear, "mdis", "108", false},
        {FindingKind::GstinForm, "order", "P3", false},
        {FindingKind::GstinState, "order", "P4", false},
        {FindingKind::CodePage, "order", "P7", false},
    };
    // A multiset keeps duplicates, so a voucher reported twice, such as 103 under its challan and
    // invoice numbers, counts 2 and fails.
    std::multiset<Key> found;
    for (const Finding& finding : report.findings) {
        found.insert({finding.kind, finding.table, finding.key});
    }
    for (const Expected& e : expected) {
        const Key key{e.kind, e.table, e.key};
        EXPECT_EQ(found.count(key), 1u)
            << findingKindName(e.kind) << " " << e.table << " " << e.key;
        // Every finding matching the key must carry the expected refused flag and a non-empty
        // detail.
        for (const Finding& finding : report.findings) {
            if (Key{finding.kind, finding.table, finding.key} == key) {
                EXPECT_EQ(finding.refused, e.refused) << finding.detail;
                EXPECT_FALSE(finding.detail.empty());
            }
        }
    }
    // Equal sizes mean no finding outside the seventeen expected.
    EXPECT_EQ(report.findings.size(), expected.size()) << preflightText(report);
    EXPECT_EQ(report.refusedCount(), 12u);
    // Every kind from 0 to kFindingKindCount - 1 must appear, so a new kind that is not planted
    // here fails this test.
    for (std::size_t kind = 0; kind < kFindingKindCount; ++kind) {
        EXPECT_GT(report.count(static_cast<FindingKind>(kind)), 0u)
            << findingKindName(static_cast<FindingKind>(kind));
    }
}

TEST(Preflight, AGeneratedExportHasNothingToResolve) {
    TempDir dir;
    sample::MargSampleOptions sample;
    sample.outDir = dir.path();
    sample.vouchers = 60;
    ASSERT_TRUE(sample::writeMargSample(sample).ok);
    PreflightOptions options;
    options.margFolder = dir.path();
    options.year = 2024;
    const PreflightReport report = checkMargExport(options);
    ASSERT_TRUE(report.opened);
    EXPECT_TRUE(report.findings.empty()) << preflightText(report);
    // An empty report prints exactly this line.
    EXPECT_EQ(preflightText(report), "Nothing to resolve.\n");
}

// Without a from date, voucher 108 (2023-06-01) is only reported. Once from reaches back to
// 2023-04-01, the voucher lies inside the range but belongs to another year, and it is refused.
TEST(Preflight, AVoucherOfAnotherYearInsideTheRangeIsRefused) {
    TempDir dir;
    writeDefectiveExport(dir.path());
    PreflightOptions options;
    options.margFolder = dir.path();
    options.year = 2024;
    options.from = target::CalendarDate{2023, 4, 1};
    const PreflightReport report = checkMargExport(options);
    bool seen = false;
    for (const Finding& finding : report.findings) {
        if (finding.kind == FindingKind::OutsideYear && finding.key == "108") {
            seen = true;
            EXPECT_TRUE(finding.refused) << finding.detail;
        }
    }
    EXPECT_TRUE(seen) << preflightText(report);
}

TEST(Preflight, GstinForms) {
    struct Case {
        const char* gstin;
        bool form;
    };

    // Each rejected case changes one thing from a good number: one character short, a letter in
    // the second place, a digit among the leading letters, a lowercase letter, or no text at all.
    for (const Case& c :
         {Case{"27ABCDE1234F1Z5", true}, Case{"07AAACB2894G1ZQ", true},
          Case{"27ABCDE1234F1Z", false}, Case{"2AABCDE1234F1Z5", false},
          Case{"27ABCD11234F1Z5", false}, Case{"27ABCDE1234F1z5", false}, Case{"", false}}) {
        EXPECT_EQ(isGstinForm(c.gstin), c.form) << c.gstin;
    }
}

TEST(Preflight, TextTheCodePageCannotRepresent) {
    struct Case {
        std::string text;
        bool bad;
    };

    // The literal is split after \x02 because a hex escape consumes every hex digit that follows
    // it, and B is one.
    for (const Case& c :
         {Case{"CAFE & CO", false}, Case{"CAF\xC3\xA9", false}, Case{"LINE\nBREAK\tTAB", false},
          Case{"A\x02"
               "B",
               false},
          Case{"CAF\xC2\x81", true}, Case{"BELL\x07", true}, Case{"X\xEF\xBF\xBDY", true},
          Case{"\xE2\x82\xAC 5", false}}) {
        EXPECT_EQ(hasUnrepresentableText(c.text), c.bad) << c.text;
    }
}

// --- The command ----------------------------------------------------------------------------

TEST(CheckCommand, ExitStatusGroupedOutputAndJson) {
    TempDir defective, clean, scratch;
    writeDefectiveExport(defective.path());
    sample::MargSampleOptions sample;
    sample.outDir = clean.path();
    sample.vouchers = 20;
    ASSERT_TRUE(sample::writeMargSample(sample).ok);
    const std::string json = (scratch / "check.json").string();

    struct Case {
        std::string arguments;
        int status;
    };

    // Status 0 for a clean export and 1 when there are findings. Status 2 is for --from without
    // --year, a two-digit year, a folder that does not exist, and a missing --marg.
    for (const Case& c :
         {Case{"check --marg '" + clean.path().string() + "' --year 2024", 0},
          Case{"check --marg '" + defective.path().string() + "' --year 2024 --json '" + json + "'",
               1},
          Case{"check --marg '" + clean.path().string() + "' --from 2024-04-01", 2},
          Case{"check --marg '" + clean.path().string() + "' --year 24", 2},
          Case{"check --marg '" + (scratch / "nowhere").string() + "'", 2},
          Case{"check --year 2024", 2}}) {
        // Each run takes scratch as its working folder.
        EXPECT_EQ(runVantrel(c.arguments, scratch).status, c.status) << c.arguments;
    }

    // Run again to capture the text output; the JSON file from the earlier run is overwritten.
    const Outcome outcome = runVantrel("check --marg '" + defective.path().string() +
                                           "' --year 2024 --json '" + json + "'",
                                       scratch);
    // One heading per kind with its count, its findings under it.
    EXPECT_NE(outcome.out.find("Codes no master has (6)\n  [order] P2: account group GX"),
              std::string::npos)
        << outcome.out;
    // The heading carries the kind's count, and the detail traces gledger 120: 100 debited against
    // 90 credited.
    EXPECT_NE(outcome.out.find("Accounting vouchers whose postings do not balance (1)\n"
                               "  gledger 120: debits exceed credits by 10.00\n"),
              std::string::npos)
        << outcome.out;
    const std::string written = testing::readBytes(json);
    // The same six unknown codes and twelve refusals as the first test, read from the JSON.
    EXPECT_NE(written.find("\"unknown-code\": 6"), std::string::npos) << written;
    EXPECT_NE(written.find("\"refused\": 12,"), std::string::npos) << written;
    // A finding is written on one line with its fields in the order kind, table, key, detail and
    // refused.
    EXPECT_NE(written.find("{\"kind\": \"unbalanced\", \"table\": \"gledger\", \"key\": \"120\", "
                           "\"detail\": \"debits exceed credits by 10.00\", \"refused\": true}"),
              std::string::npos)
        << written;
}

} // namespace
} // namespace vantrel::app
