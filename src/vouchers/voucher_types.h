// The Pelm voucher types the converter writes and the Marg letters that name them: per type
// code, the root element of its document, its series and challan series, the name a log entry
// gives it and the short name of a bill reference; and the two letter tables, one for the
// inventory headers of `mdis`, one for the postings of `gledger`.
#pragma once

#include "target/element_builder.h"
#include "target/engine.h"

#include <cstdint>
#include <string_view>

namespace vantrel::vouchers {

using target::VoucherType;

// The type codes the importers decide on.
namespace voucher_type {
constexpr VoucherType kNone = 0; // a Marg letter that is not a voucher to import
constexpr VoucherType kPurchase = 2;
constexpr VoucherType kSaleReturn = 3;
constexpr VoucherType kMaterialReceipt = 4;
constexpr VoucherType kStockTransfer = 5;
constexpr VoucherType kSale = 9;
constexpr VoucherType kPurchaseReturn = 10;
constexpr VoucherType kMaterialIssue = 11;
constexpr VoucherType kSaleOrder = 12;
constexpr VoucherType kPurchaseOrder = 13;
constexpr VoucherType kReceipt = 14;
constexpr VoucherType kContra = 15;
constexpr VoucherType kJournal = 16;
constexpr VoucherType kDrNote = 17;
constexpr VoucherType kCrNote = 18;
constexpr VoucherType kPayment = 19;
constexpr VoucherType kSaleQuotation = 26;
} // namespace voucher_type

// The root element of the type's document; empty for a type the converter never writes.
std::string_view elementName(VoucherType type);
// The series a voucher of the type goes to; "Main" for a type without its own.
std::string_view seriesName(VoucherType type);
// The series a challan of the type goes to; "Main" for a type without challans.
std::string_view challanSeriesName(VoucherType type);
// How log entries name the type ("Sale", "Material Issue"); empty for orders and quotations.
std::string_view displayName(VoucherType type);
// How bill references name the type ("SaleRet"); empty where there is none.
std::string_view shortName(VoucherType type);
// True for the types that move stock.
bool isInventoryType(VoucherType type);

// The type of an `mdis` row by its trimmed `Type`. Letters are exact: "v" is a sale quotation,
// "V" a sale order. 0 for any other text.
VoucherType inventoryTypeOfLetter(std::string_view letter);
// The type of a `gledger` row by its trimmed `Type`; "B" and "D" mean other types here than in
// `mdis`. 0 for any other text.
VoucherType accountingTypeOfLetter(std::string_view letter);

// The value kind of a builder kind code as the voucher sections are written down: 1 text, 2-3
// whole numbers, 4-5 decimal numbers, 6 and 8 dates, 7 yes/no, 12 any. Any other code is a
// programming error and throws std::invalid_argument.
target::ValueKind valueKindOfCode(int code);

} // namespace vantrel::vouchers
