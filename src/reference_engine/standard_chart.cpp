/*
 * Holds the fixed tables a new company is seeded from and the lookups over them: voucher and
 * master types to root element and display names, which voucher types move stock, and state and
 * country names to codes. Each lookup walks its small constant array from the front and returns
 * the first match, or an empty view, 0 or "Master" when nothing matches. State and country names
 * are matched after trimming blanks and ignoring case byte by byte.
 */
#include "reference_engine/standard_chart.h"

#include "target/state_codes.h"
#include "target/xml_names.h"

#include <array>
#include <cctype>

namespace vantrel::reference_engine {

namespace {

namespace mt = target::master_type;
namespace xml = target::xml;

// Rows run primary groups, then sub-groups, then ledgers, so a seeder that creates them in order
// always finds a row's parent already made. A name may recur under another type, as "Purchase",
// "Suspense Account" and "Profit & Loss" do as both group and ledger; the type keeps them apart.
// Only "Rounded Off (-)" among the bill sundries leaves the additive flag at its default false.
constexpr SeededMaster kStandardMasters[] = {
    // Primary account groups.
    {mt::kAccountGroup, "Capital Account", ""},
    {mt::kAccountGroup, "Current Assets", ""},
    {mt::kAccountGroup, "Current Liabilities", ""},
    {mt::kAccountGroup, "Fixed Assets", ""},
    {mt::kAccountGroup, "Investments", ""},
    {mt::kAccountGroup, "Loans (Liability)", ""},
    {mt::kAccountGroup, "Pre-Operative Expenses", ""},
    {mt::kAccountGroup, "Profit & Loss", ""},
    {mt::kAccountGroup, "Revenue Accounts", ""},
    {mt::kAccountGroup, "Suspense Account", ""},
    // Standard sub-groups.
    {mt::kAccountGroup, "Reserves & Surplus", "Capital Account"},
    {mt::kAccountGroup, "Bank Accounts", "Current Assets"},
    {mt::kAccountGroup, "Cash-in-hand", "Current Assets"},
    {mt::kAccountGroup, "Loans & Advances (Asset)", "Current Assets"},
    {mt::kAccountGroup, "Securities & Deposits (Asset)", "Current Assets"},
    {mt::kAccountGroup, "Stock-in-hand", "Current Assets"},
    {mt::kAccountGroup, "Sundry Debtors", "Current Assets"},
    {mt::kAccountGroup, "Duties & Taxes", "Current Liabilities"},
    {mt::kAccountGroup, "Provisions/Expenses Payable", "Current Liabilities"},
    {mt::kAccountGroup, "Sundry Creditors", "Current Liabilities"},
    {mt::kAccountGroup, "Bank O/D Account", "Loans (Liability)"},
    {mt::kAccountGroup, "Secured Loans", "Loans (Liability)"},
    {mt::kAccountGroup, "Unsecured Loans", "Loans (Liability)"},
    {mt::kAccountGroup, "Expenses (Direct/Mfg.)", "Revenue Accounts"},
    {mt::kAccountGroup, "Expenses (Indirect/Admn.)", "Revenue Accounts"},
    {mt::kAccountGroup, "Income (Direct/Opr.)", "Revenue Accounts"},
    {mt::kAccountGroup, "Income (Indirect)", "Revenue Accounts"},
    {mt::kAccountGroup, "Purchase", "Revenue Accounts"},
    {mt::kAccountGroup, "Sale", "Revenue Accounts"},
    // Standard ledgers.
    {mt::kAccount, "Cash", "Cash-in-hand"},
    {mt::kAccount, "Sales", "Sale"},
    {mt::kAccount, "Purchase", "Purchase"},
    {mt::kAccount, "CGST Output", "Duties & Taxes"},
    {mt::kAccount, "SGST Output", "Duties & Taxes"},
    {mt::kAccount, "IGST Output", "Duties & Taxes"},
    {mt::kAccount, "CGST Input", "Duties & Taxes"},
    {mt::kAccount, "SGST Input", "Duties & Taxes"},
    {mt::kAccount, "IGST Input", "Duties & Taxes"},
    {mt::kAccount, "Cess on gst Output", "Duties & Taxes"},
    {mt::kAccount, "Cess on gst Input", "Duties & Taxes"},
    {mt::kAccount, "Rounded Off", "Expenses (Indirect/Admn.)"},
    {mt::kAccount, "Miscellaneous Expenses", "Expenses (Indirect/Admn.)"},
    {mt::kAccount, "Suspense Account", "Suspense Account"},
    {mt::kAccount, "Profit & Loss", "Profit & Loss"},
    // Bill sundries.
    {mt::kBillSundry, "CGST", "", true},
    {mt::kBillSundry, "SGST", "", true},
    {mt::kBillSundry, "IGST", "", true},
    {mt::kBillSundry, "VAT", "", true},
    {mt::kBillSundry, "Cess on GST", "", true},
    {mt::kBillSundry, "Rounded Off (+)", "", true},
    {mt::kBillSundry, "Rounded Off (-)", ""},
    // Material centre.
    {mt::kMaterialCentre, "Main Store", ""},
    // The standard sale and purchase types vouchers may name besides the converter's own.
    {mt::kSaleType, "Local-TaxIncl.", ""},
    {mt::kSaleType, "Central-TaxIncl.", ""},
    {mt::kSaleType, "VAT MultiRate Local", ""},
    {mt::kSaleType, "VAT MultiRate Export", ""},
    {mt::kPurchaseType, "VAT MultiRate Import", ""},
};

// None of these has a parent, and no row here is in kStandardMasters, so a company holds them only
// when they are seeded separately.
constexpr SeededMaster kGstTaxCategories[] = {
    {mt::kTaxCategory, "GST 0%", ""},  {mt::kTaxCategory, "GST 0.25%", ""},
    {mt::kTaxCategory, "GST 3%", ""},  {mt::kTaxCategory, "GST 5%", ""},
    {mt::kTaxCategory, "GST 12%", ""}, {mt::kTaxCategory, "GST 18%", ""},
    {mt::kTaxCategory, "GST 28%", ""},
};

// Holds the same twenty types as kVoucherKinds, so every type given a main series also has a root
// element name.
constexpr target::VoucherType kMainSeriesTypes[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                    12, 13, 14, 15, 16, 17, 18, 19, 26, 61};

// `inventory` is what isInventoryVoucher returns; in the table the accounting types 14 to 19 and
// type 61 are false and every other type is true.
struct VoucherKind {
    target::VoucherType type;
    std::string_view element;
    bool inventory;
};

constexpr VoucherKind kVoucherKinds[] = {
    {2, xml::kPurchase, true},        {3, xml::kSaleReturn, true},
    {4, xml::kMaterialReceipt, true}, {5, xml::kStockTransfer, true},
    {6, xml::kProduction, true},      {7, xml::kUnassemble, true},
    {8, xml::kStockJournal, true},    {9, xml::kSale, true},
    {10, xml::kPurchaseReturn, true}, {11, xml::kMaterialIssue, true},
    {12, xml::kSaleOrder, true},      {13, xml::kPurchaseOrder, true},
    {14, xml::kReceipt, false},       {15, xml::kContra, false},
    {16, xml::kJournal, false},       {17, xml::kDrNote, false},
    {18, xml::kCrNote, false},        {19, xml::kPayment, false},
    {26, xml::kSaleQuotation, true},  {61, xml::kPhysicalStock, false},
};

// An empty `element` makes masterElementName return the same empty view as an unknown type, while
// `display` still names the kind in error texts.
struct MasterKind {
    target::MasterType type;
    std::string_view element;
    std::string_view display;
};

// Item groups and units have no record the engine takes: it makes them itself for an item.
constexpr MasterKind kMasterKinds[] = {
    {mt::kAccountGroup, xml::kAccountGroup, "Account Group"},
    {mt::kAccount, xml::kAccount, "Account"},
    {mt::kItemGroup, "", "Item Group"},
    {mt::kItem, xml::kItem, "Item"},
    {mt::kUnit, "", "Unit"},
    {mt::kBillSundry, xml::kBillSundry, "Bill Sundry"},
    {mt::kMaterialCentre, xml::kMaterialCenter, "Material Centre"},
    {mt::kSaleType, xml::kSaleType, "Sale Type"},
    {mt::kPurchaseType, xml::kPurchaseType, "Purchase Type"},
    {mt::kBroker, xml::kBroker, "Broker"},
    {mt::kTaxCategory, xml::kTaxCategory, "Tax Category"},
};

struct Country {
    std::string_view name;
    std::int16_t code;
};

// No country uses code 0, which countryCode keeps for a name it does not know.
constexpr Country kCountries[] = {
    {"India", 1},     {"Bangladesh", 2},           {"Nepal", 3}, {"Bhutan", 4},
    {"Sri Lanka", 5}, {"United Arab Emirates", 6}, {"Kenya", 7},
};

// Only the space character is trimmed, not tabs; a text of spaces alone gives an empty view. For "
// India " first is 1 and the last non-space is 5, so the cut is five characters long.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Byte by byte with std::toupper in the current C locale, so "INDIA" matches "india" but a
// multi-byte UTF-8 letter matches only its identical bytes; the cast keeps bytes above 0x7F out of
// negative values.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The span views a static constexpr array, so it stays valid for the whole program.
std::span<const SeededMaster> standardMasters() {
    return kStandardMasters;
}

std::span<const SeededMaster> gstTaxCategories() {
    return kGstTaxCategories;
}

std::span<const target::VoucherType> voucherTypesWithMainSeries() {
    return kMainSeriesTypes;
}

std::string_view voucherElementName(target::VoucherType type) {
    for (const VoucherKind& kind : kVoucherKinds) {
        if (kind.type == type) {
            return kind.element;
        }
    }
    return {};
}

bool isInventoryVoucher(target::VoucherType type) {
    for (const VoucherKind& kind : kVoucherKinds) {
        if (kind.type == type) {
            return kind.inventory;
        }
    }
    return false;
}

std::string_view masterElementName(target::MasterType type) {
    for (const MasterKind& kind : kMasterKinds) {
        if (kind.type == type) {
            return kind.element;
        }
    }
    return {};
}

// An unknown type still gets "Master", so an error text built from it always names a kind.
std::string_view masterKindName(target::MasterType type) {
    for (const MasterKind& kind : kMasterKinds) {
        if (kind.type == type) {
            return kind.display;
        }
    }
    return "Master";
}

std::string_view stateTaxCode(std::string_view stateName) {
    // The name is trimmed once and compared without case against each entry of target::kStateCodes
    // in table order; the first match's code is returned.
    const std::string_view name = trimmed(stateName);
    for (const target::StateCode& state : target::kStateCodes) {
        if (sameIgnoringCase(state.name, name)) {
            return state.code;
        }
    }
    return {};
}

std::int16_t countryCode(std::string_view countryName) {
    // For example " india " trims to "india", which matches "India" and gives 1; "Indiana" differs
    // in length and is rejected before any character is compared.
    const std::string_view name = trimmed(countryName);
    for (const Country& country : kCountries) {
        if (sameIgnoringCase(country.name, name)) {
            return country.code;
        }
    }
    return 0;
}

} // namespace vantrel::reference_engine
