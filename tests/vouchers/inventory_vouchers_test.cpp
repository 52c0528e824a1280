/*
 * Drives the inventory-voucher import through the InventoryImport fixture. Each test fills header
 * rows, item lines and sometimes bill rows, then builds the export and company with prepare() (or
 * writeExport, writeTable and open by hand). It then runs importVouchers() and inspects the saved
 * voucher XML, the log entries, the recorded UI captions and messages, and
 * context.inventoryVoucherCodes. Preferences and settings are changed after prepare() and before
 * importVouchers(), which is the order the fixture needs. The selection functions,
 * appendChallanLinks and appendItemEntries are also called directly on the prepared store and
 * context.
 */
#include "target/record_xml.h"
#include "vouchers/challan_links.h"
#include "vouchers/inventory_import_fixture.h"
#include "vouchers/inventory_items.h"
#include "vouchers/voucher_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::vouchers {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using vantrel::testing::Header;
using vantrel::testing::InventoryImport;
using vantrel::testing::Line;

// Keys are collected in the set's iteration order, so ElementsAre checks order as well as content.
// The selection tests depend on that.
std::vector<std::string> keysOf(const source::KeyedSet& set) {
    std::vector<std::string> keys;
    for (const auto& entry : set) {
        keys.push_back(entry.key);
    }
    return keys;
}

// Challan pass: headers 9 (C3, 15 Apr) and 3 (C9, 1 Jun) are taken in date order. Entry pass, by
// date: 6 is left out by its Q type, then come 8 (O'1), 5 (C9), 2 (e1), 1 (E2) and 4 (E1), while 7
// falls before the range. C9 and E1, the latter matched case-insensitively, repeat keys already
// taken, so they add no key but their codes 5 and 4 are still recorded.
TEST(InventorySelection, ChallansFirstThenEntriesByDateEachKeyOnce) {
    InventoryImport run;
    run.headers = {
        {.voucher = "1", .vcn = "E2", .date = "2024-05-02"},
        {.voucher = "2", .vcn = "e1", .date = "2024-05-01"},
        {.voucher = "3", .vcn = "", .date = "", .challan = "C9", .chdate = "2024-06-01"},
        {.voucher = "4", .vcn = "E1", .date = "2024-05-03"},              // same key, other case
        {.voucher = "5", .vcn = "C9", .date = "2024-04-20"},              // a challan number again
        {.voucher = "6", .type = "Q", .vcn = "E7", .date = "2024-04-05"}, // no voucher letter
        {.voucher = "7", .vcn = "E8", .date = "2023-04-05"},              // outside the range
        {.voucher = "8", .type = "v", .vcn = "O'1", .date = "2024-04-06"},
        {.voucher = "9", .vcn = "C3", .date = "", .challan = "C3", .chdate = "2024-04-15"},
    };
    run.prepare();
    // The UI record is reset after prepare(), so captions.front() below is the first caption the
    // selection itself shows.
    run.ui.clearRecord();
    // Both passes share keys and codes, so the entry pass sees the challan keys already taken.
    source::KeyedSet keys;
    source::KeyedSet codes;
    std::string error;
    const SelectionRange range{{2024, 4, 1}, {2025, 3, 31}};
    // The challan pass must run first; it is the one that gives C3 and C9 their place at the
    // front.
    for (const SelectionPass pass : {SelectionPass::Challans, SelectionPass::Entries}) {
        ASSERT_TRUE(
            selectInventoryVouchers(run.context.store, run.ui, range, 9, pass, keys, codes, error))
            << error;
    }
    EXPECT_THAT(keysOf(keys), ElementsAre("C3", "C9", "O'1", "e1", "E2"));
    EXPECT_THAT(keysOf(codes), ElementsAre("9", "3", "8", "5", "2", "1", "4"));
    EXPECT_EQ(run.ui.captions.front(), "Getting Inv Vch Details..");
}

TEST(AccountingSelection, TakesEachVoucherAtItsFirstRowAndLeavesInventoryCodesOut) {
    InventoryImport run;
    run.writeExport();
    // The ledger table is written into the export before open(). B2, D4 and E5 each span two rows,
    // and the expected keys list each of them once.
    vantrel::testing::writeTable(run.exportDir / "gledger.dbf",
                                 {{"Voucher", 'C', 12}, {"Date", 'D', 8}},
                                 {{{"A1", "2024-04-02"}},
                                  {{"B2", "2024-04-03"}},
                                  {{"B2", "2024-04-03"}},
                                  {{"C3", "2024-04-04"}},
                                  {{"D4", "2024-04-05"}},
                                  {{"D4", "2024-04-05"}},
                                  {{"E5", "2024-04-06"}},
                                  {{"E5", "2024-04-06"}}});
    run.open();
    source::KeyedSet inventory;
    // Passing D4 as an already-imported inventory voucher keeps it out of the keys even though it
    // has two ledger rows.
    inventory.add("D4", "D4");
    source::KeyedSet keys;
    std::string error;
    ASSERT_TRUE(selectAccountingVouchers(run.context.store, run.ui, {{2024, 4, 1}, {2025, 3, 31}},
                                         inventory, keys, error));
    // A1 and C3 have a single row each; D4 is an inventory voucher's.
    EXPECT_THAT(keysOf(keys), ElementsAre("A1", "B2", "C3", "E5"));
}

TEST(InventoryVouchers, ASaleCarriesItsHeaderAndItems) {
    InventoryImport run;
    // Tax trace: 236 less 36 of tax leaves 200 of goods, which is 2 at 100. Each 18 half of the
    // tax over 200 is the 9% on the SGST and CGST rows.
    run.headers = {{.voucher = "1",
                    .vcn = "S1",
                    .final = "236",
                    .cgstamo = "18",
                    .taxamo = "36",
                    .godwon = "G1",
                    .docu = "Ravi 98765",
                    .phone = "98765",
                    .docu2 = "MG Road",
                    .remark1 = "first",
                    .remark3 = "third & last"}};
    run.lines = {
        {.voucher = "1", .code = "1", .qty = "2", .rate = "100", .godwon = "G1", .vcn = "S1"}};
    run.prepare();
    const conversion::ImportCounts counts = run.importVouchers();
    EXPECT_THAT(run.logEntries(), ElementsAre());
    EXPECT_EQ(counts.saved, 1U);
    // docu "Ravi 98765" yields PartyName Ravi, with the phone digits dropped, and docu2 becomes
    // Address1. remark2 is unset and gets no VchNotes line. Each note ends in \r\n, and the & is
    // written escaped. The item name and description come from the fixture's tables for code 1.
    EXPECT_EQ(
        run.onlyVoucher(),
        "<Sale><VchType>9</VchType><VchSeriesName>Sales</VchSeriesName><Date>10-04-2024</Date>"
        "<VchNo>S1</VchNo><MasterName1>Cash</MasterName1><MasterName2>Godown 1</MasterName2>"
        "<tmpVchSeriesCode>" +
            std::to_string(run.context.seriesList.front()) +
            "</tmpVchSeriesCode><BillingDetails><PartyName>Ravi</PartyName><MobileNo>98765"
            "</MobileNo><Address1>MG Road</Address1></BillingDetails><VchOtherInfoDetails>"
            "<VchNotes>Remark1 - first\r\nRemark3 - third &amp; last\r\n</VchNotes>"
            "</VchOtherInfoDetails><BillingDetails/><ItemEntries><ItemDetail><Date>10-04-2024"
            "</Date><VchType>9</VchType><VchNo>S1</VchNo><SrNo>1</SrNo><ItemName>Soap</ItemName>"
            "<Qty>2</Qty><QtyMainUnit>2</QtyMainUnit><Price>100</Price><PriceAltUnit>100"
            "</PriceAltUnit><Amt>200</Amt><NettAmount>200</NettAmount><ListPrice>100</ListPrice>"
            "<MC>Godown 1</MC><ItemDescInfo><Description1>Box of 10</Description1>"
            "</ItemDescInfo></ItemDetail></ItemEntries><STPTName>Local-MultiRate Consolidated"
            "</STPTName><BillSundries><BSDetail><SrNo>1</SrNo><BSName>SGST</BSName><PercentVal>9"
            "</PercentVal><Amt>18</Amt><VchType>9</VchType><VchNo>S1</VchNo><Date>10-04-2024"
            "</Date></BSDetail><BSDetail><SrNo>2</SrNo><BSName>CGST</BSName><PercentVal>9"
            "</PercentVal><Amt>18</Amt><VchType>9</VchType><VchNo>S1</VchNo><Date>10-04-2024"
            "</Date></BSDetail></BillSundries></Sale>");
    // A saved voucher's code stays in inventoryVoucherCodes. The accounting selection leaves such
    // codes out.
    EXPECT_TRUE(run.context.inventoryVoucherCodes.contains("1"));
    EXPECT_EQ(run.ui.voucherDates.front(), "1st April 2024");
    // The progress caption counts vouchers as (n of total).
    EXPECT_THAT(run.ui.captions, ::testing::Contains("Importing Dual Inv Vch.(1 of 1)"));
}

TEST(InventoryVouchers, ChallansBecomeIssuesAndReceiptsInTheirChallanSeries) {
    struct Case {
        const char* letter;
        const char* root;
        const char* series;
        const char* tranType;
    };

    // S and B make material issues and P and R make receipts, with S and P giving TranType 3 and B
    // and R giving 4. V becomes a sale order in the Main series with no TranType element at all.
    const Case cases[] = {
        {"S", "MaterialIssue", "MI_Challan", "<TranType>3</TranType>"},
        {"B", "MaterialIssue", "MI_Challan", "<TranType>4</TranType>"},
        {"P", "MaterialReceipt", "MR_Challan", "<TranType>3</TranType>"},
        {"R", "MaterialReceipt", "MR_Challan", "<TranType>4</TranType>"},
        {"V", "SaleOrder", "Main", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        InventoryImport run;
        // vcn and date are blanked, so the challan number and challan date supply VchNo and Date.
        run.headers = {{.voucher = "7",
                        .type = c.letter,
                        .vcn = "",
                        .date = "",
                        .challan = "CH1",
                        .chdate = "2024-05-01",
                        .final = "100"}};
        run.lines = {{.voucher = "7", .date = "2024-05-01"}};
        run.prepare();
        run.importVouchers();
        const std::string xml = run.onlyVoucher();
        EXPECT_THAT(xml, HasSubstr(std::string("<") + c.root + "><VchType>"));
        EXPECT_THAT(xml, HasSubstr(std::string("<VchSeriesName>") + c.series +
                                   "</VchSeriesName><Date>01-05-2024</Date><VchNo>CH1</VchNo>"));
        // An empty tranType marks the case that must write no TranType element.
        if (*c.tranType != '\0') {
            EXPECT_THAT(xml, HasSubstr(c.tranType));
        } else {
            EXPECT_THAT(xml, Not(HasSubstr("TranType")));
        }
    }
}

TEST(InventoryVouchers, AnIssueBetweenTwoGodownsIsAStockTransfer) {
    InventoryImport run;
    // The header's godown is the source. The lines name G1 and g2, and g2 is matched regardless of
    // case to Godown 2, the destination.
    run.headers = {{.voucher = "3", .type = "L", .vcn = "T1", .godwon = "G1"}};
    run.lines = {{.voucher = "3", .code = "1", .qty = "4", .godwon = "G1"},
                 {.voucher = "3", .code = "2", .qty = "4", .godwon = "g2"}};
    run.prepare();
    run.importVouchers();
    const std::string xml = run.onlyVoucher();
    EXPECT_THAT(xml, HasSubstr("<StockTransfer><VchType>5</VchType><VchSeriesName>Stk_Trf"
                               "</VchSeriesName>"));
    EXPECT_THAT(xml, HasSubstr("<MasterName1>Godown 1</MasterName1><MasterName2>Godown 2"
                               "</MasterName2>"));
    // Only the destination's rows are written.
    EXPECT_THAT(xml, HasSubstr("<ItemName>Oil</ItemName>"));
    EXPECT_THAT(xml, Not(HasSubstr("<ItemName>Soap</ItemName>")));
    EXPECT_THAT(xml, Not(HasSubstr("TranType")));
}

// The export's own main store is no entry of the centre cache, yet a transfer from it is a
// transfer from the company's main store; a godown the export does not know is an error.
TEST(InventoryVouchers, TransferCentresComeFromTheCacheOrTheMainStore) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* expected; // the two master names, or the log entry
    };

    // The error text has two spaces after "importing" and ends in an underscore, like every log
    // entry in these tests. Matching is exact.
    const Case cases[] = {
        {"from the main store", "MS", "G2",
         "<MasterName1>MAIN STORE</MasterName1><MasterName2>Godown 2</MasterName2>"},
        {"to the main store", "G1", "ms",
         "<MasterName1>Godown 1</MasterName1><MasterName2>MAIN STORE</MasterName2>"},
        {"from a godown nobody knows", "QQ", "G2",
         "Error while importing  Stock Transfer voucher with Vch No : T1 on 10-04-2024: the "
         "godown 'QQ' has no material centre_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InventoryImport run;
        run.headers = {{.voucher = "3", .type = "D", .vcn = "T1", .godwon = c.from}};
        run.lines = {{.voucher = "3", .godwon = c.to}};
        run.prepare();
        run.importVouchers();
        // Cases are told apart by the Error prefix. A refused transfer saves nothing, and its code
        // 3 leaves inventoryVoucherCodes.
        if (std::string(c.expected).starts_with("Error")) {
            EXPECT_THAT(run.logEntries(), ElementsAre(c.expected));
            EXPECT_THAT(run.savedVouchers(), ElementsAre());
            EXPECT_FALSE(run.context.inventoryVoucherCodes.contains("3"));
        } else {
            EXPECT_THAT(run.onlyVoucher(), HasSubstr(c.expected));
        }
    }
}

TEST(InventoryVouchers, BreakageGoesToItsSeriesAndTheScrapStore) {
    InventoryImport run;
    // Though both the header and the line name G1, the expected XML puts Scrap Store in
    // MasterName2 and in the line's MC.
    run.headers = {{.voucher = "4", .type = "W", .vcn = "W1", .final = "100", .godwon = "G1"}};
    run.lines = {{.voucher = "4", .godwon = "G1"}};
    run.prepare();
    run.importVouchers();
    const std::string xml = run.onlyVoucher();
    EXPECT_THAT(xml, HasSubstr("<SaleReturn><VchType>3</VchType><VchSeriesName>Breakage"
                               "</VchSeriesName>"));
    EXPECT_THAT(xml, HasSubstr("<MasterName2>Scrap Store</MasterName2>"));
    EXPECT_THAT(xml, HasSubstr("<MC>Scrap Store</MC>"));
}

TEST(InventoryVouchers, UnknownGodownsFallBackToTheMainStore) {
    InventoryImport run;
    // ZZ is no known godown and the line's godown is blank. Both resolve to MAIN STORE rather than
    // an error, unlike a stock transfer from an unknown godown.
    run.headers = {{.voucher = "5", .vcn = "S5", .codep = "P2", .final = "100", .godwon = "ZZ"}};
    run.lines = {{.voucher = "5", .godwon = ""}};
    run.prepare();
    run.importVouchers();
    const std::string xml = run.onlyVoucher();
    EXPECT_THAT(xml, HasSubstr("<MasterName1>Sales</MasterName1><MasterName2>MAIN STORE"
                               "</MasterName2>"));
    EXPECT_THAT(xml, HasSubstr("<MC>MAIN STORE</MC>"));
}

TEST(InventoryVouchers, PartyNumberAndPurchaseBill) {
    InventoryImport run;
    run.headers = {{.voucher = "6", .type = "P", .vcn = "P6", .pm = "INV-42", .final = "100"}};
    run.lines = {{.voucher = "6"}};
    run.prepare();
    // With vchNoFromEntryNo off, the voucher number is INV-42 rather than the vcn P6. A purchase
    // also writes INV-42 as PurchaseBillNo, dated with the voucher date.
    run.context.preferences.vchNoFromEntryNo = false;
    run.importVouchers();
    const std::string xml = run.onlyVoucher();
    EXPECT_THAT(xml, HasSubstr("<VchNo>INV-42</VchNo>"));
    EXPECT_THAT(xml, HasSubstr("<PurchaseBillNo>INV-42</PurchaseBillNo><PurchaseBillDate>"
                               "10-04-2024</PurchaseBillDate>"));
}

// Each voucher the rules refuse has one entry naming the number it would be saved under, and its
// code leaves the set so that its postings reach the accounting selection.
TEST(InventoryVouchers, RefusedVouchersAreLoggedOnceAndLeaveTheCodeSet) {
    InventoryImport run;
    run.headers = {
        {.voucher = "10", .vcn = "OK", .final = "100"},
        {.voucher = "11", .vcn = "", .date = "", .challan = "CH2", .chdate = "2024-04-12"},
        {.voucher = "12", .vcn = "NEG", .final = "0"},
        {.voucher = "13", .vcn = "PART", .final = "300"},
        {.voucher = "14", .vcn = "BAD", .date = "2024-04-13"},
        {.voucher = "15", .vcn = "NOITEM", .date = "2024-04-14", .final = "100"},
    };
    run.lines = {{.voucher = "10"}};
    // 1000 lines put the challan one past the 999-item limit; the next test shows 999 is accepted.
    for (int i = 0; i < 1000; ++i) {
        run.lines.push_back({.voucher = "11"});
    }
    // With a final total of 0, this R-flagged line is refused as a negative total.
    run.lines.push_back({.voucher = "12", .qty = "5", .flg = "R"});
    // Two lines against CHX, a challan not imported in this run, sit beside one plain line. The
    // voucher is logged as partially adjusted.
    run.lines.push_back({.voucher = "13", .challan = "CHX"});
    run.lines.push_back({.voucher = "13", .challan = "CHX"});
    run.lines.push_back({.voucher = "13"});
    run.lines.push_back({.voucher = "14", .qty = "12A"});
    run.lines.push_back({.voucher = "15", .code = "9", .nera = "Lamp"});
    run.prepare();
    const conversion::ImportCounts counts = run.importVouchers();
    // There is one entry per refusal, in header order. Only the BAD and NOITEM entries carry the
    // voucher date, and NOITEM also names the series and number.
    EXPECT_THAT(
        run.logEntries(),
        ElementsAre(
            "Material Issue voucher with Vch No : CH2 - Maximum number of items present in this "
            "voucher exceeds 999_",
            "Sale voucher with Vch No : NEG - Total voucher amt of this voucher is less than zero_",
            "Sale voucher with Vch No : PART - This voucher is partially adjusted against challan_",
            "Error while importing  Sale voucher with Vch No : BAD on 13-04-2024: dis.Qty '12A' "
            "is not a number_",
            "Sale voucher with Vch No : NOITEM on 14-04-2024 - Item 'Lamp' not found in voucher "
            "Sales/NOITEM_"));
    // read counts all six headers. saved counts only voucher 10, which is also the only code left
    // in the set.
    EXPECT_EQ(counts.read, 6U);
    EXPECT_EQ(counts.saved, 1U);
    EXPECT_TRUE(counts.balances());
    EXPECT_THAT(keysOf(run.context.inventoryVoucherCodes), ElementsAre("10"));
}

TEST(InventoryVouchers, NineHundredNinetyNineItemsAreSent) {
    InventoryImport run;
    // The total 99900 is 999 times 100, so the voucher is neither short nor negative. The last
    // item is numbered SrNo 999.
    run.headers = {{.voucher = "1", .vcn = "BIG", .final = "99900"}};
    run.lines.assign(999, Line{.voucher = "1"});
    run.prepare();
    run.importVouchers();
    EXPECT_THAT(run.logEntries(), ElementsAre());
    EXPECT_THAT(run.onlyVoucher(), HasSubstr("<SrNo>999</SrNo>"));
}

TEST(InventoryVouchers, ANumberOfAnotherYearBringsNoForeignRows) {
    InventoryImport run;
    // Both headers use vcn 1. The 2023 header lies outside the year, so it must add neither a
    // voucher nor its lines to the 2024 one, and only code 2 remains in the set.
    run.headers = {{.voucher = "1", .vcn = "1", .date = "2023-06-01", .final = "100"},
                   {.voucher = "2", .vcn = "1", .date = "2024-06-01", .final = "100"}};
    run.lines = {{.voucher = "1", .date = "2023-06-01"}, {.voucher = "2", .date = "2024-06-01"}};
    run.prepare();
    run.importVouchers();
    EXPECT_THAT(run.logEntries(), ElementsAre());
    EXPECT_THAT(run.onlyVoucher(), HasSubstr("<Date>01-06-2024</Date>"));
    EXPECT_THAT(keysOf(run.context.inventoryVoucherCodes), ElementsAre("2"));
}

TEST(InventoryVouchers, AnErrorBeforeTheFirstVoucherIsOneEntry) {
    InventoryImport run;
    run.prepare();
    // A table the import reads is removed and the store reopened. The run then fails before any
    // voucher, and the failure is logged once with the RTE prefix.
    std::filesystem::remove(run.exportDir / "mdis.dbf");
    run.context.store.open(run.exportDir.path());
    run.importVouchers();
    ASSERT_EQ(run.logEntries().size(), 1U);
    EXPECT_THAT(run.logEntries().front(), ::testing::StartsWith("RTE while importing inventory "
                                                                "vouchers "));
}

TEST(InventoryVouchers, ReturnAndFreeLinesAlertOncePerRun) {
    reference_engine::NewCompany company = vantrel::testing::PelmCompany::defaultCompany();
    // Both company features are off. Two vouchers, each with a return line and a free line, still
    // raise each alert only once per run, the sale-return alert first.
    company.settings = {{"EnableFreeQty", "off"}, {"EnableSalesReturnInSales", "off"}};
    InventoryImport run(company);
    run.headers = {{.voucher = "1", .vcn = "A", .final = "100"},
                   {.voucher = "2", .vcn = "B", .final = "100"}};
    run.lines = {{.voucher = "1", .qty = "2"},
                 {.voucher = "1", .free = "1", .flg = "R"},
                 {.voucher = "2", .qty = "2"},
                 {.voucher = "2", .free = "1", .flg = "R"}};
    run.prepare();
    run.importVouchers();
    EXPECT_THAT(run.ui.messages(),
                ElementsAre(std::string(kSaleReturnAlert), std::string(kFreeQuantityAlert)));
    const std::vector<std::string> saved = run.savedVouchers();
    ASSERT_EQ(saved.size(), 2U) << ::testing::PrintToString(run.logEntries());
    // The return and free quantity are still written: the voucher carries IsReturnQty, the free
    // unit under ItemDescInfo, and FreeQtyUsed.
    EXPECT_THAT(saved[0], HasSubstr("<Qty>2</Qty><QtyMainUnit>2</QtyMainUnit><Price>100</Price>"
                                    "<PriceAltUnit>100</PriceAltUnit><Amt>-100</Amt>"));
    EXPECT_THAT(saved[0], HasSubstr("<IsReturnQty>True</IsReturnQty>"));
    EXPECT_THAT(saved[0], HasSubstr("<tmpSrNo>1</tmpSrNo><FreeQty>1</FreeQty><FreeQtyMainUnit>1"
                                    "</FreeQtyMainUnit></ItemDescInfo>"));
    EXPECT_THAT(saved[0], HasSubstr("<FreeQtyUsed>True</FreeQtyUsed></Sale>"));
}

TEST(InventoryVouchers, StockTrackingDetailsFollowThePreferences) {
    struct Case {
        const char* name;
        void (*set)(conversion::ImportPreferences&);
        const char* expected;
    };

    // One flag is on per case. B1 and 150 are the line's values, while SN-77 and the 12.5 sales
    // price do not appear on the line.
    const Case cases[] = {
        {"batch", [](conversion::ImportPreferences& p) { p.batchWise = true; },
         "<BatchEntries><BatchDetails><Date>10-04-2024</Date><SrNo>1</SrNo><BatchNo>B1</BatchNo>"
         "<Qty>3</Qty><QtyMainUnit>3</QtyMainUnit><QtyAltUnit>3</QtyAltUnit><ItemMRP>150"
         "</ItemMRP><SalesPrice>12.5</SalesPrice></BatchDetails></BatchEntries>"},
        {"mrp", [](conversion::ImportPreferences& p) { p.mrpWise = true; },
         "<ItemMastMRPEnabled>True</ItemMastMRPEnabled><SalesPrice>100</SalesPrice>"},
        {"serial", [](conversion::ImportPreferences& p) { p.serialNoWise = true; },
         "<ItemSerialNoEntries><ItemSerialNoDetail><Date>10-04-2024</Date><GridSN>1</GridSN>"
         "<SerialNo>SN-77</SerialNo><MainQty>3</MainQty><MRP>150</MRP><SalesPrice>12.5"
         "</SalesPrice></ItemSerialNoDetail></ItemSerialNoEntries>"},
        {"parameter", [](conversion::ImportPreferences& p) { p.paramWise = true; },
         "<ParamStockEntries><ParamStockDetails><Date>10-04-2024</Date><SrNo>1</SrNo><BCN>SN-77"
         "</BCN><Param1>SN-77</Param1><MainQty>3</MainQty><MRP>150</MRP><SalesPrice>12.5"
         "</SalesPrice></ParamStockDetails></ParamStockEntries>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InventoryImport run;
        run.headers = {{.voucher = "1", .vcn = "D1", .final = "300"}};
        run.lines = {{.voucher = "1", .qty = "3", .batch = "B1", .mrp = "150"}};
        run.prepare();
        // The preference is set after prepare(), so it governs only this run's import.
        c.set(run.context.preferences);
        run.importVouchers();
        EXPECT_THAT(run.onlyVoucher(), HasSubstr(c.expected));
    }
}

TEST(InventoryVouchers, TaxInclusiveLinesSplitTheirTax) {
    InventoryImport run;
    // 1 at 118 with the 18% tax inside; the header books 18 of tax.
    run.headers = {{.voucher = "1", .vcn = "TI", .final = "118", .cgstamo = "9", .taxamo = "18"}};
    // Trace: Amt stays at the tax-inclusive 118, and NettAmount is 118 less the header's 18 of
    // tax, which is 100. The 18 is split 9 and 9, at 9% each.
    run.lines = {{.voucher = "1", .rate = "118"}};
    run.prepare();
    run.importVouchers();
    const std::string xml = run.onlyVoucher();
    EXPECT_THAT(xml, HasSubstr("<Amt>118</Amt><TaxBeforeSurcharge>9</TaxBeforeSurcharge>"
                               "<TaxBeforeSurcharge1>9</TaxBeforeSurcharge1><STPercent>9"
                               "</STPercent><STPercent1>9</STPercent1><NettAmount>100"
                               "</NettAmount><STAmount>18</STAmount>"));
    EXPECT_THAT(xml, HasSubstr("<STPTName>Local-TaxIncl.</STPTName>"));
    // The tax sits in the lines already: no tax sundry takes it a second time.
    EXPECT_THAT(xml, HasSubstr("<BillSundries/>"));
}

TEST(InventoryVouchers, ASaleAgainstImportedChallansIsLinkedToThem) {
    InventoryImport run;
    run.headers = {
        {.voucher = "1", .vcn = "", .date = "", .challan = "CH1", .chdate = "2024-04-05"},
        {.voucher = "2", .vcn = "S2", .final = "300"},
    };
    // The two sale lines cite CH1 in different cases. They merge into one reference of 3 units
    // against the challan's 3.
    run.lines = {{.voucher = "1", .qty = "3", .date = "2024-04-05"},
                 {.voucher = "2", .qty = "1", .challan = "CH1"},
                 {.voucher = "2", .qty = "2", .challan = "ch1"}};
    run.prepare();
    run.importVouchers();
    const std::vector<std::string> saved = run.savedVouchers();
    ASSERT_EQ(saved.size(), 2U) << ::testing::PrintToString(run.logEntries());
    EXPECT_THAT(saved[0], HasSubstr("<MaterialIssue>"));
    EXPECT_THAT(saved[1], HasSubstr("<TranType>6</TranType>"));
    // The sale takes the challan's three units (outward goods: positive), once per item.
    EXPECT_THAT(saved[1],
                HasSubstr("<PendingChallans><ChallanDetail><MasterName1>Soap</MasterName1>"
                          "<MasterName2>Cash</MasterName2><ChallanRefs><Method>2</Method>"
                          "<SrNo>1</SrNo><RefNo>"));
    EXPECT_THAT(saved[1],
                HasSubstr("<Date>10-04-2024</Date><DueDate>10-04-2024</DueDate><Value1>3"
                          "</Value1><Value2>3</Value2><MainTranPrice>300</MainTranPrice>"));
    // The company keeps what the sale took of the challan, so what stays open can be found.
    reference_engine::Database db;
    ASSERT_TRUE(db.open(run.companyFile(), false, true));
    // upper() makes the check ignore the case in which the reference was stored. A second step
    // must then report SQLITE_DONE, which shows that exactly one row was kept.
    reference_engine::Statement kept(
        db.handle(), "SELECT upper(ref_no), quantity, amount FROM voucher_challans");
    ASSERT_EQ(kept.step(), SQLITE_ROW);
    EXPECT_EQ(kept.text(0), "CH1");
    EXPECT_DOUBLE_EQ(kept.real(1), 3);
    EXPECT_DOUBLE_EQ(kept.real(2), 300);
    EXPECT_EQ(kept.step(), SQLITE_DONE);
}

TEST(ChallanLinks, InwardVouchersTakeTheChallansQuantitiesNegative) {
    source::KeyedCollection<std::string> references;
    // The same seven-field reference is used for every case, so only the voucher type changes the
    // sign.
    references.add("Soap", "Soap|3|30|300|CH1||");

    struct Case {
        const char* name;
        VoucherType type;
        const char* values;
    };

    // Sale and purchase return take the stored 3 and 30 as they are, and purchase and sale return
    // negate them. Every type writes MainTranPrice 300 and TranType 6.
    const Case kCases[] = {
        {"sale", voucher_type::kSale, "<Value1>3</Value1><Value2>30</Value2>"},
        {"purchase return", voucher_type::kPurchaseReturn, "<Value1>3</Value1><Value2>30</Value2>"},
        {"purchase", voucher_type::kPurchase, "<Value1>-3</Value1><Value2>-30</Value2>"},
        {"sale return", voucher_type::kSaleReturn, "<Value1>-3</Value1><Value2>-30</Value2>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document document;
        appendChallanLinks(document.append_child("V"), "10-04-2024", "Ravi", c.type, references);
        EXPECT_THAT(target::rawText(document.first_child()),
                    HasSubstr(std::string(c.values) + "<MainTranPrice>300</MainTranPrice>"
                                                      "<TranType>6</TranType>"));
    }
    source::KeyedCollection<std::string> broken;
    // A reference shorter than the seven-field form makes appendChallanLinks throw
    // std::runtime_error.
    broken.add("Oil", "Oil|1|1");
    pugi::xml_document document;
    EXPECT_THROW(appendChallanLinks(document.append_child("V"), "10-04-2024", "Ravi",
                                    voucher_type::kSale, broken),
                 std::runtime_error);
}

TEST(InventoryVouchers, PendingBillsAreNumberedFromTheVoucherAndSignedAgainstTheParty) {
    InventoryImport run;
    run.headers = {{.voucher = "7", .vcn = "S7", .final = "500"},
                   {.voucher = "8", .type = "P", .vcn = "P8", .final = "200"}};
    run.lines = {{.voucher = "7", .qty = "5", .vcn = "S7"}, {.voucher = "8", .qty = "2"}};
    // Voucher 7: the N row of 300 becomes new reference 7/1 with Method 1 and Value1 -300. The A
    // row of -200 against B7 becomes Method 2 with Value1 200, so signs are flipped against the
    // party. Voucher 8's N row carries X1, yet its RefNo is built from the voucher code.
    run.billRows = {{.voucher = "7", .type = "N", .final = "300"},
                    {.voucher = "7", .type = "A", .final = "-200", .vcn = "B7"},
                    {.voucher = "7", .type = "A", .final = "50", .vcn = ""},
                    {.voucher = "8", .type = "N", .final = "-200", .vcn = "X1"}};
    run.prepare();
    run.importVouchers();
    const std::vector<std::string> saved = run.savedVouchers();
    ASSERT_EQ(saved.size(), 2U) << ::testing::PrintToString(run.logEntries());
    EXPECT_THAT(saved[0],
                HasSubstr("<PendingBillDetails><BillDetail><MasterName1>Cash</MasterName1>"
                          "<BillRefs><Method>1</Method><SrNo>1</SrNo><RefNo>7/1</RefNo>"));
    EXPECT_THAT(saved[0], HasSubstr("<Value1>-300</Value1>"));
    EXPECT_THAT(saved[0], HasSubstr("<Method>2</Method><SrNo>2</SrNo><RefNo>B7</RefNo>"));
    EXPECT_THAT(saved[0], HasSubstr("<Value1>200</Value1>"));
    // A reference against a bill without a number cannot say which bill: passed over.
    EXPECT_EQ(saved[0].find("<SrNo>3</SrNo><RefNo>"), std::string::npos);
    // A purchase without its own bill number numbers its new references from the voucher.
    EXPECT_THAT(saved[1], HasSubstr("<RefNo>8/1</RefNo>"));
}

TEST(InventoryItems, RowsOfOneItemAgainstHandledChallansMakeOneReference) {
    InventoryImport run;
    run.prepare();
    source::KeyedSet handled;
    handled.add("CH1", "CH1");
    ItemSectionInput input;
    input.type = voucher_type::kSale;
    input.voucherTotal = 300;
    input.handledChallans = &handled;
    // Trace: 1 × 100 plus 2 × 100 gives itemTotal 300, equal to voucherTotal. The quantities 1 + 2
    // plus the free 1 give 4, and the second row's expiry is carried on the merged reference.
    std::vector<ItemRow> rows(2);
    rows[0] = {.code = "1", .challan = "CH1", .qty = 1, .rate = 100};
    rows[1] = {
        .code = "1", .exp = "2026-01-31", .challan = "CH1", .qty = 2, .free = 1, .rate = 100};
    ItemFacts facts(run.context.store);
    pugi::xml_document document;
    ItemSectionResult found =
        appendItemEntries(run.context, facts, document.append_child("Sale"), rows, input);
    EXPECT_TRUE(found.challanLinked);
    EXPECT_DOUBLE_EQ(found.itemTotal, 300);
    ASSERT_EQ(found.challanReferences.size(), 1U);
    // The free unit counts once, in the main quantity.
    EXPECT_EQ(*found.challanReferences.find("Soap"), "Soap|4|4|300|CH1||2026-01-31");

    // A challan this run did not import leaves the voucher unlinked.
    rows[1].challan = "CH9";
    pugi::xml_document other;
    // The same facts and input are reused. Although the first row still cites the handled CH1,
    // partiallyAdjusted stays false.
    found = appendItemEntries(run.context, facts, other.append_child("Sale"), rows, input);
    EXPECT_FALSE(found.challanLinked);
    EXPECT_FALSE(found.partiallyAdjusted);
}

TEST(InventoryVouchers, BrokerAndOrderDueDate) {
    InventoryImport run;
    run.headers = {{.voucher = "1", .type = "V", .vcn = "O1", .final = "100", .mr = "P3"}};
    // The line's cdate becomes OF1 as 15-05-2024.
    run.lines = {{.voucher = "1", .cdate = "2024-05-15"}};
    // Setup is done step by step instead of through prepare(). The order table is written between
    // writeExport() and open(), then centres, types, the Soap item and the broker are created, the
    // setup log is cleared and the year range is set before importing.
    run.writeExport();
    vantrel::testing::writeTable(run.exportDir / "order.dbf",
                                 {{"ordno", 'C', 10}, {"Parnam", 'C', 60}, {"scode", 'C', 6}},
                                 {{{"P1", "Cash", ""}}, {{"P3", "Agent <A>", ""}}});
    run.open();
    masters::importMaterialCentres(run.context);
    masters::createSaleAndPurchaseTypes(run.context);
    ASSERT_TRUE(run.engine
                    ->savemasterfromxml(target::master_type::kItem,
                                        "<Item><Name>Soap</Name><MainUnit>PCS</MainUnit></Item>")
                    .ok);
    ASSERT_TRUE(run.engine
                    ->savemasterfromxml(target::master_type::kBroker,
                                        "<Broker><Name>Agent (A)</Name></Broker>")
                    .ok);
    run.context.log.clear();
    run.context.settings.fromDate = {2024, 4, 1};
    run.context.settings.toDate = {2025, 3, 31};
    run.importVouchers();
    const std::string xml = run.onlyVoucher();
    EXPECT_THAT(xml, HasSubstr("<BrokerInvolved>True</BrokerInvolved><BrokerName>Agent (A)"
                               "</BrokerName><VchOtherInfoDetails><OFInfo><OF1>15-05-2024</OF1>"
                               "</OFInfo></VchOtherInfoDetails><Brokers><Broker><Name>Agent (A)"
                               "</Name><PrintName>Agent (A)</PrintName><BrokerCreditAccName>Cash"
                               "</BrokerCreditAccName></Broker></Brokers>"));
    EXPECT_THAT(xml, HasSubstr("<SaleOrder><VchType>12</VchType><VchSeriesName>Main"));
}

// The party's state comes from its Marg state remark; the company's regime picks the family.
TEST(InventoryVouchers, TheTypeNameFollowsThePartysStateAndTheRegime) {
    struct Case {
        const char* name;
        const char* regime;
        const char* remark;
        const char* expected;
    };

    // Under GST, only a different state code gives Central, and a missing remark counts as local.
    // Under VAT the state code is ignored, but a remark ending 00 gives the export type.
    const Case cases[] = {
        {"gst, same state", "GST", "GSTIN 27", "Local-MultiRate Consolidated"},
        {"gst, other state", "GST", "GSTIN 24", "Central-MultiRate Consolidated"},
        {"gst, no state remark", "GST", "", "Local-MultiRate Consolidated"},
        {"vat, party of another country", "VAT", "   00", "VAT MultiRate Export"},
        {"vat, any state", "VAT", "GSTIN 24", "VAT MultiRate Local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reference_engine::NewCompany company = vantrel::testing::PelmCompany::defaultCompany();
        company.taxType = c.regime;
        InventoryImport run(company);
        run.headers = {{.voucher = "1", .vcn = "S1", .final = "100"}};
        run.lines = {{.voucher = "1"}};
        run.writeExport();
        std::vector<vantrel::testing::FixtureRow> remarks;
        // With an empty remark, the support table is written with no rows at all.
        if (*c.remark != '\0') {
            remarks.push_back({{"P1", "15", "", c.remark}});
        }
        vantrel::testing::writeTable(
            run.exportDir / "support.dbf",
            {{"LCODE", 'C', 10}, {"PCode", 'N', 4}, {"Aliase", 'C', 10}, {"Remark", 'C', 60}},
            remarks);
        run.prepare();
        run.importVouchers();
        EXPECT_THAT(run.onlyVoucher(),
                    HasSubstr(std::string("<STPTName>") + c.expected + "</STPTName>"));
    }
}

TEST(InventoryVouchers, RowsBilledPerUnitNameTheItemsUnit) {
    InventoryImport run;
    // 10 units at 10 each: billed per unit, not per pack of 5.
    run.headers = {{.voucher = "1", .vcn = "U1", .final = "200"}};
    run.lines = {{.voucher = "1", .code = "1", .qty = "10", .rate = "10", .pack = "5"},
                 {.voucher = "1", .code = "2", .qty = "10", .rate = "10", .pack = "5"}};
    run.prepare();
    // altUnit is set after prepare(). The expected Price 10 and Amt 100 show billing per unit, 10
    // × 10, not per pack of 5.
    run.context.preferences.altUnit = true;
    run.importVouchers();
    const std::string xml = run.onlyVoucher();
    // The batch table's unit first, else the item's own.
    EXPECT_THAT(xml, HasSubstr("<UnitName>BOX</UnitName><AltUnitName>BOX</AltUnitName><Price>10"
                               "</Price><PriceAltUnit>10</PriceAltUnit><Amt>100</Amt>"));
    // Item 2 has no unit in the batch table, so its own LTR is used.
    EXPECT_THAT(xml, HasSubstr("<UnitName>LTR</UnitName><AltUnitName>LTR</AltUnitName>"));
}

} // namespace
} // namespace vantrel::vouchers
