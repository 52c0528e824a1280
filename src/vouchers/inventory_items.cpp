/*
 * Writes the `ItemEntries` section of an inventory voucher from Marg `dis` rows. `itemRowsOf`
 * reads each row once into an `ItemRow`. `appendItemEntries` first drops stock-transfer rows of
 * the header godown, then asks `detectBasis` how the bill was priced: per pack or per unit, tax
 * included or not, and which scheme discounts close the total. Each remaining row is turned into
 * `RowFigures` and written as one `ItemDetail`, with optional batch, serial, parameter and
 * description blocks. `ItemFacts` caches `probat` and `pro` lookups by code or batch for as long
 * as it lives. The result carries flags, totals and the challan references in the "|" form that
 * `appendChallanLinks` reads.
 */
#include "vouchers/inventory_items.h"

#include "rules/value_rules.h"
#include "source/lookups.h"
#include "target/record_xml.h"
#include "target/xml_names.h"
#include "vouchers/voucher_document.h"

#include <cmath>
#include <string_view>

namespace vantrel::vouchers {

namespace xml = target::xml;
using target::ValueKind;
namespace vt = voucher_type;

namespace {

// A voucher with more rows than this gets no item section, and the result flags it instead.
constexpr std::size_t kMostItems = 999;
constexpr std::string_view kMainStore = "MAIN STORE";
constexpr std::string_view kScrapStore = "Scrap Store";
// A sale type of this name writes half the GST rate as `STPercent`, plus `STPercent1`.
constexpr std::string_view kLocalMultiRate = "Local-MultiRate Consolidated";

// A column of a `dis` result found once by name: a voucher of a thousand lines reads it a
// thousand times. A column the export lacks reads blank.
class Column {
public:
    // A negative index marks a missing column. The object keeps a reference to `rows` and a view
    // of `name`, so both must outlive it; the names passed in are literals.
    Column(const source::QueryResult& rows, std::string_view name)
        : m_rows(rows), m_name(name), m_index(rows.columnIndex(name)) {}

    double number(std::size_t row) const {
        if (m_index < 0) {
            return 0;
        }
        return source::cellNumber(m_rows.at(row, static_cast<std::size_t>(m_index)), "dis", m_name);
    }

    std::string text(std::size_t row) const {
        return m_index < 0 ? std::string()
                           : source::columnText(m_rows.at(row, static_cast<std::size_t>(m_index)));
    }

    std::string trimmed(std::size_t row) const { return std::string(rules::trim(text(row))); }

private:
    const source::QueryResult& m_rows;
    std::string_view m_name;
    int m_index;
};

// Totals agree within 1.0 either way: 1000.6 agrees with 1000, but 1001.5 does not.
bool agrees(double a, double b) {
    return std::fabs(a - b) <= 1.0;
}

// A return line in a voucher that is not itself a return or a challan counts against the bill.
bool countsAgainstBill(VoucherType type) {
    // True for a sale or a purchase, where a row flagged as a return reduces the bill. In the
    // return and challan types listed here the row's figures are left as they are.
    return type != vt::kSaleReturn && type != vt::kPurchaseReturn && type != vt::kMaterialIssue &&
           type != vt::kMaterialReceipt;
}

// `basis` names the scheme column or columns that closed the gap ("1", "2" or "12"); `amount` is
// what they add up to.
struct SchemeFit {
    std::string basis;
    double amount = 0;
};

// The tests run in the order s1, s2, then both, and the first fit wins. For example, a target of
// 1100 with a total of 1000 and s1 of 100 gives "1". When s1 and s2 are both 0, every test reduces
// to `agrees(target, total)`, and a fit returns "1" with amount 0.
std::optional<SchemeFit> schemeFit(double target, double total, double s1, double s2) {
    if (agrees(target - s1, total)) {
        return SchemeFit{"1", s1};
    }
    if (agrees(target - s2, total)) {
        return SchemeFit{"2", s2};
    }
    if (agrees(target - s1 - s2, total)) {
        return SchemeFit{"12", s1 + s2};
    }
    return std::nullopt;
}

bool isChallanVoucher(VoucherType type) {
    return type == vt::kSale || type == vt::kPurchase || type == vt::kSaleReturn ||
           type == vt::kPurchaseReturn;
}

bool containsFreight(std::string_view name) {
    return rules::toUpperCase(name).find("FREIGHT") != std::string::npos;
}

// A failed query and an empty result both give "", so a blank is cached like any other answer.
std::string firstOf(const std::optional<source::QueryResult>& rows, std::string_view column) {
    if (!rows || rows->empty()) {
        return {};
    }
    return rows->trimmedText(column, 0);
}

} // namespace

// Every column is resolved once before the loop. `batch` and `vcn` keep their blanks: the batch
// test for two leading blanks needs them, and the voucher number is written exactly as read.
std::vector<ItemRow> itemRowsOf(const source::QueryResult& rows) {
    const Column godown(rows, "godwon"), code(rows, "code"), nera(rows, "Nera"),
        batch(rows, "batch"), mfd(rows, "mfd"), exp(rows, "Exp"), flg(rows, "flg"),
        challan(rows, "challan"), date(rows, "Date"), vcn(rows, "vcn"), cdate(rows, "cdate"),
        qty(rows, "Qty"), pack(rows, "pack"), free(rows, "free"), rate(rows, "rate"),
        mrp(rows, "mrp"), disc1(rows, "disc1"), disc2(rows, "disc2"), sdiscount(rows, "sdiscount"),
        vdisamo(rows, "vdisamo"), svdis(rows, "svdis"), svdis1(rows, "svdis1");
    std::vector<ItemRow> out;
    out.reserve(rows.rowCount());
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        ItemRow row;
        row.godown = godown.trimmed(r);
        row.code = code.trimmed(r);
        row.nera = nera.trimmed(r);
        row.batch = batch.text(r);
        row.mfd = mfd.trimmed(r);
        row.exp = exp.trimmed(r);
        row.flg = flg.trimmed(r);
        row.challan = challan.trimmed(r);
        row.date = date.trimmed(r);
        row.vcn = vcn.text(r);
        row.cdate = cdate.trimmed(r);
        row.qty = qty.number(r);
        row.pack = pack.number(r);
        row.free = free.number(r);
        row.rate = rate.number(r);
        row.mrp = mrp.number(r);
        row.disc1 = disc1.number(r);
        row.disc2 = disc2.number(r);
        row.sdiscount = sdiscount.number(r);
        row.vdisamo = vdisamo.number(r);
        row.svdis = svdis.number(r);
        row.svdis1 = svdis1.number(r);
        out.push_back(std::move(row));
    }
    return out;
}

bool isReturnLine(const ItemRow& row) {
    const std::string flag = rules::toUpperCase(row.flg);
    // `flg` is already trimmed, so only case is ignored: "r" and "b" also count.
    return flag == "R" || flag == "B";
}

// Sums the rows' amounts both ways: per pack, where the rate applies to qty/pack (or to qty when
// pack is 0), and per unit, where it applies to qty. Discounts gather `sdiscount` and `vdisamo`,
// and the scheme columns gather into s1 and s2. A return row in a bill negates its amounts and its
// `sdiscount`, while `vdisamo` is always added as read.
BillingBasis detectBasis(const std::vector<const ItemRow*>& rows, const ItemSectionInput& input) {
    BillingBasis basis;
    double packAmounts = 0, unitAmounts = 0, discounts = 0, s1 = 0, s2 = 0;
    for (const ItemRow* row : rows) {
        if (!rules::isZero(row->disc1) || !rules::isZero(row->disc2)) {
            basis.lineDiscounts = true;
        }
        // For example, qty 24, pack 12 and rate 50 give 2 packs: a pack amount of 100 and a unit
        // amount of 1200.
        const double packs = rules::isZero(row->pack) ? row->qty : row->qty / row->pack;
        double packAmount = row->rate * packs;
        double unitAmount = row->rate * row->qty;
        double discount = row->sdiscount;
        if (isReturnLine(*row) && countsAgainstBill(input.type)) {
            packAmount = -packAmount;
            unitAmount = -unitAmount;
            discount = -discount;
        }
        packAmounts += packAmount;
        unitAmounts += unitAmount;
        discounts += discount + row->vdisamo;
        s1 += row->svdis;
        s2 += row->svdis1;
    }
    const double total = input.voucherTotal;
    const double charges = input.charges;
    const double fp = input.freightPacking;
    const double other = input.other;
    const double round = input.roundOff;
    double schemeAmount = 0;
    const auto take = [&](const std::optional<SchemeFit>& fit) {
        basis.scheme = fit->basis;
        schemeAmount = fit->amount;
    };

    // The per-pack net is tried first against each charge combination. For example, n 1000,
    // freight and packing 20, and a total of 1020 agree at the second addition and mark the bill
    // tax-inclusive.
    const double n = packAmounts - discounts;
    const double additions[] = {0,
                                fp,
                                other,
                                round,
                                fp + other,
                                fp + round,
                                fp + round + other,
                                other + round,
                                input.surcharge};
    bool settled = false;
    for (const double addition : additions) {
        if (agrees(n + addition, total)) {
            basis.taxInclusive = true;
            settled = true;
            break;
        }
    }
    // The per-pack fallbacks run in this order. A scheme fit with the surcharge is inclusive. A
    // zero total settles with no flags. A scheme fit alone is inclusive. A fit with charges added
    // settles without the inclusive flag, and so does a scheme fit with charges.
    if (!settled) {
        if (auto fit = schemeFit(n + input.surcharge, total, s1, s2)) {
            take(fit);
            basis.taxInclusive = true;
            settled = true;
        } else if (rules::isZero(total)) {
            settled = true;
        } else if (auto plain = schemeFit(n, total, s1, s2)) {
            take(plain);
            basis.taxInclusive = true;
            settled = true;
        } else if (agrees(n + charges, total)) {
            settled = true;
        } else if (auto charged = schemeFit(n + charges, total, s1, s2)) {
            take(charged);
            settled = true;
        }
    }
    // Only when nothing fits per pack are unit amounts tried, in the same pattern, each fit
    // setting `perUnit`. When nothing fits at all, the basis stays per pack, with no scheme and
    // not inclusive.
    if (!settled) {
        const double u = unitAmounts - discounts;
        if (agrees(u, total)) {
            basis.taxInclusive = true;
            basis.perUnit = true;
        } else if (rules::isZero(total)) {
            basis.perUnit = true;
        } else if (auto fit = schemeFit(u, total, s1, s2)) {
            take(fit);
            basis.perUnit = true;
        } else if (agrees(u + charges, total)) {
            basis.perUnit = true;
        } else if (auto charged = schemeFit(u + charges, total, s1, s2)) {
            take(charged);
            basis.perUnit = true;
        }
    }
    // This overrides every fit above: with no total or no charges, the bill is never treated as
    // tax-inclusive.
    if (rules::isZero(total) || rules::isZero(charges)) {
        basis.taxInclusive = false;
    }
    // The voucher-level discount is the rows' discounts plus whatever scheme amount closed the
    // total.
    basis.voucherDiscount = discounts + schemeAmount;
    return basis;
}

RowFigures rowFigures(const ItemRow& row,
                      VoucherType type,
                      const BillingBasis& basis,
                      const conversion::ImportPreferences& preferences,
                      double factor) {
    RowFigures f;
    const bool altUnit = preferences.altUnit;
    const bool unit1 = preferences.mainUnitIsUnit1;
    const bool hasPack = !rules::isZero(row.pack);
    f.mainQty = row.qty;
    f.altQty = row.qty;
    f.rate = row.rate;
    f.altRate = row.rate;
    // The quantity in main units that was charged for, kept beside the main quantity so that
    // the price can be told from the amount whatever the unit steps did to the quantities.
    double chargedMain = row.qty;
    // With Unit1 as the main unit the quantity steps treat every row as billed per pack.
    const bool perUnitSteps = unit1 ? false : basis.perUnit;
    bool divided = false;
    // With Unit1 this division comes before the free quantity is added, so free is added in packs
    // unchanged. The non-Unit1 division further down comes after, so free is divided too.
    if (!perUnitSteps && unit1 && altUnit && hasPack) {
        f.mainQty = row.qty / row.pack;
        chargedMain = f.mainQty;
        divided = true;
    }
    // The row's unit name is written only for per-unit billing without Unit1 when alternate units
    // are on.
    if (perUnitSteps && !unit1 && altUnit) {
        f.unitName = true;
    }
    // What Marg billed: a per-pack rate applies to the packs, a per-unit rate to the units.
    const double billedQty = (!basis.perUnit && hasPack) ? row.qty / row.pack : row.qty;
    f.amount = billedQty * row.rate;
    // The free quantity joins both quantities but not the amount: it is never charged.
    if (!rules::isZero(row.free)) {
        f.mainQty += row.free;
        f.altQty += row.free;
    }
    // For example, qty 24, free 12 and pack 12 give a main quantity of 36 / 12 = 3, while the
    // charged quantity is 24 / 12 = 2.
    if (!perUnitSteps && !unit1 && altUnit && hasPack && !divided) {
        f.mainQty /= row.pack;
        chargedMain /= row.pack;
    }
    // A returned row keeps positive quantities, and only its amount turns negative against the
    // bill.
    if (isReturnLine(row) && countsAgainstBill(type)) {
        f.mainQty = std::fabs(f.mainQty);
        f.altQty = std::fabs(f.altQty);
        chargedMain = std::fabs(chargedMain);
        f.amount = rules::negated(f.amount);
    }
    if (basis.lineDiscounts) {
        f.discount = row.sdiscount + row.vdisamo;
        // The scheme that closed the bill decides which scheme column joins the line discount: "1"
        // adds svdis, "12" adds both, and any other non-empty scheme adds svdis1.
        if (basis.scheme == "1") {
            f.discount += row.svdis;
        } else if (basis.scheme == "12") {
            f.discount += row.svdis + row.svdis1;
        } else if (!basis.scheme.empty()) {
            f.discount += row.svdis1;
        }
    }
    if (unit1) {
        // A known conversion factor takes precedence over the pack. When both are 0, the alternate
        // quantity and the rate stay as set above.
        const double useFactor = rules::isZero(factor) ? row.pack : factor;
        if (!rules::isZero(useFactor)) {
            f.altQty = f.mainQty / useFactor;
            f.rate = f.rate / useFactor;
        }
    }
    // A returned line's amount counts against the bill; its price stays what a unit cost.
    const double net = f.amount - f.discount;
    const double priced = f.amount < 0 ? -net : net;
    // For example, a returned amount of -100 with no discount and a charged quantity of 2 gives a
    // price of 100 / 2 = 50. A zero charged quantity falls back to the rate, after any Unit1
    // division.
    f.price = rules::isZero(chargedMain) ? f.rate : priced / chargedMain;
    return f;
}

// Each code is queried at most once per `ItemFacts`, and a blank answer is cached too. The first
// `probat` row by rowid decides.
const std::string& ItemFacts::packing(const std::string& code) {
    auto found = m_packing.find(code);
    if (found == m_packing.end()) {
        found =
            m_packing
                .emplace(code, firstOf(m_store.query("SELECT packing FROM probat WHERE code = ? "
                                                     "ORDER BY rowid LIMIT 1",
                                                     {code}),
                                       "packing"))
                .first;
    }
    return found->second;
}

// `probat` is asked first and `pro` only when its unit is blank. The combined answer, even a blank
// one, is cached by code.
const std::string& ItemFacts::unit(const std::string& code) {
    auto found = m_unit.find(code);
    if (found == m_unit.end()) {
        std::string unit = firstOf(
            m_store.query("SELECT unit FROM probat WHERE code = ? ORDER BY rowid LIMIT 1", {code}),
            "unit");
        if (rules::isBlank(unit)) {
            unit = firstOf(
                m_store.query("SELECT unit FROM pro WHERE code = ? ORDER BY rowid LIMIT 1", {code}),
                "unit");
        }
        found = m_unit.emplace(code, std::move(unit)).first;
    }
    return found->second;
}

// Cached by batch number. A batch with no `probat` row keeps a default-constructed `Batch`, and a
// `ratea` that reads as NaN becomes a sale rate of 0.
const ItemFacts::Batch& ItemFacts::batch(const std::string& batchNo) {
    auto found = m_batches.find(batchNo);
    if (found == m_batches.end()) {
        Batch batch;
        const std::optional<source::QueryResult> rows = m_store.query(
            "SELECT ratea, mycode FROM probat WHERE batchno = ? ORDER BY rowid LIMIT 1", {batchNo});
        if (rows && !rows->empty()) {
            const double rate = rows->at(0, "ratea").number();
            batch.saleRate = std::isnan(rate) ? 0 : rate;
            batch.serialCode = rows->trimmedText("mycode", 0);
        }
        found = m_batches.emplace(batchNo, std::move(batch)).first;
    }
    return found->second;
}

namespace {

// The tax parts of one tax-inclusive line: `net` and `tax` add up to the gross, and
// `taxBeforeSurcharge` is half the GST on the net.
struct TaxSplit {
    double net = 0;
    double tax = 0;
    double taxBeforeSurcharge = 0;
    double surcharge = 0;
    double cessRate = 0;
    double percent = 0;
};

TaxSplit taxSplit(double gross, const conversion::ItemTaxData* rates, std::string_view typeName) {
    // An item without tax data is split at no tax: the line keeps its whole amount as net.
    const double a = rates != nullptr ? rates->gstRate : 0;
    const double b = rates != nullptr ? rates->cessRate : 0;
    const double half = a / 2;
    TaxSplit split;
    // The gross is treated as including GST and cess. For example, gross 118 at 18% GST with no
    // cess gives net 100, tax 18, half-tax 9 and surcharge 0, with a percent of 18, or 9 under
    // Local-MultiRate.
    split.net = rules::roundHalfEven(gross / (1 + a / 100 + b / 100), 2);
    split.tax = gross - split.net;
    split.taxBeforeSurcharge = rules::roundHalfEven(split.net * half / 100, 2);
    split.surcharge = rules::roundHalfEven(split.net * b / 100, 2);
    split.cessRate = b;
    split.percent = typeName == kLocalMultiRate ? half : a;
    return split;
}

// The name cache is tried first, then the store, and a failed store lookup abandons the voucher. A
// blank name falls back to the row's `Nera`, then to the previous row's name, and the result is
// cut to the target's name limit.
std::string itemNameOf(conversion::ConversionContext& context,
                       const ItemRow& row,
                       const std::string& previous) {
    std::string name;
    if (const std::string* cached = context.names.itemNames.find(row.code)) {
        name = *cached;
    } else {
        const std::optional<std::string> found =
            source::nameByCode(context.store, source::name_kind::kItem, row.code);
        if (!found) {
            throw std::runtime_error("the item of code " + row.code + " cannot be read: " +
                                     std::string(context.store.lastQueryError()));
        }
        name = rules::bracketsAsParentheses(rules::trim(*found));
    }
    if (rules::isBlank(name)) {
        name = row.nera;
    }
    if (rules::isBlank(name)) {
        name = previous;
    }
    return rules::cutToCharacters(name, target::kMaxNameCharacters);
}

// Returns 0 for an item without a factor, which makes `rowFigures` fall back to the row's pack.
double conversionFactorOf(const conversion::ConversionContext& context,
                          const std::string& itemName) {
    const double* factor = context.conversionFactors.find(itemName);
    return factor != nullptr ? *factor : 0;
}

} // namespace

ItemSectionResult appendItemEntries(conversion::ConversionContext& context,
                                    ItemFacts& facts,
                                    pugi::xml_node root,
                                    const std::vector<ItemRow>& rows,
                                    const ItemSectionInput& input) {
    ItemSectionResult result;
    // The size limit is checked before emptiness, and neither case appends anything to `root`.
    if (rows.size() > kMostItems) {
        result.moreThan999 = true;
        return result;
    }
    if (rows.empty()) {
        return result;
    }
    const conversion::ImportPreferences& prefs = context.preferences;
    pugi::xml_node entries = root.append_child(xml::kItemEntries.data());

    std::vector<const ItemRow*> written;
    // A stock-transfer row at the header's own godown is left out. The basis and the serial
    // numbers see only the rows that remain.
    for (const ItemRow& row : rows) {
        if (input.type == vt::kStockTransfer &&
            rules::compareNames(row.godown, input.headerGodown, false) == 0) {
            continue;
        }
        written.push_back(&row);
    }
    const BillingBasis basis = detectBasis(written, input);
    result.taxInclusive = basis.taxInclusive;
    result.voucherDiscount = basis.voucherDiscount;

    bool linked = false;
    // Challans are counted over all rows, including dropped ones. The voucher is linked only when
    // every row names a challan, and partially adjusted when some but not all do.
    if (isChallanVoucher(input.type)) {
        std::size_t withChallan = 0;
        for (const ItemRow& row : rows) {
            withChallan += rules::isBlank(row.challan) ? 0 : 1;
        }
        linked = withChallan == rows.size();
        result.partiallyAdjusted = withChallan > 0 && withChallan < rows.size();
    }
    result.challanLinked = linked;

    std::string previousName;
    int srNo = 0;
    for (const ItemRow* rowPointer : written) {
        const ItemRow& row = *rowPointer;
        const std::string itemName = itemNameOf(context, row, previousName);
        previousName = itemName;

        std::string centre;
        // Breakage always goes to the scrap store. Otherwise a godown mapped to a material centre
        // wins, and a blank or unmapped godown goes to the main store.
        if (input.breakage) {
            centre = kScrapStore;
        } else if (const conversion::MaterialCentre* found =
                       rules::isBlank(row.godown) ? nullptr
                                                  : context.materialCentres.find(row.godown)) {
            centre = found->name;
        } else {
            centre = kMainStore;
        }

        const double factor = conversionFactorOf(context, itemName);
        RowFigures f = rowFigures(row, input.type, basis, prefs, factor);
        const bool returned = isReturnLine(row) && countsAgainstBill(input.type);
        if (!rules::isZero(row.free)) {
            result.freeQuantity = true;
        }
        if (returned) {
            result.returnQuantity = true;
        }
        // With line discounts the discount travels on each row, so the voucher-level discount is
        // cleared.
        if (basis.lineDiscounts) {
            result.voucherDiscount = 0;
        }
        std::string unitName;
        if (f.unitName) {
            unitName = rules::cutToCharacters(facts.unit(row.code), 10);
        }

        if (linked) {
            // The first row whose challan is not among the handled ones, or any row when none were
            // handed in, unlinks the rest of the voucher. References already gathered stay in the
            // result.
            if (input.handledChallans != nullptr && input.handledChallans->contains(row.challan)) {
                // The main quantity holds the free quantity already; it counts once.
                double qty = f.mainQty;
                double alt = f.altQty;
                double amount = f.amount;
                // Rows of the same item merge. For example, quantities 2 and 3 become "A|5|...",
                // and the latest row's challan, mfd and exp replace the earlier ones. The stored
                // value always has seven fields, so reading fields 1 to 3 is in range.
                if (std::string* present = result.challanReferences.find(itemName)) {
                    std::vector<std::string> fields;
                    std::string_view rest = *present;
                    for (std::size_t at; (at = rest.find('|')) != std::string_view::npos;) {
                        fields.emplace_back(rest.substr(0, at));
                        rest.remove_prefix(at + 1);
                    }
                    fields.emplace_back(rest);
                    qty += rules::tryNumberFromText(fields.at(1)).value_or(0);
                    alt += rules::tryNumberFromText(fields.at(2)).value_or(0);
                    amount += rules::tryNumberFromText(fields.at(3)).value_or(0);
                }
                result.challanReferences.assign(
                    itemName, itemName + "|" + rules::decimalText(qty) + "|" +
                                  rules::decimalText(alt) + "|" + rules::decimalText(amount) + "|" +
                                  row.challan + "|" + row.mfd + "|" + row.exp);
            } else {
                linked = false;
                result.challanLinked = false;
            }
        }
        // A freight line with no quantity writes zero quantities, its free quantity included.
        if (containsFreight(itemName) && rules::isZero(row.qty)) {
            f.mainQty = 0;
            f.altQty = 0;
        }

        const double netAmount = f.amount - f.discount;
        pugi::xml_node detail = entries.append_child(xml::kItemDetail.data());
        const std::string rowDate = documentDate(row.date);
        addValue(detail, xml::kDate, rowDate, ValueKind::Date);
        addValue(detail, xml::kVchType, static_cast<int>(input.type), ValueKind::WholeNumber);
        addText(detail, xml::kVchNo, row.vcn);
        addValue(detail, xml::kSrNo, ++srNo, ValueKind::WholeNumber);
        addText(detail, xml::kItemName, itemName);
        addValue(detail, xml::kQty, f.mainQty, ValueKind::Decimal);
        addValue(detail, xml::kQtyMainUnit, f.mainQty, ValueKind::Decimal);
        if (prefs.altUnit) {
            addValue(detail, xml::kQtyAltUnit, f.altQty, ValueKind::Decimal);
        }
        if (!rules::isBlank(unitName)) {
            addText(detail, xml::kUnitName, unitName);
            addText(detail, xml::kAltUnitName, unitName);
        }
        if (basis.lineDiscounts) {
            addValue(detail, xml::kDiscount, f.discount, ValueKind::Decimal);
            addValue(detail, xml::kDiscountPercent, f.discount, ValueKind::Decimal);
            addValue(detail, xml::kTmpDiscountBasis, 1, ValueKind::WholeNumber);
        }
        addValue(detail, xml::kPrice, f.price, ValueKind::Decimal);
        // With line discounts and a quantity, the alternate price is the net per main unit.
        // Otherwise it is the rate as read.
        const double altPrice =
            basis.lineDiscounts && !rules::isZero(f.mainQty) ? netAmount / f.mainQty : f.altRate;
        addValue(detail, xml::kPriceAltUnit, altPrice, ValueKind::Decimal);
        addValue(detail, xml::kAmt, netAmount, ValueKind::Decimal);
        // Tax is split per line only on a tax-inclusive bill, and with line discounts only when
        // the surcharge setting is on.
        const bool splitTax = basis.taxInclusive && (!basis.lineDiscounts || context.surcharge);
        if (splitTax) {
            // The magnitude is used so that a returned line splits like a sold one.
            const double gross = std::fabs(f.amount) - (basis.lineDiscounts ? f.discount : 0);
            const TaxSplit split =
                taxSplit(gross, context.names.itemTaxData.find(row.code), input.saleTypeName);
            addValue(detail, xml::kTaxBeforeSurcharge, split.taxBeforeSurcharge,
                     ValueKind::Decimal);
            addValue(detail, xml::kTaxBeforeSurcharge1, split.taxBeforeSurcharge,
                     ValueKind::Decimal);
            addValue(detail, xml::kSTSurchargeAmt, split.surcharge, ValueKind::Decimal);
            addValue(detail, xml::kSTSurchargePrcent, split.cessRate, ValueKind::Decimal);
            addValue(detail, xml::kSTPercent, split.percent, ValueKind::Decimal);
            if (input.saleTypeName == kLocalMultiRate) {
                addValue(detail, xml::kSTPercent1, split.percent, ValueKind::Decimal);
            }
            if (basis.lineDiscounts) {
                addValue(detail, xml::kSTAmount, split.tax, ValueKind::Decimal);
                addValue(detail, xml::kNettAmount, split.net, ValueKind::Decimal);
            } else {
                addValue(detail, xml::kNettAmount, split.net, ValueKind::Decimal);
                addValue(detail, xml::kSTAmount, split.tax, ValueKind::Decimal);
            }
        } else {
            addValue(detail, xml::kNettAmount, netAmount, ValueKind::Decimal);
        }
        addValue(detail, xml::kListPrice, f.rate, ValueKind::Decimal);
        addText(detail, xml::kMC, centre);
        if (returned) {
            addValue(detail, xml::kIsReturnQty, true, ValueKind::YesNo);
        }
        if (prefs.mrpWise) {
            addValue(detail, xml::kItemMastMRPEnabled, true, ValueKind::YesNo);
            // With MRP-wise stock, the item MRP is read from the batch text as a number. The sale
            // rate comes from the item name, code and trimmed batch together, else from the rate.
            const double mrp = rules::tryNumberFromText(row.batch).value_or(0);
            addValue(detail, xml::kItemMRP, mrp, ValueKind::Decimal);
            const std::string mrpKey = itemName + row.code + std::string(rules::trim(row.batch));
            const double* saleRate = context.mrpSaleRates.find(mrpKey);
            addValue(detail, xml::kSalesPrice, saleRate != nullptr ? *saleRate : f.rate,
                     ValueKind::Decimal);
        }
        const std::string batchNo(rules::trim(row.batch));
        // A batch block needs batch-wise stock, a batch text that is neither blank nor starts with
        // two blanks, and a non-zero quantity.
        if (prefs.batchWise && !rules::isBlank(row.batch) &&
            !rules::startsWithTwoBlanks(row.batch) && !rules::isZero(f.mainQty)) {
            pugi::xml_node block = detail.append_child(xml::kBatchEntries.data());
            pugi::xml_node batch = block.append_child(xml::kBatchDetails.data());
            addValue(batch, xml::kDate, rowDate, ValueKind::Date);
            addValue(batch, xml::kSrNo, 1, ValueKind::WholeNumber);
            addText(batch, xml::kBatchNo, batchNo);
            addValue(batch, xml::kMfgDate, documentDate(row.mfd), ValueKind::Date);
            addValue(batch, xml::kExpiryDate, documentDate(row.exp), ValueKind::Date);
            addValue(batch, xml::kQty, f.mainQty, ValueKind::Decimal);
            addValue(batch, xml::kQtyMainUnit, f.mainQty, ValueKind::Decimal);
            addValue(batch, xml::kQtyAltUnit, f.altQty, ValueKind::Decimal);
            addValue(batch, xml::kItemMRP, row.mrp, ValueKind::Decimal);
            addValue(batch, xml::kSalesPrice, facts.batch(batchNo).saleRate, ValueKind::Decimal);
        }
        if (prefs.serialNoWise || prefs.paramWise) {
            // One cached batch lookup serves both the serial and the parameter blocks.
            const ItemFacts::Batch& lot = facts.batch(batchNo);
            if (prefs.serialNoWise && !rules::isBlank(lot.serialCode)) {
                pugi::xml_node block = detail.append_child(xml::kItemSerialNoEntries.data());
                pugi::xml_node serial = block.append_child(xml::kItemSerialNoDetail.data());
                addValue(serial, xml::kDate, rowDate, ValueKind::Date);
                addValue(serial, xml::kGridSN, 1, ValueKind::WholeNumber);
                addText(serial, xml::kSerialNo, lot.serialCode);
                addValue(serial, xml::kMainQty, f.mainQty, ValueKind::Decimal);
                addValue(serial, xml::kMRP, row.mrp, ValueKind::Decimal);
                addValue(serial, xml::kSalesPrice, lot.saleRate, ValueKind::Decimal);
                if (prefs.altUnit) {
                    addValue(serial, xml::kAltQty, f.altQty, ValueKind::Decimal);
                }
            }
            // The parameter is the serial code cut to 20 characters, while `BCN` keeps it whole.
            const std::string param = rules::cutToCharacters(lot.serialCode, 20);
            if (prefs.paramWise && !rules::isBlank(param)) {
                pugi::xml_node block = detail.append_child(xml::kParamStockEntries.data());
                pugi::xml_node stock = block.append_child(xml::kParamStockDetails.data());
                addValue(stock, xml::kDate, rowDate, ValueKind::Date);
                addValue(stock, xml::kSrNo, 1, ValueKind::WholeNumber);
                addText(stock, xml::kBCN, lot.serialCode);
                addText(stock, xml::kParam1, param);
                addValue(stock, xml::kMainQty, f.mainQty, ValueKind::Decimal);
                addValue(stock, xml::kMRP, row.mrp, ValueKind::Decimal);
                addValue(stock, xml::kSalesPrice, lot.saleRate, ValueKind::Decimal);
                if (prefs.altUnit) {
                    addValue(stock, xml::kAltQty, f.altQty, ValueKind::Decimal);
                }
            }
        }
        pugi::xml_node description = detail.append_child(xml::kItemDescInfo.data());
        const std::string& packing = facts.packing(row.code);
        addText(description, xml::kDescription1, rules::cutToCharacters(packing, 40));
        // `characterCount` counts characters, while `head.size()` counts bytes, so `Description2`
        // starts right after the 40th character. For example, a 50-character packing writes 40
        // characters, then 10.
        if (rules::characterCount(packing) > 40) {
            const std::string head = rules::cutToCharacters(packing, 40);
            addText(description, xml::kDescription2, packing.substr(head.size()));
        }
        // `freeQuantity` stays set once any row had free goods, so every later row writes its own
        // free quantity, even when it is 0.
        if (result.freeQuantity) {
            addValue(description, xml::kTmpSrNo, 1, ValueKind::WholeNumber);
            addValue(description, xml::kFreeQty, row.free, ValueKind::Decimal);
            addValue(description, xml::kFreeQtyMainUnit, row.free, ValueKind::Decimal);
        }
        // A returned line subtracts its amount's magnitude, and every line subtracts its discount.
        // For example, an amount of -100 with a discount of 5 adds -105.
        result.itemTotal += (returned ? -1.0 : 1.0) * std::fabs(f.amount) - f.discount;
    }
    // A negative item total is flagged for the caller rather than rejected here.
    if (result.itemTotal < 0) {
        result.belowZero = true;
    }
    return result;
}

} // namespace vantrel::vouchers
