/*
 * Converts Marg products into Pelm item masters. importItems sets up a record pipeline and, inside
 * it, an ItemImport whose prepare step must run first: it notes whether any batch carries
 * manufacturing or expiry dates, lists the material centres, and builds the product query from the
 * centres whose `O_` column exists. run then builds the code set, reports products with no name,
 * no code or a repeated code, and converts each code through importCode. importCode reads the
 * product row, decides its units with decideItemUnits, sends a cess tax category once per rate
 * pair, builds the opening-stock block from the lazily read batch table, and renders it all
 * through itemXml.
 */
#include "masters/items.h"

#include "masters/item_opening_stock.h"
#include "masters/master_text.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

using conversion::ItemTaxData;
using target::appendText;

// Unit names are cut to this many characters after recordName. The packing text goes to address
// lines: the first 40 characters to the first line, and whatever remains, uncut, to the second.
constexpr std::size_t kUnitCharacters = 10;
constexpr std::size_t kAddressLineCharacters = 40;
// Marg's pseudo-godown that sums all the others; it holds no stock of its own.
constexpr std::string_view kWholeGodown = "WHOLE";
// What Marg writes in the second unit of an item that has none.
constexpr std::string_view kNoUnit = "NA";

// Appended to the column list that prepare builds. ORDER BY rowid LIMIT 1 returns the first
// product of a code in export order, which matches run's rule that only the first product of a
// repeated code becomes an item.
constexpr std::string_view kProductQuery = " FROM pro WHERE code = ? ORDER BY rowid LIMIT 1";

double number(std::string_view text) {
    std::string copy(text);
    return rules::numberFromText(copy);
}

// Rounds half to even at the third decimal, so 1.23456 becomes 1.235; every quantity placed in the
// record goes through this.
double round3(double value) {
    return rules::roundHalfEven(value, 3);
}

// A unit is an alternate unit only when it is not blank and is not "NA" after trimming, so " NA "
// counts as no unit.
bool isAltUnit(std::string_view unit) {
    return !rules::isBlank(unit) && rules::trim(unit) != kNoUnit;
}

std::string unitName(std::string_view raw) {
    return rules::cutToCharacters(target::recordName(raw), kUnitCharacters);
}

void addNumber(pugi::xml_node parent, std::string_view element, double value) {
    appendText(parent, element, rules::decimalText(value));
}

// The GST rate is split in half between the two local elements, and the central element carries
// the whole rate: a rate of 18 writes 9, 9 and 18.
void addRates(pugi::xml_node parent, const ItemTaxData& rates) {
    addNumber(parent, xml::kTaxRateLocal, rates.gstRate / 2);
    addNumber(parent, xml::kTaxRateLocal1, rates.gstRate / 2);
    addNumber(parent, xml::kTaxRateCentral, rates.gstRate);
}

// One call of the importer: what it learns once and keeps from item to item.
class ItemImport {
public:
    // The company properties are read from the engine once per importer call. m_saleRates writes
    // into the context's cache, so that cache outlives this object.
    ItemImport(conversion::ConversionContext& ctx, conversion::RecordPipeline& items)
        : m_ctx(ctx), m_items(items), m_company(ctx.pelm().companyProperties()),
          m_saleRates(ctx.mrpSaleRates) {}

    void run();

private:
    // Must succeed before any importCode: it fills m_centres, the date flags and m_productSql,
    // which every item's read depends on.
    bool prepare();
    std::optional<conversion::MasterRecord> importCode(const std::string& code,
                                                       std::string& logName);
    source::QueryResult productRow(const std::string& code);
    std::string codeName(std::string_view kind, const std::string& code);
    const ItemBatches& batches();
    void logMissingColumn(std::string_view table,
                          const std::string& column,
                          const std::string& centre,
                          std::string_view what);
    int batchSpecifyDate() const;

    conversion::ConversionContext& m_ctx;
    conversion::RecordPipeline& m_items;
    target::CompanyProperties m_company;
    source::OccurrenceCounter m_counter;
    MrpSaleRates m_saleRates;
    bool m_mfdKept = false; // some batch of the export has a manufacturing date
    bool m_expKept = false; // some batch of the export has an expiry date
    // Material-centre codes in the sale-type table's rowid order, without WHOLE and without
    // repeats. Their positions are the centre numbers that buildOpeningStock uses.
    std::vector<std::string> m_centres;
    // The product query holds columns only for centres whose `O_` column exists, so one missing
    // column does not fail every item.
    std::string m_productSql;
    // Three states: not yet tried (empty and no error), loaded, or failed with m_batchesError set.
    std::optional<ItemBatches> m_batches;
    std::string m_batchesError;
    source::KeyedSet m_cessCategories;            // rate pairs whose category was sent
    source::KeyedCollection<std::string> m_names; // kind and code -> name, looked up once
};

void ItemImport::run() {
    // The alert only warns; the import continues either way.
    if (!m_company.EnableItemMastNotes) {
        m_ctx.ui.showMessage(kItemNotesAlert, kItemAlertTitle,
                             conversion::MessageIcon::Exclamation);
    }
    if (!prepare()) {
        return;
    }
    const std::string table(source::table::kPro);
    source::KeyedSet codeSet;
    source::KeyedSet nameSet;
    conversion::UserInterface& ui = m_ctx.ui;
    // Fills codeSet and nameSet. The callback updates progress and status and pumps events between
    // steps of the build.
    const conversion::CodeSetResult built = conversion::buildItemCodeSet(
        m_ctx.store, codeSet, nameSet, [&ui](int percent, const std::string& caption) {
            ui.setProgress(percent);
            ui.setStatus(caption);
            ui.pumpEvents();
        });
    // If the code set cannot be built, the whole importer fails before any item is converted.
    if (!built.ok) {
        m_items.importerFailed(built.error, {table, {}});
        return;
    }
    for (const std::string& code : built.codesWithoutName) {
        m_items.blankName({table, code});
    }
    // A product without a code cannot become an item, and nothing can refer to it; it is
    // reported rather than dropped unseen.
    for (const std::string& name : built.namesWithoutCode) {
        m_items.failed({table, {}}, target::recordValue(name),
                       "the product has no code, so no item is made of it; give it a code in "
                       "Marg and export again");
    }
    for (const auto& [code, name] : built.repeatedCodes) {
        m_items.failed({table, code}, target::recordValue(name),
                       "another product before it has the same code, and only the first product "
                       "of a code becomes an item; give each product its own code in Marg and "
                       "export again");
    }
    std::size_t begun = 0;
    // The stop request is checked before each item, so a stop ends the loop between items and
    // never in the middle of one.
    for (const auto& entry : codeSet) {
        if (m_items.stopped()) {
            break;
        }
        conversion::showRowProgress(m_ctx.ui, kItemProgressPrefix, ++begun, codeSet.size());
        const std::string& code = entry.key;
        // importCode fills `name` early, so the pipeline can name the item in its log even when a
        // later step throws.
        m_items.convert({table, code}, [&](std::string& name) { return importCode(code, name); });
    }
}

bool ItemImport::prepare() {
    source::MargStore& store = m_ctx.store;
    const std::string batchTable(source::table::kProBat);
    // Only the date columns of every batch row are read. A single non-blank value anywhere sets a
    // flag, and flags are never cleared; batchSpecifyDate reads them.
    const std::string flagsSql = "SELECT mfd,exp FROM " + batchTable;
    const std::optional<source::QueryResult> flags = store.query(flagsSql);
    if (!flags) {
        m_items.importerFailed(flagsSql + " failed: " + lastStoreError(store), {batchTable, {}});
        return false;
    }
    for (std::size_t row = 0; row < flags->rowCount(); ++row) {
        m_mfdKept = m_mfdKept || !rules::isBlank(flags->text(row, "mfd"));
        m_expKept = m_expKept || !rules::isBlank(flags->text(row, "exp"));
    }

    const std::string centreTable(source::table::kSaleType);
    // The centres are the sale-type rows whose Sgcode is the material-centre kind, taken in export
    // order.
    const std::string centresSql =
        "SELECT Parnam,Scode FROM " + centreTable + " WHERE Sgcode = ? ORDER BY rowid";
    const std::optional<source::QueryResult> godowns =
        store.query(centresSql, {source::name_kind::kMaterialCentre});
    if (!godowns) {
        m_items.importerFailed(centresSql + " failed: " + lastStoreError(store), {centreTable, {}});
        return false;
    }
    source::KeyedSet known;
    for (std::size_t row = 0; row < godowns->rowCount(); ++row) {
        // The name is trimmed and put in capitals before the comparison, so " whole " is skipped
        // as well.
        if (rules::toUpperCase(godowns->trimmedText("Parnam", row)) == kWholeGodown) {
            continue;
        }
        // A code listed twice would count its stock twice; its first row stands.
        std::string code = godowns->trimmedText("Scode", row);
        // add succeeds only for a code not yet held, so a repeated code keeps its first position
        // in the list.
        if (known.add(code, code)) {
            m_centres.push_back(std::move(code));
        }
    }

    // Older exports lack the columns of some centres. Asking for a missing column would fail
    // every item's query; reading it as 0 and saying so once converts the items all the same.
    const std::string productTable(source::table::kPro);
    // With LIMIT 0 the query returns no rows but still reports the table's columns, which
    // fieldExists then checks.
    const std::optional<source::QueryResult> shape =
        store.query("SELECT * FROM " + productTable + " LIMIT 0");
    if (!shape) {
        m_items.importerFailed("the columns of " + productTable +
                                   " could not be read: " + lastStoreError(store),
                               {productTable, {}});
        return false;
    }
    // m_centres keeps every centre; only the query is limited to those with a column. Each missing
    // column is logged once here, not once per item.
    std::vector<std::string> present;
    for (const std::string& centre : m_centres) {
        const std::string column = "O_" + centre;
        if (shape->fieldExists(column)) {
            present.push_back(centre);
        } else {
            logMissingColumn(productTable, column, centre, "every item's opening stock");
        }
    }
    // For example, with centres A and B present, this selects the item columns for A and B FROM
    // pro WHERE code = ? ORDER BY rowid LIMIT 1.
    m_productSql = "SELECT " + source::columns::item(present) + std::string(kProductQuery);
    return true;
}

void ItemImport::logMissingColumn(std::string_view table,
                                  const std::string& column,
                                  const std::string& centre,
                                  std::string_view what) {
    // The log names the centre by its Pelm name when the material-centre importer sent it, and
    // falls back to the raw code otherwise.
    const conversion::MaterialCentre* known = m_ctx.materialCentres.find(centre);
    const std::string name = known != nullptr ? known->name : centre;
    m_ctx.log.columnMissing(conversion::RecordKind::Item, {std::string(table), column},
                            std::string(what) + " at material centre '" + name +
                                "' reads as 0; export again with the centre's column to keep it");
}

// A failed query and a missing product are told apart. Both throw runtime_error and end this
// item's conversion.
source::QueryResult ItemImport::productRow(const std::string& code) {
    std::optional<source::QueryResult> rows = m_ctx.store.query(m_productSql, {code});
    if (!rows) {
        throw std::runtime_error("the product of code '" + code +
                                 "' could not be read: " + lastStoreError(m_ctx.store));
    }
    if (rows->empty()) {
        throw std::runtime_error("no product of pro has the code '" + code + "'");
    }
    return std::move(*rows);
}

// Many items share a group, salt, category and commodity code: each is looked up once per call.
std::string ItemImport::codeName(std::string_view kind, const std::string& code) {
    // The newline keeps keys distinct: kind "A" with code "BC" cannot collide with kind "AB" with
    // code "C".
    std::string key(kind);
    key += '\n';
    key += code;
    if (const std::string* known = m_names.find(key)) {
        return *known;
    }
    // A failed lookup throws and is not cached, so the next item that needs the same code asks the
    // store again.
    const std::optional<std::string> name = source::nameByCode(m_ctx.store, kind, code);
    if (!name) {
        throw std::runtime_error("the name of " + std::string(kind) + " code '" + code +
                                 "' could not be read: " + lastStoreError(m_ctx.store));
    }
    m_names.add(std::move(key), *name);
    return *name;
}

// The batch table is read once, and only when a stock-tracking block needs its rows.
const ItemBatches& ItemImport::batches() {
    // The load is tried at most once. After a failure the message is kept, and every later call
    // throws it without querying again.
    if (!m_batches && m_batchesError.empty()) {
        ItemBatches loaded;
        const ItemBatches::Loaded result = loaded.load(m_ctx.store, m_centres);
        if (!result.ok) {
            m_batchesError = "the batches could not be read: " + result.error;
        } else {
            for (const std::string& column : result.missingColumns) {
                // substr(2) strips the "O_" prefix to recover the centre code that
                // logMissingColumn looks up.
                logMissingColumn(source::table::kProBat, column, column.substr(2),
                                 "every batch's opening stock");
            }
            m_batches = std::move(loaded);
        }
    }
    if (!m_batches) {
        throw std::runtime_error(m_batchesError);
    }
    return *m_batches;
}

// Maps the date flags to a code: both dates give 0, only expiry 1, only manufacturing 2, neither
// 3. itemXml writes no element for 0.
int ItemImport::batchSpecifyDate() const {
    if (m_expKept && m_mfdKept) {
        return 0;
    }
    if (m_expKept) {
        return 1;
    }
    return m_mfdKept ? 2 : 3;
}

std::optional<conversion::MasterRecord> ItemImport::importCode(const std::string& code,
                                                               std::string& logName) {
    const source::QueryResult row = productRow(code);
    const auto column = [&row](std::string_view name) { return row.trimmedText(name); };
    // Named before anything else is read, so the vouchers find the item's name even when a later
    // read fails.
    const conversion::MasterName name = conversion::itemName(row.text(0, "billName"), m_counter);
    logName = target::recordValue(name.fullName);
    ItemRecord record;
    record.name = target::recordValue(name.name);
    record.printName = target::recordValue(name.printName);
    record.notes = logName;
    // Registers code to name before the stock and tax steps, which can still throw.
    m_ctx.names.itemNames.add(code, record.name);

    OpeningStockItem stock;
    stock.code = code;
    stock.name = record.name;
    // Only centres with a non-zero quantity are kept, under the centre code in capitals. A centre
    // reading "0.000" is left out.
    for (const std::string& centre : m_centres) {
        std::string quantity = source::optionalColumnText(row, 0, centre);
        if (!rules::isZero(rules::numberFromText(quantity))) {
            stock.quantities.add(rules::toUpperCase(centre), quantity);
        }
    }

    const conversion::ImportPreferences& preferences = m_ctx.preferences;
    const std::string unit = column("Unit");
    const std::string unit2 = column("Unit2");
    const std::string pack = column("Pack");
    const std::string opening = column("Opening");
    const std::string purchaseRate = column("pRate");
    record.units = decideItemUnits({unit, unit2, pack, opening, purchaseRate},
                                   m_company.AlternateUnit, preferences.mainUnitIsUnit1);
    // cacheFactor is set only when a pack is given and the main unit is unit 1; the factor is then
    // kept against the item name for later use.
    if (record.units.cacheFactor) {
        m_ctx.conversionFactors.assign(record.name, number(record.units.factor));
    }

    record.rates = conversion::itemTaxRates(column("Igst"), column("cgst"), column("salsc"));
    m_ctx.names.itemTaxData.assign(code, record.rates);
    // The first item with a given cess rate pair sends its category. Any later item with the same
    // pair finds it already in m_cessCategories and sends nothing.
    if (!rules::isZero(record.rates.cessRate) &&
        m_cessCategories.add(record.rates.text(), record.rates.text())) {
        // The category is the engine's to keep: a refusal (one left by an earlier run, say) is
        // not reported, and the items that name it are judged on their own.
        m_ctx.pelm().savemasterfromxml(target::master_type::kTaxCategory,
                                       taxCategoryRecord(record.rates));
    }

    OpeningStock built;
    bool keepStock = false;
    // With no main-unit opening quantity, no stock block is built and keepStock stays false.
    if (!rules::isZero(record.units.mainQuantity)) {
        stock.factor = record.units.factor;
        stock.altUnit = record.units.altUnit;
        stock.purchaseRate = purchaseRate;
        const bool detailed = preferences.batchWise || preferences.mrpWise ||
                              preferences.serialNoWise || preferences.paramWise;
        std::vector<const BatchRow*> rows;
        // The batch table is touched only when some detail preference is on and the item has stock
        // at some centre; otherwise rows stays empty.
        if (detailed && !stock.quantities.empty()) {
            rows = batches().rowsOf(name.fullName, code);
        }
        built = buildOpeningStock(stock, m_centres, rows, preferences, m_ctx.materialCentres,
                                  m_saleRates);
        // Centres that add up to another quantity than the item's would put the engine's books
        // at odds with the item's opening: the item goes without them.
        keepStock = stock.quantities.empty() || rules::decimalText(round3(built.total)) ==
                                                    rules::decimalText(record.units.mainQuantity);
    }

    record.parentGroup = target::recordName(
        rules::bracketsAsParentheses(codeName(source::name_kind::kItemGroup, column("Gcode"))));
    record.batchByBatch = m_company.batchbybatch;
    record.batchSpecifyDate = batchSpecifyDate();
    record.paramWise = preferences.paramWise;
    record.serialNoWise = preferences.serialNoWise;
    record.mrpWise = preferences.mrpWise;
    record.mainUnitIsUnit1 = preferences.mainUnitIsUnit1;
    record.hsnCode = target::recordValue(codeName(source::name_kind::kCommodity, column("Gcode6")));
    record.mrp = target::recordValue(column("Mrp"));
    record.purchasePrice = target::recordValue(purchaseRate);
    record.purchaseDiscount = target::recordValue(column("Purdis"));
    record.salePrice = target::recordValue(column("ratea"));
    record.rackNo = target::recordValue(column("rackno"));
    record.shortName = target::recordValue(column("name"));
    record.packing = target::recordValue(column("packing"));
    record.salt = target::recordValue(
        rules::bracketsAsParentheses(codeName(source::name_kind::kSalt, column("Gcode3"))));
    record.category = target::recordValue(
        rules::bracketsAsParentheses(codeName(source::name_kind::kCategory, column("Gcode5"))));
    record.rackNo2 = target::recordValue(rules::bracketsAsParentheses(column("rackNo2")));

    return conversion::MasterRecord{
        target::master_type::kItem, logName,
        itemXml(record, keepStock ? built.fragment.first_child() : pugi::xml_node())};
}

} // namespace

// openingValue is opening × purchase rate, both as Marg records them in its first unit. Example:
// pack 10, opening 50, units PCS and BOX, main unit not unit 1. The main unit is BOX and the
// alternate PCS, with factor "10", alternate quantity 50 and main quantity 5. With the main unit
// as unit 1, the swap gives PCS 50 and BOX 5, and the factor is cached.
ItemUnits decideItemUnits(const UnitFacts& facts, bool alternateUnit, bool mainUnitIsUnit1) {
    ItemUnits units;
    const double opening = number(facts.opening);
    units.openingValue = rules::decimalText(opening * number(facts.purchaseRate));
    const std::string first = unitName(facts.unit);
    const std::string second = unitName(facts.unit2);
    // Without alternate units at company level, the first unit is the only unit, with factor "1"
    // and the whole opening in it.
    if (!alternateUnit) {
        units.mainUnit = first;
        units.factor = "1";
        units.mainQuantity = round3(opening);
        return units;
    }
    units.mainUnit = mainUnitIsUnit1 ? first : second;
    units.altUnit = mainUnitIsUnit1 ? second : first;
    // Marg counts the opening in its first unit, the smaller one when a pack is set.
    double main = opening;
    std::optional<double> alt;
    const std::optional<double> pack = rules::tryNumberFromText(facts.pack);
    // A pack counts only when it is a number above zero; "0", a negative value or text falls
    // through to the next branch.
    if (pack && !rules::isNotPositive(*pack)) {
        units.factor = rules::decimalText(*pack);
        alt = opening;
        main = opening / *pack;
        if (mainUnitIsUnit1) {
            std::swap(main, *alt);
            units.cacheFactor = true;
        }
    } else if (isAltUnit(units.altUnit)) {
        alt = opening;
        units.factor = "1";
    } else {
        units.factor = "0";
    }
    // When both units carry the same name, the factor becomes "1" and any alternate quantity
    // overrides the main one. With pack 10 and opening 50, the main quantity becomes 50 rather
    // than 5.
    if (rules::compareNames(units.mainUnit, units.altUnit, false) == 0) {
        units.factor = "1";
        if (alt) {
            main = *alt;
        }
    } else if (rules::isBlank(units.altUnit)) {
        units.factor = "0";
    }
    units.mainQuantity = round3(main);
    if (alt) {
        units.altQuantity = round3(*alt);
    }
    return units;
}

// Example: GST 28 and cess 12 give "28 + 12". taxCategoryRecord and itemXml both use this name, so
// the item refers to the category that was sent.
std::string cessCategoryName(const ItemTaxData& rates) {
    return rules::decimalText(rates.gstRate) + " + " + rules::decimalText(rates.cessRate);
}

// Builds the category with both plain and price-wise rates. Each local rate is half the GST rate,
// and each surcharge rate is the cess rate.
std::string taxCategoryRecord(const ItemTaxData& rates) {
    pugi::xml_document document;
    pugi::xml_node category = document.append_child(xml::kTaxCategory.data());
    appendText(category, xml::kName, cessCategoryName(rates));
    pugi::xml_node info = category.append_child(xml::kBranchEntries.data())
                              .append_child(xml::kBranchTaxDetail.data())
                              .append_child(xml::kDateWiseInfo.data())
                              .append_child(xml::kDateWiseTaxInfo.data());
    addRates(info, rates);
    addNumber(info, xml::kSchgRateLocal, rates.cessRate);
    addNumber(info, xml::kSchgRateCentral, rates.cessRate);
    addNumber(info, xml::kPriceWiseTaxInfoTaxRateLocal, rates.gstRate / 2);
    addNumber(info, xml::kPriceWiseTaxInfoTaxRateLocal1, rates.gstRate / 2);
    addNumber(info, xml::kPriceWiseTaxInfoTaxRateCentral, rates.gstRate);
    addNumber(info, xml::kPriceWiseTaxInfoSchgRateLocal, rates.cessRate);
    addNumber(info, xml::kPriceWiseTaxInfoSchgRateCentral, rates.cessRate);
    appendText(info, xml::kPercentOfAmount, "100");
    appendText(info, xml::kCessRequired, "True");
    appendText(info, xml::kVATGSTType, "1");
    return target::rawText(category);
}

// The alternate-unit block, with its quantity and factor, is written only for a real alternate
// unit. The main quantity and opening amount are always written.
std::string itemXml(const ItemRecord& record, pugi::xml_node openingStock) {
    pugi::xml_document document;
    pugi::xml_node item = document.append_child(xml::kItem.data());
    appendText(item, xml::kName, record.name);
    appendText(item, xml::kPrintName, record.printName);
    if (!record.parentGroup.empty()) {
        appendText(item, xml::kParentGroup, record.parentGroup);
    }
    const ItemUnits& units = record.units;
    appendText(item, xml::kMainUnit, units.mainUnit);
    if (isAltUnit(units.altUnit)) {
        appendText(item, xml::kAltUnitReq, "True");
        appendText(item, xml::kAltUnit, units.altUnit);
        if (units.altQuantity) {
            addNumber(item, xml::kOPStockInAltUnit, *units.altQuantity);
        }
        appendText(item, xml::kConversionFactor, rules::trim(units.factor));
    }
    addNumber(item, xml::kOPStockInMainUnit, units.mainQuantity);
    appendText(item, xml::kOPAmount, units.openingValue);
    if (openingStock) {
        item.append_copy(openingStock);
    }
    if (record.batchByBatch) {
        appendText(item, xml::kBatchByBatchDetails, "True");
        // Code 0 (both dates kept) is expressed by leaving the element out.
        if (record.batchSpecifyDate != 0) {
            appendText(item, xml::kBatchSpecifyDate, std::to_string(record.batchSpecifyDate));
        }
    }
    if (record.paramWise) {
        appendText(item, xml::kEnableMultiParamStock, "True");
    }
    if (record.serialNoWise) {
        appendText(item, xml::kMaintainSerialNoTracking, "True");
    }
    if (record.mrpWise) {
        appendText(item, xml::kEnableMRPWiseStock, "True");
    }
    appendText(item, xml::kMasterNotes, record.notes);
    // The factor type is "1" when Marg's first unit is the main unit and "2" otherwise.
    appendText(item, xml::kConFactorType, record.mainUnitIsUnit1 ? "1" : "2");
    appendText(item, xml::kHSNCode, record.hsnCode);
    const ItemTaxData& rates = record.rates;
    // A cess rate takes precedence and names the combined category. Otherwise a non-zero GST rate
    // names "GST 18%" and the like, and with zero GST no category or rates are written.
    if (!rules::isZero(rates.cessRate)) {
        appendText(item, xml::kTaxCategory, cessCategoryName(rates));
        addRates(item, rates);
        addNumber(item, xml::kSchgRateLocal, rates.cessRate);
        addNumber(item, xml::kSchgRateCentral, rates.cessRate);
        appendText(item, xml::kPercentOfAmount, "100");
    } else if (rules::decimalText(rates.gstRate) != "0") {
        appendText(item, xml::kTaxCategory, "GST " + rules::decimalText(rates.gstRate) + "%");
        addRates(item, rates);
    }
    appendText(item, xml::kMRP, record.mrp);
    appendText(item, xml::kPurchasePrice, record.purchasePrice);
    appendText(item, xml::kPurcDiscount, record.purchaseDiscount);
    appendText(item, xml::kSalePrice, record.salePrice);
    // The rack number is the item's alias where Marg has one; the short name then becomes a
    // second alias rather than being lost.
    if (!rules::isBlank(record.rackNo)) {
        appendText(item, xml::kAlias, record.rackNo);
        if (!rules::isBlank(record.shortName)) {
            pugi::xml_node alias = item.append_child(xml::kMultipleItemAliases.data())
                                       .append_child(xml::kMultipleAlias.data());
            appendText(alias, xml::kAlias, record.shortName);
        }
    } else if (!rules::isBlank(record.shortName)) {
        appendText(item, xml::kAlias, record.shortName);
    }
    pugi::xml_node address = item.append_child(xml::kAddress.data());
    // A 50-character packing puts its first 40 characters in the first address line and the last
    // 10 in the second; the other fields carry salt, category and the second rack number.
    const std::string first = rules::cutToCharacters(record.packing, kAddressLineCharacters);
    appendText(address, xml::kAddress1, first);
    if (first.size() < record.packing.size()) {
        appendText(address, xml::kAddress2, std::string_view(record.packing).substr(first.size()));
    }
    pugi::xml_node fields = address.append_child(xml::kOF.data());
    appendText(fields, xml::kOF0, record.salt);
    appendText(fields, xml::kOF1, record.category);
    appendText(fields, xml::kOF2, record.rackNo2);
    return target::rawText(item);
}

conversion::ImportCounts importItems(conversion::ConversionContext& context) {
    conversion::RecordPipeline items(context, conversion::RecordKind::Item);
    // When the engine is not ready, the counts are returned untouched and no item is attempted.
    if (!items.engineReady()) {
        return items.counts();
    }
    items.run([&] {
        // The importer is built inside the pipeline's run, so the company properties and other
        // startup reads happen under it.
        ItemImport import(context, items);
        import.run();
    });
    return items.counts();
}

} // namespace vantrel::masters
