// The item section of an inventory voucher: one <ItemDetail> per `dis` row of the voucher, after
// a pass that works out from the amounts how Marg billed the rows (per pack or per unit, with or
// without tax in the rates, which scheme discount column it applied), and what the rest of the
// voucher needs to know about its items.
#pragma once

#include "conversion/conversion_context.h"
#include "source/keyed_collection.h"
#include "source/marg_store.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel::vouchers {

// An item row of `dis` as the importer reads it. Texts are trimmed except `batch`, which keeps
// its leading blanks (a batch beginning with two blanks is no batch to Marg).
struct ItemRow {
    std::string godown{}, code{}, nera{}, batch{}, mfd{}, exp{}, flg{}, challan{}, date{}, vcn{},
        cdate{};
    double qty = 0, pack = 0, free = 0, rate = 0, mrp = 0;
    double disc1 = 0, disc2 = 0, sdiscount = 0, vdisamo = 0, svdis = 0, svdis1 = 0;
};

// Reads the rows of a `dis` result. Throws rules::ValueError naming the column and its text when
// a number column holds no number.
std::vector<ItemRow> itemRowsOf(const source::QueryResult& rows);

// True when the row is a returned line ("R" or "B" in `flg`, either case).
bool isReturnLine(const ItemRow& row);

// What the voucher's header tells the item section.
struct ItemSectionInput {
    VoucherType type = 0;
    double voucherTotal = 0;
    // Round-off + other + packing + freight + surcharge + tax of the header.
    double charges = 0;
    double surcharge = 0; // `staxamo`
    double roundOff = 0;
    double freightPacking = 0;
    double other = 0;
    std::string headerGodown;
    bool breakage = false;
    std::string saleTypeName;
    const source::KeyedSet* handledChallans = nullptr;
};

// How Marg billed a voucher's rows.
struct BillingBasis {
    bool perUnit = false;
    bool lineDiscounts = false;
    std::string scheme; // "1", "2", "12" or ""
    bool taxInclusive = false;
    double voucherDiscount = 0;
};

// The basis detection over the rows a voucher writes (a stock transfer's source rows left out).
BillingBasis detectBasis(const std::vector<const ItemRow*>& rows, const ItemSectionInput& input);

// What the item section reports to the rest of the voucher.
struct ItemSectionResult {
    bool moreThan999 = false;
    bool freeQuantity = false;
    bool returnQuantity = false;
    bool taxInclusive = false;
    bool challanLinked = false;
    bool partiallyAdjusted = false;
    bool belowZero = false;
    double itemTotal = 0;
    double voucherDiscount = 0;
    // Item name -> "name|quantity|alternate quantity|amount|challan|mfd|exp".
    source::KeyedCollection<std::string> challanReferences;
};

// The quantities, rates and amount of one row after the unit steps.
struct RowFigures {
    double mainQty = 0;
    double altQty = 0;
    double rate = 0;    // after the conversion factor
    double altRate = 0; // `rate` as read
    double amount = 0;  // what Marg billed for the row, signed for a return line
    double discount = 0;
    double price = 0;      // amount (less discount) per main unit billed
    bool unitName = false; // the item's unit names the row's units
};

// The unit steps of one row: `perUnit` from the basis detection, `factor` the item's
// conversion factor (0 when unknown). The amount is rate x packs for a row billed per pack and
// rate x units for one billed per unit, whatever the preferences make of the quantities.
RowFigures rowFigures(const ItemRow& row,
                      VoucherType type,
                      const BillingBasis& basis,
                      const conversion::ImportPreferences& preferences,
                      double factor);

// Per-row facts the export keeps beside the item rows, each asked once per run.
class ItemFacts {
public:
    explicit ItemFacts(source::MargStore& store) : m_store(store) {}

    const std::string& packing(const std::string& code);
    const std::string& unit(const std::string& code);

    struct Batch {
        double saleRate = 0;
        std::string serialCode;
    };

    const Batch& batch(const std::string& batchNo);

private:
    source::MargStore& m_store;
    std::unordered_map<std::string, std::string> m_packing;
    std::unordered_map<std::string, std::string> m_unit;
    std::unordered_map<std::string, Batch> m_batches;
};

// Appends the item section of one voucher to `root` from its rows and reports what it found.
// Writes nothing when there are more than 999 rows. Throws on an error in a row (the voucher's
// error entry then names it).
ItemSectionResult appendItemEntries(conversion::ConversionContext& context,
                                    ItemFacts& facts,
                                    pugi::xml_node root,
                                    const std::vector<ItemRow>& rows,
                                    const ItemSectionInput& input);

} // namespace vantrel::vouchers
