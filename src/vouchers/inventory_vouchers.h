// The inventory voucher importer: sales, purchases, their returns, challans (as material issues
// and receipts), stock transfers, orders and quotations of the run's date range, one voucher
// document per `mdis` header row, walked in the order of the inventory selection.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/import_counts.h"
#include "vouchers/voucher_types.h"

#include <string>
#include <string_view>

namespace vantrel::vouchers {

// The status caption's prefix while vouchers are imported.
inline constexpr std::string_view kInventoryCaption = "Importing Dual Inv Vch.(";

inline constexpr std::string_view kSaleReturnAlert =
    "Kindly enable sale return in sales vouchers from Inventory configurations in Pelm!";
inline constexpr std::string_view kPurchaseReturnAlert =
    "Kindly enable purchase return in purchase vouchers from Inventory configurations in Pelm!";
inline constexpr std::string_view kFreeQuantityAlert =
    "Kindly enable free quantity in vouchers from Inventory configurations in Pelm!";

inline constexpr std::string_view kBreakageSeries = "Breakage";

// Imports the inventory vouchers of context.settings' date range (the two selections fill
// context.inventoryVoucherCodes; a voucher that is not saved leaves it again, so that its
// postings reach the accounting selection). Names codes the caches lack first (a vouchers-only
// run). Never throws. Log entries, each voucher at most one:
//   - a check that holds: "<type> voucher with Vch No : <entry number> - <reason>_", the
//     entry number being the number the voucher would have been saved under when the row has
//     none (a challan);
//   - a refusal: "<type> voucher with Vch No : <number> on <date> - <engine's text>_";
//   - an error in a voucher: "Error while importing  <type> voucher with Vch No : <entry number>
//     on <date>: <description>_";
//   - an error before the first voucher: "RTE while importing inventory vouchers <d>_", and the
//     importer ends.
conversion::ImportCounts importInventoryVouchers(conversion::ConversionContext& context);

// --- Decisions over one header, pure --------------------------------------------------------

// The two-digit tax code of a state named as the state table names it (any case); "" when none.
std::string_view taxCodeOfState(std::string_view stateName);

// The sale/purchase type a voucher names: under GST, the local or central multi-rate type by the
// company's and the party's state (a party without a state is local), overruled by the CGST
// amount when the voucher carries tax; under VAT, the local type, or the export or import type
// for a party of "OTHER STATE". "" for a type without one.
std::string saleTypeName(VoucherType type,
                         bool gst,
                         std::string_view companyState,
                         std::string_view partyState,
                         double taxamo,
                         double cgstamo);

// "Remark1 - r1\r\nRemark3 - r3\r\n" for the non-blank remarks, in order.
std::string voucherNotes(const std::string (&remarks)[4]);

} // namespace vantrel::vouchers
