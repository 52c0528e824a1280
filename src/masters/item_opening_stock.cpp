/*
 * Builds the opening-stock fragment of each item from the export's batch table. ItemBatches::load
 * reads that table once into rows indexed by item name and by item code; rowsOf then gives the
 * rows of one item. buildOpeningStock writes one entry for each material centre where the item's
 * quantity is not zero. Each entry gets batch, MRP-lot, serial-number and parameter-lot blocks as
 * the import preferences ask, and the rows are filtered per block by stockLines. One CentreWriter
 * per item carries the unit factor and the date flags across its centres, and MrpSaleRates keeps
 * the first sale rate offered for each key.
 */
#include "masters/item_opening_stock.h"

#include "masters/ledger_opening_bills.h"
#include "masters/master_text.h"
#include "masters/material_centres.h"
#include "rules/value_rules.h"
#include "source/tables.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <algorithm>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

// The batch columns the readers take, besides those that find the item and the per-centre ones.
constexpr std::string_view kBatchColumns = "BatchNo,pRate,Mfd,Exp,Mrp,Ratea,mycode";
// `rowid` under a name no export column carries.
constexpr std::string_view kPositionColumn = "vantrelRowPosition";
// Parameter lots keep this much of their batch number as the parameter.
constexpr std::size_t kParameterCharacters = 20;

std::string opening(std::string_view code) {
    // A centre's quantity column is named after its code; for example, "MAIN" gives "O_MAIN".
    return "O_" + std::string(code);
}

// A per-centre column quoted as an identifier, so that no code can change the statement.
std::string quotedColumn(std::string_view name) {
    // An embedded quote is doubled, so a"b becomes "a""b" and the name cannot close the identifier
    // early.
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

double number(std::string_view text, bool cutAtSecondPoint = false) {
    std::string copy(text);
    return rules::numberFromText(copy, cutAtSecondPoint);
}

void addNumber(pugi::xml_node parent, std::string_view element, double value) {
    target::appendText(parent, element, rules::decimalText(value));
}

void addRounded(pugi::xml_node parent, std::string_view element, double value) {
    // Rounds half to even at 3 decimals before formatting the value.
    addNumber(parent, element, rules::roundHalfEven(value, 3));
}

// A quantity in Marg's first unit as main and alternate quantities.
struct Quantities {
    double main = 0;
    double alt = 0;
};

Quantities split(double quantity, double factor, bool mainUnitIsUnit1) {
    // Example with factor 12: a quantity of 24 gives main 24 and alt 2 when Marg's first unit is
    // the main unit, and main 2 and alt 24 otherwise.
    if (mainUnitIsUnit1) {
        return {quantity, quantity / factor};
    }
    return {quantity / factor, quantity};
}

// The item's quantity at a centre read in its first unit, however the record names its units.
double factorOf(std::string_view factorText) {
    const std::optional<double> factor = rules::tryNumberFromText(factorText);
    // A factor that does not parse, or for which rules::isNotPositive holds, becomes 1.0, so split
    // divides by the factor as a usable divisor.
    return factor && !rules::isNotPositive(*factor) ? *factor : 1.0;
}

bool hasAltUnit(std::string_view altUnit) {
    // The "NA" comparison is exact after trimming; the code applies no case folding.
    return !rules::isBlank(altUnit) && rules::trim(altUnit) != "NA";
}

// Item codes are numbers: "1001" and "1001.0" name the same item, as the store compares them.
std::string codeKey(std::string_view code) {
    if (rules::isBlank(code)) {
        return {};
    }
    const std::optional<double> value = rules::tryNumberFromText(code);
    // A code that does not parse as a number is kept as trimmed text.
    return value ? rules::decimalText(*value) : std::string(rules::trim(code));
}

void appendLineIndex(std::vector<std::size_t>& rows, std::size_t row) {
    // A row found by name and by code is kept once; rows arrive in export-file order.
    if (rows.empty() || rows.back() != row) {
        rows.push_back(row);
    }
}

// What the builder carries from centre to centre of one item.
class CentreWriter {
public:
    CentreWriter(const OpeningStockItem& item,
                 const conversion::ImportPreferences& preferences,
                 MrpSaleRates& saleRates)
        : m_item(item), m_preferences(preferences), m_saleRates(saleRates),
          m_factor(factorOf(item.factor)),
          m_altQuantities(hasAltUnit(item.altUnit) && preferences.altUnit) {}

    double factor() const { return m_factor; }

    Quantities split(double quantity) const {
        return masters::split(quantity, m_factor, m_preferences.mainUnitIsUnit1);
    }

    void centre(pugi::xml_node entry,
                std::size_t position,
                const std::string& centreName,
                double quantity,
                const std::vector<const BatchRow*>& rows,
                std::size_t centre);

private:
    void batches(pugi::xml_node entry, const std::vector<StockLine>& lines);
    void mrpLots(pugi::xml_node entry, const std::vector<StockLine>& lines);
    void serialNumbers(pugi::xml_node entry, const std::vector<StockLine>& lines);
    void parameterLots(pugi::xml_node entry, const std::vector<StockLine>& lines);

    const OpeningStockItem& m_item;
    const conversion::ImportPreferences& m_preferences;
    MrpSaleRates& m_saleRates;
    double m_factor;
    bool m_altQuantities; // the per-centre and batch alternate quantities are written
    // Once a batch of the item shows a date, every later batch carries that date's element,
    // blank or not, at this centre and the next.
    bool m_mfdSeen = false;
    bool m_expSeen = false;
};

void CentreWriter::centre(pugi::xml_node entry,
                          std::size_t position,
                          const std::string& centreName,
                          double quantity,
                          const std::vector<const BatchRow*>& rows,
                          std::size_t centre) {
    // The quantity is in Marg's first unit. It is split before writing, so the stock amount uses
    // the main-unit quantity.
    const Quantities q = split(quantity);
    target::appendText(entry, xml::kSrNo, std::to_string(position));
    target::appendText(entry, xml::kMCName, target::recordName(centreName));
    addRounded(entry, xml::kOPStockMainUnit, q.main);
    if (m_altQuantities) {
        addRounded(entry, xml::kOPStockAltUnit, q.alt);
    }
    // Amount is the item's purchase rate times the main quantity; for example, a rate of 10 and a
    // main quantity of 2 give 20.
    addNumber(entry, xml::kAmount, number(m_item.purchaseRate) * q.main);
    // Each block filters the same rows separately, so one row can appear in several blocks.
    if (m_preferences.batchWise) {
        batches(entry, stockLines(rows, centre, StockDetail::Batches));
    }
    if (m_preferences.mrpWise) {
        mrpLots(entry, stockLines(rows, centre, StockDetail::MrpLots));
    }
    if (m_preferences.serialNoWise) {
        serialNumbers(entry, stockLines(rows, centre, StockDetail::SerialNumbers));
    }
    if (m_preferences.paramWise) {
        parameterLots(entry, stockLines(rows, centre, StockDetail::ParameterLots));
    }
}

void CentreWriter::batches(pugi::xml_node entry, const std::vector<StockLine>& lines) {
    pugi::xml_node block = entry.append_child(xml::kPendingBatches.data());
    int srNo = 0;
    for (const StockLine& line : lines) {
        const BatchRow& row = *line.row;
        // The flags stay set for the life of the writer, across centres. Example: if one batch has
        // an empty expiry date and the next has a date, the first batch gets no ExpiryDate
        // element, but that batch and every later one do, blank or not.
        m_expSeen = m_expSeen || !row.exp.empty();
        m_mfdSeen = m_mfdSeen || !row.mfd.empty();
        const Quantities q = split(number(line.quantity));
        // With Marg's first unit as the main unit the quantities are whole counts of it, so
        // rounding loses nothing; otherwise they are sent as divided.
        const auto quantity = [this](pugi::xml_node parent, std::string_view element, double v) {
            m_preferences.mainUnitIsUnit1 ? addRounded(parent, element, v)
                                          : addNumber(parent, element, v);
        };
        pugi::xml_node batch = block.append_child(xml::kBatchReference.data());
        target::appendText(batch, xml::kSrNo, std::to_string(++srNo));
        target::appendText(batch, xml::kBatchNo, target::recordValue(row.batchNo));
        if (m_expSeen) {
            target::appendText(batch, xml::kExpiryDate, row.exp);
        }
        if (m_mfdSeen) {
            target::appendText(batch, xml::kMfgDate, row.mfd);
        }
        quantity(batch, xml::kQty, q.main);
        if (m_altQuantities) {
            quantity(batch, xml::kQtyAltUnit, q.alt);
        }
        // Here MainUnitPrice holds the main quantity times the batch's purchase rate; for example,
        // 5 × 12.5 gives 62.5. The serial and parameter blocks send the rate alone.
        addNumber(batch, xml::kMainUnitPrice, q.main * number(row.purchaseRate));
        addNumber(batch, xml::kItemMRP, number(row.mrp));
        addNumber(batch, xml::kSalesPrice, number(row.saleRate));
    }
}

void CentreWriter::mrpLots(pugi::xml_node entry, const std::vector<StockLine>& lines) {
    pugi::xml_node block = entry.append_child(xml::kMRPOpStockDet.data());
    int srNo = 0;
    for (const StockLine& line : lines) {
        const BatchRow& row = *line.row;
        // In an MRP lot, the batch number holds the MRP. A blank one reads as "0", and it is
        // parsed with the second-point flag set, as the quantity is.
        const std::string mrpText = row.batchNo.empty() ? std::string("0") : row.batchNo;
        const double mrp = number(mrpText, true);
        const Quantities q = split(number(line.quantity, true));
        const double saleRate = number(row.saleRate);
        pugi::xml_node lot = block.append_child(xml::kMRPDetails.data());
        target::appendText(lot, xml::kSrNo, std::to_string(++srNo));
        addNumber(lot, xml::kItemMRP, mrp);
        addRounded(lot, xml::kQtyInMainUnit, q.main);
        if (m_preferences.altUnit) {
            addRounded(lot, xml::kQtyInAltUnit, q.alt);
        }
        addNumber(lot, xml::kAmount, mrp * q.main);
        addNumber(lot, xml::kSalesPrice, saleRate);
        // The key concatenates item name, code and MRP text with no separator. Only the first
        // offer for a key is kept.
        m_saleRates.offer(m_item.name + m_item.code + mrpText, saleRate);
    }
}

void CentreWriter::serialNumbers(pugi::xml_node entry, const std::vector<StockLine>& lines) {
    pugi::xml_node block = entry.append_child(xml::kItemSerialNoEntries.data());
    int srNo = 0;
    for (const StockLine& line : lines) {
        const BatchRow& row = *line.row;
        const Quantities q = split(number(line.quantity));
        pugi::xml_node serial = block.append_child(xml::kItemSerialNoDetail.data());
        target::appendText(serial, xml::kGridSN, std::to_string(++srNo));
        // The serial number is the row's mycode column.
        target::appendText(serial, xml::kSerialNo, target::recordValue(row.myCode));
        addRounded(serial, xml::kMainQty, q.main);
        if (m_preferences.altUnit) {
            addRounded(serial, xml::kAltQty, q.alt);
        }
        addNumber(serial, xml::kMainUnitPrice, number(row.purchaseRate));
        addNumber(serial, xml::kSalesPrice, number(row.saleRate));
        addNumber(serial, xml::kMRP, number(row.mrp));
    }
}

void CentreWriter::parameterLots(pugi::xml_node entry, const std::vector<StockLine>& lines) {
    pugi::xml_node block = entry.append_child(xml::kParamStockEntries.data());
    int srNo = 0;
    for (const StockLine& line : lines) {
        const BatchRow& row = *line.row;
        const Quantities q = split(number(line.quantity));
        pugi::xml_node lot = block.append_child(xml::kParamStockDetails.data());
        target::appendText(lot, xml::kSrNo, std::to_string(++srNo));
        // The first 20 characters of the batch number become the parameter; the full mycode goes
        // to BCN below.
        target::appendText(
            lot, xml::kParam1,
            target::recordValue(rules::cutToCharacters(row.batchNo, kParameterCharacters)));
        target::appendText(lot, xml::kBCNMode, "1");
        addRounded(lot, xml::kMainQty, q.main);
        if (m_preferences.altUnit) {
            addRounded(lot, xml::kAltQty, q.alt);
        }
        addNumber(lot, xml::kMainUnitPrice, number(row.purchaseRate));
        addNumber(lot, xml::kSalesPrice, number(row.saleRate));
        addNumber(lot, xml::kMRP, number(row.mrp));
        target::appendText(lot, xml::kBCN, target::recordValue(row.myCode));
    }
}

} // namespace

ItemBatches::Loaded ItemBatches::load(source::MargStore& store,
                                      const std::vector<std::string>& centres) {
    // A new load drops the previous rows, so pointers from an earlier rowsOf call no longer refer
    // to loaded rows.
    m_rows.clear();
    m_byName.clear();
    m_byCode.clear();
    Loaded loaded;
    const std::string table(source::table::kProBat);
    // Older exports lack the columns of some centres; asking for them would fail the whole
    // query, so only the columns the table has are read.
    const std::optional<source::QueryResult> shape =
        store.query("SELECT * FROM " + table + " LIMIT 0");
    if (!shape) {
        loaded.error = lastStoreError(store);
        return loaded;
    }
    std::string sql = "SELECT rowid AS " + std::string(kPositionColumn) + ",Billname,code," +
                      std::string(kBatchColumns);
    std::vector<int> centreColumn(centres.size(), -1);
    // Columns 0 to 9 are rowid, Billname, code and the seven batch columns. Example: centres A, B
    // and C with B's column missing give centreColumn {10, -1, 11}.
    int next = 10; // the columns above, counted from 0
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const std::string column = opening(centres[c]);
        if (!shape->fieldExists(column)) {
            // A missing column is only reported. That centre's quantity reads as "0" in every row.
            loaded.missingColumns.push_back(column);
            continue;
        }
        sql += "," + quotedColumn(column);
        centreColumn[c] = next++;
    }
    // Reading in rowid order keeps export-file order and makes each index list ascending.
    sql += " FROM " + table + " ORDER BY rowid";
    const std::optional<source::QueryResult> rows = store.query(sql);
    if (!rows) {
        loaded.error = lastStoreError(store);
        return loaded;
    }
    const std::size_t count = rows->rowCount();
    m_rows.reserve(count);
    for (std::size_t r = 0; r < count; ++r) {
        const auto text = [&](std::size_t column) {
            return source::columnText(rows->at(r, column));
        };
        const auto trimmed = [&](std::size_t column) {
            return source::columnTextTrimmed(rows->at(r, column));
        };
        BatchRow row;
        // These positions must match the order of the SELECT list built above.
        row.batchNo = trimmed(3);
        row.purchaseRate = trimmed(4);
        // The dates are converted from untrimmed column text.
        row.mfd = dayMonthYear(text(5));
        row.exp = dayMonthYear(text(6));
        row.mrp = trimmed(7);
        row.saleRate = trimmed(8);
        row.myCode = trimmed(9);
        row.quantities.reserve(centres.size());
        for (const int column : centreColumn) {
            row.quantities.push_back(column < 0 ? std::string("0")
                                                : trimmed(static_cast<std::size_t>(column)));
        }
        const std::size_t index = m_rows.size();
        m_rows.push_back(std::move(row));
        // The item importer finds a row by the item's name as it stands in the export or by its
        // code, as the export ties batches to items either way.
        const std::string name = text(1);
        if (!name.empty()) {
            // The row's index goes into the list kept under its untrimmed Billname, so rowsOf must
            // be given the name exactly as the export stores it.
            m_byName.add(name, {});
            appendLineIndex(*m_byName.find(name), index);
        }
        const std::string code = codeKey(text(2));
        if (!code.empty()) {
            m_byCode.add(code, {});
            appendLineIndex(*m_byCode.find(code), index);
        }
    }
    // ok is set only after both queries worked and every row was read.
    loaded.ok = true;
    return loaded;
}

std::vector<const BatchRow*> ItemBatches::rowsOf(std::string_view fullName,
                                                 std::string_view code) const {
    // An absent name or code is treated as an empty list.
    static const std::vector<std::size_t> kNone;
    const std::vector<std::size_t>* byName = m_byName.find(fullName);
    const std::vector<std::size_t>* byCode = m_byCode.find(codeKey(code));
    const std::vector<std::size_t>& a = byName == nullptr ? kNone : *byName;
    const std::vector<std::size_t>& b = byCode == nullptr ? kNone : *byCode;
    std::vector<std::size_t> merged;
    merged.reserve(a.size() + b.size());
    // Both inputs are ascending, so a row found both ways appears once; for example, name {2, 5}
    // and code {5, 7} give {2, 5, 7}.
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
    std::vector<const BatchRow*> rows;
    rows.reserve(merged.size());
    for (const std::size_t index : merged) {
        // The pointers refer to m_rows and last until the next load.
        rows.push_back(&m_rows[index]);
    }
    return rows;
}

std::vector<StockLine>
stockLines(const std::vector<const BatchRow*>& rows, std::size_t centre, StockDetail detail) {
    std::vector<StockLine> lines;
    for (const BatchRow* row : rows) {
        // Batches need a batch number, MRP lots take every row, and serial numbers and parameter
        // lots need a mycode.
        const bool kept = detail == StockDetail::Batches   ? !row->batchNo.empty()
                          : detail == StockDetail::MrpLots ? true
                                                           : !row->myCode.empty();
        // A centre index beyond the row's quantities is skipped instead of read out of range.
        if (!kept || centre >= row->quantities.size()) {
            continue;
        }
        const std::string& quantity = row->quantities[centre];
        // Zero quantities are dropped. MRP lots parse with the second-point flag, as mrpLots does.
        if (rules::isZero(number(quantity, detail == StockDetail::MrpLots))) {
            continue;
        }
        lines.push_back({row, quantity});
    }
    return lines;
}

void MrpSaleRates::offer(const std::string& key, double saleRate) {
    // m_setHere records the keys this object has set. A later offer for the same key leaves the
    // first rate in m_cache.
    if (m_setHere.add(key, key)) {
        m_cache.assign(key, saleRate);
    }
}

OpeningStock
buildOpeningStock(const OpeningStockItem& item,
                  const std::vector<std::string>& centres,
                  const std::vector<const BatchRow*>& rows,
                  const conversion::ImportPreferences& preferences,
                  const source::KeyedCollection<conversion::MaterialCentre>& centreNames,
                  MrpSaleRates& saleRates) {
    OpeningStock stock;
    pugi::xml_node details = stock.fragment.append_child(xml::kOPStockDetails.data());
    CentreWriter writer(item, preferences, saleRates);
    for (std::size_t c = 0; c < centres.size(); ++c) {
        // The item's quantities are keyed by upper-cased centre code; a centre the item has no
        // entry for is skipped.
        const std::string* quantityText = item.quantities.find(rules::toUpperCase(centres[c]));
        if (quantityText == nullptr) {
            continue;
        }
        const double quantity = number(*quantityText);
        if (rules::isZero(quantity)) {
            continue;
        }
        // The total adds each centre's main quantity rounded to 3 decimals; for example, 10 with
        // factor 3, when Marg's first unit is not the main unit, adds 3.333.
        stock.total += rules::roundHalfEven(writer.split(quantity).main, 3);
        // Godowns the material-centre importer leaves out ("Main Store", "Main Location") are
        // the company's own main centre; the vouchers place their stock there too.
        const conversion::MaterialCentre* centre = centreNames.find(centres[c]);
        const std::string centreName =
            centre != nullptr ? centre->name : std::string(kMainStoreName);
        // The serial number is the centre's position in `centres`, so skipped centres leave gaps;
        // for example, with centre 2 at zero the entries are numbered 1 and 3.
        writer.centre(details.append_child(xml::kOPMCStockDetail.data()), c + 1, centreName,
                      quantity, rows, c);
    }
    return stock;
}

} // namespace vantrel::masters
