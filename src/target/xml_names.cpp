/*
 * Builds the converter's element catalogue as constexpr arrays of ElementShape, where each block's
 * children span points at an array defined earlier in the file. Because of this, an array must be
 * defined before any array that refers to it. kMasterRecords gathers the nine record roots, and
 * kVoucherChildren holds the voucher root's children. The four functions at the end only search
 * these static arrays. They compare names exactly and case-sensitively, and every pointer or span
 * they return stays valid for the life of the program.
 */
#include "target/xml_names.h"

#include <algorithm>
#include <array>

namespace vantrel::target {

namespace {

using namespace xml;
using enum ElementContent;

// Leaves are written {name, content}; blocks {name, Elements, children}; list entries add true.

// --- Shared blocks --------------------------------------------------------------------------

// An opening bill of a ledger and a pending bill of a voucher hold the same values.
constexpr ElementShape kBillReferenceValues[] = {
    {kMethod, WholeNumber}, {kSrNo, WholeNumber}, {kRefNo, Text},
    {kDate, Date},          {kDueDate, Date},     {kValue1, Number},
};

// --- Master records -------------------------------------------------------------------------

constexpr ElementShape kAccountGroupChildren[] = {
    {kName, Text},
    {kPrimaryGroup, YesNo},
    {kParentGroupName, Text},
};

// Ledger optional fields are OF0 and OF1. Item optional fields (kItemOptionalFields) run OF0 to
// OF2, and a voucher's OFInfo (kOrderFields) holds only OF1.
constexpr ElementShape kAccountOptionalFields[] = {{kOF0, Text}, {kOF1, Text}};

// The optional fields sit one level deeper than the contact values, so a writer must nest them as
// Address/OF/OF0 rather than Address/OF0.
constexpr ElementShape kAccountAddress[] = {
    {kAddress1, Text},
    {kAddress2, Text},
    {kAddress3, Text},
    {kAddress4, Text},
    {kPINCode, Text},
    {kEmail, Text},
    {kTINNo, Text},
    {kGSTNo, Text},
    {kITPAN, Text},
    {kCountryName, Text},
    {kStateName, Text},
    {kDLNo, Text},
    {kOF, Elements, kAccountOptionalFields},
    {kContact, Text},
    {kTelNo, Text},
    {kTelNoRes, Text},
    {kFax, Text},
    {kMobile, Text},
};

// BillReference is a list entry, so BillByBillDetail may hold several opening bills. Each one
// carries the six kBillReferenceValues.
constexpr ElementShape kOpeningBills[] = {
    {kBillReference, Elements, kBillReferenceValues, true},
};

// BillByBillDetail reaches kBillReferenceValues through kOpeningBills, and voucher BillRefs
// (kInBillDetail) reach the same array. Editing those values changes both places at once.
constexpr ElementShape kAccountChildren[] = {
    {kName, Text},
    {kPrintName, Text},
    {kParentGroup, Text},
    {kOPBal, Number},
    {kBrokerAssigned, YesNo},
    {kBrokerName, Text},
    {kMasterNotes, Text},
    {kAddress, Elements, kAccountAddress},
    {kBillByBillBalancing, YesNo},
    {kBillByBillDetail, Elements, kOpeningBills},
    {kCreditDaysForSale, WholeNumber},
    {kCreditDaysForPurc, WholeNumber},
    {kTaxType, Text},
};

// kVoucherBroker lists the same three names in a separate array, so a change here does not carry
// over to a voucher's Brokers block.
constexpr ElementShape kBrokerChildren[] = {
    {kName, Text},
    {kPrintName, Text},
    {kBrokerCreditAccName, Text},
};

constexpr ElementShape kMaterialCenterChildren[] = {
    {kName, Text},
    {kPrintName, Text},
    {kPrimaryGroup, YesNo},
};

// This is one of four kinds of opening lot a material-centre entry may hold: batches, MRP lots,
// serial numbers and parameter lots, each as a repeating entry.
constexpr ElementShape kOpeningBatch[] = {
    {kSrNo, WholeNumber},     {kBatchNo, Text},   {kExpiryDate, Date},
    {kMfgDate, Date},         {kQty, Number},     {kQtyAltUnit, Number},
    {kMainUnitPrice, Number}, {kItemMRP, Number}, {kSalesPrice, Number},
};

constexpr ElementShape kOpeningBatches[] = {{kBatchReference, Elements, kOpeningBatch, true}};

constexpr ElementShape kOpeningMrpLot[] = {
    {kSrNo, WholeNumber},    {kItemMRP, Number}, {kQtyInMainUnit, Number},
    {kQtyInAltUnit, Number}, {kAmount, Number},  {kSalesPrice, Number},
};

constexpr ElementShape kOpeningMrpLots[] = {{kMRPDetails, Elements, kOpeningMrpLot, true}};

constexpr ElementShape kOpeningSerialNo[] = {
    {kGridSN, WholeNumber},   {kSerialNo, Text},     {kMainQty, Number}, {kAltQty, Number},
    {kMainUnitPrice, Number}, {kSalesPrice, Number}, {kMRP, Number},
};

constexpr ElementShape kOpeningSerialNos[] = {
    {kItemSerialNoDetail, Elements, kOpeningSerialNo, true},
};

constexpr ElementShape kOpeningParamLot[] = {
    {kSrNo, WholeNumber},  {kParam1, Text},   {kBCNMode, WholeNumber},
    {kMainQty, Number},    {kAltQty, Number}, {kMainUnitPrice, Number},
    {kSalesPrice, Number}, {kMRP, Number},    {kBCN, Text},
};

constexpr ElementShape kOpeningParamLots[] = {
    {kParamStockDetails, Elements, kOpeningParamLot, true},
};

// The full path to an opening batch is
// Item/OPStockDetails/OPMCStockDetail/PendingBatches/BatchReference. Only OPMCStockDetail and the
// innermost entries repeat.
constexpr ElementShape kOpeningStockAtCentre[] = {
    {kSrNo, WholeNumber},
    {kMCName, Text},
    {kOPStockMainUnit, Number},
    {kOPStockAltUnit, Number},
    {kAmount, Number},
    {kPendingBatches, Elements, kOpeningBatches},
    {kMRPOpStockDet, Elements, kOpeningMrpLots},
    {kItemSerialNoEntries, Elements, kOpeningSerialNos},
    {kParamStockEntries, Elements, kOpeningParamLots},
};

constexpr ElementShape kOpeningStock[] = {
    {kOPMCStockDetail, Elements, kOpeningStockAtCentre, true},
};

constexpr ElementShape kItemAlias[] = {{kAlias, Text}};

// The item holds one MultipleItemAliases block, which may contain several MultipleAlias entries of
// one Alias each.
constexpr ElementShape kItemAliases[] = {{kMultipleAlias, Elements, kItemAlias, true}};

constexpr ElementShape kItemOptionalFields[] = {{kOF0, Text}, {kOF1, Text}, {kOF2, Text}};

constexpr ElementShape kItemAddress[] = {
    {kAddress1, Text},
    {kAddress2, Text},
    {kOF, Elements, kItemOptionalFields},
};

// Alias appears here both as a direct leaf and inside MultipleItemAliases. findChild on an item
// with kAlias returns the leaf, because it looks at direct children only.
constexpr ElementShape kItemChildren[] = {
    {kName, Text},
    {kPrintName, Text},
    {kParentGroup, Text},
    {kMainUnit, Text},
    {kAltUnitReq, YesNo},
    {kAltUnit, Text},
    {kOPStockInAltUnit, Number},
    {kConversionFactor, Number},
    {kOPStockInMainUnit, Number},
    {kOPAmount, Number},
    {kOPStockDetails, Elements, kOpeningStock},
    {kBatchByBatchDetails, YesNo},
    {kBatchSpecifyDate, WholeNumber},
    {kEnableMultiParamStock, YesNo},
    {kMaintainSerialNoTracking, YesNo},
    {kEnableMRPWiseStock, YesNo},
    {kMasterNotes, Text},
    {kConFactorType, WholeNumber},
    {kHSNCode, Text},
    {kTaxCategory, Text},
    {kTaxRateLocal, Number},
    {kTaxRateLocal1, Number},
    {kTaxRateCentral, Number},
    {kSchgRateLocal, Number},
    {kSchgRateCentral, Number},
    {kPercentOfAmount, Number},
    {kMRP, Number},
    {kPurchasePrice, Number},
    {kPurcDiscount, Number},
    {kSalePrice, Number},
    {kAlias, Text},
    {kMultipleItemAliases, Elements, kItemAliases},
    {kAddress, Elements, kItemAddress},
};

// The sale and purchase types differ only in the element that names their account.
constexpr std::array<ElementShape, 19> taxTypeChildren(std::string_view account) {
    // The outer braces initialise the std::array and the inner braces its built-in array. More
    // than 19 entries fails to compile, while fewer would leave trailing shapes with an empty
    // name. The account element given by the caller is the ninth entry.
    return {{
        {kCode, WholeNumber},
        {kName, Text},
        {kTmpStamp, WholeNumber},
        {kTaxable, YesNo},
        {kTmpTaxAppliedThroughBS, YesNo},
        {kTmpMultiTaxThroughBS, YesNo},
        {kTmpTaxType, WholeNumber},
        {kVATGSTType, WholeNumber},
        {account, Text},
        {kServiceAccName, Text},
        {kType, WholeNumber},
        {kInputTaxCredit, YesNo},
        {kPercentOfAmount, Number},
        {kVRCNum, Text},
        {kTmpCode, WholeNumber},
        {kTmpSalePurcAccCode, WholeNumber},
        {kTmpServiceAccCode, WholeNumber},
        {kSingleBSForMultiRate, YesNo},
        {kMasterType, WholeNumber},
    }};
}

// Both calls run at compile time. kMasterRecords takes spans over these std::arrays, so they must
// be defined above it.
constexpr auto kSaleTypeChildren = taxTypeChildren(kSaleAccount);
constexpr auto kPurchaseTypeChildren = taxTypeChildren(kPurchaseAccount);

// A bill sundry is a flat record: every child is a leaf, so findChild on any of them yields
// nullptr.
constexpr ElementShape kBillSundryChildren[] = {
    {kName, Text},
    {kPrintName, Text},
    {kType, WholeNumber},
    {kRoundOffNearestVal, Number},
    {kPercentOfAmount, Number},
    {kIncludeListAmt, YesNo},
    {kTmpAffectBillAmtInPurc, YesNo},
    {kTmpAffectBillAmtInSale, YesNo},
    {kNoOfPBS, WholeNumber},
    {kIncludeTaxAmt, YesNo},
    {kIncludeSTAmt, YesNo},
    {kAffectAccountingInSale, YesNo},
    {kAffectAccountingInPurc, YesNo},
    {kAdjustSaleInPartyAmt, YesNo},
    {kAdjustPurcInPartyAmt, YesNo},
    {kSalesAccName, Text},
    {kPurcAccName, Text},
    {kAffactSale, YesNo},
    {kAffactPurc, YesNo},
    {kAdjustInSaleAmt, YesNo},
    {kAdjustInPurcAmt, YesNo},
};

// These are the rate values of one dated entry, reached by
// TaxCategory/BranchEntries/BranchTaxDetail/DateWiseInfo/DateWiseTaxInfo. BranchTaxDetail and
// DateWiseTaxInfo repeat, but DateWiseInfo does not.
constexpr ElementShape kTaxRates[] = {
    {kTaxRateLocal, Number},
    {kTaxRateLocal1, Number},
    {kTaxRateCentral, Number},
    {kSchgRateLocal, Number},
    {kSchgRateCentral, Number},
    {kPriceWiseTaxInfoTaxRateLocal, Number},
    {kPriceWiseTaxInfoTaxRateLocal1, Number},
    {kPriceWiseTaxInfoTaxRateCentral, Number},
    {kPriceWiseTaxInfoSchgRateLocal, Number},
    {kPriceWiseTaxInfoSchgRateCentral, Number},
    {kPercentOfAmount, Number},
    {kCessRequired, YesNo},
    {kVATGSTType, WholeNumber},
};

constexpr ElementShape kInDateWiseInfo[] = {{kDateWiseTaxInfo, Elements, kTaxRates, true}};

constexpr ElementShape kInBranchTaxDetail[] = {{kDateWiseInfo, Elements, kInDateWiseInfo}};

constexpr ElementShape kInBranchEntries[] = {
    {kBranchTaxDetail, Elements, kInBranchTaxDetail, true}};

constexpr ElementShape kTaxCategoryChildren[] = {
    {kName, Text},
    {kBranchEntries, Elements, kInBranchEntries},
};

// ItemGroup and Unit are deliberately absent, so masterRecordShape answers nullptr for them.
constexpr ElementShape kMasterRecords[] = {
    {kAccountGroup, Elements, kAccountGroupChildren},
    {kAccount, Elements, kAccountChildren},
    {kBroker, Elements, kBrokerChildren},
    {kItem, Elements, kItemChildren},
    {kMaterialCenter, Elements, kMaterialCenterChildren},
    {kSaleType, Elements, kSaleTypeChildren},
    {kPurchaseType, Elements, kPurchaseTypeChildren},
    {kBillSundry, Elements, kBillSundryChildren},
    {kTaxCategory, Elements, kTaxCategoryChildren},
};

// --- Voucher document -----------------------------------------------------------------------

constexpr ElementShape kInBillingDetails[] = {
    {kPartyName, Text},
    {kMobileNo, Text},
    {kAddress1, Text},
};

constexpr ElementShape kOrderFields[] = {{kOF1, Text}};

// OFInfo nests kOrderFields, so a voucher's OF1 is written VchOtherInfoDetails/OFInfo/OF1.
constexpr ElementShape kOtherInfo[] = {
    {kOFInfo, Elements, kOrderFields},
    {kPurchaseBillNo, Text},
    {kPurchaseBillDate, Date},
    {kVchNotes, Text},
};

constexpr ElementShape kVoucherBroker[] = {
    {kName, Text},
    {kPrintName, Text},
    {kBrokerCreditAccName, Text},
};

// The name Broker is a repeating block here but a Text leaf in kAccountingDetail. A lookup must
// start from the right parent to get the right content kind.
constexpr ElementShape kVoucherBrokers[] = {{kBroker, Elements, kVoucherBroker, true}};

// Unlike an opening batch, a voucher batch adds Date and QtyMainUnit and has no MainUnitPrice.
constexpr ElementShape kBatchDetail[] = {
    {kDate, Date},       {kSrNo, WholeNumber},  {kBatchNo, Text},       {kMfgDate, Date},
    {kExpiryDate, Date}, {kQty, Number},        {kQtyMainUnit, Number}, {kQtyAltUnit, Number},
    {kItemMRP, Number},  {kSalesPrice, Number},
};

constexpr ElementShape kInBatchEntries[] = {{kBatchDetails, Elements, kBatchDetail, true}};

// Unlike kOpeningSerialNo, a voucher serial line adds Date and drops MainUnitPrice.
constexpr ElementShape kSerialNoDetail[] = {
    {kDate, Date},  {kGridSN, WholeNumber}, {kSerialNo, Text}, {kMainQty, Number},
    {kMRP, Number}, {kSalesPrice, Number},  {kAltQty, Number},
};

constexpr ElementShape kSerialNoEntries[] = {
    {kItemSerialNoDetail, Elements, kSerialNoDetail, true},
};

// Unlike kOpeningParamLot, a voucher parameter line adds Date and drops BCNMode and MainUnitPrice.
constexpr ElementShape kParamDetail[] = {
    {kDate, Date},      {kSrNo, WholeNumber}, {kBCN, Text},          {kParam1, Text},
    {kMainQty, Number}, {kMRP, Number},       {kSalesPrice, Number}, {kAltQty, Number},
};

constexpr ElementShape kParamEntries[] = {{kParamStockDetails, Elements, kParamDetail, true}};

constexpr ElementShape kItemDescription[] = {
    {kDescription1, Text}, {kDescription2, Text},      {kTmpSrNo, WholeNumber},
    {kFreeQty, Number},    {kFreeQtyMainUnit, Number},
};

// Each item line repeats the voucher's Date, VchType and VchNo alongside its own SrNo. It nests
// batch, serial, parameter and description blocks; only the first three of these hold repeating
// entries.
constexpr ElementShape kInItemDetail[] = {
    {kDate, Date},
    {kVchType, WholeNumber},
    {kVchNo, Text},
    {kSrNo, WholeNumber},
    {kItemName, Text},
    {kQty, Number},
    {kQtyMainUnit, Number},
    {kQtyAltUnit, Number},
    {kUnitName, Text},
    {kAltUnitName, Text},
    {kDiscount, Number},
    {kDiscountPercent, Number},
    {kTmpDiscountBasis, WholeNumber},
    {kPrice, Number},
    {kPriceAltUnit, Number},
    {kAmt, Number},
    {kTaxBeforeSurcharge, Number},
    {kTaxBeforeSurcharge1, Number},
    {kSTSurchargeAmt, Number},
    {kSTSurchargePrcent, Number},
    {kSTPercent, Number},
    {kSTPercent1, Number},
    {kNettAmount, Number},
    {kSTAmount, Number},
    {kListPrice, Number},
    {kMC, Text},
    {kIsReturnQty, YesNo},
    {kItemMastMRPEnabled, YesNo},
    {kItemMRP, Number},
    {kSalesPrice, Number},
    {kBatchEntries, Elements, kInBatchEntries},
    {kItemSerialNoEntries, Elements, kSerialNoEntries},
    {kParamStockEntries, Elements, kParamEntries},
    {kItemDescInfo, Elements, kItemDescription},
};

constexpr ElementShape kInItemEntries[] = {{kItemDetail, Elements, kInItemDetail, true}};

// This holds the six bill-reference values plus Value2, MainTranPrice and TranType. It is its own
// array, so changes to kBillReferenceValues do not reach it.
constexpr ElementShape kChallanReference[] = {
    {kMethod, WholeNumber}, {kSrNo, WholeNumber},     {kRefNo, Text},
    {kDate, Date},          {kDueDate, Date},         {kValue1, Number},
    {kValue2, Number},      {kMainTranPrice, Number}, {kTranType, WholeNumber},
};

// ChallanRefs is both the repeating entry and the block of values; no wrapper element sits between
// ChallanDetail and the references. BillRefs under BillDetail is built the same way.
constexpr ElementShape kInChallanDetail[] = {
    {kMasterName1, Text},
    {kMasterName2, Text},
    {kChallanRefs, Elements, kChallanReference, true},
};

constexpr ElementShape kInPendingChallans[] = {{kChallanDetail, Elements, kInChallanDetail, true}};

constexpr ElementShape kBillSundryDetail[] = {
    {kSrNo, WholeNumber},    {kBSName, Text}, {kPercentVal, Number}, {kAmt, Number},
    {kVchType, WholeNumber}, {kVchNo, Text},  {kDate, Date},
};

constexpr ElementShape kInBillSundries[] = {{kBSDetail, Elements, kBillSundryDetail, true}};

// Both BrokerName and Broker are Text leaves on an accounting line.
constexpr ElementShape kAccountingDetail[] = {
    {kDate, Date},         {kVchType, WholeNumber},  {kVchNo, Text},
    {kSrNo, WholeNumber},  {kAccountName, Text},     {kAmountType, WholeNumber},
    {kAmtMainCur, Number}, {kBrokerAssigned, YesNo}, {kBrokerName, Text},
    {kBroker, Text},       {kBrokerInvolved, YesNo},
};

constexpr ElementShape kInAccEntries[] = {{kAccDetail, Elements, kAccountingDetail, true}};

// This reuses kBillReferenceValues, so a voucher's pending bill and a ledger's opening bill accept
// exactly the same values.
constexpr ElementShape kInBillDetail[] = {
    {kMasterName1, Text},
    {kBillRefs, Elements, kBillReferenceValues, true},
};

constexpr ElementShape kPendingBills[] = {{kBillDetail, Elements, kInBillDetail, true}};

// These twenty elements are the shared child list for every voucher type. The root element's name
// alone tells the types apart.
constexpr ElementShape kVoucherChildren[] = {
    {kVchType, WholeNumber},
    {kVchSeriesName, Text},
    {kDate, Date},
    {kVchNo, Text},
    {kMasterName1, Text},
    {kMasterName2, Text},
    {kTmpVchSeriesCode, WholeNumber},
    {kBillingDetails, Elements, kInBillingDetails},
    {kBrokerInvolved, YesNo},
    {kBrokerName, Text},
    {kVchOtherInfoDetails, Elements, kOtherInfo},
    {kBrokers, Elements, kVoucherBrokers},
    {kItemEntries, Elements, kInItemEntries},
    {kPendingChallans, Elements, kInPendingChallans},
    {kSTPTName, Text},
    {kTranType, WholeNumber},
    {kBillSundries, Elements, kInBillSundries},
    {kAccEntries, Elements, kInAccEntries},
    {kFreeQtyUsed, YesNo},
    {kPendingBillDetails, Elements, kPendingBills},
};

} // namespace

// This is a linear scan over the nine roots using exact string_view comparison. For example,
// "Account" matches the second entry, while "account" and "ItemGroup" both return nullptr.
const ElementShape* masterRecordShape(std::string_view root) {
    for (const ElementShape& record : kMasterRecords) {
        if (record.name == root) {
            return &record;
        }
    }
    return nullptr;
}

// The span covers the static kVoucherChildren array, so callers may keep it indefinitely.
std::span<const ElementShape> voucherDocumentChildren() {
    return kVoucherChildren;
}

// This searches only the given level and returns the first entry whose name matches, or nullptr
// for an empty span. For example, looking for kBatchDetails in voucherDocumentChildren() returns
// nullptr, because it sits under ItemEntries/ItemDetail/BatchEntries.
const ElementShape* findChild(std::span<const ElementShape> children, std::string_view name) {
    const auto found =
        std::find_if(children.begin(), children.end(),
                     [name](const ElementShape& child) { return child.name == name; });
    // The pointer refers into whatever the span views; for spans from this catalogue, that is the
    // static arrays above.
    return found == children.end() ? nullptr : &*found;
}

// A leaf has an empty children span, so this returns nullptr for it. For example, looking up
// kAddress under the Account record gives the Address block, but kOF0 under that block gives
// nullptr, because it lives under OF.
const ElementShape* findChild(const ElementShape& parent, std::string_view name) {
    return findChild(parent.children, name);
}

} // namespace vantrel::target
