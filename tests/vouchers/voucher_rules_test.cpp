/*
 * Table-driven tests of the voucher rules: how type letters map to inventory and accounting types,
 * the names each type writes, long dates and date order, value kinds and element building,
 * sale-type names and notes, and the item section's basis detection and per-row figures. Each loop
 * labels its case with SCOPED_TRACE, so a failing row names itself instead of only pointing at the
 * shared assertion. The item tests build every row from the same 20 units in packs of 10, so every
 * expected figure traces back to an amount of 100.
 */
#include "target/element_builder.h"
#include "target/xml_names.h"
#include "vouchers/inventory_items.h"
#include "vouchers/inventory_vouchers.h"
#include "vouchers/voucher_document.h"
#include "vouchers/voucher_types.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::vouchers {
namespace {

using target::ValueKind;

// Letters match exactly and by case, so "S" and "s" differ, and "SS" or "" give 0 in both tables.
// A letter may have a type in one table only, as "R" does, or in both with different numbers, as
// "B" gives 10 and 17.
TEST(VoucherTypes, LettersAreExactAndMeanOtherTypesInTheTwoTables) {
    struct Case {
        const char* letter;
        VoucherType inventory;
        VoucherType accounting;
    };

    const Case cases[] = {
        {"S", 9, 0},  {"R", 3, 0},  {"W", 3, 0},   {"P", 2, 0},   {"B", 10, 17},
        {"U", 10, 0}, {"D", 4, 15}, {"L", 11, 0},  {"V", 12, 0},  {"v", 26, 0},
        {"X", 13, 0}, {"s", 0, 0},  {"YB", 0, 17}, {"YF", 0, 18}, {"F", 0, 18},
        {"G", 0, 19}, {"C", 0, 14}, {"Z", 0, 16},  {"", 0, 0},    {"SS", 0, 0},
    };
    for (const Case& c : cases) {
        // Labels each failure with the letter, because every case in the loop reports from the
        // same assertion lines.
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(inventoryTypeOfLetter(c.letter), c.inventory);
        EXPECT_EQ(accountingTypeOfLetter(c.letter), c.accounting);
    }
}

// The inventory flag does not follow from having an element name: type 27 has none yet counts as
// inventory, while 61 has one and does not. Unknown types such as 99 still get "Main" for both
// series names.
TEST(VoucherTypes, EachTypeNamesItsElementSeriesAndDisplayName) {
    struct Case {
        VoucherType type;
        const char* element;
        const char* series;
        const char* challanSeries;
        const char* display;
        const char* shortName;
        bool inventory;
    };

    const Case cases[] = {
        {2, "Purchase", "Purchase", "P_Challan", "Purchase", "Purchase", true},
        {3, "SaleReturn", "S_Return", "SR_Challan", "Sale Return", "SaleRet", true},
        {4, "MaterialReceipt", "M_Receipt", "MR_Challan", "Material Receipt", "MatRec", true},
        {5, "StockTransfer", "Stk_Trf", "Main", "Stock Transfer", "", true},
        {9, "Sale", "Sales", "S_Challan", "Sale", "Sale", true},
        {11, "MaterialIssue", "M_Issue", "MI_Challan", "Material Issue", "MatIss", true},
        {12, "SaleOrder", "Main", "Main", "", "", true},
        {26, "SaleQuotation", "Sl_Quot", "Main", "", "", true},
        {27, "", "Main", "Main", "", "", true},
        {17, "DrNote", "Dr_Note", "Main", "Debit Note", "DrNote", false},
        {61, "PhysicalStock", "Main", "Main", "", "", false},
        {99, "", "Main", "Main", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(elementName(c.type), c.element);
        EXPECT_EQ(seriesName(c.type), c.series);
        EXPECT_EQ(challanSeriesName(c.type), c.challanSeries);
        EXPECT_EQ(displayName(c.type), c.display);
        EXPECT_EQ(shortName(c.type), c.shortName);
        EXPECT_EQ(isInventoryType(c.type), c.inventory);
    }
}

// Both day-month-year and year-month-day input are accepted. The suffix comes from the whole day:
// 13 gives "th" even though it ends in 3, while 23 gives "rd". An impossible day such as 31
// February, or any non-date, gives an empty string.
TEST(VoucherDocument, LongDateFormAndDateOrder) {
    struct Case {
        const char* in;
        const char* out;
    };

    const Case cases[] = {
        {"02-06-2025", "2nd June 2025"},
        {"13-01-2025", "13th January 2025"},
        {"31-01-2025", "31st January 2025"},
        {"23-03-2025", "23rd March 2025"},
        {"2025-03-21", "21st March 2025"},
        {"11-11-2024", "11th November 2024"},
        {"31-02-2025", ""},
        {"", ""},
        {"tomorrow", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(longDateForm(c.in), c.out);
    }
    // onOrBefore compares the year first, so 31 December 2024 comes before 1 January 2025 even
    // though its month and day are larger.
    EXPECT_TRUE(onOrBefore({2024, 4, 1}, {2024, 4, 1}));
    EXPECT_TRUE(onOrBefore({2024, 12, 31}, {2025, 1, 1}));
    EXPECT_FALSE(onOrBefore({2025, 1, 2}, {2025, 1, 1}));
    EXPECT_FALSE(onOrBefore({2024, 5, 1}, {2024, 4, 30}));
}

TEST(VoucherDocument, BuilderKindsLeaveOutEmptyValues) {
    // Code 9 falls between known codes yet throws, so the codes form a fixed set and are not a
    // numeric range.
    EXPECT_EQ(valueKindOfCode(1), ValueKind::Text);
    EXPECT_EQ(valueKindOfCode(3), ValueKind::WholeNumber);
    EXPECT_EQ(valueKindOfCode(5), ValueKind::Decimal);
    EXPECT_EQ(valueKindOfCode(8), ValueKind::Date);
    EXPECT_EQ(valueKindOfCode(7), ValueKind::YesNo);
    EXPECT_EQ(valueKindOfCode(12), ValueKind::Any);
    EXPECT_THROW(valueKindOfCode(9), std::invalid_argument);

    // A voucher without a number and with series code 0 carries neither element; a date on
    // 1 January 1900 is no date.
    VoucherDocument blank({9, "Sales", "01-01-1900", "  ", "", "", 0});
    // The empty number, empty master names, series code 0 and the 1900 date are all omitted,
    // leaving only the type and the series.
    EXPECT_EQ(blank.text(),
              "<Sale><VchType>9</VchType><VchSeriesName>Sales</VchSeriesName></Sale>");

    // The expected output shows "&" and "<>" escaped as entities and the control byte after "Shop"
    // dropped. Elements come out in a fixed order: type, series, date, number, both master names,
    // then series code.
    VoucherDocument full({11, "MI_Challan", "05-04-2024", "C&1", "R <D>", "Shop\x02", 7});
    EXPECT_EQ(full.text(),
              "<MaterialIssue><VchType>11</VchType><VchSeriesName>MI_Challan</VchSeriesName>"
              "<Date>05-04-2024</Date><VchNo>C&amp;1</VchNo><MasterName1>R &lt;D&gt;</MasterName1>"
              "<MasterName2>Shop</MasterName2><tmpVchSeriesCode>7</tmpVchSeriesCode>"
              "</MaterialIssue>");
    // Kind 12 is written even when blank.
    pugi::xml_node root = full.root();
    // addValue reports whether it wrote an element: a blank text is written for Any, a false YesNo
    // is not written, and "T" as YesNo is written.
    EXPECT_TRUE(addValue(root, "Any", "", ValueKind::Any));
    EXPECT_FALSE(addValue(root, "No", false, ValueKind::YesNo));
    EXPECT_TRUE(addValue(root, "Yes", "T", ValueKind::YesNo));
}

// Under GST the party state is compared with "Maharashtra" regardless of case, and an empty state
// counts as local. The tax figures override the state: any CGST amount makes the sale local even
// across states, while tax without CGST makes it central even within one state.
TEST(InventoryVoucherRules, SaleAndPurchaseTypeNames) {
    struct Case {
        const char* name;
        VoucherType type;
        bool gst;
        const char* partyState;
        double taxamo;
        double cgstamo;
        const char* expected;
    };

    const Case cases[] = {
        {"same state", 9, true, "MAHARASHTRA", 0, 0, "Local-MultiRate Consolidated"},
        {"no state is local", 2, true, "", 0, 0, "Local-MultiRate Consolidated"},
        {"other state", 9, true, "GUJARAT", 0, 0, "Central-MultiRate Consolidated"},
        {"cgst makes it local", 9, true, "GUJARAT", 18, 9, "Local-MultiRate Consolidated"},
        {"tax without cgst is central", 2, true, "MAHARASHTRA", 18, 0,
         "Central-MultiRate Consolidated"},
        {"quotation has one", 26, true, "", 0, 0, "Local-MultiRate Consolidated"},
        {"transfer has none", 5, true, "", 0, 0, ""},
        {"vat sale", 9, false, "GUJARAT", 0, 0, "VAT MultiRate Local"},
        {"vat export", 11, false, "other state", 0, 0, "VAT MultiRate Export"},
        {"vat import", 4, false, "OTHER STATE", 0, 0, "VAT MultiRate Import"},
        {"vat order has none", 12, false, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Types 5 and 12 get no sale-type name. Under VAT, type 11 to another state gives Export
        // and type 4 gives Import, matching the state text regardless of case.
        EXPECT_EQ(saleTypeName(c.type, c.gst, "Maharashtra", c.partyState, c.taxamo, c.cgstamo),
                  c.expected);
    }
    // Each remark is numbered by its position, empty remarks are skipped without renumbering,
    // spaces inside a remark are kept, and every line ends in CRLF.
    EXPECT_EQ(voucherNotes({"r1", "", " r3 ", ""}), "Remark1 - r1\r\nRemark3 -  r3 \r\n");
}

// One row: 20 units in packs of 10.
ItemRow row(double rate) {
    // Two packs of 10 units, so a rate of 50 a pack or 5 a unit both bill 100.
    ItemRow r;
    r.code = "1";
    r.qty = 20;
    r.pack = 10;
    r.rate = rate;
    return r;
}

// Each total is tried against the rows' sum, with and without the charges. For example, 2 packs at
// 50 is 100, plus 18 charges is 118, which gives per pack with tax on top. A sum that matches the
// total only without the charges means the tax is in the rates.
TEST(InventoryItemRules, BasisDetection) {
    struct Case {
        const char* name;
        std::vector<ItemRow> rows;
        double total;
        double charges;
        double surcharge;
        bool perUnit;
        bool taxInclusive;
        const char* scheme;
        double voucherDiscount;
    };

    // The expected total 108 is 100 minus the 10 line discount plus 18; disc1 does not enter it.
    ItemRow discounted = row(50);
    discounted.sdiscount = 10;
    discounted.disc1 = 5;
    // The scheme rows subtract svdis, svdis1 or both. For example, 100 - 7 = 93 matches the total
    // without the 5 charges, so that case is tax-inclusive under scheme "1". The later 111 = 100 -
    // 7 + 18 case is not tax-inclusive.
    ItemRow scheme1 = row(50);
    scheme1.svdis = 7;
    ItemRow scheme2 = row(50);
    scheme2.svdis1 = 4;
    ItemRow scheme12 = row(50);
    scheme12.svdis = 7;
    scheme12.svdis1 = 4;
    // A row flagged "r" counts against the bill: 100 + 100 - 100 + 18 = 118.
    ItemRow returned = row(50);
    returned.flg = "r";
    const Case cases[] = {
        // 2 packs at 50 = 100 billed, 118 with tax.
        {"per pack, tax on top", {row(50)}, 118, 18, 0, false, false, "", 0},
        {"per pack, tax in the rates", {row(59)}, 118, 18, 0, false, true, "", 0},
        {"matching total without charges is not tax-inclusive",
         {row(50)},
         100,
         0,
         0,
         false,
         false,
         "",
         0},
        {"per unit", {row(5)}, 118, 18, 0, true, false, "", 0},
        {"per unit, tax in the rates", {row(5.9)}, 118, 18, 0, true, true, "", 0},
        {"line discount", {discounted}, 108, 18, 0, false, false, "", 10},
        {"scheme 1", {scheme1}, 93, 5, 0, false, true, "1", 7},
        {"scheme 2", {scheme2}, 96, 5, 0, false, true, "2", 4},
        {"scheme 12", {scheme12}, 89, 5, 0, false, true, "12", 11},
        {"scheme 1 after the charges", {scheme1}, 111, 18, 0, false, false, "1", 7},
        {"return line counts against the bill",
         {row(50), row(50), returned},
         118,
         18,
         0,
         false,
         false,
         "",
         0},
        {"zero total", {row(50)}, 0, 18, 0, false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // detectBasis takes pointers. They point into c.rows, which stays alive for this whole
        // iteration.
        std::vector<const ItemRow*> rows;
        for (const ItemRow& r : c.rows) {
            rows.push_back(&r);
        }
        ItemSectionInput input;
        // The type is 9, the sale type in the names table, for every case.
        input.type = 9;
        input.voucherTotal = c.total;
        input.charges = c.charges;
        input.surcharge = c.surcharge;
        const BillingBasis basis = detectBasis(rows, input);
        EXPECT_EQ(basis.perUnit, c.perUnit);
        EXPECT_EQ(basis.taxInclusive, c.taxInclusive);
        EXPECT_EQ(basis.scheme, c.scheme);
        EXPECT_DOUBLE_EQ(basis.voucherDiscount, c.voucherDiscount);
    }
}

// Whatever the unit preferences make of the quantities, a row's amount is what Marg billed:
// 20 units in packs of 10 at 50 a pack, or at 5 a unit, are 100 either way.
TEST(InventoryItemRules, AmountIsWhatMargBilledUnderEveryUnitPreference) {
    // price times mainQty must always equal 100. With the alternate unit, mainQty counts packs (2
    // at 50). With unit1 main alone, altQty becomes 2 and the per-pack rate becomes 5. Only the
    // per-unit, alternate-unit case asks for the unit name.
    struct Case {
        const char* name;
        bool altUnit;
        bool mainUnitIsUnit1;
        bool perUnit;
        double mainQty;
        double altQty;
        double rate;
        double price;
        bool unitName;
    };

    const Case cases[] = {
        {"per pack", false, false, false, 20, 20, 50, 5, false},
        {"per pack, alt unit", true, false, false, 2, 20, 50, 50, false},
        {"per pack, unit1 main", false, true, false, 20, 2, 5, 5, false},
        {"per pack, alt unit, unit1 main", true, true, false, 2, 0.2, 5, 50, false},
        {"per unit", false, false, true, 20, 20, 5, 5, false},
        {"per unit, alt unit", true, false, true, 20, 20, 5, 5, true},
        {"per unit, unit1 main", false, true, true, 20, 2, 0.5, 5, false},
        {"per unit, alt unit, unit1 main", true, true, true, 2, 0.2, 0.5, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conversion::ImportPreferences prefs;
        prefs.altUnit = c.altUnit;
        prefs.mainUnitIsUnit1 = c.mainUnitIsUnit1;
        BillingBasis basis;
        basis.perUnit = c.perUnit;
        // The rate follows the basis so that both bases bill the same 100.
        const RowFigures f = rowFigures(row(c.perUnit ? 5 : 50), 9, basis, prefs, 0);
        EXPECT_DOUBLE_EQ(f.amount, 100);
        EXPECT_DOUBLE_EQ(f.mainQty, c.mainQty);
        EXPECT_DOUBLE_EQ(f.altQty, c.altQty);
        EXPECT_DOUBLE_EQ(f.rate, c.rate);
        EXPECT_DOUBLE_EQ(f.price, c.price);
        EXPECT_DOUBLE_EQ(f.price * c.mainQty, 100);
        EXPECT_EQ(f.unitName, c.unitName);
    }
}

// A row flagged "B" in a sale reads its negative quantity back as 20 and bills a positive 100. The
// same row with a positive quantity bills -100 in a sale but an ordinary 100 in type 3.
TEST(InventoryItemRules, ReturnFreeAndDiscountedRows) {
    conversion::ImportPreferences prefs;
    BillingBasis basis;
    ItemRow returned = row(50);
    returned.flg = "B";
    returned.qty = -20;
    RowFigures f = rowFigures(returned, 9, basis, prefs, 0);
    EXPECT_DOUBLE_EQ(f.mainQty, 20);
    EXPECT_DOUBLE_EQ(f.amount, 100); // -20 units read back as a positive quantity, then negated
    // The same line in a sale return is an ordinary line.
    returned.qty = 20;
    EXPECT_DOUBLE_EQ(rowFigures(returned, 9, basis, prefs, 0).amount, -100);
    EXPECT_DOUBLE_EQ(rowFigures(returned, 3, basis, prefs, 0).amount, 100);

    // The 5 free units raise mainQty to 25, but the amount stays 100 and the price is 100 / 20,
    // counting only the charged units.
    ItemRow free = row(50);
    free.free = 5;
    f = rowFigures(free, 9, basis, prefs, 0);
    EXPECT_DOUBLE_EQ(f.mainQty, 25);
    EXPECT_DOUBLE_EQ(f.amount, 100);
    EXPECT_DOUBLE_EQ(f.price, 5); // the free units are not charged for

    ItemRow discounted = row(50);
    discounted.sdiscount = 4;
    discounted.vdisamo = 1;
    discounted.svdis = 2;
    discounted.svdis1 = 3;
    // With line discounts on, the row discount is sdiscount plus vdisamo (4 + 1 = 5), plus svdis
    // for scheme "1", svdis1 for "2", or both for "12". For example, scheme "12" gives 5 + 2 + 3 =
    // 10 and a price of (100 - 10) / 20 = 4.5.
    basis.lineDiscounts = true;
    for (const auto& [scheme, discount] :
         std::vector<std::pair<std::string, double>>{{"", 5}, {"1", 7}, {"2", 8}, {"12", 10}}) {
        SCOPED_TRACE("scheme " + scheme);
        basis.scheme = scheme;
        f = rowFigures(discounted, 9, basis, prefs, 0);
        EXPECT_DOUBLE_EQ(f.discount, discount);
        EXPECT_DOUBLE_EQ(f.price, (100 - discount) / 20);
    }
}

} // namespace
} // namespace vantrel::vouchers
