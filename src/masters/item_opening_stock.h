// The opening stock of one item per material centre, as the item record carries it: the quantity
// and value at each centre and, as the import preferences ask, the item's batches, MRP lots,
// serial numbers or parameter lots there, read from the export's batch table `probat`.
//
// The item importer reads `probat` once per call (ItemBatches) and hands each item's rows to the
// builder; the builder itself reads nothing, so what it makes of the rows can be tested alone.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/import_preferences.h"
#include "source/keyed_collection.h"
#include "source/marg_store.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::masters {

// One row of `probat`, as the four detail readers take it.
struct BatchRow {
    std::string batchNo;      // trimmed: the batch, the MRP of an MRP lot, a lot's parameter
    std::string purchaseRate; // `pRate` as read
    std::string mrp;          // `Mrp` as read
    std::string saleRate;     // `Ratea` as read
    std::string mfd;          // "dd-mm-yyyy", "" when blank
    std::string exp;          // "dd-mm-yyyy", "" when blank
    std::string myCode;       // trimmed: the serial number or the barcode
    // The quantity at each centre of the material-centre list, in its order, as read; "0" for a
    // centre whose column the export lacks.
    std::vector<std::string> quantities;
};

// Every row of `probat`, read in one query and found by item.
class ItemBatches {
public:
    struct Loaded {
        bool ok = false;
        std::string error; // the store's description when !ok
        // "O_<code>" columns of the centres that `probat` lacks; their quantities read "0".
        std::vector<std::string> missingColumns;
    };

    // Reads the rows in export-file order. `centres` is the material-centre list.
    Loaded load(source::MargStore& store, const std::vector<std::string>& centres);

    // The rows whose `Billname` is `fullName` (without regard to letter case) or whose `code` is
    // `code`, in export-file order, each once: the rows the export keeps for one item. The
    // pointers live as long as this object and until the next load.
    std::vector<const BatchRow*> rowsOf(std::string_view fullName, std::string_view code) const;

private:
    std::vector<BatchRow> m_rows;
    source::KeyedCollection<std::vector<std::size_t>> m_byName;
    source::KeyedCollection<std::vector<std::size_t>> m_byCode;
};

// What a detail reader keeps of an item's rows at one centre.
enum class StockDetail {
    Batches,       // rows with a batch number
    MrpLots,       // every row; its batch number carries the MRP ("0" when blank)
    SerialNumbers, // rows with a serial number (`mycode`)
    ParameterLots, // rows with a barcode (`mycode`); the batch number is the parameter
};

// One kept row and its quantity at the centre.
struct StockLine {
    const BatchRow* row = nullptr;
    std::string quantity; // trimmed, not zero
};

// The lines of `detail` at the centre at `centre` (a position in the material-centre list): the
// rows that detail keeps, in order, without those whose quantity there is zero.
// Throws rules::ValueError naming the text when a quantity is not a number.
std::vector<StockLine>
stockLines(const std::vector<const BatchRow*>& rows, std::size_t centre, StockDetail detail);

// The MRP sale-rate cache as one importer call writes it: within the call the first lot of a key
// gives its rate; a key an earlier run left is replaced, since a cache that outlives the run
// must not make the second run fail or keep the first run's rates.
class MrpSaleRates {
public:
    // `cache` (item name + item code + MRP text -> sale rate) must outlive this object.
    explicit MrpSaleRates(source::KeyedCollection<double>& cache) : m_cache(cache) {}

    void offer(const std::string& key, double saleRate);

private:
    source::KeyedCollection<double>& m_cache;
    source::KeyedSet m_setHere;
};

// One item as the builder needs it; the item importer fills it.
struct OpeningStockItem {
    std::string code;         // the Marg item code
    std::string name;         // the Pelm item name
    std::string factor;       // the conversion factor as the record carries it ("12", "1", "0")
    std::string altUnit;      // the item's alternate unit
    std::string purchaseRate; // `pRate` as read
    // Centre code in capitals -> the item's quantity there as read; only centres with stock.
    source::KeyedCollection<std::string> quantities;
};

struct OpeningStock {
    pugi::xml_document fragment; // one <OPStockDetails> element
    double total = 0;            // main-unit quantity placed, each centre's rounded to 3 decimals
};

// The opening-stock block of `item`: one <OPMCStockDetail> per centre of `centres` that holds
// stock, numbered by its position in the list (centres without stock leave gaps), naming the
// centre's Pelm name from `centreNames` ("MAIN STORE" for a godown the material-centre importer
// did not send, as the vouchers place such godowns), with the quantity in both units, its value
// at the purchase rate, and the blocks the preferences ask for, each from `rows` (the item's
// rows of `probat`). Marg counts quantities in its first unit; `mainUnitIsUnit1` says whether
// that is the main unit. MRP lots met go to `saleRates`.
// Throws rules::ValueError naming the text when a quantity or price is not a number.
OpeningStock
buildOpeningStock(const OpeningStockItem& item,
                  const std::vector<std::string>& centres,
                  const std::vector<const BatchRow*>& rows,
                  const conversion::ImportPreferences& preferences,
                  const source::KeyedCollection<conversion::MaterialCentre>& centreNames,
                  MrpSaleRates& saleRates);

} // namespace vantrel::masters
