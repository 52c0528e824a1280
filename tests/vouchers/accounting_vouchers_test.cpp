/*
 * Tests importAccountingVouchers and the bill-reference numbering on small exports. Each test
 * fills Posting rows for gledger.dbf and Reference rows for pend.dbf. AccountingImport writes
 * these beside the inventory fixture's tables and prepares a company with the ledgers and broker
 * they name. The test then compares the voucher XML the engine saved, the counts, the log and the
 * UI captions. Some tests run the inventory importer first, since vouchers it saved are skipped by
 * the accounting importer, and the run summary must account for both phases.
 */
#include "vouchers/accounting_vouchers.h"
#include "conversion/run_summary.h"
#include "vouchers/bill_references.h"
#include "vouchers/inventory_import_fixture.h"
#include "vouchers/voucher_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::vouchers {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using vantrel::testing::FixtureRow;
using vantrel::testing::InventoryImport;

// One `gledger` row; what a test leaves out is blank.
struct Posting {
    std::string voucher;
    // C is the receipt letter: a posting that sets no type lands in a Receipt.
    std::string type = "C";
    std::string vcsno;
    std::string code;
    std::string debit{};
    std::string credit{};
    std::string code1{};
    std::string mr{};
    // 2024-04-10 lies inside the 2024-04-01 to 2025-03-31 range that prepareCompany sets, and it
    // is written out as 10-04-2024.
    std::string date = "2024-04-10";
};

// One `pend` row.
struct Reference {
    std::string voucher;
    // ord is the party code of the reference row; R1 is Ravi (Traders).
    std::string ord = "R1";
    // N and n give new references (Method 1). Rows with another letter or none are references
    // against a number (Method 2).
    std::string type = "N";
    std::string vcn{};
    std::string final{};
    // ddate becomes the DueDate, written day/month/year, such as 10/05/2024.
    std::string ddate{};
};

// The inventory fixture (its parties P1 Cash and P2 Sales stay) with the ledgers an accounting
// voucher names: a debtor, a bank and a salesman, all kept by the company, and a code the
// export names nobody by.
struct AccountingImport : InventoryImport {
    std::vector<Posting> postings;
    std::vector<Reference> references;
    // The field type of DEBIT and CREDIT: a character field lets a test write a wrong amount.
    char amountField = 'N';

    // Row values must follow each table's field order, which differs from the order the structs
    // declare their members, so each row is built by hand.
    void writeAccountingTables() {
        // R1's name here carries angle brackets, while the company holds Ravi (Traders), and the
        // expected vouchers name the latter.
        vantrel::testing::writeTable(exportDir / "order.dbf",
                                     {{"ordno", 'C', 10}, {"Parnam", 'C', 60}, {"scode", 'C', 6}},
                                     {{{"P1", "Cash", ""}},
                                      {{"P2", "Sales", ""}},
                                      {{"R1", "Ravi <Traders>", ""}},
                                      {{"H1", "HDFC Bank", ""}},
                                      {{"M1", "Mohan", ""}}});
        std::vector<FixtureRow> rows;
        for (const Posting& p : postings) {
            rows.push_back(
                {{p.voucher, p.type, p.date, p.vcsno, p.code, p.code1, p.debit, p.credit, p.mr}});
        }
        // A character amount field gets no decimals, while numeric ones carry two.
        const unsigned char decimals = amountField == 'N' ? 2 : 0;
        vantrel::testing::writeTable(exportDir / "gledger.dbf",
                                     {{"Voucher", 'N', 12},
                                      {"Type", 'C', 2},
                                      {"Date", 'D', 8},
                                      {"vcsno", 'C', 10},
                                      {"code", 'C', 10},
                                      {"code1", 'C', 10},
                                      {"DEBIT", amountField, 14, decimals},
                                      {"CREDIT", amountField, 14, decimals},
                                      {"Mr", 'C', 10}},
                                     rows);
        rows.clear();
        for (const Reference& r : references) {
            rows.push_back({{r.voucher, r.ord, r.type, r.ddate, r.final, r.vcn}});
        }
        vantrel::testing::writeTable(exportDir / "pend.dbf",
                                     {{"Voucher", 'N', 12},
                                      {"ord", 'C', 10},
                                      {"Type", 'C', 1},
                                      {"Ddate", 'D', 8},
                                      {"final", 'N', 14, 2},
                                      {"Vcn", 'C', 10}},
                                     rows);
    }

    void prepareAccounts() {
        writeExport();
        writeAccountingTables();
        prepareCompany();
    }

    // The company and the run as InventoryImport::prepare leaves them, on the export as written.
    void prepareCompany() {
        // Runs the master steps that InventoryImport::prepare runs, then saves two items plus the
        // accounts and broker that order.dbf names.
        open();
        masters::importMaterialCentres(context);
        masters::createSaleAndPurchaseTypes(context);
        for (const char* item : {"<Item><Name>Soap</Name><MainUnit>PCS</MainUnit></Item>",
                                 "<Item><Name>Oil</Name><MainUnit>LTR</MainUnit></Item>"}) {
            ASSERT_TRUE(engine->savemasterfromxml(target::master_type::kItem, item).ok);
        }
        for (const auto& [type, xml] :
             {std::pair{target::master_type::kAccount,
                        "<Account><Name>Ravi (Traders)</Name><ParentGroup>Sundry Debtors"
                        "</ParentGroup></Account>"},
              std::pair{target::master_type::kAccount,
                        "<Account><Name>HDFC Bank</Name><ParentGroup>Bank Accounts"
                        "</ParentGroup></Account>"},
              std::pair{target::master_type::kBroker, "<Broker><Name>Mohan</Name></Broker>"}}) {
            const target::Status saved = engine->savemasterfromxml(type, xml);
            ASSERT_TRUE(saved.ok) << saved.message;
        }
        // The log and counts are cleared so that a test sees only the voucher importer's entries
        // and numbers, not those of the master steps.
        context.log.clear();
        context.counts.clear();
        // Postings dated 2024-03-31 fall before this range and are counted as left to another
        // year.
        context.settings.fromDate = {2024, 4, 1};
        context.settings.toDate = {2025, 3, 31};
    }

    conversion::ImportCounts importAccounting() {
        return vouchers::importAccountingVouchers(context);
    }

    // The first saved voucher whose text holds `part`; "" when none does.
    std::string savedWith(const std::string& part) const {
        for (const std::string& xml : savedVouchers()) {
            if (xml.find(part) != std::string::npos) {
                return xml;
            }
        }
        return {};
    }
};

// Returns the series code element with both tags, or "" when either tag is missing. For
// <tmpVchSeriesCode>X</tmpVchSeriesCode> it returns that whole element.
std::string seriesCodeOf(const std::string& xml) {
    const auto begin = xml.find("<tmpVchSeriesCode>");
    const auto end = xml.find("</tmpVchSeriesCode>");
    if (begin == std::string::npos || end == std::string::npos) {
        return {};
    }
    return xml.substr(begin, end - begin) + "</tmpVchSeriesCode>";
}

TEST(AccountingVouchers, AReceiptCarriesItsEntriesBrokerAndBills) {
    AccountingImport run;
    // The cash row makes the debits, 5000 + 0.50, match the credit of 5000.50. The broker code on
    // Ravi's row puts Mohan on that entry alone.
    run.postings = {
        {.voucher = "21", .vcsno = "R1", .code = "H1", .debit = "5000", .mr = ""},
        {.voucher = "21", .vcsno = "R1", .code = "R1", .credit = "5000.50", .mr = "M1"},
        {.voucher = "21", .vcsno = "R1", .code = "P1", .debit = "0.50"},
    };
    // The reference is new, so it takes Rcpt/1, and its value of 5000.50 is negated to -5000.5.
    run.references = {{.voucher = "21", .final = "5000.50", .ddate = "2024-05-10"}};
    run.prepareAccounts();
    const conversion::ImportCounts counts = run.importAccounting();
    EXPECT_THAT(run.logEntries(), ElementsAre());
    EXPECT_EQ(counts.saved, 1U);
    const std::string xml = run.onlyVoucher();
    // Amounts drop trailing zeros (5000.50 becomes 5000.5). AmountType 1 marks a debit and 2 a
    // credit.
    EXPECT_EQ(xml,
              "<Receipt><VchType>14</VchType><VchSeriesName>Receipt</VchSeriesName><Date>"
              "10-04-2024</Date><VchNo>R1</VchNo>" +
                  seriesCodeOf(xml) +
                  "<AccEntries><AccDetail><Date>10-04-2024</Date><VchType>14</VchType><VchNo>R1"
                  "</VchNo><SrNo>1</SrNo><AccountName>HDFC Bank</AccountName><AmtMainCur>5000"
                  "</AmtMainCur><AmountType>1</AmountType></AccDetail><AccDetail><Date>"
                  "10-04-2024</Date><VchType>14</VchType><VchNo>R1</VchNo><SrNo>2</SrNo>"
                  "<AccountName>Ravi (Traders)</AccountName><AmtMainCur>5000.5</AmtMainCur>"
                  "<AmountType>2</AmountType><Broker>Mohan</Broker><BrokerInvolved>True"
                  "</BrokerInvolved></AccDetail><AccDetail><Date>10-04-2024</Date><VchType>14"
                  "</VchType><VchNo>R1</VchNo><SrNo>3</SrNo><AccountName>Cash</AccountName>"
                  "<AmtMainCur>0.5</AmtMainCur><AmountType>1</AmountType></AccDetail>"
                  "</AccEntries><PendingBillDetails><BillDetail><MasterName1>Ravi (Traders)"
                  "</MasterName1><BillRefs><Method>1</Method><SrNo>1</SrNo><RefNo>Rcpt/1</RefNo>"
                  "<Date>10-04-2024</Date><DueDate>10/05/2024</DueDate><Value1>-5000.5</Value1>"
                  "</BillRefs></BillDetail></PendingBillDetails></Receipt>");
    // Guards the splice above, since an empty code would let the expected text match a voucher
    // that lacks the element.
    EXPECT_NE(seriesCodeOf(xml), "");
    EXPECT_THAT(run.ui.captions, Contains("Getting Acc Vch Details.."));
    EXPECT_THAT(run.ui.captions, Contains("Importing Acc Vch.(1 of 1)"));
    EXPECT_THAT(run.ui.voucherDates, ElementsAre("10th April 2024", ""));
}

// Marg writes a receipt or payment against one counter ledger as a single row naming both.
// Every such voucher of the range is taken, not only the range's first.
TEST(AccountingVouchers, OneRowVouchersAreAllTakenAndWrittenAsTwoEntries) {
    AccountingImport run;
    // Voucher 33 is an ordinary two-row journal among the one-row vouchers, each of which names
    // its counter ledger in code1.
    run.postings = {
        {.voucher = "31", .type = "C", .vcsno = "R1", .code = "R1", .credit = "700", .code1 = "H1"},
        {.voucher = "32",
         .type = "G",
         .vcsno = "P1",
         .code = "R1",
         .debit = "250",
         .code1 = "P1",
         .date = "2024-04-11"},
        {.voucher = "33",
         .type = "Z",
         .vcsno = "J1",
         .code = "H1",
         .debit = "40",
         .date = "2024-04-12"},
        {.voucher = "33",
         .type = "Z",
         .vcsno = "J1",
         .code = "P1",
         .credit = "40",
         .date = "2024-04-12"},
        {.voucher = "34",
         .type = "C",
         .vcsno = "R2",
         .code = "R1",
         .credit = "90",
         .code1 = "P1",
         .mr = "M1",
         .date = "2024-04-13"},
    };
    run.prepareAccounts();
    const conversion::ImportCounts counts = run.importAccounting();
    EXPECT_THAT(run.logEntries(), ElementsAre());
    // Four vouchers come from five rows, because 33's two rows make one voucher.
    EXPECT_EQ(counts.saved, 4U);
    EXPECT_THAT(run.ui.captions, Contains("Importing Acc Vch.(4 of 4)"));
    // The counter ledger first, on the other side; the row's own ledger second, on the row's
    // side: the party of a payment is debited, the cash credited.
    const std::string entries = "<AccEntries><AccDetail><Date>11-04-2024</Date><VchType>16"
                                "</VchType><SrNo>1</SrNo><AccountName>Cash</AccountName>"
                                "<AmtMainCur>250</AmtMainCur><AmountType>2</AmountType>"
                                "</AccDetail><AccDetail><Date>11-04-2024</Date><VchType>16"
                                "</VchType><SrNo>2</SrNo><AccountName>Ravi (Traders)</AccountName>"
                                "<AmtMainCur>250</AmtMainCur><AmountType>1</AmountType>"
                                "</AccDetail></AccEntries>";
    EXPECT_THAT(run.savedWith("<VchNo>P1</VchNo>"), HasSubstr(entries));
    // In receipt R1 the row credits Ravi 700, so the counter ledger HDFC Bank is debited first.
    EXPECT_THAT(run.savedWith("<VchNo>R1</VchNo>"),
                HasSubstr("<SrNo>1</SrNo><AccountName>HDFC Bank</AccountName><AmtMainCur>700"
                          "</AmtMainCur><AmountType>1</AmountType>"));
    // The row's broker stands on both entries.
    const std::string receipt = run.savedWith("<VchNo>R2</VchNo>");
    EXPECT_THAT(receipt, HasSubstr("<AccountName>Cash</AccountName><AmtMainCur>90</AmtMainCur>"
                                   "<AmountType>1</AmountType><Broker>Mohan</Broker>"
                                   "<BrokerInvolved>True</BrokerInvolved></AccDetail>"));
    EXPECT_THAT(receipt, HasSubstr("<AccountName>Ravi (Traders)</AccountName><AmtMainCur>90"
                                   "</AmtMainCur><AmountType>2</AmountType><Broker>Mohan</Broker>"
                                   "<BrokerInvolved>True</BrokerInvolved></AccDetail>"));
}

TEST(AccountingVouchers, ZeroRowsLeaveJournalsOnly) {
    struct Case {
        const char* name;
        const char* letter;
        const char* expected;
    };

    // Rows one and three balance at 40, and the middle row names Cash with zero on both sides. A Z
    // journal drops that row, so Ravi is SrNo 2, while a G payment keeps it as Cash SrNo 2 with 0,
    // which pushes Ravi to 3.
    const Case cases[] = {
        {"a journal's zero row takes no serial number", "Z",
         "<SrNo>1</SrNo><AccountName>HDFC Bank</AccountName><AmtMainCur>40</AmtMainCur>"
         "<AmountType>1</AmountType></AccDetail><AccDetail><Date>10-04-2024</Date><VchType>16"
         "</VchType><VchNo>V1</VchNo><SrNo>2</SrNo><AccountName>Ravi (Traders)</AccountName>"},
        {"a letter outside the table is a journal", "Q",
         "<Journal><VchType>16</VchType><VchSeriesName>Journal</VchSeriesName>"},
        {"a payment keeps its zero row", "G",
         "<SrNo>2</SrNo><AccountName>Cash</AccountName><AmtMainCur>0</AmtMainCur><AmountType>1"
         "</AmountType></AccDetail><AccDetail><Date>10-04-2024</Date><VchType>19</VchType><VchNo>"
         "V1</VchNo><SrNo>3</SrNo><AccountName>Ravi (Traders)</AccountName>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountingImport run;
        run.postings = {
            {.voucher = "41", .type = c.letter, .vcsno = "V1", .code = "H1", .debit = "40"},
            {.voucher = "41",
             .type = c.letter,
             .vcsno = "V1",
             .code = "P1",
             .debit = "0",
             .credit = "0"},
            {.voucher = "41", .type = c.letter, .vcsno = "V1", .code = "R1", .credit = "40"},
        };
        run.prepareAccounts();
        run.importAccounting();
        EXPECT_THAT(run.logEntries(), ElementsAre());
        EXPECT_THAT(run.onlyVoucher(), HasSubstr(c.expected));
    }
}

// A code the export names nobody by posts to the suspense ledger every company holds; a one-row
// voucher has no such default, and the engine's refusal is the voucher's one log entry.
TEST(AccountingVouchers, UnknownLedgersPostToSuspenseAccountExceptInOneRowVouchers) {
    AccountingImport run;
    // Voucher 51 posts 80 to ZZ, which becomes Suspense Account. Voucher 52's counter ledger ZZ
    // has no default, so the engine refuses that voucher.
    run.postings = {
        {.voucher = "51", .type = "G", .vcsno = "P1", .code = "ZZ", .debit = "80"},
        {.voucher = "51", .type = "G", .vcsno = "P1", .code = "H1", .credit = "80"},
        {.voucher = "52", .type = "G", .vcsno = "P2", .code = "R1", .debit = "60", .code1 = "ZZ"},
    };
    run.prepareAccounts();
    const conversion::ImportCounts counts = run.importAccounting();
    // These counts are per voucher: 51 is saved and 52 is refused.
    EXPECT_EQ(counts.saved, 1U);
    EXPECT_EQ(counts.refused, 1U);
    EXPECT_THAT(run.onlyVoucher(),
                HasSubstr("<SrNo>1</SrNo><AccountName>Suspense Account</AccountName>"));
    EXPECT_THAT(run.logEntries(),
                ElementsAre("Payment voucher with Vch No : 52 on 10-04-2024 - Account entry 1 "
                            "names no account in voucher Payment/P2_"));
    // The refusal is logged under the accounting-voucher kind with the engine-refused cause.
    EXPECT_EQ(run.context.log.count(conversion::RecordKind::AccountingVoucher,
                                    conversion::EntryCause::EngineRefused),
              1U);
}

TEST(AccountingVouchers, VouchersOfTheInventoryCodeSetAreLeftToTheInventoryImporter) {
    AccountingImport run;
    // The fixture's header and line give voucher 1 a sale, which importVouchers saves and records
    // in inventoryVoucherCodes.
    run.headers = {{.voucher = "1", .vcn = "S1", .final = "100"}};
    run.lines = {{.voucher = "1", .code = "1", .qty = "1", .rate = "100", .vcn = "S1"}};
    run.postings = {
        {.voucher = "1", .type = "S", .vcsno = "S1", .code = "P1", .debit = "100"},
        {.voucher = "1", .type = "S", .vcsno = "S1", .code = "P2", .credit = "100"},
        {.voucher = "2", .type = "C", .vcsno = "R1", .code = "R1", .credit = "30", .code1 = "P1"},
    };
    run.prepareAccounts();
    EXPECT_EQ(run.importVouchers().saved, 1U);
    ASSERT_TRUE(run.context.inventoryVoucherCodes.contains("1"));
    const conversion::ImportCounts counts = run.importAccounting();
    EXPECT_THAT(run.logEntries(), ElementsAre());
    EXPECT_EQ(counts.saved, 1U);
    // The sale's postings are read and left to the inventory phase, which saved them.
    EXPECT_EQ(counts.read, 2U);
    EXPECT_EQ(counts.skipped, 1U);
    EXPECT_THAT(run.savedVouchers(), ElementsAre(HasSubstr("<Sale>"), HasSubstr("<Receipt>")));
}

// Every `gledger` voucher ends in one count: imported, left to another year, left to the
// inventory phase that saved it, or saved as the journal of an invoice that phase could not save.
TEST(AccountingVouchers, TheSummaryAccountsForEveryVoucherOfTheTable) {
    AccountingImport run;
    // Voucher 1 is a plain sale, 3 is an invoice the inventory phase does not save, and 5 is dated
    // before the range.
    run.headers = {{.voucher = "1", .vcn = "S1", .final = "100"},
                   {.voucher = "3", .vcn = "NEG", .final = "0"},
                   {.voucher = "5", .vcn = "OLD", .date = "2024-03-30", .final = "10"}};
    run.lines = {{.voucher = "1", .code = "1", .qty = "1", .rate = "100", .vcn = "S1"},
                 {.voucher = "3", .qty = "5", .flg = "R"}};
    run.postings = {
        {.voucher = "1", .type = "S", .vcsno = "S1", .code = "P1", .debit = "100"},
        {.voucher = "1", .type = "S", .vcsno = "S1", .code = "P2", .credit = "100"},
        {.voucher = "2", .type = "C", .vcsno = "R1", .code = "R1", .credit = "30", .code1 = "P1"},
        {.voucher = "3", .type = "S", .vcsno = "NEG", .code = "P1", .debit = "40"},
        {.voucher = "3", .type = "S", .vcsno = "NEG", .code = "P2", .credit = "40"},
        {.voucher = "4",
         .type = "C",
         .vcsno = "R0",
         .code = "R1",
         .credit = "5",
         .code1 = "P1",
         .date = "2024-03-31"},
    };
    run.prepareAccounts();
    run.importVouchers();
    run.importAccounting();

    const conversion::RunSummary summary =
        conversion::summarizeRun(run.context.counts, run.context.voucherTypeCounts);
    EXPECT_TRUE(summary.identityHolds()) << conversion::summaryTable(summary);
    const conversion::ImportCounts& accounting =
        run.context.counts.at(conversion::RecordKind::AccountingVoucher);
    // Vouchers 1 to 4 are read; 2 and 3 are saved.
    EXPECT_EQ(accounting.read, 4U);
    EXPECT_EQ(accounting.saved, 2U);
    EXPECT_EQ(accounting.skipped, 2U); // voucher 4 of the year before, the saved sale 1
    // The one saved from a refused invoice is voucher 3, written as a journal.
    EXPECT_EQ(accounting.savedFromRefusedInvoices, 1U);
    // The invoice of the year before is read by neither phase and left out by the inventory one.
    const conversion::ImportCounts& inventory =
        run.context.counts.at(conversion::RecordKind::InventoryVoucher);
    // The inventory phase reads headers 1, 3 and 5, and skips 5.
    EXPECT_EQ(inventory.read, 3U);
    EXPECT_EQ(inventory.skipped, 1U);
    // The vouchers left out have rows of their own among the types, so the types add up to the
    // kinds.
    for (const auto& [rule, count] : {std::pair{kOutsideRangeRow, 2U},
                                      std::pair{kTakenByInventoryRow, 1U}}) {
        // The outside-range row counts voucher 4 from this phase and voucher 5 from the inventory
        // phase. The taken-by-inventory row counts voucher 1.
        const conversion::ImportCounts& row =
            run.context.voucherTypeCounts.at(std::string(rule));
        EXPECT_EQ(row.read, count) << rule;
        EXPECT_EQ(row.skipped, count) << rule;
    }
    // Voucher 3's journal must be the summary row that carries fromRefusedInvoices.
    const auto journals = std::find_if(
        summary.voucherTypes.begin(), summary.voucherTypes.end(),
        [](const conversion::SummaryRow& row) { return row.fromRefusedInvoices > 0; });
    ASSERT_NE(journals, summary.voucherTypes.end()) << conversion::summaryTable(summary);
    EXPECT_EQ(journals->kind, "Journal");
    EXPECT_EQ(journals->fromRefusedInvoices, 1U);
    EXPECT_EQ(journals->saved, 1U);
    EXPECT_THAT(conversion::summaryJson(summary), HasSubstr("\"fromRefusedInvoices\":1"));
    EXPECT_THAT(conversion::summaryTable(summary),
                HasSubstr("1 of the 1 saved Journal vouchers carry the postings of an invoice"));
}

TEST(AccountingVouchers, RefusalsAndErrorsAreOneEntryEach) {
    struct Case {
        const char* name;
        char amountField;
        std::vector<Posting> postings;
        const char* entry;
    };

    // The second case writes amounts into character fields, so 12A reaches the importer unchanged.
    const std::vector<Case> cases = {
        {"debits and credits differ",
         'N',
         {{.voucher = "61", .vcsno = "R9", .code = "H1", .debit = "500"},
          {.voucher = "61", .vcsno = "R9", .code = "R1", .credit = "400"}},
         "Receipt voucher with Vch No : 61 on 10-04-2024 - Debits (500.00) and credits (400.00) "
         "do not agree in voucher Receipt/R9_"},
        {"an amount that is no number",
         'C',
         {{.voucher = "62", .type = "B", .vcsno = "D1", .code = "H1", .debit = "12A"},
          {.voucher = "62", .type = "B", .vcsno = "D1", .code = "R1", .credit = "12"}},
         "RTE error while importing  Debit Note voucher with Vch No : 62 on 10-04-2024: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountingImport run;
        run.amountField = c.amountField;
        run.postings = c.postings;
        // A good voucher after the bad one: the run goes on.
        run.postings.push_back({.voucher = "69",
                                .type = "D",
                                .vcsno = "C1",
                                .code = "H1",
                                .debit = "10",
                                .date = "2024-04-20"});
        run.postings.push_back({.voucher = "69",
                                .type = "D",
                                .vcsno = "C1",
                                .code = "P1",
                                .credit = "10",
                                .date = "2024-04-20"});
        run.prepareAccounts();
        const conversion::ImportCounts counts = run.importAccounting();
        // Exactly one entry is expected, the bad voucher's, and none for the contra that follows
        // it.
        ASSERT_EQ(run.logEntries().size(), 1U);
        EXPECT_THAT(run.logEntries().front(), HasSubstr(c.entry));
        EXPECT_EQ(counts.saved, 1U);
        // The letter D makes a Contra in series Main.
        EXPECT_THAT(run.onlyVoucher(), HasSubstr("<Contra><VchType>15</VchType><VchSeriesName>"
                                                 "Main</VchSeriesName>"));
    }
}

// Without writeAccountingTables there is no gledger.dbf, so the importer reads nothing and logs
// one entry.
TEST(AccountingVouchers, AnExportWithoutPostingsEndsTheImporterWithOneEntry) {
    AccountingImport run;
    run.writeExport();
    run.prepareCompany();
    const conversion::ImportCounts counts = run.importAccounting();
    EXPECT_EQ(counts.read, 0U);
    ASSERT_EQ(run.logEntries().size(), 1U);
    EXPECT_THAT(run.logEntries().front(), HasSubstr("RTE while importing accounting vouchers "));
}

TEST(BillReferences, NumberingOfNewAndRepeatedReferences) {
    struct Step {
        bool newReference;
        const char* number;
        const char* written; // nullptr: passed over
    };

    struct Case {
        const char* name;
        const char* prefix;
        std::vector<Step> steps;
    };

    // Blank or space-only numbers on new references count up from the prefix: Rcpt/1, then Rcpt/2.
    // With Pymt, B is first written as B, b repeats it in another case and becomes b|1, and a new
    // reference numbered B becomes B|2. With 7, the repeat of 7/1 becomes 7/1|1, and the prefix
    // counter still goes on to 7/2.
    const std::vector<Case> cases = {
        {"new references without a number count up from the prefix",
         "Rcpt",
         {{true, "", "Rcpt/1"}, {true, " ", "Rcpt/2"}}},
        {"a number used again gets a counter",
         "Pymt",
         {{false, "B", "B"}, {false, "b", "b|1"}, {true, "B", "B|2"}}},
        {"a reference against no number is passed over",
         "Jrnl",
         {{false, "", nullptr}, {true, "", "Jrnl/1"}}},
        {"the counters run apart",
         "7",
         {{true, "", "7/1"}, {false, "7/1", "7/1|1"}, {true, "", "7/2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillReferenceNumbering numbering(c.prefix);
        for (const Step& step : c.steps) {
            const std::optional<std::string> written =
                numbering.next(step.newReference, step.number);
            if (step.written == nullptr) {
                EXPECT_EQ(written, std::nullopt);
            } else {
                EXPECT_EQ(written, std::optional<std::string>(step.written));
            }
        }
    }
    // A receipt and a credit note have fixed prefixes, while a sale uses the number passed, here
    // 99.
    EXPECT_EQ(newReferencePrefix(voucher_type::kReceipt, "99"), "Rcpt");
    EXPECT_EQ(newReferencePrefix(voucher_type::kCrNote, "99"), "CrNote");
    EXPECT_EQ(newReferencePrefix(voucher_type::kSale, "99"), "99");
    // referenceValue only flips the sign, and 0 stays 0.
    EXPECT_EQ(referenceValue(500), -500);
    EXPECT_EQ(referenceValue(-500), 500);
    EXPECT_EQ(referenceValue(0), 0);
}

// Each row of an accounting voucher's references gets its own detail for its own party, also a
// row that yields no reference; `SrNo` counts every row.
TEST(BillReferences, AnAccountingVoucherWritesOneDetailPerRow) {
    AccountingImport run;
    run.postings = {
        {.voucher = "71", .type = "G", .vcsno = "P1", .code = "R1", .debit = "300"},
        {.voucher = "71", .type = "G", .vcsno = "P1", .code = "H1", .credit = "300"},
    };
    // Traced row by row: 1 is new, Pymt/1, 100 written as -100. 2 is against B7, -150 written as
    // 150, due 30/04/2024. 3 is against no number, so its detail has no BillRefs. 4 is B7 again,
    // B7|1, written as -30. 5 is HDFC Bank at 0, with no BillRefs. 6 is unknown party QQ, with no
    // MasterName1, numbered Pymt/3, so Pymt/2 goes unwritten. SrNo counts every row: 1, 2, 4 and
    // 6.
    run.references = {
        {.voucher = "71", .type = "N", .final = "100"},
        {.voucher = "71", .type = "", .vcn = "B7", .final = "-150", .ddate = "2024-04-30"},
        {.voucher = "71", .type = "a", .vcn = "", .final = "20"},
        {.voucher = "71", .type = "", .vcn = "B7", .final = "30"},
        {.voucher = "71", .ord = "H1", .type = "n", .final = "0"},
        {.voucher = "71", .ord = "QQ", .type = "n", .final = "5"},
    };
    run.prepareAccounts();
    run.importAccounting();
    EXPECT_THAT(run.logEntries(), ElementsAre());
    const std::string xml = run.onlyVoucher();
    const std::string ravi = "<BillDetail><MasterName1>Ravi (Traders)</MasterName1>";
    EXPECT_THAT(
        xml,
        HasSubstr(
            "<PendingBillDetails>" + ravi +
            "<BillRefs><Method>1</Method><SrNo>1</SrNo><RefNo>Pymt/1</RefNo><Date>10-04-2024"
            "</Date><Value1>-100</Value1></BillRefs></BillDetail>" +
            ravi +
            "<BillRefs><Method>2</Method><SrNo>2</SrNo><RefNo>B7</RefNo><Date>10-04-2024</Date>"
            "<DueDate>30/04/2024</DueDate><Value1>150</Value1></BillRefs></BillDetail>" +
            ravi + "</BillDetail>" + ravi +
            "<BillRefs><Method>2</Method><SrNo>4</SrNo><RefNo>B7|1</RefNo><Date>10-04-2024"
            "</Date><Value1>-30</Value1></BillRefs></BillDetail><BillDetail><MasterName1>HDFC "
            "Bank</MasterName1></BillDetail><BillDetail><BillRefs><Method>1</Method><SrNo>6"
            "</SrNo><RefNo>Pymt/3</RefNo><Date>10-04-2024</Date><Value1>-5</Value1></BillRefs>"
            "</BillDetail></PendingBillDetails>"));
}

TEST(BillReferences, AVoucherWithoutRowsInPendHasNoSection) {
    AccountingImport run;
    run.postings = {
        {.voucher = "81", .type = "D", .vcsno = "C1", .code = "H1", .debit = "10"},
        {.voucher = "81", .type = "D", .vcsno = "C1", .code = "P1", .credit = "10"},
    };
    // The only pend row belongs to voucher 82, which has no postings, so voucher 81 gets no
    // section.
    run.references = {{.voucher = "82", .final = "10"}};
    run.prepareAccounts();
    run.importAccounting();
    EXPECT_THAT(run.onlyVoucher(), Not(HasSubstr("PendingBillDetails")));
}

} // namespace
} // namespace vantrel::vouchers
