/*
 * Answers every per-type question from one constant table: each accessor scans kTypes for the row
 * whose code matches and returns one column of it. Any code not in the table, 0 included, gets
 * kOtherType, so the accessors never throw and always return a view of a literal. Marg letters
 * turn into codes through two separate letter tables, searched by one template where the first
 * exact match wins and no match gives 0. valueKindOfCode stands apart: a switch over builder kind
 * codes that throws on any code it does not list.
 */
#include "vouchers/voucher_types.h"

#include <stdexcept>
#include <string>

namespace vantrel::vouchers {

namespace {

// One row per type code. The string columns are views of literals so the whole table can be
// constexpr, and an empty view means the type has no such name.
struct TypeRow {
    VoucherType code;
    std::string_view element;
    std::string_view series;
    std::string_view challanSeries;
    std::string_view display;
    std::string_view shortName;
    bool inventory;
};

// Codes are unique here, so row order changes nothing for rowOf. A row with an empty element, such
// as 27 or 31, still supplies series names and its inventory flag. For example, seriesName(5)
// gives "Stk_Trf" while challanSeriesName(5) gives "Main".
constexpr TypeRow kTypes[] = {
    {2, "Purchase", "Purchase", "P_Challan", "Purchase", "Purchase", true},
    {3, "SaleReturn", "S_Return", "SR_Challan", "Sale Return", "SaleRet", true},
    {4, "MaterialReceipt", "M_Receipt", "MR_Challan", "Material Receipt", "MatRec", true},
    {5, "StockTransfer", "Stk_Trf", "Main", "Stock Transfer", "", true},
    {6, "Production", "Main", "Main", "", "", true},
    {7, "Unassemble", "Main", "Main", "", "", true},
    {8, "StockJournal", "Main", "Main", "", "", true},
    {9, "Sale", "Sales", "S_Challan", "Sale", "Sale", true},
    {10, "PurchaseReturn", "P_Return", "PR_Challan", "Purchase Return", "PurRet", true},
    {11, "MaterialIssue", "M_Issue", "MI_Challan", "Material Issue", "MatIss", true},
    {12, "SaleOrder", "Main", "Main", "", "", true},
    {13, "PurchaseOrder", "Main", "Main", "", "", true},
    {14, "Receipt", "Receipt", "Main", "Receipt", "Rcpt", false},
    {15, "Contra", "Main", "Main", "Contra", "Contra", false},
    {16, "Journal", "Journal", "Main", "Journal", "Jrnl", false},
    {17, "DrNote", "Dr_Note", "Main", "Debit Note", "DrNote", false},
    {18, "CrNote", "Cr_Note", "Main", "Credit Note", "CrNote", false},
    {19, "Payment", "Payment", "Main", "Payment", "Pymt", false},
    {26, "SaleQuotation", "Sl_Quot", "Main", "", "", true},
    {27, "", "Main", "Main", "", "", true},
    {31, "", "Main", "Main", "", "", true},
    {61, "PhysicalStock", "Main", "Main", "", "", false},
};

// Fallback row for unlisted codes: no names, "Main" for both series, and not an inventory type, so
// isInventoryType(0) is false.
constexpr TypeRow kOtherType = {0, "", "Main", "Main", "", "", false};

// A linear scan over about twenty rows. The result refers to static storage, so the views taken
// from it outlive any call.
const TypeRow& rowOf(VoucherType type) {
    for (const TypeRow& row : kTypes) {
        if (row.code == type) {
            return row;
        }
    }
    return kOtherType;
}

struct LetterRow {
    std::string_view letter;
    VoucherType code;
};

// Several letters share a code: "R" and "W" both give 3, and "B" and "U" both give 10.
constexpr LetterRow kInventoryLetters[] = {
    {"S", 9}, {"R", 3},  {"W", 3},  {"P", 2},  {"B", 10}, {"U", 10},
    {"D", 4}, {"L", 11}, {"V", 12}, {"X", 13}, {"v", 26},
};

// "YB" and "B" both give 17, and "YF" and "F" both give 18. Whole strings are compared, so "Y"
// alone or "B " with a trailing space matches nothing.
constexpr LetterRow kAccountingLetters[] = {
    {"YB", 17}, {"B", 17}, {"YF", 18}, {"F", 18}, {"G", 19}, {"C", 14}, {"D", 15}, {"Z", 16},
};

// Compares whole strings, case-sensitively, in table order; the first matching row wins and no
// match yields kNone (0).
template <std::size_t N>
VoucherType lookUp(const LetterRow (&table)[N], std::string_view letter) {
    for (const LetterRow& row : table) {
        if (row.letter == letter) {
            return row.code;
        }
    }
    return voucher_type::kNone;
}

} // namespace

std::string_view elementName(VoucherType type) {
    return rowOf(type).element;
}

std::string_view seriesName(VoucherType type) {
    return rowOf(type).series;
}

std::string_view challanSeriesName(VoucherType type) {
    return rowOf(type).challanSeries;
}

std::string_view displayName(VoucherType type) {
    return rowOf(type).display;
}

std::string_view shortName(VoucherType type) {
    return rowOf(type).shortName;
}

bool isInventoryType(VoucherType type) {
    return rowOf(type).inventory;
}

VoucherType inventoryTypeOfLetter(std::string_view letter) {
    return lookUp(kInventoryLetters, letter);
}

VoucherType accountingTypeOfLetter(std::string_view letter) {
    return lookUp(kAccountingLetters, letter);
}

target::ValueKind valueKindOfCode(int code) {
    switch (code) {
    case 1:
        return target::ValueKind::Text;
    case 2:
    case 3:
        return target::ValueKind::WholeNumber;
    case 4:
    case 5:
        return target::ValueKind::Decimal;
    case 6:
    case 8:
        return target::ValueKind::Date;
    case 7:
        return target::ValueKind::YesNo;
    case 12:
        return target::ValueKind::Any;
    default:
        // The message names the rejected code; for example, 9 gives "no value kind has the code
        // 9".
        throw std::invalid_argument("no value kind has the code " + std::to_string(code));
    }
}

} // namespace vantrel::vouchers
