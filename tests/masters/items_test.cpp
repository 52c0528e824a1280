/*
 * Runs the item importer end to end against the MasterImport fixture and checks the item XML the
 * engine received. ItemExport writes a small export as DBF tables: SaleType for centres, groups
 * and codes, pro for products and probat for batches. importExport imports the material centres
 * before the items, whose stock refers to them, and sentItems parses every saved item back, keyed
 * by Name, for XPath checks. decideItemUnits is also tested on its own. Several tests read the
 * caches in run.context, which outlast a run and are replaced by the next one.
 */
#include "masters/items.h"
#include "masters/master_import_fixture.h"
#include "masters/material_centres.h"
#include "rules/value_rules.h"
#include "sample/marg_sample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vantrel::testing::FixtureRow;
using vantrel::testing::MasterImport;
using vantrel::testing::PelmCompany;
using vantrel::testing::writeTable;
namespace mt = target::master_type;

// One `pro` row; what a test leaves out is blank. `stock` holds the "O_" columns by centre code.
struct Product {
    std::string code;
    std::string billName;
    // Every product has a first unit unless a test sets another.
    std::string unit = "PCS";
    std::string unit2{};
    std::string pack{};
    std::string opening{};
    std::string pRate{};
    std::string igst{};
    std::string cgst{};
    std::string salsc{};
    std::string shortName{};
    std::string rackNo{};
    std::string rackNo2{};
    std::string packing{};
    std::string group{};
    std::string commodity{};
    // Centre code to the value of its "O_" column; a code left out writes a blank cell.
    std::map<std::string, std::string> stock{};
};

// One `probat` row, with its "O_" columns by centre code.
struct Batch {
    // A batch belongs to the product with this code or, when the code is blank, to the product
    // whose name matches billName.
    std::string code;
    std::string billName{};
    std::string batchNo{};
    std::string myCode{};
    std::string mfd{};
    std::string exp{};
    std::map<std::string, std::string> stock{};
};

// A tiny export: three godowns and "Main Store" (which the material-centre importer skips), one
// item group, one commodity (HSN) code, a salt and a category.
struct ItemExport {
    std::vector<Product> products;
    std::vector<Batch> batches;
    // The centres `pro` and `probat` keep an "O_" column for.
    std::vector<std::string> productColumns = {"G1", "G2", "G3", "MS"};
    std::vector<std::string> batchColumns = {"G1", "G2", "G3", "MS"};
    // 'N' stores Opening as a number with three decimals; 'C' makes it text, so a value like "12
    // boxes" can be written.
    char openingType = 'N';
    // False leaves probat.dbf unwritten.
    bool withBatchTable = true;

    void write(const std::filesystem::path& dir) const {
        // Rows marked GODWON are centres named by Parnam; the rest name, through Sname, a group
        // (ZZZZZZ), an HSN code (COMMCD), a salt and a category. "W" is a centre that neither item
        // table has a column for. The angle brackets and ampersands test escaping.
        writeTable(dir / "SaleType.dbf",
                   {{"Scode", 'C', 6}, {"Sgcode", 'C', 6}, {"Sname", 'C', 40}, {"Parnam", 'C', 40}},
                   {{{"G1", "GODWON", "", "Godown 1"}},
                    {{"G2", "GODWON", "", "Godown 2"}},
                    {{"W", "GODWON", "", "Whole"}},
                    {{"G3", "GODWON", "", "R & D"}},
                    {{"MS", "GODWON", "", "Main Store"}},
                    {{"IG1", "ZZZZZZ", "Soaps <bath>", ""}},
                    {{"HS1", "COMMCD", "3401 & co", ""}},
                    {{"SL1", "SALT", "Glycerine", ""}},
                    {{"CT1", "CATEGO", "FMCG", ""}}});
        std::vector<source::DbfFieldSpec> fields = {
            {"code", 'N', 8},
            {"name", 'C', 20},
            {"billName", 'C', 80},
            {"rackno", 'C', 10},
            {"Unit", 'C', 12},
            {"Unit2", 'C', 12},
            {"Mrp", 'N', 10, 2},
            {"ratea", 'N', 10, 2},
            {"pRate", 'N', 10, 2},
            {"Purdis", 'N', 6, 2},
            {"Opening", openingType, 12, openingType == 'N' ? 3 : 0},
            {"Igst", 'N', 6, 2},
            {"Pack", 'N', 8},
            {"Gcode", 'C', 6},
            {"rackNo2", 'C', 10},
            {"Gcode3", 'C', 6},
            {"Gcode5", 'C', 6},
            {"Gcode6", 'C', 6},
            {"packing", 'C', 60},
            {"salsc", 'N', 6, 2},
            {"cgst", 'N', 6, 2}};
        for (const std::string& centre : productColumns) {
            fields.push_back({"O_" + centre, 'N', 12, 3});
        }
        std::vector<FixtureRow> rows;
        for (const Product& p : products) {
            // Fixed cells: Mrp 30, ratea 25, Purdis 0, Gcode3 "SL1" (the salt, sent as OF0) and
            // Gcode5 "CT1".
            std::vector<std::string> values = {
                p.code,    p.shortName, p.billName, p.rackNo,    p.unit,    p.unit2, "30",
                "25",      p.pRate,     "0",        p.opening,   p.igst,    p.pack,  p.group,
                p.rackNo2, "SL1",       "CT1",      p.commodity, p.packing, p.salsc, p.cgst};
            for (const std::string& centre : productColumns) {
                const auto found = p.stock.find(centre);
                values.push_back(found == p.stock.end() ? "" : found->second);
            }
            rows.push_back({values});
        }
        writeTable(dir / "pro.dbf", fields, rows);
        if (!withBatchTable) {
            return;
        }
        std::vector<source::DbfFieldSpec> batchFields = {
            {"BatchNo", 'C', 30}, {"Billname", 'C', 80}, {"pRate", 'N', 10, 2},
            {"Mfd", 'D', 8},      {"Exp", 'D', 8},       {"Opening", 'N', 12, 3},
            {"Mrp", 'N', 10, 2},  {"Ratea", 'N', 10, 2}, {"mycode", 'C', 25},
            {"code", 'N', 8}};
        for (const std::string& centre : batchColumns) {
            batchFields.push_back({"O_" + centre, 'N', 12, 3});
        }
        std::vector<FixtureRow> batchRows;
        for (const Batch& b : batches) {
            // Every batch has pRate 2, Opening 0, Mrp 30 and Ratea 25; its stock lives only in the
            // "O_" cells.
            std::vector<std::string> values = {b.batchNo, b.billName, "2",  b.mfd,    b.exp,
                                               "0",       "30",       "25", b.myCode, b.code};
            for (const std::string& centre : batchColumns) {
                const auto found = b.stock.find(centre);
                values.push_back(found == b.stock.end() ? "" : found->second);
            }
            batchRows.push_back({values});
        }
        writeTable(dir / "probat.dbf", batchFields, batchRows);
    }
};

// Writes the export, opens the run, and imports the material centres then the items.
conversion::ImportCounts importExport(MasterImport& run, const ItemExport& data) {
    data.write(run.exportDir.path());
    run.open();
    importMaterialCentres(run.context);
    // Items come after the centres because their stock details name centres.
    return importItems(run.context);
}

// The item records the engine received, parsed, by name.
std::map<std::string, pugi::xml_document> sentItems(const MasterImport& run) {
    std::map<std::string, pugi::xml_document> items;
    for (const MasterImport::Save& save : run.saves(mt::kItem)) {
        pugi::xml_document document;
        // A save that does not parse prints its XML.
        EXPECT_TRUE(document.load_string(save.xml.c_str())) << save.xml;
        const std::string name = document.child("Item").child("Name").text().get();
        // xml_document cannot be copied, so reset copies the parsed tree into the map's entry; a
        // later save with the same Name would replace an earlier one.
        items[name].reset(document);
    }
    return items;
}

std::vector<std::string> texts(const pugi::xml_node& node, const char* xpath) {
    std::vector<std::string> out;
    for (const pugi::xpath_node& found : node.select_nodes(xpath)) {
        out.push_back(found.node().text().get());
    }
    return out;
}

std::string text(const pugi::xml_node& node, const char* xpath) {
    const pugi::xpath_node found = node.select_node(xpath);
    // "(none)" marks an absent node, so a test can tell it apart from an element with empty text.
    return found ? found.node().text().get() : "(none)";
}

std::vector<std::string> entryTexts(const MasterImport& run) {
    return run.logEntries();
}

TEST(Items, UnitsFactorAndOpeningFollowTheCompanyAndThePreference) {
    struct Case {
        const char* name;
        UnitFacts facts;
        bool alternateUnit;
        bool mainUnitIsUnit1;
        const char* mainUnit;
        const char* altUnit;
        const char* factor;
        double main;
        std::optional<double> alt;
        const char* value;
        bool cached;
    };

    // Facts are unit, second unit, pack, opening and rate. With pack 12, opening 120 and rate 2.5,
    // the value is 120×2.5 = 300 either way, and the quantity in the other unit is 120/12 = 10.
    // Pack 2000 turns 1/2000 = 0.0005 into 0 at three places, and 3/2000 = 0.0015 into 0.002. Only
    // rows with alternate units, the first unit main and a nonzero pack set cacheFactor.
    const Case kCases[] = {
        {"pack of 12, second unit main",
         {"PCS", "BOX", "12", "120", "2.5"},
         true,
         false,
         "BOX",
         "PCS",
         "12",
         10,
         120,
         "300",
         false},
        {"pack of 12, first unit main",
         {"PCS", "BOX", "12", "120", "2.5"},
         true,
         true,
         "PCS",
         "BOX",
         "12",
         120,
         10,
         "300",
         true},
        {"no alternate units in the company",
         {"PCS", "BOX", "12", "120", "2.5"},
         false,
         true,
         "PCS",
         "",
         "1",
         120,
         std::nullopt,
         "300",
         false},
        {"pack 0 and NA: the opening stays in the main unit",
         {"PCS", "NA", "0", "120", "1"},
         true,
         true,
         "PCS",
         "NA",
         "0",
         120,
         std::nullopt,
         "120",
         false},
        {"pack 0 and a real unit",
         {"PCS", "BOX", "", "120", "1"},
         true,
         false,
         "BOX",
         "PCS",
         "1",
         120,
         120,
         "120",
         false},
        {"equal units",
         {"PCS", "pcs ", "12", "120", "1"},
         true,
         false,
         "pcs",
         "PCS",
         "1",
         120,
         120,
         "120",
         false},
        {"blank alternate unit",
         {"PCS", "", "12", "120", "1"},
         true,
         true,
         "PCS",
         "",
         "0",
         120,
         10,
         "120",
         true},
        {"blank opening and rate read as 0",
         {"PCS", "BOX", "12", "", ""},
         true,
         true,
         "PCS",
         "BOX",
         "12",
         0,
         0,
         "0",
         true},
        {"a half rounds to the even neighbour",
         {"PCS", "BOX", "2000", "1", "1"},
         true,
         false,
         "BOX",
         "PCS",
         "2000",
         0,
         1,
         "1",
         false},
        {"and up when odd",
         {"PCS", "BOX", "2000", "3", "1"},
         true,
         false,
         "BOX",
         "PCS",
         "2000",
         0.002,
         3,
         "3",
         false},
        {"units cut to ten characters",
         {"CARTONS-OF-12", "PIECES-SINGLE", "0", "4", "1"},
         true,
         true,
         "CARTONS-OF",
         "PIECES-SIN",
         "1",
         4,
         4,
         "4",
         false},
    };
    // A blank second unit still divides the opening by the pack, 120/12 = 10, while the factor
    // reads "0"; units equal after trimming and ignoring case give factor "1".
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ItemUnits units = decideItemUnits(c.facts, c.alternateUnit, c.mainUnitIsUnit1);
        EXPECT_EQ(units.mainUnit, c.mainUnit);
        EXPECT_EQ(units.altUnit, c.altUnit);
        EXPECT_EQ(units.factor, c.factor);
        EXPECT_DOUBLE_EQ(units.mainQuantity, c.main);
        EXPECT_EQ(units.altQuantity, c.alt);
        EXPECT_EQ(units.openingValue, c.value);
        EXPECT_EQ(units.cacheFactor, c.cached);
    }
    // An opening that is not a number throws instead of reading as 0.
    EXPECT_THROW(decideItemUnits({"PCS", "", "", "12 boxes", "1"}, true, true), rules::ValueError);
}

TEST(Items, RecordCarriesTheProductInTheEnginesOrder) {
    MasterImport run;
    run.context.preferences.altUnit = true;
    ItemExport data;
    // 120 pieces in boxes of 12 with the second unit main give 10 in the main unit, 120 in the
    // alternate and an amount of 120×2 = 240.
    data.products = {{.code = "1",
                      .billName = "Bath Soap",
                      .unit = "PCS",
                      .unit2 = "BOX",
                      .pack = "12",
                      .opening = "120",
                      .pRate = "2",
                      .cgst = "9",
                      .shortName = "BSOAP",
                      .rackNo = "R1",
                      .rackNo2 = "S2",
                      .packing = "12 PCS PER BOX",
                      .group = "IG1",
                      .commodity = "HS1",
                      .stock = {{"G1", "120"}}}};
    const conversion::ImportCounts counts = importExport(run, data);

    ASSERT_EQ(counts.saved, 1u) << run.context.log.text();
    const auto items = sentItems(run);
    const pugi::xml_node item = items.at("Bath Soap").child("Item");
    std::vector<std::string> elements;
    for (const pugi::xml_node& child : item.children()) {
        elements.push_back(child.name());
    }
    // The children must arrive in exactly this order, so a reordering shows here.
    EXPECT_THAT(elements,
                ElementsAre("Name", "PrintName", "ParentGroup", "MainUnit", "AltUnitReq", "AltUnit",
                            "OPStockInAltUnit", "ConversionFactor", "OPStockInMainUnit", "OPAmount",
                            "OPStockDetails", "BatchByBatchDetails", "BatchSpecifyDate",
                            "MasterNotes", "ConFactorType", "HSNCode", "TaxCategory",
                            "TaxRateLocal", "TaxRateLocal1", "TaxRateCentral", "MRP",
                            "PurchasePrice", "PurcDiscount", "SalePrice", "Alias",
                            "MultipleItemAliases", "Address"));
    // Group names follow the name rule: angle brackets become parentheses.
    EXPECT_EQ(text(item, "ParentGroup"), "Soaps (bath)");
    EXPECT_EQ(text(item, "MainUnit"), "BOX");
    EXPECT_EQ(text(item, "OPStockInMainUnit"), "10");
    EXPECT_EQ(text(item, "OPStockInAltUnit"), "120");
    EXPECT_EQ(text(item, "OPAmount"), "240");
    EXPECT_EQ(text(item, "ConFactorType"), "2");
    EXPECT_EQ(text(item, "HSNCode"), "3401 & co");
    // No batch carries a date, so the batches are said to carry none.
    EXPECT_EQ(text(item, "BatchSpecifyDate"), "3");
    // OF0 carries the salt named by Gcode3, and OF2 carries rackNo2.
    EXPECT_EQ(text(item, "Address/OF/OF0"), "Glycerine");
    EXPECT_EQ(text(item, "Address/OF/OF2"), "S2");
    EXPECT_EQ(text(item, "OPStockDetails/OPMCStockDetail/OPStockAltUnit"), "120");
    EXPECT_EQ(run.context.names.itemNames.value("1"), "Bath Soap");
    // A CGST of 9 is cached as the rate 18, by product code, with no cess.
    EXPECT_EQ(run.context.names.itemTaxData.value("1")->text(), "18|0");
    EXPECT_THAT(run.ui.captions, ::testing::Contains("Importing Item Masters(1 of 1)"));
    // The engine made the group and the units the item names.
    EXPECT_THAT(run.importedMasters(mt::kItemGroup), ElementsAre("Soaps (bath) < Bath Soap"));
}

TEST(Items, TaxCategoriesFollowTheRatesAndCessCategoriesAreSentOnce) {
    MasterImport run;
    ItemExport data;
    data.products = {
        {.code = "1", .billName = "Cgst Only", .cgst = "9"},
        {.code = "2", .billName = "Cola", .igst = "28", .salsc = "12"},
        {.code = "3", .billName = "Lemonade", .igst = "28", .salsc = "12"},
        {.code = "4", .billName = "Rice"},
        {.code = "5", .billName = "Odd Rate", .igst = "7"},
        {.code = "6", .billName = "Syrup", .igst = "18", .salsc = "12"},
    };
    const conversion::ImportCounts counts = importExport(run, data);

    const auto items = sentItems(run);
    const pugi::xml_node cgstOnly = items.at("Cgst Only").child("Item");
    // A CGST of 9 alone gives the 18% category, with 9, 9 and 18 as the two local rates and the
    // central one.
    EXPECT_EQ(text(cgstOnly, "TaxCategory"), "GST 18%");
    EXPECT_THAT(texts(cgstOnly, "TaxRateLocal|TaxRateLocal1|TaxRateCentral"),
                ElementsAre("9", "9", "18"));
    for (const char* name : {"Cola", "Lemonade"}) {
        SCOPED_TRACE(name);
        const pugi::xml_node item = items.at(name).child("Item");
        EXPECT_EQ(text(item, "TaxCategory"), "28 + 12");
        EXPECT_THAT(texts(item, "SchgRateLocal|SchgRateCentral|PercentOfAmount"),
                    ElementsAre("12", "12", "100"));
    }
    EXPECT_EQ(text(items.at("Rice").child("Item"), "TaxCategory"), "(none)");
    std::vector<std::string> categories;
    for (const MasterImport::Save& save : run.saves(mt::kTaxCategory)) {
        pugi::xml_document document;
        document.load_string(save.xml.c_str());
        categories.push_back(text(document, "/TaxCategory/Name"));
        EXPECT_EQ(text(document, "//CessRequired"), "True");
    }
    // Three items carry a cess but only two combinations occur, so each category is saved once, in
    // order of first use.
    EXPECT_THAT(categories, ElementsAre("28 + 12", "18 + 12"));
    // A rate the company has no category for is the engine's to refuse.
    EXPECT_THAT(entryTexts(run),
                ElementsAre("Item Name : Odd Rate - Tax category 'GST 7%' not found in Item "
                            "'Odd Rate'_"));
    // Of six products, "Odd Rate" is refused and the other five are saved.
    EXPECT_EQ(counts.saved, 5u);
    EXPECT_EQ(counts.refused, 1u);
    // The cache keeps IGST and cess as "28|12".
    EXPECT_EQ(run.context.names.itemTaxData.value("2")->text(), "28|12");
}

TEST(Items, NamesAliasesAndPackingFollowTheirRules) {
    MasterImport run;
    ItemExport data;
    const std::string packing =
        "TWELVE BOTTLES OF 500 ML EACH, ONE CASE,PACKED ONE"; // 50 characters
    data.products = {
        {.code = "1", .billName = "Tonic \"Gold\" 1.5 L", .shortName = "TG", .rackNo = "R1"},
        {.code = "2", .billName = "Tonic Gold 1 5 L", .shortName = "TG2", .packing = packing},
        {.code = "3", .billName = "Tonic Gold 1 5 L"},
    };
    importExport(run, data);

    const auto items = sentItems(run);
    ASSERT_EQ(items.size(), 3u) << run.context.log.text();
    // The quote and the point go from the name and the print name; the notes keep them.
    const pugi::xml_node first = items.at("Tonic Gold 1 5 L").child("Item");
    // The name loses its quotes and turns the point into a space; MasterNotes keeps the name as
    // written.
    EXPECT_EQ(text(first, "MasterNotes"), "Tonic \"Gold\" 1.5 L");
    // With a rack number, the rack is the Alias and the short name moves to MultipleItemAliases;
    // without one, as for the second item, the short name is the Alias.
    EXPECT_EQ(text(first, "Alias"), "R1");
    EXPECT_THAT(texts(first, "MultipleItemAliases/MultipleAlias/Alias"), ElementsAre("TG"));
    // Repeated names get "#1", "#2" in the order read, while PrintName keeps the plain name;
    // itemNames maps each code to its suffixed name.
    const pugi::xml_node second = items.at("Tonic Gold 1 5 L#1").child("Item");
    EXPECT_EQ(text(second, "PrintName"), "Tonic Gold 1 5 L");
    EXPECT_EQ(text(second, "Alias"), "TG2");
    EXPECT_EQ(text(second, "MultipleItemAliases"), "(none)");
    // A 50-character packing is split into its first 40 characters and the remaining 10.
    EXPECT_EQ(text(second, "Address/Address1"), packing.substr(0, 40));
    EXPECT_EQ(text(second, "Address/Address2"), "PACKED ONE");
    const pugi::xml_node third = items.at("Tonic Gold 1 5 L#2").child("Item");
    EXPECT_EQ(text(third, "Alias"), "(none)");
    EXPECT_EQ(text(third, "Address/Address2"), "(none)");
    EXPECT_EQ(run.context.names.itemNames.value("3"), "Tonic Gold 1 5 L#2");
}

TEST(Items, EveryValueReachesTheEngineEscapedOnce) {
    MasterImport run;
    run.context.preferences.batchWise = true;
    ItemExport data;
    data.products = {{.code = "1",
                      .billName = "<Salt & Pepper>",
                      .opening = "2",
                      .shortName = "S&P",
                      .rackNo = "R<1>",
                      .rackNo2 = "S&2",
                      .packing = "2 x 100 g <jar> & lid",
                      .commodity = "HS1",
                      .stock = {{"G3", "2"}}}};
    data.batches = {{.code = "1", .batchNo = "B&1", .stock = {{"G3", "2"}}}};
    importExport(run, data);

    const auto items = sentItems(run);
    ASSERT_EQ(items.count("(Salt & Pepper)"), 1u) << run.context.log.text();
    const pugi::xml_node item = items.at("(Salt & Pepper)").child("Item");
    // Names keep the engine's rule for angle brackets; every other text arrives as it stands.
    EXPECT_EQ(text(item, "MasterNotes"), "(Salt & Pepper)");
    EXPECT_EQ(text(item, "Alias"), "R<1>");
    EXPECT_EQ(text(item, "MultipleItemAliases//Alias"), "S&P");
    EXPECT_EQ(text(item, "Address/Address1"), "2 x 100 g <jar> & lid");
    EXPECT_EQ(text(item, "Address/OF/OF2"), "S&2");
    EXPECT_EQ(text(item, "HSNCode"), "3401 & co");
    EXPECT_EQ(text(item, "OPStockDetails//MCName"), "R & D");
    EXPECT_EQ(text(item, "OPStockDetails//BatchNo"), "B&1");
    EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
}

TEST(Items, OpeningStockIsPlacedPerCentreOrDroppedWhenTheCentresDisagree) {
    MasterImport run;
    ItemExport data;
    data.products = {
        {.code = "1",
         .billName = "Gaps",
         .opening = "10",
         .pRate = "3",
         .stock = {{"G1", "4"}, {"G3", "6"}}},
        {.code = "2", .billName = "Disagrees", .opening = "90", .stock = {{"G1", "100"}}},
        // Stock in the godown the material-centre importer leaves out.
        {.code = "3", .billName = "In Main Store", .opening = "5", .stock = {{"MS", "5"}}},
        // No stock per centre at all: the item keeps an empty block.
        {.code = "4", .billName = "Nowhere", .opening = "7"},
        {.code = "5", .billName = "No Opening", .stock = {{"G1", "3"}}},
    };
    const conversion::ImportCounts counts = importExport(run, data);

    // All five are saved with a blank log, whether their centre details are kept, dropped or
    // empty.
    EXPECT_EQ(counts.saved, 5u) << run.context.log.text();
    EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
    const auto items = sentItems(run);
    const pugi::xml_node gaps = items.at("Gaps").child("Item");
    EXPECT_THAT(texts(gaps, "OPStockDetails/OPMCStockDetail/SrNo"), ElementsAre("1", "3"));
    EXPECT_THAT(texts(gaps, "OPStockDetails/OPMCStockDetail/MCName"),
                ElementsAre("Godown 1", "R & D"));
    EXPECT_THAT(texts(gaps, "OPStockDetails/OPMCStockDetail/Amount"), ElementsAre("12", "18"));
    const pugi::xml_node disagrees = items.at("Disagrees").child("Item");
    // The centres hold 100 against an opening of 90, so the details are dropped while the opening
    // of 90 is still sent.
    EXPECT_EQ(text(disagrees, "OPStockDetails"), "(none)");
    EXPECT_EQ(text(disagrees, "OPStockInMainUnit"), "90");
    // Main Store is not imported as a centre, yet its stock lands under "MAIN STORE".
    EXPECT_THAT(texts(items.at("In Main Store").child("Item"), "//MCName"),
                ElementsAre("MAIN STORE"));
    // An item with an opening but no centre stock gets an empty OPStockDetails; one with centre
    // stock but no opening gets none at all.
    EXPECT_EQ(items.at("Nowhere").child("Item").child("OPStockDetails").first_child(),
              pugi::xml_node());
    EXPECT_TRUE(items.at("Nowhere").child("Item").child("OPStockDetails"));
    EXPECT_FALSE(items.at("No Opening").child("Item").child("OPStockDetails"));
}

TEST(Items, ACentreColumnTheExportLacksIsLoggedOnceAndReadsZero) {
    MasterImport run;
    run.context.preferences.serialNoWise = true;
    ItemExport data;
    data.productColumns = {"G1", "G3", "MS"};
    data.batchColumns = {"G1", "G2", "MS"};
    data.products = {
        {.code = "1",
         .billName = "Meter",
         .unit = "NOS",
         .opening = "2",
         .stock = {{"G1", "1"}, {"G3", "1"}}},
        {.code = "2", .billName = "Kit", .unit = "NOS", .opening = "1", .stock = {{"G3", "1"}}},
    };
    data.batches = {{.code = "1", .myCode = "SN1", .stock = {{"G1", "1"}}},
                    {.code = "1", .myCode = "SN2", .stock = {{"G2", "1"}}},
                    {.code = "2", .myCode = "SN3"}};
    const conversion::ImportCounts counts = importExport(run, data);

    EXPECT_EQ(counts.saved, 2u);
    // Each missing column is logged once per table, naming its centre, however many items or
    // batches it touches.
    EXPECT_THAT(entryTexts(run),
                ElementsAre("Column O_G2 missing from pro: every item's opening stock at material "
                            "centre 'Godown 2' reads as 0; export again with the centre's column "
                            "to keep it_",
                            "Column O_G3 missing from probat: every batch's opening stock at "
                            "material centre 'R & D' reads as 0; export again with the centre's "
                            "column to keep it_"));
    const auto items = sentItems(run);
    // Meter's G1 and G3 lines come from pro. SN2's stock is at G2, where Meter has no line because
    // pro lacks that column, and SN3 holds no stock, so only SN1 appears.
    EXPECT_THAT(texts(items.at("Meter").child("Item"), "//OPMCStockDetail/SrNo"),
                ElementsAre("1", "3"));
    EXPECT_THAT(texts(items.at("Meter").child("Item"), "//SerialNo"), ElementsAre("SN1"));
}

TEST(Items, BatchSpecifyDateSaysWhichDatesTheBatchesKeep) {
    struct Case {
        const char* name;
        std::vector<Batch> batches;
        const char* specified;
    };

    // 3 means no dates, 1 expiry only, 2 manufacture only, and the element is left out when both
    // appear. The dated batches here use code 9, which no product has, so the dates are read over
    // the whole batch table, not per item.
    const Case kCases[] = {
        {"no dates", {{.code = "1", .batchNo = "B1"}}, "3"},
        {"expiry only", {{.code = "1", .batchNo = "B1"}, {.code = "9", .exp = "2026-03-31"}}, "1"},
        {"manufacture only", {{.code = "1", .mfd = "2024-01-31"}}, "2"},
        {"both",
         {{.code = "1", .mfd = "2024-01-31"}, {.code = "9", .exp = "2026-03-31"}},
         "(none)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MasterImport run;
        ItemExport data;
        data.products = {{.code = "1", .billName = "Syrup"}};
        data.batches = c.batches;
        importExport(run, data);
        const auto items = sentItems(run);
        ASSERT_EQ(items.size(), 1u) << run.context.log.text();
        const pugi::xml_node item = items.begin()->second.child("Item");
        // BatchByBatchDetails is True even though no stock preference is set.
        EXPECT_EQ(text(item, "BatchByBatchDetails"), "True");
        EXPECT_EQ(text(item, "BatchSpecifyDate"), c.specified);
    }
}

TEST(Items, BatchesAreFoundByTheItemsNameOrCode) {
    MasterImport run;
    run.context.preferences.batchWise = true;
    run.context.preferences.mainUnitIsUnit1 = true;
    ItemExport data;
    data.products = {{.code = "7",
                      .billName = "Cough Syrup",
                      .opening = "6",
                      .pRate = "10",
                      .stock = {{"G1", "6"}}}};
    // B1 matches by code, and B2 by its name, ignoring case, under a blank code. B3 belongs to
    // another product, and B5's stock is at G2, where this item holds nothing.
    data.batches = {
        {.code = "7", .batchNo = "B1", .stock = {{"G1", "1"}}},
        {.code = "", .billName = "COUGH SYRUP", .batchNo = "B2", .stock = {{"G1", "2"}}},
        {.code = "8", .billName = "Other", .batchNo = "B3", .stock = {{"G1", "3"}}},
        {.code = "7",
         .billName = "Cough Syrup",
         .batchNo = "B4",
         .exp = "2026-03-31",
         .stock = {{"G1", "3"}}},
        {.code = "7", .batchNo = "B5", .stock = {{"G2", "9"}}},
    };
    importExport(run, data);

    const auto items = sentItems(run);
    ASSERT_EQ(items.count("Cough Syrup"), 1u) << run.context.log.text();
    const pugi::xml_node item = items.at("Cough Syrup").child("Item");
    EXPECT_THAT(texts(item, "//BatchReference/BatchNo"), ElementsAre("B1", "B2", "B4"));
    EXPECT_THAT(texts(item, "//BatchReference/Qty"), ElementsAre("1", "2", "3"));
    // Only B4 has a date, and it is the item's last batch, so one ExpiryDate appears, written
    // day-month-year.
    EXPECT_THAT(texts(item, "//BatchReference/ExpiryDate"), ElementsAre("31-03-2026"));
    // Each price is the quantity times the batch purchase rate 2.
    EXPECT_THAT(texts(item, "//BatchReference/MainUnitPrice"), ElementsAre("2", "4", "6"));
}

TEST(Items, EachFailureLeavesItsOwnEntry) {
    {
        SCOPED_TRACE("an opening that is not a number abandons that item only");
        MasterImport run;
        ItemExport data;
        // A character Opening column lets "12 boxes" be written at all.
        data.openingType = 'C';
        data.products = {{.code = "1", .billName = "Bad <One>", .opening = "12 boxes"},
                         {.code = "2", .billName = "Good", .opening = "12"}};
        const conversion::ImportCounts counts = importExport(run, data);
        EXPECT_THAT(entryTexts(run),
                    ElementsAre(StartsWith("RTE error while importing  Bad (One)[item]: ")));
        EXPECT_THAT(entryTexts(run)[0], HasSubstr("12 boxes"));
        // The bad item counts as failed, the good one as saved.
        EXPECT_EQ(counts.failed, 1u);
        EXPECT_EQ(counts.saved, 1u);
        // The name was given before the failure, so vouchers still find the item.
        EXPECT_EQ(run.context.names.itemNames.value("1"), "Bad (One)");
    }
    {
        SCOPED_TRACE("no batch table ends the importer before the items");
        MasterImport run;
        ItemExport data;
        data.withBatchTable = false;
        data.products = {{.code = "1", .billName = "Soap"}};
        importExport(run, data);
        // Without probat the importer stops before any item, with one entry quoting the failed
        // query.
        EXPECT_THAT(entryTexts(run),
                    ElementsAre(StartsWith("RTE while importing items SELECT mfd,exp FROM probat "
                                           "failed: ")));
        EXPECT_TRUE(run.saves(mt::kItem).empty());
    }
    {
        SCOPED_TRACE("a product without a name");
        MasterImport run;
        ItemExport data;
        data.products = {{.code = "1", .billName = "  "}, {.code = "2", .billName = "Soap"}};
        importExport(run, data);
        // A name of spaces counts as blank; the entry gives the code and the table.
        EXPECT_THAT(entryTexts(run),
                    ElementsAre("Error: Blank Item Name found (code '1' of pro)_"));
    }
    {
        SCOPED_TRACE("no company connected");
        MasterImport run;
        ItemExport data;
        data.write(run.exportDir.path());
        run.open();
        // With no engine the importer logs one entry and returns.
        run.context.engine = nullptr;
        importItems(run.context);
        EXPECT_THAT(entryTexts(run),
                    ElementsAre("RTE while importing items no Pelm company is connected_"));
    }
}

TEST(Items, WithoutItemNotesTheAlertIsShownAndTheItemsAreSent) {
    reference_engine::NewCompany company = PelmCompany::defaultCompany();
    // Turning item notes off in the company raises the alert once; the items are still saved.
    company.settings["EnableItemMastNotes"] = "off";
    MasterImport run(company);
    ItemExport data;
    data.products = {{.code = "1", .billName = "Soap"}, {.code = "2", .billName = "Oil"}};
    importExport(run, data);

    ASSERT_EQ(run.ui.shown.size(), 1u);
    EXPECT_EQ(run.ui.shown[0].text, kItemNotesAlert);
    EXPECT_EQ(run.ui.shown[0].title, "Feature Alert!");
    EXPECT_EQ(run.ui.shown[0].icon, conversion::MessageIcon::Exclamation);
    EXPECT_EQ(run.saves(mt::kItem).size(), 2u);
}

TEST(Items, ASecondRunReplacesWhatTheCachesKeptAndOnlyMeetsTheEnginesDuplicates) {
    MasterImport run;
    run.context.preferences.mrpWise = true;
    run.context.preferences.mainUnitIsUnit1 = true;
    ItemExport data;
    data.products = {{.code = "1",
                      .billName = "Tea",
                      .unit = "PKT",
                      .unit2 = "BOX",
                      .pack = "10",
                      .opening = "20",
                      .igst = "5",
                      .stock = {{"G1", "20"}}}};
    data.batches = {{.code = "1", .batchNo = "30", .stock = {{"G1", "20"}}}};
    // What an earlier run in this program left.
    run.context.conversionFactors.add("Tea", 6);
    // "Tea130" is name "Tea", code "1" and MRP "30", taken from the batch number.
    run.context.mrpSaleRates.add("Tea130", 1);
    run.context.names.itemTaxData.add("1", {12, 0});
    importExport(run, data);
    ASSERT_TRUE(run.context.log.isBlank()) << run.context.log.text();
    // Each stale value is overwritten: the factor by the pack 10, the sale rate by the batch's 25,
    // and the tax data by the IGST 5 with no cess.
    EXPECT_EQ(run.context.conversionFactors.value("Tea"), 10);
    EXPECT_EQ(run.context.mrpSaleRates.value("Tea130"), 25);
    EXPECT_EQ(run.context.names.itemTaxData.value("1")->text(), "5|0");

    // The second run sends the same item again; the engine already holds "Tea" and refuses it,
    // which counts as refused, not failed, and leaves the code's name in place.
    run.startAnotherRun();
    importMaterialCentres(run.context);
    // Clearing the log leaves only the second run's entries to check.
    run.context.log.clear();
    const conversion::ImportCounts counts = importItems(run.context);

    EXPECT_THAT(entryTexts(run), ElementsAre("Item Name : Tea - Item 'Tea' already exists_"));
    EXPECT_EQ(counts.refused, 1u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(run.context.names.itemNames.value("1"), "Tea");
}

TEST(Items, TheSampleExportConvertsUnderEveryStockPreference) {
    struct Case {
        const char* name;
        bool conversion::ImportPreferences::*preference;
    };

    // nullptr runs with no stock preference.
    constexpr Case kCases[] = {
        {"none", nullptr},
        {"batch-wise", &conversion::ImportPreferences::batchWise},
        {"MRP-wise", &conversion::ImportPreferences::mrpWise},
        {"serial-number-wise", &conversion::ImportPreferences::serialNoWise},
        {"parameter-wise", &conversion::ImportPreferences::paramWise},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MasterImport run;
        sample::MargSampleOptions options;
        options.outDir = run.exportDir.path();
        options.vouchers = 20;
        options.seed = 7;
        ASSERT_TRUE(sample::writeMargSample(options).ok);
        run.open();
        run.context.preferences.altUnit = true;
        run.context.preferences.mainUnitIsUnit1 = true;
        if (c.preference != nullptr) {
            run.context.preferences.*c.preference = true;
        }
        importMaterialCentres(run.context);
        const conversion::ImportCounts counts = importItems(run.context);

        // The engine refuses nothing. Kept by MRP, an item whose batches are named rather than
        // priced cannot be read; any other preference converts every item.
        EXPECT_EQ(counts.refused, 0u);
        // The sample holds more than 30 items.
        EXPECT_GT(counts.saved, 30u);
        if (c.preference == &conversion::ImportPreferences::mrpWise) {
            // Under MRP-wise, the failed items make up the gap between read and saved, and every
            // entry is the not-a-number error.
            EXPECT_EQ(counts.saved + counts.failed, counts.read);
            for (const std::string& entry : entryTexts(run)) {
                EXPECT_THAT(entry, HasSubstr("is not a number"));
            }
        } else {
            // Every other preference saves every item read and leaves the log blank.
            EXPECT_EQ(counts.saved, counts.read);
            EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
        }
    }
}

} // namespace
} // namespace vantrel::masters
