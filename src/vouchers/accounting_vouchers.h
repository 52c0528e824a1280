// The accounting voucher importer: payments, receipts, journals, contras, debit notes and credit
// notes of the run's date range, one voucher document per Marg voucher code of `gledger` that no
// inventory voucher of the run owns, with its postings and its pending-bill references.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/import_counts.h"

#include <string_view>

namespace vantrel::vouchers {

// The status caption's prefix while vouchers are imported.
inline constexpr std::string_view kAccountingCaption = "Importing Acc Vch.(";

// The ledger a posting goes to when its Marg code names no account: the suspense ledger every
// Pelm company holds.
inline constexpr std::string_view kSuspenseLedger = "Suspense Account";

// Imports the accounting vouchers of context.settings' date range, after the inventory vouchers
// (whose codes, in context.inventoryVoucherCodes, are left out). Names the account codes the
// ledger cache lacks first (a vouchers-only run). Never throws. Log entries, each voucher at
// most one:
//   - a refusal: "<type> voucher with Vch No : <Marg voucher code> on <date> - <engine's text>_";
//   - an error in a voucher: "RTE error while importing  <type> voucher with Vch No : <code> on
//     <date>: <description>_";
//   - an error before the first voucher: "RTE while importing accounting vouchers <d>_", and the
//     importer ends.
conversion::ImportCounts importAccountingVouchers(conversion::ConversionContext& context);

} // namespace vantrel::vouchers
