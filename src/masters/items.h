// The item importer: one Pelm item (master type 6) per Marg product of `pro`, with its print
// name, group, main and alternate unit and their factor, opening stock in both units and its
// value, the opening stock per material centre (masters/item_opening_stock.h), the stock-tracking
// switches, notes, HSN code, GST tax category, prices, aliases and descriptive fields. On the way
// it creates the tax categories that carry a cess (master type 25) and records, for the voucher
// importers, each code's Pelm item name and tax rates, each item's conversion factor and the
// sale rate of each MRP lot.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/name_caches.h"
#include "conversion/record_pipeline.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::masters {

// The status caption's prefix while the items are imported.
inline constexpr std::string_view kItemProgressPrefix = "Importing Item Masters(";

// Shown (title "Feature Alert!", exclamation icon) when the company keeps no notes with its item
// masters; the items are sent all the same.
inline constexpr std::string_view kItemAlertTitle = "Feature Alert!";
inline constexpr std::string_view kItemNotesAlert =
    "Kindly enable maintain notes with master from Inventory configurations in Pelm in order to "
    "view complete item name in notes in item master";

// The texts of one `pro` row that decide an item's units and opening quantity, as read.
struct UnitFacts {
    std::string_view unit;         // Marg's first unit, in which `opening` counts
    std::string_view unit2;        // Marg's second unit
    std::string_view pack;         // first units per second unit
    std::string_view opening;      // opening quantity in the first unit
    std::string_view purchaseRate; // `pRate`
};

// An item's units, conversion factor and opening quantity as its record carries them.
struct ItemUnits {
    std::string mainUnit;              // at most 10 characters
    std::string altUnit;               // at most 10 characters; empty without alternate units
    std::string factor;                // the pack as decimal text, "1" or "0"
    double mainQuantity = 0;           // rounded to three decimals, a half to the even neighbour
    std::optional<double> altQuantity; // none when the item has no alternate-unit quantity
    std::string openingValue;          // opening quantity x purchase rate, as decimal text
    bool cacheFactor = false;          // the factor belongs in the conversion-factor cache
};

// Decides the units from the company's `alternateUnit` setting and the `mainUnitIsUnit1`
// preference:
//   - without alternate units: main `unit`, no alternate unit, factor "1", quantity `opening`;
//   - with them, `unit` is the main unit when mainUnitIsUnit1, else `unit2` is; a pack above zero
//     is the factor and divides the opening into main units (both quantities exchanged and the
//     factor cached when mainUnitIsUnit1); without a pack the factor is "1" when the alternate
//     unit is a real one (not blank, not "NA") and "0" otherwise, and the opening stays whole in
//     the main unit; equal units (letter case aside) make the factor "1" and the main quantity
//     the alternate one; a blank alternate unit makes it "0".
// Blank numbers read as 0. Throws rules::ValueError naming the text when `opening` or
// `purchaseRate` is not a number.
ItemUnits decideItemUnits(const UnitFacts& facts, bool alternateUnit, bool mainUnitIsUnit1);

// The name of the tax category of a GST rate with a cess: "28 + 12".
std::string cessCategoryName(const conversion::ItemTaxData& rates);

// The tax category record (master type 25) of a GST rate with a cess, named by cessCategoryName.
std::string taxCategoryRecord(const conversion::ItemTaxData& rates);

// Everything an item record says, as its elements hold it.
struct ItemRecord {
    std::string name;
    std::string printName;
    std::string parentGroup; // no element when empty
    ItemUnits units;
    bool batchByBatch = false;
    int batchSpecifyDate = 0; // 0: no element (both date kinds kept, or no batches)
    bool paramWise = false;
    bool serialNoWise = false;
    bool mrpWise = false;
    std::string notes;
    bool mainUnitIsUnit1 = false;
    std::string hsnCode;
    conversion::ItemTaxData rates;
    std::string mrp;
    std::string purchasePrice;
    std::string purchaseDiscount;
    std::string salePrice;
    std::string rackNo;
    std::string shortName;
    std::string packing;
    std::string salt;
    std::string category;
    std::string rackNo2;
};

// The item's XML text as the engine receives it, with `openingStock` (an <OPStockDetails>
// element, or an empty node for none) after the opening value. Every value is escaped once.
std::string itemXml(const ItemRecord& record, pugi::xml_node openingStock = {});

// Imports every item of the item code set (codes of `pro` with a name, in order of code):
//   - shows kItemNotesAlert first when the company keeps no item notes;
//   - names each item with conversion::itemName and records the name under its code in
//     context.names.itemNames whether or not the engine accepts the item; records its tax rates
//     in context.names.itemTaxData, and with alternate units and `mainUnitIsUnit1` its factor
//     under its name in context.conversionFactors (both replacing what an earlier run left);
//   - sends a cess tax category the first time its rate pair is met, without judging the answer;
//   - builds the opening stock per centre of the material-centre list (the `SaleType` godowns
//     but "WHOLE") when the item has an opening quantity, and drops it when the centres add up
//     to another quantity.
// A centre whose "O_" column `pro` or `probat` lacks reads 0 for every item and is logged once.
// REQUIRES: context.store open; context.materialCentres filled (the material-centre importer
// runs first); context.engine connected (without it the importer logs one failure).
// Never throws. Logs, through context.log:
//   - a row without a name: "Error: Blank Item Name found (code ...)";
//   - a refused item: "Item Name : <full name> - <engine message>_";
//   - an error inside one item: "RTE error while importing  <full name>[item]: ...";
//   - an error before the items: "RTE while importing items <description>_", and ends.
conversion::ImportCounts importItems(conversion::ConversionContext& context);

} // namespace vantrel::masters
