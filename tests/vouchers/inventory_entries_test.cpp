/*
 * Checks the rules that rename a posting's ledger for the voucher's side and that sort ledgers
 * into taxes, cash and the party, then runs whole imports through the InventoryImport fixture and
 * reads back the voucher XML the engine saved. entriesOf flattens each AccDetail of a saved
 * voucher into one string per entry, and fourRowSale seeds a voucher with cash, sales, one empty
 * posting and two tax postings. Every import test calls prepare before importVouchers. The last
 * test overwrites gledger after prepare, so it has to reopen the store before importing.
 */
#include "vouchers/inventory_entries.h"
#include "vouchers/inventory_import_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vantrel::vouchers {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vantrel::testing::InventoryImport;
namespace vt = voucher_type;

// Matching ignores case ("cgst" on a purchase gives "CGST Input"). Sales and sale returns take the
// Output names and purchases and purchase returns take the Input names, while an unrecognised
// ledger such as "Sales A/c" keeps its own name.
TEST(InventoryEntryRules, TaxAndStandardLedgersTakeTheNamesOfTheVouchersSide) {
    struct Case {
        const char* name;
        VoucherType type;
        const char* expected;
    };

    const Case kCases[] = {
        {"CGST", vt::kSale, "CGST Output"},
        {"cgst", vt::kPurchase, "CGST Input"},
        {"SGST", vt::kSaleReturn, "SGST Output"},
        {"IGST", vt::kPurchaseReturn, "IGST Input"},
        {"Rounded Off (-)", vt::kSale, "Rounded Off"},
        {"ROUNDING DIFF", vt::kPurchase, "Rounded Off"},
        {"Freight Charges", vt::kSale, "Miscellaneous Expenses"},
        {"Other Charges (+)", vt::kPurchase, "Miscellaneous Expenses"},
        {"Suspense A/c", vt::kSale, "Suspense Account"},
        {"Cess on GST", vt::kPurchase, "Cess on gst Input"},
        {"Sales A/c", vt::kSale, "Sales A/c"},
        // A material issue is on neither side: its postings keep their ledgers' names, so a
        // challan with postings is not refused for an entry without an account.
        {"CGST", vt::kMaterialIssue, "CGST"},
        {"Suspense A/c", vt::kMaterialReceipt, "Suspense A/c"},
    };
    // A failing case inside the loop is reported with its name and numeric voucher type through
    // SCOPED_TRACE, since every case shares one test.
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " on type " + std::to_string(c.type));
        EXPECT_EQ(sideLedgerName(c.name, c.type), c.expected);
    }
}

// Every case is classified against the party "RAVI TRADERS". The party matches "Ravi Traders"
// regardless of case and is marked, while "Cash Debtors" keeps its name unmarked even though its
// group mentions cash.
TEST(InventoryEntryRules, ClassificationFindsTaxesCashAndTheParty) {
    struct Case {
        const char* name;
        const char* group;
        const char* expected;
        bool marked;
    };

    // The first case holds both SGST and CGST and expects SGST, which pins down which tax wins
    // when a name holds two.
    const Case kCases[] = {
        {"Output SGST and CGST 9%", "Duties & Taxes", "SGST", true},
        {"CGST 9% Payable", "Duties & Taxes", "CGST", true},
        {"igst collected", "", "IGST", true},
        {"Counter Cash", "CASH-IN-HAND", "CASH", true},
        {"Cash Debtors", "SUNDRY DEBTORS (CASH)", "Cash Debtors", false},
        {"Ravi Traders", "Sundry Debtors", "Ravi Traders", true},
        {"Sales A/c", "Sales Accounts", "Sales A/c", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The flag is reset before each case, so a true left over from the previous case cannot
        // pass an unmarked expectation.
        bool marked = false;
        EXPECT_EQ(classifiedLedgerName(c.name, c.group, "RAVI TRADERS", marked), c.expected);
        EXPECT_EQ(marked, c.marked);
    }
}

// The entries of the one saved voucher, as "AccountName|AmountType|AmtMainCur|SrNo".
std::vector<std::string> entriesOf(const std::string& voucher) {
    // A load failure is only an EXPECT, so the test goes on; an empty document yields a null root,
    // no AccDetail children and an empty result.
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(voucher.c_str()));
    std::vector<std::string> found;
    for (const pugi::xml_node detail :
         document.document_element().child("AccEntries").children("AccDetail")) {
        // For example, a debit of 236 on P1 (Cash) comes back as "Cash|1|-236|1", so debits appear
        // with a negative amount.
        std::string entry = std::string(detail.child_value("AccountName")) + "|" +
                            detail.child_value("AmountType") + "|" +
                            detail.child_value("AmtMainCur") + "|" + detail.child_value("SrNo");
        // The broker suffix is added only when the element exists, so entries without a broker
        // stay at four fields.
        if (detail.child("BrokerName")) {
            entry += "|broker " + std::string(detail.child_value("BrokerName"));
        }
        found.push_back(entry);
    }
    return found;
}

// The header's final 236 is the 2 × 100 line plus 18 CGST and 18 SGST, and it equals the 236
// debited to P1 against the 200 + 18 + 18 credited.
void fourRowSale(InventoryImport& run, const char* type) {
    run.parties.push_back({"T1", "CGST Payable @9%"});
    run.parties.push_back({"T2", "SGST Payable @9%"});
    // Z0 is a known party, so its blank posting resolves to a ledger and is skipped only because
    // it moves no amount.
    run.parties.push_back({"Z0", "Nothing Posted"});
    run.headers = {{.voucher = "1",
                    .type = type,
                    .vcn = "S1",
                    .final = "236",
                    .cgstamo = "18",
                    .taxamo = "36",
                    .godwon = "G1"}};
    run.lines = {
        {.voucher = "1", .code = "1", .qty = "2", .rate = "100", .godwon = "G1", .vcn = "S1"}};
    run.ledgerPostings = {{"1", "P1", "236", ""},
                          {"1", "P2", "", "200"},
                          {"1", "Z0", "", ""},
                          {"1", "T1", "", "18"},
                          {"1", "T2", "", "18"}};
}

// Both cases use the same rows and differ only in the header's type letter. The expected entries
// change only in the tax ledger names.
TEST(InventoryEntries, ASaleCarriesItsPostingsWithTheTaxLedgersOfItsSide) {
    struct Case {
        const char* name;
        const char* type; // Marg's letter
        std::vector<std::string> entries;
    };

    const std::vector<Case> cases = {
        {"sale",
         "S",
         {"Cash|1|-236|1", "Sales|2|200|2", "CGST Output|2|18|3", "SGST Output|2|18|4"}},
        {"purchase",
         "P",
         {"Cash|1|-236|1", "Sales|2|200|2", "CGST Input|2|18|3", "SGST Input|2|18|4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh fixture so that onlyVoucher sees only this case's saved
        // voucher.
        InventoryImport run;
        fourRowSale(run, c.type);
        run.prepare();
        run.importVouchers();
        // ElementsAre() with no matchers requires the log to be empty.
        EXPECT_THAT(run.logEntries(), ElementsAre());
        // The posting with neither a debit nor a credit adds nothing and takes no number.
        EXPECT_EQ(entriesOf(run.onlyVoucher()), c.entries);
    }
}

// Marg keeps the cess of a sale in a freight-like ledger; only its amount, the header's
// `staxamo`, tells it apart.
TEST(InventoryEntries, ThePostingOfTheSurchargeGoesToCessWhenTheCompanyKeepsIt) {
    // The F1 posting of 12 equals the header's staxamo of 12, and the company setting alone
    // decides whether it is renamed to cess.
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "surcharge kept" : "no surcharge");
        // The setting is changed before the fixture is built because the company is passed to its
        // constructor.
        reference_engine::NewCompany company = vantrel::testing::PelmCompany::defaultCompany();
        company.settings["STSurcharge"] = kept ? "on" : "off";
        InventoryImport run(company);
        run.parties.push_back({"F1", "Freight Charges"});
        // final 212 is the 200 of goods plus the 12 surcharge.
        run.headers = {
            {.voucher = "1", .vcn = "S1", .final = "212", .staxamo = "12", .godwon = "G1"}};
        run.lines = {
            {.voucher = "1", .code = "1", .qty = "2", .rate = "100", .godwon = "G1", .vcn = "S1"}};
        run.ledgerPostings = {
            {"1", "P1", "212", ""}, {"1", "P2", "", "200"}, {"1", "F1", "", "12"}};
        run.prepare();
        run.importVouchers();
        EXPECT_THAT(run.logEntries(), ElementsAre());
        EXPECT_EQ(entriesOf(run.onlyVoucher()),
                  (std::vector<std::string>{"Cash|1|-212|1", "Sales|2|200|2",
                                            kept ? "Cess on gst Output|2|12|3"
                                                 : "Miscellaneous Expenses|2|12|3"}));
    }
}

// Without an account for packing and freight the sundry would reach the engine as a bare
// " (+)".
TEST(InventorySundries, PackingWithoutItsAccountFallsBackToFreightAndSaysSo) {
    // Voucher 1 has packing 10 but no pacun. Voucher 2 names pacun F1, and its packing 10 and
    // freight 5 come out as a single 15 sundry named after F1's ledger.
    InventoryImport run;
    run.parties.push_back({"F1", "Carriage Inward"});
    run.headers = {{.voucher = "1", .vcn = "S1", .final = "210", .godwon = "G1", .packing = "10"},
                   {.voucher = "2",
                    .vcn = "S2",
                    .final = "215",
                    .godwon = "G1",
                    .packing = "10",
                    .freight = "5",
                    .pacun = "F1"}};
    run.lines = {{.voucher = "1", .qty = "2", .godwon = "G1", .vcn = "S1"},
                 {.voucher = "2", .qty = "2", .godwon = "G1", .vcn = "S2"}};
    run.prepare();
    run.importVouchers();
    const std::vector<std::string> saved = run.savedVouchers();
    // On a size mismatch the log is printed, which shows why a voucher was not saved.
    ASSERT_EQ(saved.size(), 2U) << ::testing::PrintToString(run.logEntries());
    // The ampersand is escaped as &amp; in the saved XML text.
    EXPECT_THAT(saved[0], HasSubstr("<BSName>Freight &amp; Forwarding Charges</BSName><Amt>10"));
    EXPECT_THAT(saved[1], HasSubstr("<BSName>Carriage Inward (+)</BSName><Amt>15"));
    // Only voucher 1 lacks the account, so exactly one message is logged.
    EXPECT_THAT(run.logEntries(),
                ElementsAre(HasSubstr("the packing and freight account '' names no ledger")));
    EXPECT_THAT(run.importedMasters(target::master_type::kBillSundry),
                ElementsAre("Freight & Forwarding Charges", "Carriage Inward (+)"));
}

TEST(InventoryEntries, APostingThatIsNoNumberAbandonsItsVoucher) {
    InventoryImport run;
    fourRowSale(run, "S");
    run.prepare();
    // A number column holding text keeps its text in the store.
    vantrel::testing::writeTable(
        run.exportDir / "gledger.dbf",
        {{"Voucher", 'C', 10}, {"code", 'C', 10}, {"DEBIT", 'N', 14, 2}, {"CREDIT", 'N', 14, 2}},
        {{{"1", "P1", "2A6", ""}}, {{"1", "P2", "", "236"}}});
    // prepare already opened the store on the earlier export, so it must be reopened to see the
    // rewritten gledger.
    ASSERT_TRUE(run.context.store.open(run.exportDir.path()));
    const conversion::ImportCounts counts = run.importVouchers();
    EXPECT_EQ(counts.failed, 1U);
    ASSERT_EQ(run.logEntries().size(), 1U);
    EXPECT_THAT(run.logEntries()[0], HasSubstr("'2A6' is not a number"));
    // No voucher was saved, so the bad posting made the whole voucher fail rather than leaving a
    // partial save.
    EXPECT_TRUE(run.savedVouchers().empty());
}

} // namespace
} // namespace vantrel::vouchers
