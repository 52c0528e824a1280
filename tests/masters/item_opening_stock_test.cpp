/*
 * Tests buildOpeningStock, which turns one item's quantities per material centre, plus any batch
 * rows, into an OPStockDetails fragment and a total quantity. The import preferences shape it:
 * alternate units, which unit is main, and batch, MRP, serial-number or parameter lots. Centres
 * are numbered by their place in kCentres, and each BatchRow holds one quantity per entry of that
 * list, in the same order. MrpSaleRates writes into the cache it is given, so a test can read the
 * sale rate kept for each MRP. Helpers build the inputs and read texts back by XPath.
 */
#include "masters/item_opening_stock.h"
#include "rules/value_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;

// A centre's 1-based position here becomes its SrNo, so G3 is 3 even when G2 holds nothing.
const std::vector<std::string> kCentres = {"G1", "G2", "G3"};

// Display names by centre code; "R & D" shows that an ampersand reaches the fragment's text
// unchanged.
source::KeyedCollection<conversion::MaterialCentre> centreNames() {
    source::KeyedCollection<conversion::MaterialCentre> names;
    names.add("A", {"MAIN STORE"});
    names.add("G1", {"Godown 1"});
    names.add("G2", {"Godown 2"});
    names.add("G3", {"R & D"});
    return names;
}

// Code "7", name "Soap" and purchase rate 3 fix the numbers below: an amount is the main-unit
// quantity times 3, and the MRP cache key joins name, code and MRP, as in "Soap730".
OpeningStockItem item(const std::string& factor,
                      std::initializer_list<std::pair<std::string, std::string>> stock) {
    OpeningStockItem out;
    out.code = "7";
    out.name = "Soap";
    out.factor = factor;
    out.altUnit = "BOX";
    out.purchaseRate = "3";
    for (const auto& [centre, quantity] : stock) {
        out.quantities.add(centre, quantity);
    }
    return out;
}

// A probat row with stock at the first centre only.
BatchRow row(std::string batchNo,
             std::string quantity,
             std::string exp = "",
             std::string mfd = "",
             std::string myCode = "") {
    // Purchase rate 2 makes each batch's MainUnitPrice its quantity times 2; the quantity sits at
    // the first centre, G1, and the other two read "0".
    BatchRow r;
    r.batchNo = std::move(batchNo);
    r.purchaseRate = "2";
    r.mrp = "30";
    r.saleRate = "25";
    r.mfd = std::move(mfd);
    r.exp = std::move(exp);
    r.myCode = std::move(myCode);
    r.quantities = {std::move(quantity), "0", "0"};
    return r;
}

// The pointers refer into `rows`, which must outlive the call that reads them.
std::vector<const BatchRow*> pointers(const std::vector<BatchRow>& rows) {
    std::vector<const BatchRow*> out;
    for (const BatchRow& r : rows) {
        out.push_back(&r);
    }
    return out;
}

std::vector<std::string> texts(const pugi::xml_document& document, const char* xpath) {
    std::vector<std::string> out;
    for (const pugi::xpath_node& node : document.select_nodes(xpath)) {
        out.push_back(node.node().text().get());
    }
    return out;
}

// G1 holds 4 and G3 holds 6, so the amounts are 4×3 = 12 and 6×3 = 18, and the total is 10.
TEST(ItemOpeningStock, CentresAreNumberedByTheirPlaceInTheList) {
    source::KeyedCollection<double> cache;
    MrpSaleRates rates(cache);
    const OpeningStock stock = buildOpeningStock(item("1", {{"G1", "4"}, {"G3", "6"}}), kCentres,
                                                 {}, {}, centreNames(), rates);

    EXPECT_THAT(texts(stock.fragment, "/OPStockDetails/OPMCStockDetail/SrNo"),
                ElementsAre("1", "3"));
    EXPECT_THAT(texts(stock.fragment, "//MCName"), ElementsAre("Godown 1", "R & D"));
    EXPECT_THAT(texts(stock.fragment, "//Amount"), ElementsAre("12", "18"));
    EXPECT_DOUBLE_EQ(stock.total, 10);
}

TEST(ItemOpeningStock, QuantitiesSplitByTheFactorAndTheMainUnit) {
    struct Case {
        const char* name;
        const char* factor;
        bool mainUnitIsUnit1;
        const char* main;
        const char* alt;
        const char* amount;
    };

    // With 24 at G2 and the second unit main, main = 24/12 = 2 and the amount is 2×3 = 6; with the
    // first unit main, the alternate is 24/12 = 2 and the amount 24×3 = 72. Factor 7 shows 24/7 as
    // 3.429, while the amount uses the unrounded quotient, 10.2857142857143.
    constexpr Case kCases[] = {
        {"second unit main", "12", false, "2", "24", "6"},
        {"first unit main", "12", true, "24", "2", "72"},
        {"factor 0 reads as 1", "0", false, "24", "24", "72"},
        {"blank factor reads as 1", "", true, "24", "24", "72"},
        {"a third rounds half to even", "7", false, "3.429", "24", "10.2857142857143"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        conversion::ImportPreferences preferences;
        preferences.altUnit = true;
        preferences.mainUnitIsUnit1 = c.mainUnitIsUnit1;
        source::KeyedCollection<double> cache;
        MrpSaleRates rates(cache);
        const OpeningStock stock = buildOpeningStock(item(c.factor, {{"G2", "24"}}), kCentres, {},
                                                     preferences, centreNames(), rates);
        EXPECT_THAT(texts(stock.fragment, "//OPStockMainUnit"), ElementsAre(c.main));
        EXPECT_THAT(texts(stock.fragment, "//OPStockAltUnit"), ElementsAre(c.alt));
        EXPECT_THAT(texts(stock.fragment, "//Amount"), ElementsAre(c.amount));
    }
}

TEST(ItemOpeningStock, AlternateQuantitiesNeedTheirPreferenceAndARealUnit) {
    struct Case {
        const char* name;
        const char* altUnit;
        bool altUnitPreference;
        bool written;
    };

    // The unit is trimmed before the NA test, but the test is case-sensitive: " NA " means no
    // unit, while "na" is written as one.
    constexpr Case kCases[] = {
        {"real unit, preference set", "BOX", true, true},
        {"preference not set", "BOX", false, false},
        {"NA is no unit", " NA ", true, false},
        {"na is a unit", "na", true, true},
        {"blank", "", true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        conversion::ImportPreferences preferences;
        preferences.altUnit = c.altUnitPreference;
        preferences.batchWise = true;
        OpeningStockItem stock = item("2", {{"G1", "4"}});
        stock.altUnit = c.altUnit;
        const std::vector<BatchRow> rows = {row("B1", "4")};
        source::KeyedCollection<double> cache;
        MrpSaleRates rates(cache);
        const OpeningStock built =
            buildOpeningStock(stock, kCentres, pointers(rows), preferences, centreNames(), rates);
        // The centre line and the batch line follow the same rule, so both counts change together.
        EXPECT_EQ(texts(built.fragment, "//OPStockAltUnit").size(), c.written ? 1u : 0u);
        EXPECT_EQ(texts(built.fragment, "//QtyAltUnit").size(), c.written ? 1u : 0u);
    }
}

TEST(ItemOpeningStock, BatchDatesAppearOnceTheItemHasShownThem) {
    conversion::ImportPreferences preferences;
    preferences.batchWise = true;
    // The expiry shows first in the second batch and stays for the later ones, blank or not,
    // at the next centre too; no batch has a manufacturing date.
    std::vector<BatchRow> rows = {row("B1", "1"), row("B2", "1", "31-12-2026"), row("B3", "1")};
    // B4 has nothing at G1 and one unit at G3, so it opens the third centre's batch list, whose
    // numbering starts again at 1.
    BatchRow atSecondCentre = row("B4", "0");
    atSecondCentre.quantities = {"0", "0", "1"};
    rows.push_back(atSecondCentre);
    source::KeyedCollection<double> cache;
    MrpSaleRates rates(cache);
    const OpeningStock stock = buildOpeningStock(item("1", {{"G1", "3"}, {"G3", "1"}}), kCentres,
                                                 pointers(rows), preferences, centreNames(), rates);

    // B1 comes before the first expiry and has no ExpiryDate; B3 and B4 each carry a blank one.
    EXPECT_THAT(texts(stock.fragment, "//BatchReference[ExpiryDate]/BatchNo"),
                ElementsAre("B2", "B3", "B4"));
    EXPECT_THAT(texts(stock.fragment, "//ExpiryDate"), ElementsAre("31-12-2026", "", ""));
    EXPECT_TRUE(texts(stock.fragment, "//MfgDate").empty());
    EXPECT_THAT(texts(stock.fragment, "//OPMCStockDetail[SrNo='3']//BatchReference/SrNo"),
                ElementsAre("1"));
    // Each price is one unit times the batch purchase rate 2.
    EXPECT_THAT(texts(stock.fragment, "//BatchReference/MainUnitPrice"),
                ElementsAre("2", "2", "2", "2"));
}

TEST(ItemOpeningStock, EachDetailBlockKeepsItsOwnRows) {
    struct Case {
        const char* name;
        bool conversion::ImportPreferences::*preference;
        const char* lines; // the xpath of one line's identifying text
        std::vector<std::string> expected;
    };

    // Of the five rows, "50" has no stock and appears in no block. Batch lots need a batch number;
    // an MRP lot takes the batch number as its MRP, so a blank one becomes 0. Serial and parameter
    // lots need a code and keep it as written, "BC<1>&" included.
    const Case kCases[] = {
        {"batches: rows with a batch number",
         &conversion::ImportPreferences::batchWise,
         "//BatchReference/BatchNo",
         {"30", "40"}},
        {"MRP lots: every row, a blank batch as MRP 0",
         &conversion::ImportPreferences::mrpWise,
         "//MRPDetails/ItemMRP",
         {"0", "30", "40", "0"}},
        {"serial numbers: rows with a code",
         &conversion::ImportPreferences::serialNoWise,
         "//ItemSerialNoDetail/SerialNo",
         {"SN1", "BC<1>&"}},
        {"parameter lots: rows with a code",
         &conversion::ImportPreferences::paramWise,
         "//ParamStockDetails/BCN",
         {"SN1", "BC<1>&"}},
    };
    const std::vector<BatchRow> rows = {row("", "1", "", "", "SN1"),
                                        row("30", "2", "", "", "BC<1>&"), row("40", "3"),
                                        row("", "4"), row("50", "0", "", "", "SN0")};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        conversion::ImportPreferences preferences;
        // Each case sets exactly one preference through a pointer to member; the others keep their
        // defaults.
        preferences.*c.preference = true;
        source::KeyedCollection<double> cache;
        MrpSaleRates rates(cache);
        const OpeningStock stock = buildOpeningStock(
            item("1", {{"G1", "10"}}), kCentres, pointers(rows), preferences, centreNames(), rates);
        EXPECT_EQ(texts(stock.fragment, c.lines), c.expected);
    }
}

TEST(ItemOpeningStock, AParameterIsTheBatchNumberCutToTwentyCharacters) {
    conversion::ImportPreferences preferences;
    preferences.paramWise = true;
    const std::vector<BatchRow> rows = {row("SIZE-XL-BLUE-COTTON-SHIRT", "2", "", "", "890")};
    source::KeyedCollection<double> cache;
    MrpSaleRates rates(cache);
    const OpeningStock stock = buildOpeningStock(item("1", {{"G1", "2"}}), kCentres, pointers(rows),
                                                 preferences, centreNames(), rates);

    // The 25-character batch number keeps its first 20 characters.
    EXPECT_THAT(texts(stock.fragment, "//Param1"), ElementsAre("SIZE-XL-BLUE-COTTON-"));
    EXPECT_THAT(texts(stock.fragment, "//BCNMode"), ElementsAre("1"));
}

TEST(ItemOpeningStock, ABatchlessItemStillGetsAnEmptyBatchBlock) {
    conversion::ImportPreferences preferences;
    preferences.batchWise = true;
    source::KeyedCollection<double> cache;
    MrpSaleRates rates(cache);
    const OpeningStock stock = buildOpeningStock(item("1", {{"G1", "2"}, {"G2", "3"}}), kCentres,
                                                 {}, preferences, centreNames(), rates);

    // batchWise with no rows still gives each stocked centre, G1 and G2, an empty PendingBatches
    // element.
    EXPECT_EQ(stock.fragment.select_nodes("//OPMCStockDetail/PendingBatches[not(*)]").size(), 2u);
}

TEST(ItemOpeningStock, TheFirstLotOfAnMrpGivesItsSaleRateAndReplacesAnEarlierRun) {
    conversion::ImportPreferences preferences;
    preferences.mrpWise = true;
    std::vector<BatchRow> rows = {row("30", "1"), row("30", "2"), row("40", "1")};
    rows[0].saleRate = "25";
    rows[1].saleRate = "27";
    rows[2].saleRate = "36";
    source::KeyedCollection<double> cache;
    // "Soap730" is name "Soap", code "7" and MRP "30"; its stale 1 must be overwritten.
    cache.add("Soap730", 1); // left by an earlier run
    MrpSaleRates rates(cache);

    buildOpeningStock(item("1", {{"G1", "4"}}), kCentres, pointers(rows), preferences,
                      centreNames(), rates);

    // The first row with MRP 30 sets 25; the second, at 27, does not replace it.
    EXPECT_EQ(cache.value("Soap730"), 25);
    EXPECT_EQ(cache.value("Soap740"), 36);
}

TEST(ItemOpeningStock, AQuantityThatIsNotANumberAbandonsTheItem) {
    conversion::ImportPreferences preferences;
    preferences.batchWise = true;
    const std::vector<BatchRow> rows = {row("B1", "two")};
    source::KeyedCollection<double> cache;
    MrpSaleRates rates(cache);
    // A quantity such as "two" raises ValueError instead of reading as zero.
    EXPECT_THROW(buildOpeningStock(item("1", {{"G1", "2"}}), kCentres, pointers(rows), preferences,
                                   centreNames(), rates),
                 rules::ValueError);
}

} // namespace
} // namespace vantrel::masters
