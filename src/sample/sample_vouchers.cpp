/*
 * Generates the transaction tables of the sample export (voucher headers, item lines, bill
 * references and ledger postings) from masters already built. VoucherGenerator plans inventory
 * vouchers one at a time, spread evenly over the year, and after each one it adds accounting
 * vouchers until there are half as many; a fixed list of plans and kinds comes first, then
 * weighted random ones. An inventory voucher passes through makeLines, taxLines, totalsOf,
 * writeInventory and, for kinds that reach the books, postInventory. The ledgers' open bills are
 * shared state: credit bills add to them, and returns, receipts, payments and notes settle them
 * oldest first. Every choice draws from one SampleRandom, so the order of the draws decides the
 * output for a given seed.
 */
#include "sample/sample_vouchers.h"

#include "dbf_writer/dbf_writer.h"
#include "sample/sample_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

namespace vantrel::sample {

namespace {

using source::DbfWriter;

// What one planned inventory voucher is; the Marg letter follows from it.
enum class InventoryKind {
    // The enumerator order is the order of the weights in randomPlan, which casts a drawn index
    // straight to this type; inserting a kind shifts every weight.
    CreditSale,
    CashSale,
    SplitSale,
    Purchase,
    SaleReturn,
    Breakage,
    PurchaseReturnB,
    PurchaseReturnU,
    MaterialReceipt,
    MaterialIssue,
    StockTransfer,
    SaleOrder,
    PurchaseOrder,
    Quotation,
    SaleChallan,
    PurchaseChallan
};

enum class AccountingKind {
    // Order must match the weights in randomAccountingKind, which casts the drawn index to this
    // type.
    Receipt,
    Payment,
    Contra,
    Journal,
    DebitNote,
    GstDebitNote,
    CreditNote,
    GstCreditNote,
    OneRowReceipt,
    OneRowPayment
};

// Flags for one inventory voucher, set by forcedInventoryPlans or randomPlan; pickParty,
// pickGodown, makeLines, taxLines, totalsOf and writeInventory each read the ones they need.
struct InventoryPlan {
    InventoryKind kind = InventoryKind::CreditSale;
    bool interState = false;
    bool taxInclusive = false;
    bool returnLine = false;
    bool freeQuantity = false;
    bool schemes = false;
    bool lineDiscounts = false;
    bool charges = false;
    bool negativeOther = false;
    bool perPack = false;
    bool mainStore = false;
    bool blankReference = false;
    bool blankPartyBill = false;
    bool remarks = false;
    bool firstCustomer = false; // the party with the apostrophe in its code
};

// One item line, rebuilt for every voucher in m_lines. `item` and `batch` point into the masters'
// item vector, so that vector must keep its size while lines are held.
struct Line {
    const Item* item = nullptr;
    const Batch* batch = nullptr;
    std::size_t godown = 0;
    // Always in units, even on a bill priced per pack.
    std::int64_t qty = 0;
    std::int64_t free = 0;
    std::int64_t rate = 0; // paise, per pack when the voucher is billed per pack
    bool returned = false;
    int disc1 = 0, disc2 = 0; // percent
    // sdiscount comes from disc1, vdisamo from disc2 on what disc1 leaves, and svdis and svdis1
    // from schemes; all are paise and all are taken off the line amount to give net.
    std::int64_t sdiscount = 0, vdisamo = 0, svdis = 0, svdis1 = 0;
    // Signed results: a returned line counts against the bill.
    std::int64_t net = 0; // amount less every discount
    // halfGst is the CGST share and equals the SGST share; igst is set instead on bills out of
    // state.
    std::int64_t halfGst = 0, igst = 0, cess = 0;
};

// `round` brings a taxed total to whole rupees: total = goods + gst + cess + freight + packing +
// other + round.
struct Totals {
    std::int64_t goods = 0; // taxable value of the goods, signed
    std::int64_t cgst = 0;  // Marg keeps the same amount again for SGST
    std::int64_t gst = 0;   // taxamo
    std::int64_t cess = 0;  // staxamo
    std::int64_t freight = 0, packing = 0, other = 0, round = 0;
    std::int64_t total = 0;
};

// One gledger row. For every kind except one-row receipts and payments, the amounts of a voucher's
// postings sum to zero.
struct Posting {
    std::size_t ledger = 0;
    std::int64_t amount = 0; // paise, positive for a debit
    std::size_t counter = 0; // ledger shown in code1
    // Asks writePosting to fill the Mr column with the voucher's broker code.
    bool broker = false;
};

// A posting with this counter leaves code1 empty.
constexpr std::size_t kNoLedger = static_cast<std::size_t>(-1);

// Sales-side kinds draw customers and credit output GST. Material issue and stock transfer count
// here too, though makeLines prices them at purchase rates and they are not taxed.
bool salesSide(InventoryKind k) {
    switch (k) {
    case InventoryKind::CreditSale:
    case InventoryKind::CashSale:
    case InventoryKind::SplitSale:
    case InventoryKind::SaleReturn:
    case InventoryKind::Breakage:
    case InventoryKind::SaleOrder:
    case InventoryKind::Quotation:
    case InventoryKind::SaleChallan:
    case InventoryKind::MaterialIssue:
    case InventoryKind::StockTransfer:
        return true;
    default:
        return false;
    }
}

// Several kinds share a letter: credit, cash and split sales and sale challans are all 'S', told
// apart by the columns they fill, such as cash and challan. The last return is reached only for a
// value outside the enumerators.
char letterOf(InventoryKind k) {
    switch (k) {
    case InventoryKind::CreditSale:
    case InventoryKind::CashSale:
    case InventoryKind::SplitSale:
    case InventoryKind::SaleChallan:
        return 'S';
    case InventoryKind::Purchase:
    case InventoryKind::PurchaseChallan:
        return 'P';
    case InventoryKind::SaleReturn:
        return 'R';
    case InventoryKind::Breakage:
        return 'W';
    case InventoryKind::PurchaseReturnB:
        return 'B';
    case InventoryKind::PurchaseReturnU:
        return 'U';
    case InventoryKind::MaterialReceipt:
        return 'D';
    case InventoryKind::MaterialIssue:
    case InventoryKind::StockTransfer:
        return 'L';
    case InventoryKind::SaleOrder:
        return 'V';
    case InventoryKind::PurchaseOrder:
        return 'X';
    case InventoryKind::Quotation:
        return 'v';
    }
    return 'S';
}

// +1 when the party is debited (sales, purchase returns), -1 when credited.
int partySign(InventoryKind k) {
    switch (k) {
    case InventoryKind::Purchase:
    case InventoryKind::PurchaseChallan:
    case InventoryKind::SaleReturn:
    case InventoryKind::Breakage:
    case InventoryKind::MaterialReceipt:
    case InventoryKind::PurchaseOrder:
        return -1;
    default:
        return 1;
    }
}

// Material receipts, issues and transfers carry no tax, and their totals are not rounded to
// rupees.
bool taxed(InventoryKind k) {
    return k != InventoryKind::MaterialReceipt && k != InventoryKind::MaterialIssue &&
           k != InventoryKind::StockTransfer;
}

// Only these kinds write gledger rows and bill references; orders, quotations, challans and the
// material kinds stop after their item lines.
bool posted(InventoryKind k) {
    switch (k) {
    case InventoryKind::CreditSale:
    case InventoryKind::CashSale:
    case InventoryKind::SplitSale:
    case InventoryKind::Purchase:
    case InventoryKind::SaleReturn:
    case InventoryKind::Breakage:
    case InventoryKind::PurchaseReturnB:
    case InventoryKind::PurchaseReturnU:
        return true;
    default:
        return false;
    }
}

// Owns the four transaction writers and all the numbering; it changes the masters only through the
// ledgers' openBills.
class VoucherGenerator {
public:
    VoucherGenerator(const std::filesystem::path& dir,
                     MasterData& masters,
                     SampleRandom& random,
                     int vouchers)
        : m_masters(masters), m_random(random), m_target(std::max(vouchers, 1)),
          m_mdis(dir / "mdis.dbf", mdisFields()), m_dis(dir / "dis.dbf", disFields()),
          m_pend(dir / "pend.dbf", pendFields()), m_gledger(dir / "gledger.dbf", gledgerFields()) {
        // Role lists are resolved once. The Wallet ledger joins the banks, so receipts, payments
        // and contras can go through it.
        m_customers = masters.ledgersOf(LedgerRole::Customer);
        m_suppliers = masters.ledgersOf(LedgerRole::Supplier);
        m_salesmen = masters.ledgersOf(LedgerRole::Salesman);
        m_banks = masters.ledgersOf(LedgerRole::Bank);
        m_banks.push_back(masters.ledgerOf(LedgerRole::Wallet));
        m_expenses = masters.ledgersOf(LedgerRole::Expense);
        // Roles used by postings are looked up once into m_role; ledgerOf requires every one of
        // them to exist in the masters.
        for (LedgerRole role :
             {LedgerRole::Cash, LedgerRole::Sales, LedgerRole::SalesReturn, LedgerRole::Purchase,
              LedgerRole::PurchaseReturn, LedgerRole::OutputCgst, LedgerRole::OutputSgst,
              LedgerRole::OutputIgst, LedgerRole::InputCgst, LedgerRole::InputSgst,
              LedgerRole::InputIgst, LedgerRole::Cess, LedgerRole::RoundOff, LedgerRole::Freight,
              LedgerRole::OtherCharges, LedgerRole::DiscountAllowed, LedgerRole::RateDifference}) {
            m_role[static_cast<std::size_t>(role)] = masters.ledgerOf(role);
        }
        // Pointers into masters.items let makeLines pick an item without copying it, so the items
        // vector must not change while the generator runs.
        for (const Item& item : masters.items) {
            m_items.push_back(&item);
        }
        // An inclusive day count: a year from 1 April to 31 March gives 365, or 366 when it spans
        // a leap day.
        m_yearDays = daysFromDate(masters.yearEnd) - daysFromDate(masters.yearStart) + 1;
        m_lines.reserve(64);
        m_postings.reserve(16);
    }

    // The target counts inventory vouchers only. A challan plan writes two of them, so the count
    // can end one past the target.
    bool run(const Date& stamp, VoucherCounts& counts, std::string& error) {
        std::vector<InventoryPlan> forced = forcedInventoryPlans();
        std::vector<AccountingKind> forcedAccounting = {
            AccountingKind::Receipt,       AccountingKind::Payment,
            AccountingKind::Contra,        AccountingKind::Journal,
            AccountingKind::DebitNote,     AccountingKind::GstDebitNote,
            AccountingKind::CreditNote,    AccountingKind::GstCreditNote,
            AccountingKind::OneRowReceipt, AccountingKind::OneRowPayment};
        std::size_t planned = 0;
        std::size_t accountingPlanned = 0;
        while (m_counts.inventoryVouchers < static_cast<std::size_t>(m_target)) {
            // The date follows from the number of inventory vouchers written so far, and the
            // accounting vouchers written after this one take the same date.
            Date date = dateOf(m_counts.inventoryVouchers);
            // Forced plans come first so that each kind and awkward case appears even in the
            // smallest export; after them every plan is random.
            InventoryPlan plan = planned < forced.size() ? forced[planned] : randomPlan();
            ++planned;
            inventoryVoucher(plan, date);
            // Half as many accounting vouchers, interleaved by date.
            while (m_counts.accountingVouchers * 2 < m_counts.inventoryVouchers) {
                // Example: after the first inventory voucher 0*2 < 1 adds one accounting voucher;
                // after the second 1*2 < 2 fails; after the third 2 < 3 adds another.
                AccountingKind kind = accountingPlanned < forcedAccounting.size()
                                          ? forcedAccounting[accountingPlanned]
                                          : randomAccountingKind();
                ++accountingPlanned;
                accountingVoucher(kind, date);
            }
        }
        counts = m_counts;
        // Each writer gets the header date and is finished in turn; the first failure stops the
        // rest and names its table in `error`.
        for (auto [writer, name] : {std::pair{&m_mdis, "mdis"}, std::pair{&m_dis, "dis"},
                                    std::pair{&m_pend, "pend"}, std::pair{&m_gledger, "gledger"}}) {
            writer->setLastUpdate(stamp.year, stamp.month, stamp.day);
            if (!writer->finish()) {
                error = std::string("cannot write ") + name + ".dbf: " + writer->error();
                return false;
            }
        }
        return true;
    }

    // Reports the first of the four writers whose ok() is false, with its error text;
    // writeVoucherTables calls this before run.
    bool openedOk(std::string& error) const {
        for (const DbfWriter* w : {&m_mdis, &m_dis, &m_pend, &m_gledger}) {
            if (!w->ok()) {
                error = w->error();
                return false;
            }
        }
        return true;
    }

private:
    // Spreads vouchers evenly by index: with 1000 vouchers over 365 days, index 500 falls 182 days
    // after yearStart. The clamp keeps the date inside the year, and m_target is at least 1, so
    // the division never sees zero.
    Date dateOf(std::size_t index) const {
        auto day = static_cast<std::int64_t>(index) * m_yearDays / m_target;
        return addDays(m_masters.yearStart, std::min<std::int64_t>(day, m_yearDays - 1));
    }

    // The ledger index the constructor stored for a role; roles it did not store read 0.
    std::size_t role(LedgerRole r) const { return m_role[static_cast<std::size_t>(r)]; }

    // The first vouchers of every export show each kind and each awkward case once.
    static std::vector<InventoryPlan> forcedInventoryPlans() {
        std::vector<InventoryPlan> plans;
        // Returns a reference to the plan just pushed. Each reference is used only before the next
        // push, since a push can move the vector's storage.
        auto add = [&](InventoryKind kind) -> InventoryPlan& {
            plans.push_back(InventoryPlan{});
            plans.back().kind = kind;
            return plans.back();
        };
        // The first voucher combines line discounts, free goods, a returned line, charges, the
        // main store, a blank reference and remarks, billed to the pool's first customer.
        InventoryPlan& first = add(InventoryKind::CreditSale);
        first.lineDiscounts = first.freeQuantity = first.returnLine = first.charges = true;
        first.mainStore = first.blankReference = first.remarks = first.firstCustomer = true;
        // The second is an inter-state bill with schemes, priced per pack.
        InventoryPlan& outside = add(InventoryKind::CreditSale);
        outside.interState = outside.schemes = outside.perPack = true;
        InventoryPlan& retail = add(InventoryKind::CashSale);
        retail.taxInclusive = true;
        InventoryPlan& purchase = add(InventoryKind::Purchase);
        purchase.charges = purchase.negativeOther = purchase.mainStore = true;
        add(InventoryKind::Purchase).blankPartyBill = true;
        add(InventoryKind::SaleReturn);
        add(InventoryKind::Breakage);
        add(InventoryKind::PurchaseReturnB);
        add(InventoryKind::PurchaseReturnU);
        add(InventoryKind::MaterialReceipt);
        add(InventoryKind::MaterialIssue);
        add(InventoryKind::StockTransfer).mainStore = true;
        add(InventoryKind::SaleOrder);
        add(InventoryKind::PurchaseOrder);
        add(InventoryKind::Quotation);
        add(InventoryKind::SaleChallan);
        add(InventoryKind::PurchaseChallan);
        // Eighteen plans in all; each of the two challan plans writes two vouchers.
        add(InventoryKind::SplitSale).charges = true;
        return plans;
    }

    InventoryPlan randomPlan() {
        // One weight per InventoryKind in enumerator order, out of 925: credit sales take 420,
        // about 45 percent, and purchase returns of letter U only 5.
        static const std::vector<int> kWeights = {420, 90, 30, 130, 40, 8,  15, 5,
                                                  20,  25, 25, 30,  15, 15, 45, 12};
        InventoryPlan p;
        p.kind = static_cast<InventoryKind>(m_random.weighted(kWeights));
        // Each flag is its own per-mille draw; 120 makes about one voucher in eight ask for a
        // party out of state.
        p.interState = m_random.chance(120);
        // Only cash sales can be tax inclusive, only credit sales and purchases get a returned
        // line, and negative other charges need charges.
        p.taxInclusive = p.kind == InventoryKind::CashSale && m_random.chance(300);
        p.returnLine = (p.kind == InventoryKind::CreditSale || p.kind == InventoryKind::Purchase) &&
                       m_random.chance(60);
        p.freeQuantity = m_random.chance(150);
        p.schemes = m_random.chance(100);
        p.lineDiscounts = m_random.chance(250);
        p.charges = m_random.chance(200);
        p.negativeOther = p.charges && m_random.chance(200);
        p.perPack = m_random.chance(300);
        p.mainStore = m_random.chance(300);
        p.blankReference = m_random.chance(30);
        p.blankPartyBill = m_random.chance(30);
        p.remarks = m_random.chance(100);
        return p;
    }

    AccountingKind randomAccountingKind() {
        // Weights out of 950 in AccountingKind order: receipts take 330, payments 230, one-row
        // payments 10.
        static const std::vector<int> kWeights = {330, 230, 70, 110, 40, 30, 60, 50, 20, 10};
        return static_cast<AccountingKind>(m_random.weighted(kWeights));
    }

    // Each letter has its own counter starting at 1, indexed by the letter's byte, so 'V' and 'v'
    // number separately.
    std::string nextNumber(char letter) {
        return std::to_string(++m_numbers[static_cast<unsigned char>(letter)]);
    }

    // mainStore forces the godown coded "MS". Otherwise the second godown is likeliest, and the
    // min folds draws past the end of the list onto the last godown when there are fewer than
    // four.
    std::size_t pickGodown(const InventoryPlan& plan) {
        if (plan.mainStore) {
            return m_masters.godownIndex("MS");
        }
        static const std::vector<int> kWeights = {35, 45, 15, 5};
        return std::min(m_random.weighted(kWeights), m_masters.godowns.size() - 1);
    }

    std::size_t pickParty(const InventoryPlan& plan) {
        // Supplier-side kinds are the credited ones other than sale returns and breakage, plus
        // both purchase returns, which debit the supplier.
        bool supplierSide = partySign(plan.kind) < 0 && plan.kind != InventoryKind::SaleReturn &&
                            plan.kind != InventoryKind::Breakage;
        if (plan.kind == InventoryKind::PurchaseReturnB ||
            plan.kind == InventoryKind::PurchaseReturnU) {
            supplierSide = true;
        }
        const std::vector<std::size_t>& pool = supplierSide ? m_suppliers : m_customers;
        // The first forced plan always takes the pool's first customer.
        if (plan.firstCustomer && !supplierSide) {
            return pool.front();
        }
        // Parties out of state make the IGST bills; the plan asks for one or for a local one.
        auto fits = [&](std::size_t p) {
            const std::string& state = m_masters.ledgers[p].stateCode;
            bool outside = !state.empty() && state != m_masters.companyState;
            return outside == plan.interState;
        };
        // Twenty random tries for a party whose state matches the plan, then a scan in pool order;
        // only when no party fits is any random one taken.
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::size_t p = m_random.pick(pool);
            if (fits(p)) {
                return p;
            }
        }
        for (std::size_t p : pool) {
            if (fits(p)) {
                return p;
            }
        }
        return m_random.pick(pool);
    }

    void makeLines(const InventoryPlan& plan, std::size_t godown, bool purchaseRates) {
        m_lines.clear();
        // Five to fifteen lines per voucher.
        int count = static_cast<int>(m_random.uniform(5, 15));
        for (int n = 0; n < count; ++n) {
            Line line;
            line.item = m_random.pick(m_items);
            line.godown = godown;
            const Item& item = *line.item;
            if (!item.batches.empty()) {
                line.batch = &item.batches[m_random.index(item.batches.size())];
            }
            int pack = std::max(item.pack, 1);
            // Purchase rates for purchase-side kinds. Otherwise an item with a blank rate sells at
            // MRP less 10 percent (MRP 10000 paise gives 9000), then the batch rate, then the item
            // rate. A tax-inclusive bill replaces all of these with the MRP.
            std::int64_t unitRate = purchaseRates           ? item.purchaseRate
                                    : item.blankRate        ? item.mrp - roundDiv(item.mrp, 10)
                                    : line.batch != nullptr ? line.batch->rate
                                                            : item.rate;
            if (plan.taxInclusive) {
                unitRate = line.batch != nullptr ? line.batch->mrp : item.mrp;
            }
            // A bill is priced per pack or per unit throughout; Marg's own reader has to tell
            // which from the amounts.
            bool perPack = plan.perPack && pack > 1;
            // Example: pack 10, a unit rate of 500 paise and a draw of 3 give qty 30 units, rate
            // 5000 per pack and an amount of 15000. Serial items are sold one unit, or one pack,
            // at a time.
            if (perPack) {
                line.qty = (item.kind == StockKind::Serials ? 1 : m_random.uniform(1, 10)) * pack;
                line.rate = unitRate * pack;
            } else if (item.kind == StockKind::Serials) {
                line.qty = 1;
                line.rate = unitRate;
            } else {
                line.qty = m_random.uniform(1, 60);
                line.rate = unitRate;
            }
            // Free goods on every third line, a tenth of the quantity with at least one unit;
            // serial items never get any.
            if (plan.freeQuantity && n % 3 == 0 && item.kind != StockKind::Serials) {
                line.free = std::max<std::int64_t>(1, line.qty / 10);
            }
            // Only the last line can be returned; a returned line gets no discounts or schemes,
            // and its net is negated.
            line.returned = plan.returnLine && n == count - 1;
            std::int64_t amount = perPack ? line.rate * (line.qty / pack) : line.rate * line.qty;
            if (!line.returned) {
                // Example: an amount of 10000 with disc1 of 5 gives sdiscount 500, and a disc2 of
                // 2 on the remaining 9500 gives vdisamo 190.
                if (plan.lineDiscounts && (n == 0 || m_random.chance(600))) {
                    static constexpr int kDiscounts[] = {2, 5, 10};
                    line.disc1 = kDiscounts[m_random.index(std::size(kDiscounts))];
                    line.sdiscount = roundDiv(amount * line.disc1, 100);
                    if (m_random.chance(300)) {
                        line.disc2 = 2;
                        line.vdisamo = roundDiv((amount - line.sdiscount) * line.disc2, 100);
                    }
                }
                // Schemes alternate: even lines lose 3 percent, odd lines a quarter of the amount,
                // capped at 1500 paise.
                if (plan.schemes) {
                    if (n % 2 == 0) {
                        line.svdis = roundDiv(amount * 3, 100);
                    } else {
                        line.svdis1 = std::min<std::int64_t>(amount / 4, 1500);
                    }
                }
            }
            std::int64_t net = amount - line.sdiscount - line.vdisamo - line.svdis - line.svdis1;
            line.net = line.returned ? -net : net;
            m_lines.push_back(line);
        }
    }

    // Taxes each line on its absolute net and then restores the sign, so a returned line lowers
    // the tax totals; local bills get equal CGST and SGST, the others IGST.
    void taxLines(const InventoryPlan& plan, bool local) {
        for (Line& line : m_lines) {
            const Item& item = *line.item;
            std::int64_t gross = std::llabs(line.net);
            int sign = line.net < 0 ? -1 : 1;
            std::int64_t half = 0, igst = 0, cess = 0;
            if (plan.taxInclusive) {
                // The rate holds the tax: take the taxable value out, keeping CGST = SGST.
                std::int64_t taxable = roundDiv(gross * 100, 100 + item.gstRate + item.cessRate);
                cess = roundDiv(taxable * item.cessRate, 100);
                std::int64_t gst = gross - taxable - cess;
                if (local && gst % 2 != 0) {
                    gst -= 1;
                }
                half = local ? gst / 2 : 0;
                igst = local ? 0 : gst;
            } else {
                // Example: gross 10000 at 12 percent gives 600 each of CGST and SGST, or igst
                // 1200.
                half = local ? roundDiv(gross * item.gstRate, 200) : 0;
                igst = local ? 0 : roundDiv(gross * item.gstRate, 100);
                cess = roundDiv(gross * item.cessRate, 100);
            }
            line.halfGst = sign * half;
            line.igst = sign * igst;
            line.cess = sign * cess;
        }
    }

    // Sums the lines, adds charges when the plan asks for them, and rounds taxed totals to whole
    // rupees. The charges are random draws, so each call on a plan with charges consumes draws and
    // yields new amounts.
    Totals totalsOf(const InventoryPlan& plan, bool withTax, bool local) {
        Totals t;
        std::int64_t lines = 0;
        for (const Line& line : m_lines) {
            lines += line.net;
            if (withTax) {
                t.cgst += line.halfGst;
                t.gst += local ? 2 * line.halfGst : line.igst;
                t.cess += line.cess;
            }
        }
        // A tax-inclusive net already holds its tax, so the goods value is what is left once tax
        // and cess are taken out.
        t.goods = plan.taxInclusive ? lines - t.gst - t.cess : lines;
        if (plan.charges) {
            // Freight of 5000 to 50000 paise in steps of 1000, packing of 2000 to 10000 on 40
            // percent of these bills, and other charges of 500 to 15000 paise, negative when the
            // plan says so.
            t.freight = m_random.uniform(5, 50) * 1000;
            t.packing = m_random.chance(400) ? m_random.uniform(2, 10) * 1000 : 0;
            t.other = m_random.uniform(1, 30) * 500 * (plan.negativeOther ? -1 : 1);
        }
        std::int64_t before = t.goods + t.gst + t.cess + t.freight + t.packing + t.other;
        if (withTax) {
            // Example: 123456 paise before rounding gives a total of 123500 and a round of 44; an
            // even 50 paise rounds away from zero.
            t.total = roundDiv(before, 100) * 100;
            t.round = t.total - before;
        } else {
            t.total = before;
        }
        return t;
    }

    // Writes one dis record per line. A stock transfer writes every line a second time with the
    // destination godown, so its item lines count double. `cdate` is the challan date on a bill,
    // or the delivery date on an order.
    void writeLines(std::int64_t voucher,
                    char letter,
                    const std::string& vcn,
                    const Date& date,
                    const std::string& challan,
                    const Date& cdate,
                    bool transfer,
                    std::size_t toGodown) {
        // A one-letter, NUL-terminated type string for setText.
        char type[2] = {letter, 0};
        for (std::size_t pass = 0; pass < (transfer ? 2u : 1u); ++pass) {
            for (const Line& line : m_lines) {
                const Item& item = *line.item;
                m_dis.setFixed(kDisVoucher, voucher, 0);
                m_dis.setText(kDisType, type);
                m_dis.setText(kDisVcn, vcn);
                m_dis.setDate(kDisDate, date.year, date.month, date.day);
                m_dis.setFixed(kDisCode, item.code, 0);
                m_dis.setFixed(kDisQty, line.qty, 0);
                m_dis.setFixed(kDisPack, item.pack, 0);
                // free is written only when there is some.
                if (line.free != 0) {
                    m_dis.setFixed(kDisFree, line.free, 0);
                }
                m_dis.setFixed(kDisRate, line.rate, 2);
                const Batch* b = line.batch;
                m_dis.setFixed(kDisMrp, b != nullptr ? b->mrp : item.mrp, 2);
                if (b != nullptr) {
                    // Batches without a batch number show their serial or barcode instead.
                    m_dis.setText(kDisBatch, b->batchNo.empty() ? b->myCode : b->batchNo);
                    if (!b->mfd.blank()) {
                        m_dis.setDate(kDisMfd, b->mfd.year, b->mfd.month, b->mfd.day);
                    }
                    if (!b->exp.blank()) {
                        m_dis.setDate(kDisExp, b->exp.year, b->exp.month, b->exp.day);
                    }
                }
                if (line.returned) {
                    m_dis.setText(kDisFlg, "R");
                }
                m_dis.setFixed(kDisDisc1, line.disc1, 0);
                m_dis.setFixed(kDisDisc2, line.disc2, 0);
                m_dis.setFixed(kDisSDiscount, line.sdiscount, 2);
                m_dis.setFixed(kDisVDisAmo, line.vdisamo, 2);
                m_dis.setFixed(kDisSvDis, line.svdis, 2);
                m_dis.setFixed(kDisSvDis1, line.svdis1, 2);
                m_dis.setText(kDisGodwon,
                              m_masters.godowns[pass == 1 ? toGodown : line.godown].code);
                m_dis.setText(kDisChallan, challan);
                if (!cdate.blank()) {
                    m_dis.setDate(kDisCDate, cdate.year, cdate.month, cdate.day);
                }
                m_dis.addRecord();
                ++m_counts.itemLines;
            }
        }
    }

    // Splits the signed amount into the DEBIT and CREDIT columns and leaves the other at zero:
    // -5000 paise becomes a credit of 5000. The broker code goes only on postings flagged for it.
    void writePosting(std::int64_t voucher,
                      const char* type,
                      const Date& date,
                      const std::string& number,
                      const Posting& p,
                      const std::string& broker) {
        m_gledger.setFixed(kGlVoucher, voucher, 0);
        m_gledger.setText(kGlType, type);
        m_gledger.setDate(kGlDate, date.year, date.month, date.day);
        m_gledger.setText(kGlVcsNo, number);
        m_gledger.setText(kGlCode, m_masters.ledgers[p.ledger].code);
        if (p.counter != kNoLedger) {
            m_gledger.setText(kGlCode1, m_masters.ledgers[p.counter].code);
        }
        m_gledger.setFixed(kGlDebit, p.amount > 0 ? p.amount : 0, 2);
        m_gledger.setFixed(kGlCredit, p.amount < 0 ? -p.amount : 0, 2);
        if (p.broker) {
            m_gledger.setText(kGlMr, broker);
        }
        m_gledger.addRecord();
        ++m_counts.postings;
    }

    // Appends one pend row: `due` goes to Ddate, and `amount` is signed the way the voucher posts
    // to the party.
    void writeReference(std::int64_t voucher,
                        const char* type,
                        const Ledger& party,
                        const std::string& number,
                        const Date& due,
                        std::int64_t amount) {
        m_pend.setFixed(kPendVoucher, voucher, 0);
        m_pend.setText(kPendType, type);
        m_pend.setText(kPendOrd, party.code);
        m_pend.setText(kPendVcn, number);
        m_pend.setDate(kPendDDate, due.year, due.month, due.day);
        m_pend.setFixed(kPendFinal, amount, 2);
        m_pend.addRecord();
        ++m_counts.billReferences;
    }

    // Settles up to `amount` (signed as the bills are: positive settles receivables) against
    // the party's open bills, oldest first, writing one reference per bill touched. Returns
    // what is left unsettled.
    std::int64_t
    settleBills(std::int64_t voucher, Ledger& party, std::int64_t amount, int maxBills) {
        int touched = 0;
        for (auto it = party.openBills.begin();
             it != party.openBills.end() && amount != 0 && touched < maxBills;) {
            // Bills on the other side are skipped, so a receipt never touches a payable. Example:
            // an amount of 30000 against bills of 20000 and 15000 with maxBills 2 takes 20000 and
            // erases the first bill, then takes 10000 and leaves 5000 open, returning 0.
            bool sameSide = (it->balance > 0) == (amount > 0);
            if (!sameSide) {
                ++it;
                continue;
            }
            std::int64_t take =
                amount > 0 ? std::min(amount, it->balance) : std::max(amount, it->balance);
            // The reference carries -take, the side on which the settling voucher posts to the
            // party.
            writeReference(voucher, "A", party, it->number, it->due, -take);
            it->balance -= take;
            amount -= take;
            ++touched;
            if (it->balance == 0) {
                // erase returns the next bill, so a fully settled bill is dropped without skipping
                // its neighbour.
                it = party.openBills.erase(it);
            } else {
                ++it;
            }
        }
        return amount;
    }

    // Challan plans take their own path, which writes both the challan and its bill; every other
    // kind is built here and handed to writeInventory.
    void inventoryVoucher(const InventoryPlan& plan, const Date& date) {
        if (plan.kind == InventoryKind::SaleChallan ||
            plan.kind == InventoryKind::PurchaseChallan) {
            challanAndBill(plan, date);
            return;
        }
        InventoryKind kind = plan.kind;
        char letter = letterOf(kind);
        std::size_t godown = pickGodown(plan);
        bool cash = kind == InventoryKind::CashSale;
        // A cash sale posts to the cash ledger as its party and is always local.
        std::size_t party = cash ? role(LedgerRole::Cash) : pickParty(plan);
        const std::string& state = m_masters.ledgers[party].stateCode;
        bool local = cash || state.empty() || state == m_masters.companyState;
        // Purchase-side kinds, material issues and stock transfers use purchase rates; the other
        // sales-side kinds use selling rates.
        bool purchaseRates = !salesSide(kind) || kind == InventoryKind::MaterialIssue ||
                             kind == InventoryKind::StockTransfer;
        makeLines(plan, godown, purchaseRates);
        bool withTax = taxed(kind);
        if (withTax) {
            taxLines(plan, local);
        }
        Totals t = totalsOf(plan, withTax, local);
        std::size_t toGodown = godown;
        if (kind == InventoryKind::StockTransfer) {
            // Picks a different godown: with 4 godowns and source 2, a draw of 0 to 2 yields 3, 0
            // or 1. This needs at least two godowns.
            toGodown = (godown + 1 + m_random.index(m_masters.godowns.size() - 1)) %
                       m_masters.godowns.size();
        }
        Header h;
        // Voucher codes run across every kind and table and start at 100001.
        h.voucher = ++m_voucherCode;
        h.letter = letter;
        h.vcn = nextNumber(letter);
        h.date = date;
        h.party = party;
        h.godown = godown;
        if (kind == InventoryKind::Purchase && !plan.blankPartyBill) {
            // Purchases carry the supplier's bill number unless the plan asks for it blank.
            h.partyBill = "INV/" + std::to_string(m_random.uniform(100, 9999));
        }
        if (kind == InventoryKind::SaleOrder || kind == InventoryKind::PurchaseOrder) {
            // Orders get a delivery date 7 to 30 days ahead, written as each line's cdate.
            h.lineDate = addDays(date, m_random.uniform(7, 30));
        }
        writeInventory(plan, h, t, local, toGodown);
    }

    // What writeInventory needs beyond the plan and totals. A challan sets challan and challanDate
    // and leaves vcn and date blank; its bill sets vcn and date and carries the challan in
    // lineChallan and lineDate.
    struct Header {
        std::int64_t voucher = 0;
        char letter = 'S';
        std::string vcn, challan, partyBill;
        Date date, challanDate, lineDate;
        std::size_t party = 0;
        std::size_t godown = 0;
        std::string lineChallan;
    };

    void writeInventory(const InventoryPlan& plan,
                        const Header& h,
                        const Totals& t,
                        bool local,
                        std::size_t toGodown) {
        InventoryKind kind = plan.kind;
        Ledger& party = m_masters.ledgers[h.party];
        bool cash = kind == InventoryKind::CashSale;
        // Example: a split sale totalling 123500 paise takes 61700 in cash (half, cut to whole
        // rupees) and leaves 61800 on credit.
        std::int64_t credit = t.total, cashPart = 0;
        if (cash) {
            credit = 0;
            cashPart = t.total;
        } else if (kind == InventoryKind::SplitSale && t.total > 0) {
            cashPart = t.total / 200 * 100;
            credit = t.total - cashPart;
        }
        std::string broker;
        // Only customer bills name a broker: the party's own salesman, or else on about one bill
        // in ten a random salesman.
        if (!cash && party.role == LedgerRole::Customer) {
            broker = !party.salesman.empty() ? party.salesman
                     : m_random.chance(100)  ? m_masters.ledgers[m_random.pick(m_salesmen)].code
                                             : std::string();
        }
        char type[2] = {h.letter, 0};
        m_mdis.setFixed(kMdVoucher, h.voucher, 0);
        m_mdis.setText(kMdType, type);
        m_mdis.setText(kMdVcn, h.vcn);
        m_mdis.setDate(kMdDate, h.date.year, h.date.month, h.date.day);
        m_mdis.setText(kMdChallan, h.challan);
        if (!h.challanDate.blank()) {
            m_mdis.setDate(kMdChDate, h.challanDate.year, h.challanDate.month, h.challanDate.day);
        }
        m_mdis.setText(kMdCodeP, party.code);
        m_mdis.setText(kMdPm, h.partyBill);
        m_mdis.setFixed(kMdFinal, credit, 2);
        m_mdis.setFixed(kMdCash, cashPart, 2);
        m_mdis.setFixed(kMdCgstAmo, t.cgst, 2);
        m_mdis.setFixed(kMdTaxAmo, t.gst, 2);
        m_mdis.setFixed(kMdSTaxAmo, t.cess, 2);
        // The ledger columns beside cess, freight and other are filled only when the matching
        // amount is not zero; negative other charges leave their ledger column empty.
        if (t.cess != 0) {
            m_mdis.setText(kMdSTaxUn, m_masters.ledgers[role(LedgerRole::Cess)].code);
        }
        m_mdis.setFixed(kMdPacking, t.packing, 2);
        m_mdis.setFixed(kMdFreight, t.freight, 2);
        if (t.packing != 0 || t.freight != 0) {
            m_mdis.setText(kMdPacUn, m_masters.ledgers[role(LedgerRole::Freight)].code);
        }
        m_mdis.setFixed(kMdRound, t.round, 2);
        m_mdis.setFixed(kMdOther, t.other, 2);
        if (t.other != 0 && !plan.negativeOther) {
            m_mdis.setText(kMdOthUn, m_masters.ledgers[role(LedgerRole::OtherCharges)].code);
        }
        m_mdis.setText(kMdGodwon, m_masters.godowns[h.godown].code);
        m_mdis.setText(kMdMr, broker);
        // Cash sales carry a walk-in customer with a random mobile number in the document columns.
        if (cash) {
            std::string mobile = "98" + std::to_string(m_random.uniform(10000000, 99999999));
            m_mdis.setText(kMdDocu, "WALK-IN CUSTOMER " + mobile);
            m_mdis.setText(kMdPhone, mobile);
            m_mdis.setText(kMdDocu2, "LAXMI ROAD, PUNE");
        }
        if (plan.remarks) {
            m_mdis.setText(kMdRemark1, "DELIVERED BY HAND");
            m_mdis.setText(kMdRemark3, "PAYMENT BY UPI");
        }
        m_mdis.addRecord();
        ++m_counts.inventoryVouchers;

        // A challan has no voucher date, so its lines take the challan date.
        writeLines(h.voucher, h.letter, h.vcn, h.date.blank() ? h.challanDate : h.date,
                   h.lineChallan, h.lineDate, kind == InventoryKind::StockTransfer, toGodown);
        // Challans, orders, quotations and the material kinds stop here with no postings or
        // references.
        if (!posted(kind) || !h.challan.empty()) {
            return;
        }
        postInventory(plan, h, t, local, credit, cashPart, broker);
    }

    void postInventory(const InventoryPlan& plan,
                       const Header& h,
                       const Totals& t,
                       bool local,
                       std::int64_t credit,
                       std::int64_t cashPart,
                       const std::string& broker) {
        // Writes postings that balance: the party or cash on one side, the goods ledger, taxes,
        // charges and round-off on the other. Example: a local credit sale of 100000 goods at 18
        // percent debits the party 118000 and credits Sales 100000, output CGST 9000 and output
        // SGST 9000.
        InventoryKind kind = plan.kind;
        Ledger& party = m_masters.ledgers[h.party];
        int g = partySign(kind);
        bool sales = salesSide(kind);
        // The goods ledger follows the kind: purchases, purchase returns, sale returns with
        // breakage, and sales for the rest.
        std::size_t goodsLedger =
            kind == InventoryKind::Purchase ? role(LedgerRole::Purchase)
            : kind == InventoryKind::PurchaseReturnB || kind == InventoryKind::PurchaseReturnU
                ? role(LedgerRole::PurchaseReturn)
            : kind == InventoryKind::SaleReturn || kind == InventoryKind::Breakage
                ? role(LedgerRole::SalesReturn)
                : role(LedgerRole::Sales);
        m_postings.clear();
        // Zero amounts are left out, so a voucher with no charges writes no freight or round-off
        // rows.
        auto post = [&](std::size_t ledger, std::int64_t amount, std::size_t counter) {
            if (amount != 0) {
                m_postings.push_back({ledger, amount, counter, false});
            }
        };
        bool cash = kind == InventoryKind::CashSale;
        if (!cash) {
            // Only the party's row is flagged for the broker, and only when there is one.
            post(h.party, g * credit, goodsLedger);
            if (!m_postings.empty()) {
                m_postings.back().broker = !broker.empty();
            }
        }
        post(role(LedgerRole::Cash), g * cashPart, goodsLedger);
        post(goodsLedger, -g * t.goods, h.party);
        if (local) {
            post(role(sales ? LedgerRole::OutputCgst : LedgerRole::InputCgst), -g * t.cgst,
                 h.party);
            post(role(sales ? LedgerRole::OutputSgst : LedgerRole::InputSgst), -g * t.cgst,
                 h.party);
        } else {
            post(role(sales ? LedgerRole::OutputIgst : LedgerRole::InputIgst), -g * t.gst, h.party);
        }
        post(role(LedgerRole::Cess), -g * t.cess, h.party);
        post(role(LedgerRole::Freight), -g * (t.freight + t.packing), h.party);
        post(role(LedgerRole::OtherCharges), -g * t.other, h.party);
        post(role(LedgerRole::RoundOff), -g * t.round, h.party);
        char type[2] = {h.letter, 0};
        for (const Posting& p : m_postings) {
            writePosting(h.voucher, type, h.date, h.vcn, p, broker);
        }
        // Cash sales and vouchers whose party is neither a customer nor a supplier leave no bill
        // reference.
        if (credit == 0 ||
            (party.role != LedgerRole::Customer && party.role != LedgerRole::Supplier)) {
            return;
        }
        // Bill references carry the party's posting: positive for a debit.
        std::int64_t signedCredit = g * credit;
        Date due = addDays(h.date, party.dueDays);
        bool raisesBill = kind == InventoryKind::CreditSale || kind == InventoryKind::SplitSale ||
                          kind == InventoryKind::Purchase;
        if (!raisesBill) {
            // Returns are set against the party's earlier bills where it has any.
            signedCredit = -settleBills(h.voucher, party, -signedCredit, 1);
            // Example: a sale return crediting 5000 asks settleBills to settle 5000 of
            // receivables; against a bill of 12000 it writes -5000, leaves 7000 open and returns
            // 0, so no new reference is written here.
            if (signedCredit == 0) {
                return;
            }
        }
        // A blank reference is still written to pend but never becomes an open bill, so no later
        // voucher can settle it.
        std::string reference = plan.blankReference ? std::string() : h.vcn;
        writeReference(h.voucher, "N", party, reference, due, signedCredit);
        if (!reference.empty()) {
            party.openBills.push_back({reference, h.date, due, signedCredit});
        }
    }

    // A challan delivered first and billed by an invoice a few days later: the invoice's lines
    // name the challan and its date.
    void challanAndBill(const InventoryPlan& plan, const Date& date) {
        // The challan and its bill share one set of lines: built once, written untaxed as the
        // challan, then taxed and written again as the bill.
        bool sale = plan.kind == InventoryKind::SaleChallan;
        InventoryPlan base = plan;
        // The bill is an ordinary credit sale or purchase, never tax inclusive and without a
        // returned line.
        base.kind = sale ? InventoryKind::CreditSale : InventoryKind::Purchase;
        base.taxInclusive = false;
        base.returnLine = false;
        std::size_t godown = pickGodown(plan);
        std::size_t party = pickParty(base);
        const std::string& state = m_masters.ledgers[party].stateCode;
        bool local = state.empty() || state == m_masters.companyState;
        makeLines(base, godown, !sale);
        // The challan's lines carry no tax.
        for (Line& line : m_lines) {
            line.halfGst = line.igst = line.cess = 0;
        }
        InventoryPlan challanPlan = base;
        challanPlan.kind = plan.kind;
        // The challan has no charges and no rounding; charges, when the plan has them, go on the
        // bill alone.
        challanPlan.charges = false;
        Totals goodsOnly = totalsOf(challanPlan, false, local);
        Header ch;
        ch.voucher = ++m_voucherCode;
        ch.letter = sale ? 'S' : 'P';
        // Sale and purchase challans each number from 1, apart from the invoice numbers.
        ch.challan = std::to_string(++m_challanNumbers[sale ? 0 : 1]);
        ch.challanDate = date;
        ch.party = party;
        ch.godown = godown;
        writeInventory(challanPlan, ch, goodsOnly, local, godown);

        // The bill follows 1 to 7 days after the challan, but never after yearEnd.
        Date billDate = std::min(addDays(date, m_random.uniform(1, 7)), m_masters.yearEnd,
                                 [](const Date& a, const Date& b) { return a < b; });
        taxLines(base, local);
        Totals t = totalsOf(base, true, local);
        Header bill;
        bill.voucher = ++m_voucherCode;
        bill.letter = ch.letter;
        bill.vcn = nextNumber(ch.letter);
        bill.date = billDate;
        bill.party = party;
        bill.godown = godown;
        bill.lineChallan = ch.challan;
        // The bill's lines name the challan and its date.
        bill.lineDate = date;
        if (!sale) {
            bill.partyBill = "INV/" + std::to_string(m_random.uniform(100, 9999));
        }
        writeInventory(base, bill, t, local, godown);
    }

    // Builds one accounting voucher's postings in m_postings, settling bills as it goes, then
    // writes them all under one type and number.
    void accountingVoucher(AccountingKind kind, const Date& date) {
        std::int64_t voucher = ++m_voucherCode;
        m_postings.clear();
        const char* type = "Z";
        std::size_t cash = role(LedgerRole::Cash);
        std::size_t bank = m_random.pick(m_banks);
        std::string broker;
        switch (kind) {
        case AccountingKind::Receipt:
        case AccountingKind::OneRowReceipt: {
            type = "C";
            // Prefers a customer with an open receivable. The customer is credited, and cash takes
            // the debit on about 40 percent of receipts, a bank or the wallet on the rest.
            std::size_t p = pickWithOpenBills(m_customers, 1);
            Ledger& party = m_masters.ledgers[p];
            std::int64_t amount = amountToSettle(party, 1);
            std::size_t counter = m_random.chance(400) ? cash : bank;
            broker = party.salesman;
            std::int64_t left = settleBills(voucher, party, amount, 2);
            // Whatever no bill absorbs is written as an unnumbered reference dated on the voucher,
            // an amount on account.
            if (left != 0) {
                writeReference(voucher, "N", party, "", date, -left);
            }
            m_postings.push_back({p, -amount, counter, !broker.empty()});
            // A one-row receipt writes only the party's row.
            if (kind == AccountingKind::Receipt) {
                m_postings.push_back({counter, amount, p, false});
            }
            break;
        }
        case AccountingKind::Payment:
        case AccountingKind::OneRowPayment: {
            type = "G";
            std::size_t p = pickWithOpenBills(m_suppliers, -1);
            Ledger& party = m_masters.ledgers[p];
            std::int64_t amount = amountToSettle(party, -1); // negative: settles payables
            std::int64_t left = settleBills(voucher, party, amount, 2);
            if (left != 0) {
                writeReference(voucher, "N", party, "", date, -left);
            }
            // -amount is positive, so the supplier is debited and the bank credited.
            m_postings.push_back({p, -amount, bank, false});
            if (kind == AccountingKind::Payment) {
                m_postings.push_back({bank, amount, p, false});
            }
            break;
        }
        case AccountingKind::Contra: {
            type = "D";
            // A contra of 200000 to 4000000 paise, debiting a bank and crediting cash.
            std::int64_t amount = m_random.uniform(20, 400) * 10000;
            m_postings.push_back({bank, amount, cash, false});
            m_postings.push_back({cash, -amount, bank, false});
            break;
        }
        case AccountingKind::Journal: {
            type = "Z";
            std::size_t supplier = m_random.pick(m_suppliers);
            std::int64_t a = m_random.uniform(5, 200) * 1000;
            // The second expense adds up to 99 paise, so the journal total is not a round figure.
            std::int64_t b = m_random.uniform(5, 200) * 1000 + m_random.uniform(0, 99);
            m_postings.push_back({m_expenses[0], a, kNoLedger, false});
            // With one expense ledger, both rows go to it; the list must hold at least one.
            m_postings.push_back({m_expenses[1 % m_expenses.size()], b, kNoLedger, false});
            m_postings.push_back({supplier, -(a + b), kNoLedger, false});
            // The first journal always gets the zero row, later ones on 5 percent.
            if (!m_zeroJournalRowWritten || m_random.chance(50)) {
                // Marg keeps journal rows whose debit and credit are both zero.
                m_postings.push_back({m_expenses.back(), 0, kNoLedger, false});
                m_zeroJournalRowWritten = true;
            }
            break;
        }
        case AccountingKind::DebitNote:
        case AccountingKind::CreditNote: {
            bool debit = kind == AccountingKind::DebitNote;
            type = debit ? "B" : "F";
            std::size_t p = m_random.pick(debit ? m_suppliers : m_customers);
            std::size_t other =
                role(debit ? LedgerRole::RateDifference : LedgerRole::DiscountAllowed);
            // Debit notes debit a supplier against rate difference; credit notes credit a customer
            // against discount allowed.
            std::int64_t amount = m_random.uniform(100, 50000) * (debit ? 1 : -1);
            m_postings.push_back({p, amount, other, false});
            m_postings.push_back({other, -amount, p, false});
            noteReference(voucher, p, amount, date);
            break;
        }
        case AccountingKind::GstDebitNote:
        case AccountingKind::GstCreditNote: {
            bool debit = kind == AccountingKind::GstDebitNote;
            type = debit ? "YB" : "YF";
            std::size_t p = m_random.pick(debit ? m_suppliers : m_customers);
            int sign = debit ? 1 : -1;
            std::int64_t net = m_random.uniform(500, 100000);
            // A fixed 12 percent GST split evenly: a net of 10000 paise gives 600 each of CGST and
            // SGST and 11200 on the party.
            std::int64_t half = roundDiv(net * 12, 200);
            std::size_t goods = role(debit ? LedgerRole::PurchaseReturn : LedgerRole::SalesReturn);
            std::size_t cgst = role(debit ? LedgerRole::InputCgst : LedgerRole::OutputCgst);
            std::size_t sgst = role(debit ? LedgerRole::InputSgst : LedgerRole::OutputSgst);
            m_postings.push_back({p, sign * (net + 2 * half), goods, false});
            m_postings.push_back({goods, -sign * net, p, false});
            m_postings.push_back({cgst, -sign * half, p, false});
            m_postings.push_back({sgst, -sign * half, p, false});
            noteReference(voucher, p, sign * (net + 2 * half), date);
            break;
        }
        }
        // Each accounting letter numbers its own vouchers from 1, as the inventory ones do.
        std::string number = std::to_string(++m_accountingNumbers[type]);
        for (const Posting& p : m_postings) {
            writePosting(voucher, type, date, number, p, broker);
        }
        ++m_counts.accountingVouchers;
    }

    // A debit or credit note reduces one of the party's bills when it has one of the right side.
    void noteReference(std::int64_t voucher, std::size_t p, std::int64_t amount, const Date& date) {
        Ledger& party = m_masters.ledgers[p];
        // The note posts `amount` to the party, so passing -amount settles bills on the opposite
        // side: payables for a debit note, receivables for a credit note.
        std::int64_t left = settleBills(voucher, party, -amount, 1);
        if (left != 0) {
            writeReference(voucher, "N", party, "", date, -left);
        }
    }

    // Eight tries for a party with an open bill on the wanted side, then any party of the pool.
    std::size_t pickWithOpenBills(const std::vector<std::size_t>& pool, int side) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::size_t p = m_random.pick(pool);
            for (const OpenBill& b : m_masters.ledgers[p].openBills) {
                if ((b.balance > 0) == (side > 0) && b.balance != 0) {
                    return p;
                }
            }
        }
        return m_random.pick(pool);
    }

    // What a party pays: the oldest open bill in full, part of it, or an advance. Signed like
    // the bills it settles (positive for receivables).
    std::int64_t amountToSettle(const Ledger& party, int side) {
        for (const OpenBill& b : party.openBills) {
            if ((b.balance > 0) == (side > 0) && b.balance != 0) {
                std::int64_t whole = std::llabs(b.balance);
                // On 70 percent of draws the whole oldest bill is paid; otherwise half, cut to
                // whole rupees and at least 100 paise: a bill of 123456 gives 61700.
                std::int64_t paid =
                    m_random.chance(700) ? whole : std::max<std::int64_t>(100, whole / 200 * 100);
                return side * paid;
            }
        }
        // With no bill on that side, an amount of 10000 to 500000 paise on account.
        return side * m_random.uniform(10, 500) * 1000;
    }

    MasterData& m_masters;
    SampleRandom& m_random;
    int m_target;
    DbfWriter m_mdis, m_dis, m_pend, m_gledger;
    std::vector<std::size_t> m_customers, m_suppliers, m_salesmen, m_banks, m_expenses;
    // One slot per LedgerRole, with room for 32.
    std::array<std::size_t, 32> m_role{};
    std::vector<const Item*> m_items;
    std::int64_t m_yearDays = 365;
    // Pre-incremented, so the first voucher gets 100001.
    std::int64_t m_voucherCode = 100000;
    // Inventory numbering, one counter per letter byte.
    std::array<int, 256> m_numbers{};
    std::array<int, 2> m_challanNumbers{};
    // Accounting numbering keyed by type string, so the two-letter GST note types count on their
    // own.
    std::map<std::string, int> m_accountingNumbers;
    bool m_zeroJournalRowWritten = false;
    std::vector<Line> m_lines;
    std::vector<Posting> m_postings;
    VoucherCounts m_counts;
};

} // namespace

// Opens the four tables, stops with the writer's error if any failed to open, then generates and
// finishes them; the masters' open bills change along the way.
bool writeVoucherTables(const std::filesystem::path& dir,
                        MasterData& masters,
                        SampleRandom& random,
                        int vouchers,
                        const Date& stamp,
                        VoucherCounts& counts,
                        std::string& error) {
    VoucherGenerator generator(dir, masters, random, vouchers);
    if (!generator.openedOk(error)) {
        return false;
    }
    return generator.run(stamp, counts, error);
}

} // namespace vantrel::sample
