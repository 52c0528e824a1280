// The ledger postings of an inventory voucher: what Marg kept in `gledger` for the same bill
// (the party, the sales or purchase account, the taxes, rounding, freight), appended to the
// voucher document as its accounting entries, with Marg's tax and standard ledgers given the
// names a Pelm company holds for them on the voucher's side.
#pragma once

#include "conversion/conversion_context.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::vouchers {

// What the entries take from the voucher's header.
struct EntriesInput {
    std::string voucherCode; // Marg's `voucher` code, the key into `gledger`
    std::string party;       // the party's Pelm ledger name
    VoucherType type = 0;
    std::string date;     // "dd-mm-yyyy"
    std::string number;   // the voucher number the document carries
    double surcharge = 0; // `staxamo` of the header
    std::string broker;   // blank without a broker
};

// The Pelm name of a Marg tax or standard ledger for the voucher's side (sales: Sale and
// SaleReturn; purchase: Purchase and PurchaseReturn): "CGST" becomes "CGST Output" or "CGST
// Input", a rounding ledger "Rounded Off", other and freight charges "Miscellaneous Expenses",
// the suspense ledger "Suspense Account", "cess on gst" "Cess on gst Output"/"Input"; any other
// name, and every name on a voucher of neither side, stays as it is.
std::string sideLedgerName(std::string_view name, VoucherType type);

// The account name of one posting before the side's mapping: a ledger whose name holds SGST,
// CGST or IGST becomes that tax; a cash ledger of a cash group (not a sundry one) becomes
// "CASH"; the party keeps its name. `marked` tells whether one of those rules took the row.
std::string classifiedLedgerName(std::string_view name,
                                 std::string_view group,
                                 std::string_view party,
                                 bool& marked);

// Appends the accounting entries of the voucher to `root`: nothing when `gledger` has no row
// for it, else an `AccEntries` element with one `AccDetail` per posting whose amount is not 0.
// `ledgerNameOf` gives a Marg ledger code's Pelm name (the caches, then `[order]`).
// Throws rules::ValueError naming the text when a posting's amount is not a number, and
// std::runtime_error when the postings cannot be read: both abandon the voucher.
void appendAccountingEntries(conversion::ConversionContext& context,
                             pugi::xml_node root,
                             const EntriesInput& input,
                             const std::function<std::string(const std::string&)>& ledgerNameOf);

} // namespace vantrel::vouchers
