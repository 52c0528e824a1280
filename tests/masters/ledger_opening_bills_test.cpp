/*
 * Checks how a party's pending bills become its opening bill-by-bill block. `decideOpeningBills`
 * turns query rows into numbered references. `appendOpeningBills` writes a block under an account
 * node. `readOpeningBills` fetches the party's rows from a store opened on DBF tables.
 * `pendingRows` builds a query result from plain rows, and `references` flattens a block to
 * "srNo:refNo:amount" strings so whole blocks compare as lists. The first two tests need no files;
 * the last writes a table into a temporary directory and opens a store on it.
 */
#include "masters/brokers.h"
#include "masters/ledger_opening_bills.h"
#include "rules/value_rules.h"
#include "support/dbf_fixture.h"
#include "support/store_problems.h"
#include "support/temp_dir.h"
#include "target/record_xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::masters {
namespace {

using source::Value;
using ::testing::ElementsAre;

// One `pendings` row: bill number, bill date, due date, final, itemope.
struct Row {
    std::string vcn;
    std::string ddate;
    std::string duedate;
    // Both amounts default to zero, so a case may give only the number and `final`.
    double final = 0;
    double itemope = 0;
};

source::QueryResult pendingRows(const std::vector<Row>& rows) {
    std::vector<Value> cells;
    for (const Row& r : rows) {
        // The party code column is the same for every row; cases vary only the bill fields.
        cells.push_back(Value::text("P1"));
        // An empty date string becomes a null `Value` rather than a date, as an empty table cell
        // would be.
        cells.push_back(r.ddate.empty() ? Value() : Value::date(r.ddate));
        cells.push_back(Value::text(r.vcn));
        cells.push_back(r.duedate.empty() ? Value() : Value::date(r.duedate));
        cells.push_back(Value::real(r.final));
        cells.push_back(Value::real(r.itemope));
    }
    return source::QueryResult({"ord", "ddate", "vcn", "duedate", "final", "itemope"},
                               std::move(cells));
}

std::vector<std::string> references(const OpeningBillBlock& block) {
    std::vector<std::string> refs;
    for (const OpeningBill& bill : block.bills) {
        // The amount goes through `rules::decimalText`, so a reversed 10 reads "-10" with no
        // trailing zeros.
        refs.push_back(std::to_string(bill.srNo) + ":" + bill.refNo + ":" +
                       rules::decimalText(bill.amount));
    }
    return refs;
}

// Each case is a list of rows and the exact references expected, named so a failure shows which
// case broke.
TEST(LedgerOpeningBills, RepeatedNumbersAmountsAndSkippedBills) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::string> expected; // "srNo:refNo:amount"
    };

    // Repeats of a number get "/n" from a count kept over the whole ledger: the second 15 is the
    // ledger's second repeat and gets "15/2". Signs follow the sign case: final 1000 with itemope
    // 200 gives -800, final -1000 with itemope 200 gives 800, and with itemope -300 gives 700. A
    // blank number, a zero or near-zero final, or an amount that nets to zero (100 against -100)
    // is skipped. A skipped bill takes no serial number and does not count as a repeat.
    const std::vector<Case> cases = {
        {"12, 12, 12",
         {{"12", "", "", 10}, {"12", "", "", 20}, {"12", "", "", 30}},
         {"1:12:-10", "2:12/1:-20", "3:12/2:-30"}},
        {"repeats counted over the ledger",
         {{"12", "", "", 10}, {"12", "", "", 20}, {"15", "", "", 30}, {"15", "", "", 40}},
         {"1:12:-10", "2:12/1:-20", "3:15:-30", "4:15/2:-40"}},
        {"numbers compare without case",
         {{"a7", "", "", 1}, {"A7", "", "", 2}},
         {"1:a7:-1", "2:A7/1:-2"}},
        {"sign: positive final is reversed, negative kept, itemope taken off",
         {{"1", "", "", 1000, 200}, {"2", "", "", -1000, 200}, {"3", "", "", -1000, -300}},
         {"1:1:-800", "2:2:800", "3:3:700"}},
        {"blank number, zero final, zero amount skipped without a serial number",
         {{"", "", "", 50},
          {"5", "", "", 0},
          {"6", "", "", 100, -100},
          {"7", "", "", 0.0000000001},
          {"8", "", "", 60}},
         {"1:8:-60"}},
        {"skipped bills use no reference", {{"9", "", "", 0}, {"9", "", "", 10}}, {"1:9:-10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpeningBillBlock block = decideOpeningBills(pendingRows(c.rows));
        EXPECT_TRUE(block.hasPendingBills);
        EXPECT_EQ(references(block), c.expected);
    }
    // An empty query result clears the pending flag.
    EXPECT_FALSE(decideOpeningBills(pendingRows({})).hasPendingBills);

    // A text value in `final` makes the decision throw `rules::ValueError` instead of skipping the
    // row.
    const source::QueryResult notANumber(
        {"vcn", "ddate", "duedate", "final", "itemope"},
        {Value::text("1"), Value(), Value(), Value::text("abc"), Value()});
    EXPECT_THROW(decideOpeningBills(notANumber), rules::ValueError);
}

TEST(LedgerOpeningBills, BlockTextAndDates) {
    // An ISO date is reordered to day-month-year. Empty text stays empty, and other text comes
    // back trimmed but otherwise as given.
    EXPECT_EQ(dayMonthYear("2023-06-01"), "01-06-2023");
    EXPECT_EQ(dayMonthYear(""), "");
    EXPECT_EQ(dayMonthYear(" 1/6/23 "), "1/6/23");

    // Renders a block under a fresh Account node and returns the raw markup, so escaping and empty
    // elements can be checked exactly.
    const auto text = [](const OpeningBillBlock& block) {
        pugi::xml_document document;
        pugi::xml_node account = document.append_child("Account");
        appendOpeningBills(account, block);
        return target::rawText(account);
    };
    // A block without the pending flag adds nothing. With the flag but no bills, it adds an empty
    // detail element.
    EXPECT_EQ(text(OpeningBillBlock{}), "<Account/>");
    EXPECT_EQ(text(OpeningBillBlock{true, {}}), "<Account><BillByBillDetail/></Account>");
    // The first bill's number holds XML specials, which come out escaped. The second has no due
    // date, which gives an empty DueDate element. Final 1000.5 is sent as -1000.5, and -5 as 5.
    const OpeningBillBlock block = decideOpeningBills(
        pendingRows({{"A<1>&", "2023-06-01", "2023-07-01", 1000.5}, {"B", "2023-06-02", "", -5}}));
    EXPECT_EQ(text(block),
              "<Account><BillByBillDetail><BillReference><Method>1</Method><SrNo>1</SrNo><RefNo>"
              "A&lt;1&gt;&amp;</RefNo><Date>01-06-2023</Date><DueDate>01-07-2023</DueDate>"
              "<Value1>-1000.5</Value1></BillReference><BillReference><Method>1</Method><SrNo>2"
              "</SrNo><RefNo>B</RefNo><Date>02-06-2023</Date><DueDate></DueDate><Value1>5"
              "</Value1></BillReference></BillByBillDetail></Account>");
}

TEST(LedgerOpeningBills, ReadsOnlyThePartysBillsBeforeTheYearStarts) {
    testing::TempDir dir;
    // For party P1 and a year starting 2024-04-01: bill 31 dated the day before is kept and bill
    // 40 dated the start day is not. P2's bill is left out, the "p1" row is matched without case,
    // and the blank-numbered row is skipped. -200.25 less 0.25 gives 200.
    testing::writeTable(dir / "pendings.dbf",
                        {{"ord", 'C', 10},
                         {"vcn", 'C', 10},
                         {"ddate", 'D', 8},
                         {"duedate", 'D', 8},
                         {"final", 'N', 14, 2},
                         {"itemope", 'N', 14, 2}},
                        {{{"P1", "31", "2024-03-31", "2024-04-30", "300", ""}},
                         {{"P1", "40", "2024-04-01", "", "400", ""}},
                         {{"P2", "11", "2023-01-01", "", "100", ""}},
                         {{"p1", "20", "2023-02-01", "", "-200.25", "0.25"}},
                         {{"P1", "", "", "", "50", ""}}});
    source::MargStore store;
    std::string error;
    ASSERT_TRUE(store.open(dir.path())) << vantrel::testing::problemText(store);

    const OpeningBillBlock block = readOpeningBills(store, "P1", {2024, 4, 1});
    EXPECT_THAT(references(block), ElementsAre("1:31:-300", "2:20:200"));
    EXPECT_EQ(block.bills[0].date, "31-03-2024");
    EXPECT_EQ(block.bills[0].dueDate, "30-04-2024");

    // With the year starting 2023-04-01, only the February 2023 bill falls before it.
    const OpeningBillBlock later = readOpeningBills(store, "P1", {2023, 4, 1});
    EXPECT_THAT(references(later), ElementsAre("1:20:200"));
    EXPECT_FALSE(readOpeningBills(store, "P3", {2024, 4, 1}).hasPendingBills);

    // Removing `pendings.dbf` while another table stays lets the store still open, so the failure
    // comes from the query itself and must surface as a `runtime_error` with the fixed prefix.
    std::filesystem::remove(dir / "pendings.dbf");
    testing::writeTable(dir / "support.dbf", {{"LCODE", 'C', 10}}, {});
    source::MargStore withoutTable;
    ASSERT_TRUE(withoutTable.open(dir.path())) << vantrel::testing::problemText(withoutTable);
    try {
        readOpeningBills(withoutTable, "P1", {2024, 4, 1});
        ADD_FAILURE() << "a failed query must throw";
    } catch (const std::runtime_error& failure) {
        EXPECT_THAT(failure.what(), ::testing::StartsWith("the opening bills could not be read: "));
    }
}

} // namespace
} // namespace vantrel::masters
