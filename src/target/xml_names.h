// The XML the converter hands to Pelm's engine: the element names of every master record and of
// the voucher document, spelled exactly as the engine spells them, and which element may hold
// which. The importers that write records and the reference engine that judges them both read
// this one catalogue, so a name misspelt on one side cannot pass unnoticed on the other.
//
// Every name is a string literal, so `name.data()` is NUL-terminated and can go straight to
// pugixml.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vantrel::target {

// The longest master, series or party name the engine keeps, in characters (not bytes).
inline constexpr std::size_t kMaxNameCharacters = 40;

namespace xml {

// --- Master record roots --------------------------------------------------------------------

inline constexpr std::string_view kAccountGroup = "AccountGroup";
inline constexpr std::string_view kAccount = "Account";
inline constexpr std::string_view kBroker = "Broker";
inline constexpr std::string_view kItem = "Item";
inline constexpr std::string_view kMaterialCenter = "MaterialCenter";
inline constexpr std::string_view kSaleType = "SaleType";
inline constexpr std::string_view kPurchaseType = "PurchaseType";
inline constexpr std::string_view kBillSundry = "BillSundry";
inline constexpr std::string_view kTaxCategory = "TaxCategory";
// The engine takes no item group or unit record from the converter; it makes these itself when
// an item names one the company does not hold.
inline constexpr std::string_view kItemGroup = "ItemGroup";
inline constexpr std::string_view kUnit = "Unit";

// --- Voucher document roots, one per voucher type -------------------------------------------

inline constexpr std::string_view kPurchase = "Purchase";
inline constexpr std::string_view kSaleReturn = "SaleReturn";
inline constexpr std::string_view kMaterialReceipt = "MaterialReceipt";
inline constexpr std::string_view kStockTransfer = "StockTransfer";
inline constexpr std::string_view kProduction = "Production";
inline constexpr std::string_view kUnassemble = "Unassemble";
inline constexpr std::string_view kStockJournal = "StockJournal";
inline constexpr std::string_view kSale = "Sale";
inline constexpr std::string_view kPurchaseReturn = "PurchaseReturn";
inline constexpr std::string_view kMaterialIssue = "MaterialIssue";
inline constexpr std::string_view kSaleOrder = "SaleOrder";
inline constexpr std::string_view kPurchaseOrder = "PurchaseOrder";
inline constexpr std::string_view kReceipt = "Receipt";
inline constexpr std::string_view kContra = "Contra";
inline constexpr std::string_view kJournal = "Journal";
inline constexpr std::string_view kDrNote = "DrNote";
inline constexpr std::string_view kCrNote = "CrNote";
inline constexpr std::string_view kPayment = "Payment";
inline constexpr std::string_view kSaleQuotation = "SaleQuotation";
inline constexpr std::string_view kPhysicalStock = "PhysicalStock";

// --- Shared by several records --------------------------------------------------------------

inline constexpr std::string_view kName = "Name";
inline constexpr std::string_view kPrintName = "PrintName";
inline constexpr std::string_view kMasterNotes = "MasterNotes";
inline constexpr std::string_view kPrimaryGroup = "PrimaryGroup";
inline constexpr std::string_view kParentGroup = "ParentGroup";
inline constexpr std::string_view kAddress = "Address";
inline constexpr std::string_view kAddress1 = "Address1";
inline constexpr std::string_view kAddress2 = "Address2";
inline constexpr std::string_view kAddress3 = "Address3";
inline constexpr std::string_view kAddress4 = "Address4";
inline constexpr std::string_view kOF = "OF";
inline constexpr std::string_view kOF0 = "OF0";
inline constexpr std::string_view kOF1 = "OF1";
inline constexpr std::string_view kOF2 = "OF2";
inline constexpr std::string_view kType = "Type";
inline constexpr std::string_view kPercentOfAmount = "PercentOfAmount";
inline constexpr std::string_view kVATGSTType = "VATGSTType";
inline constexpr std::string_view kBrokerName = "BrokerName";
inline constexpr std::string_view kBrokerCreditAccName = "BrokerCreditAccName";
inline constexpr std::string_view kSrNo = "SrNo";
inline constexpr std::string_view kDate = "Date";
inline constexpr std::string_view kAmount = "Amount";
inline constexpr std::string_view kSalesPrice = "SalesPrice";
inline constexpr std::string_view kMRP = "MRP";
inline constexpr std::string_view kItemMRP = "ItemMRP";
inline constexpr std::string_view kMainQty = "MainQty";
inline constexpr std::string_view kAltQty = "AltQty";
inline constexpr std::string_view kMainUnitPrice = "MainUnitPrice";
inline constexpr std::string_view kQty = "Qty";
inline constexpr std::string_view kQtyAltUnit = "QtyAltUnit";
inline constexpr std::string_view kBatchNo = "BatchNo";
inline constexpr std::string_view kMfgDate = "MfgDate";
inline constexpr std::string_view kExpiryDate = "ExpiryDate";
inline constexpr std::string_view kItemSerialNoEntries = "ItemSerialNoEntries";
inline constexpr std::string_view kItemSerialNoDetail = "ItemSerialNoDetail";
inline constexpr std::string_view kGridSN = "GridSN";
inline constexpr std::string_view kSerialNo = "SerialNo";
inline constexpr std::string_view kParamStockEntries = "ParamStockEntries";
inline constexpr std::string_view kParamStockDetails = "ParamStockDetails";
inline constexpr std::string_view kParam1 = "Param1";
inline constexpr std::string_view kBCN = "BCN";
inline constexpr std::string_view kTaxRateLocal = "TaxRateLocal";
inline constexpr std::string_view kTaxRateLocal1 = "TaxRateLocal1";
inline constexpr std::string_view kTaxRateCentral = "TaxRateCentral";
inline constexpr std::string_view kSchgRateLocal = "SchgRateLocal";
inline constexpr std::string_view kSchgRateCentral = "SchgRateCentral";

// A bill reference: an opening bill of a ledger, a pending bill of a voucher, a challan link.
inline constexpr std::string_view kMethod = "Method";
inline constexpr std::string_view kRefNo = "RefNo";
inline constexpr std::string_view kDueDate = "DueDate";
inline constexpr std::string_view kValue1 = "Value1";
inline constexpr std::string_view kValue2 = "Value2";

// --- Account group --------------------------------------------------------------------------

inline constexpr std::string_view kParentGroupName = "ParentGroupName";

// --- Account (ledger) -----------------------------------------------------------------------

inline constexpr std::string_view kOPBal = "OPBal";
inline constexpr std::string_view kBrokerAssigned = "BrokerAssigned";
inline constexpr std::string_view kPINCode = "PINCode";
inline constexpr std::string_view kEmail = "Email";
inline constexpr std::string_view kTINNo = "TINNo";
inline constexpr std::string_view kGSTNo = "GSTNo";
inline constexpr std::string_view kITPAN = "ITPAN";
inline constexpr std::string_view kCountryName = "CountryName";
inline constexpr std::string_view kStateName = "StateName";
inline constexpr std::string_view kDLNo = "DLNo";
inline constexpr std::string_view kContact = "Contact";
inline constexpr std::string_view kTelNo = "TelNo";
inline constexpr std::string_view kTelNoRes = "TelNoRes";
inline constexpr std::string_view kFax = "Fax";
inline constexpr std::string_view kMobile = "Mobile";
inline constexpr std::string_view kBillByBillBalancing = "BillByBillBalancing";
inline constexpr std::string_view kBillByBillDetail = "BillByBillDetail";
inline constexpr std::string_view kBillReference = "BillReference";
inline constexpr std::string_view kCreditDaysForSale = "CreditDaysForSale";
inline constexpr std::string_view kCreditDaysForPurc = "CreditDaysForPurc";
inline constexpr std::string_view kTaxType = "TaxType";

// --- Item and its opening stock -------------------------------------------------------------

inline constexpr std::string_view kMainUnit = "MainUnit";
inline constexpr std::string_view kAltUnitReq = "AltUnitReq";
inline constexpr std::string_view kAltUnit = "AltUnit";
inline constexpr std::string_view kOPStockInAltUnit = "OPStockInAltUnit";
inline constexpr std::string_view kConversionFactor = "ConversionFactor";
inline constexpr std::string_view kOPStockInMainUnit = "OPStockInMainUnit";
inline constexpr std::string_view kOPAmount = "OPAmount";
inline constexpr std::string_view kOPStockDetails = "OPStockDetails";
inline constexpr std::string_view kOPMCStockDetail = "OPMCStockDetail";
inline constexpr std::string_view kMCName = "MCName";
inline constexpr std::string_view kOPStockMainUnit = "OPStockMainUnit";
inline constexpr std::string_view kOPStockAltUnit = "OPStockAltUnit";
inline constexpr std::string_view kPendingBatches = "PendingBatches";
inline constexpr std::string_view kBatchReference = "BatchReference";
inline constexpr std::string_view kMRPOpStockDet = "MRPOpStockDet";
inline constexpr std::string_view kMRPDetails = "MRPDetails";
inline constexpr std::string_view kQtyInMainUnit = "QtyInMainUnit";
inline constexpr std::string_view kQtyInAltUnit = "QtyInAltUnit";
inline constexpr std::string_view kBCNMode = "BCNMode";
inline constexpr std::string_view kBatchByBatchDetails = "BatchByBatchDetails";
inline constexpr std::string_view kBatchSpecifyDate = "BatchSpecifyDate";
inline constexpr std::string_view kEnableMultiParamStock = "EnableMultiParamStock";
inline constexpr std::string_view kMaintainSerialNoTracking = "MaintainSerialNoTracking";
inline constexpr std::string_view kEnableMRPWiseStock = "EnableMRPWiseStock";
inline constexpr std::string_view kConFactorType = "ConFactorType";
inline constexpr std::string_view kHSNCode = "HSNCode";
inline constexpr std::string_view kPurchasePrice = "PurchasePrice";
inline constexpr std::string_view kPurcDiscount = "PurcDiscount";
inline constexpr std::string_view kSalePrice = "SalePrice";
inline constexpr std::string_view kAlias = "Alias";
inline constexpr std::string_view kMultipleItemAliases = "MultipleItemAliases";
inline constexpr std::string_view kMultipleAlias = "MultipleAlias";

// --- Sale and purchase types ----------------------------------------------------------------

inline constexpr std::string_view kCode = "Code";
inline constexpr std::string_view kTmpStamp = "tmpStamp";
inline constexpr std::string_view kTaxable = "Taxable";
inline constexpr std::string_view kTmpTaxAppliedThroughBS = "tmpTaxAppliedThroughBS";
inline constexpr std::string_view kTmpMultiTaxThroughBS = "tmpMultiTaxThroughBS";
inline constexpr std::string_view kTmpTaxType = "tmpTaxType";
inline constexpr std::string_view kSaleAccount = "SaleAccount";
inline constexpr std::string_view kPurchaseAccount = "PurchaseAccount";
inline constexpr std::string_view kServiceAccName = "ServiceAccName";
inline constexpr std::string_view kInputTaxCredit = "InputTaxCredit";
inline constexpr std::string_view kVRCNum = "VRCNum";
inline constexpr std::string_view kTmpCode = "tmpCode";
inline constexpr std::string_view kTmpSalePurcAccCode = "tmpSalePurcAccCode";
inline constexpr std::string_view kTmpServiceAccCode = "tmpServiceAccCode";
inline constexpr std::string_view kSingleBSForMultiRate = "SingleBSForMultiRate";
inline constexpr std::string_view kMasterType = "MasterType";

// --- Bill sundry ----------------------------------------------------------------------------

inline constexpr std::string_view kRoundOffNearestVal = "RoundOffNearestVal";
inline constexpr std::string_view kIncludeListAmt = "IncludeListAmt";
inline constexpr std::string_view kTmpAffectBillAmtInPurc = "tmpAffectBillAmtInPurc";
inline constexpr std::string_view kTmpAffectBillAmtInSale = "tmpAffectBillAmtInSale";
inline constexpr std::string_view kNoOfPBS = "NoOfPBS";
inline constexpr std::string_view kIncludeTaxAmt = "IncludeTaxAmt";
inline constexpr std::string_view kIncludeSTAmt = "IncludeSTAmt";
inline constexpr std::string_view kAffectAccountingInSale = "AffectAccountingInSale";
inline constexpr std::string_view kAffectAccountingInPurc = "AffectAccountingInPurc";
inline constexpr std::string_view kAdjustSaleInPartyAmt = "AdjustSaleInPartyAmt";
inline constexpr std::string_view kAdjustPurcInPartyAmt = "AdjustPurcInPartyAmt";
inline constexpr std::string_view kSalesAccName = "SalesAccName";
inline constexpr std::string_view kPurcAccName = "PurcAccName";
inline constexpr std::string_view kAffactSale = "AffactSale";
inline constexpr std::string_view kAffactPurc = "AffactPurc";
inline constexpr std::string_view kAdjustInSaleAmt = "AdjustInSaleAmt";
inline constexpr std::string_view kAdjustInPurcAmt = "AdjustInPurcAmt";

// --- Tax category ---------------------------------------------------------------------------

inline constexpr std::string_view kBranchEntries = "BranchEntries";
inline constexpr std::string_view kBranchTaxDetail = "BranchTaxDetail";
inline constexpr std::string_view kDateWiseInfo = "DateWiseInfo";
inline constexpr std::string_view kDateWiseTaxInfo = "DateWiseTaxInfo";
inline constexpr std::string_view kPriceWiseTaxInfoTaxRateLocal = "PriceWiseTaxInfoTaxRateLocal";
inline constexpr std::string_view kPriceWiseTaxInfoTaxRateLocal1 = "PriceWiseTaxInfoTaxRateLocal1";
inline constexpr std::string_view kPriceWiseTaxInfoTaxRateCentral =
    "PriceWiseTaxInfoTaxRateCentral";
inline constexpr std::string_view kPriceWiseTaxInfoSchgRateLocal = "PriceWiseTaxInfoSchgRateLocal";
inline constexpr std::string_view kPriceWiseTaxInfoSchgRateCentral =
    "PriceWiseTaxInfoSchgRateCentral";
inline constexpr std::string_view kCessRequired = "CessRequired";

// --- Voucher header -------------------------------------------------------------------------

inline constexpr std::string_view kVchType = "VchType";
inline constexpr std::string_view kVchSeriesName = "VchSeriesName";
inline constexpr std::string_view kVchNo = "VchNo";
inline constexpr std::string_view kMasterName1 = "MasterName1";
inline constexpr std::string_view kMasterName2 = "MasterName2";
inline constexpr std::string_view kTmpVchSeriesCode = "tmpVchSeriesCode";
inline constexpr std::string_view kBillingDetails = "BillingDetails";
inline constexpr std::string_view kPartyName = "PartyName";
inline constexpr std::string_view kMobileNo = "MobileNo";
inline constexpr std::string_view kBrokerInvolved = "BrokerInvolved";
inline constexpr std::string_view kVchOtherInfoDetails = "VchOtherInfoDetails";
inline constexpr std::string_view kOFInfo = "OFInfo";
inline constexpr std::string_view kPurchaseBillNo = "PurchaseBillNo";
inline constexpr std::string_view kPurchaseBillDate = "PurchaseBillDate";
inline constexpr std::string_view kVchNotes = "VchNotes";
inline constexpr std::string_view kBrokers = "Brokers";
inline constexpr std::string_view kSTPTName = "STPTName";
inline constexpr std::string_view kTranType = "TranType";
inline constexpr std::string_view kFreeQtyUsed = "FreeQtyUsed";

// --- Voucher item entries -------------------------------------------------------------------

inline constexpr std::string_view kItemEntries = "ItemEntries";
inline constexpr std::string_view kItemDetail = "ItemDetail";
inline constexpr std::string_view kItemName = "ItemName";
inline constexpr std::string_view kQtyMainUnit = "QtyMainUnit";
inline constexpr std::string_view kUnitName = "UnitName";
inline constexpr std::string_view kAltUnitName = "AltUnitName";
inline constexpr std::string_view kDiscount = "Discount";
inline constexpr std::string_view kDiscountPercent = "DiscountPercent";
inline constexpr std::string_view kTmpDiscountBasis = "tmpDiscountBasis";
inline constexpr std::string_view kPrice = "Price";
inline constexpr std::string_view kPriceAltUnit = "PriceAltUnit";
inline constexpr std::string_view kAmt = "Amt";
inline constexpr std::string_view kTaxBeforeSurcharge = "TaxBeforeSurcharge";
inline constexpr std::string_view kTaxBeforeSurcharge1 = "TaxBeforeSurcharge1";
inline constexpr std::string_view kSTSurchargeAmt = "STSurchargeAmt";
inline constexpr std::string_view kSTSurchargePrcent = "STSurchargePrcent";
inline constexpr std::string_view kSTPercent = "STPercent";
inline constexpr std::string_view kSTPercent1 = "STPercent1";
inline constexpr std::string_view kNettAmount = "NettAmount";
inline constexpr std::string_view kSTAmount = "STAmount";
inline constexpr std::string_view kListPrice = "ListPrice";
inline constexpr std::string_view kMC = "MC";
inline constexpr std::string_view kIsReturnQty = "IsReturnQty";
inline constexpr std::string_view kItemMastMRPEnabled = "ItemMastMRPEnabled";
inline constexpr std::string_view kBatchEntries = "BatchEntries";
inline constexpr std::string_view kBatchDetails = "BatchDetails";
inline constexpr std::string_view kItemDescInfo = "ItemDescInfo";
inline constexpr std::string_view kDescription1 = "Description1";
inline constexpr std::string_view kDescription2 = "Description2";
inline constexpr std::string_view kTmpSrNo = "tmpSrNo";
inline constexpr std::string_view kFreeQty = "FreeQty";
inline constexpr std::string_view kFreeQtyMainUnit = "FreeQtyMainUnit";

// --- Voucher bill sundries ------------------------------------------------------------------

inline constexpr std::string_view kBillSundries = "BillSundries";
inline constexpr std::string_view kBSDetail = "BSDetail";
inline constexpr std::string_view kBSName = "BSName";
inline constexpr std::string_view kPercentVal = "PercentVal";

// --- Voucher accounting entries -------------------------------------------------------------

inline constexpr std::string_view kAccEntries = "AccEntries";
inline constexpr std::string_view kAccDetail = "AccDetail";
inline constexpr std::string_view kAccountName = "AccountName";
inline constexpr std::string_view kAmountType = "AmountType";
inline constexpr std::string_view kAmtMainCur = "AmtMainCur";

// --- Voucher bill references and challan links ----------------------------------------------

inline constexpr std::string_view kPendingBillDetails = "PendingBillDetails";
inline constexpr std::string_view kBillDetail = "BillDetail";
inline constexpr std::string_view kBillRefs = "BillRefs";
inline constexpr std::string_view kPendingChallans = "PendingChallans";
inline constexpr std::string_view kChallanDetail = "ChallanDetail";
inline constexpr std::string_view kChallanRefs = "ChallanRefs";
inline constexpr std::string_view kMainTranPrice = "MainTranPrice";

} // namespace xml

// What an element holds. A blank text is allowed for every kind of value and means "none" (0 for
// a number, no for a yes/no, no date); only the engine's own rules make an element required.
enum class ElementContent {
    Elements,    // child elements only
    Text,        // any text
    Number,      // a decimal number: optional sign, digits, optional fraction ("-1500", "12.5")
    WholeNumber, // a number without a fraction ("30", also written "30.00")
    Date,        // a calendar date, "dd-mm-yyyy" or "dd/mm/yyyy"
    YesNo,       // True or False (also T/F, Yes/No, 1/0/-1; case and surrounding blanks ignored)
};

// One element that may appear in a record: its name, what it holds, the elements it may hold
// (for Elements), and whether it may appear more than once under its parent (a list entry).
struct ElementShape {
    std::string_view name;
    ElementContent content = ElementContent::Text;
    std::span<const ElementShape> children = {};
    bool repeats = false;
};

// The shape of a master record by its root element name (xml::kAccount, ...); nullptr for a
// root the engine does not take as a record (item groups and units among them).
const ElementShape* masterRecordShape(std::string_view root);

// The elements a voucher document's root may hold: the same for every voucher type; the root's
// own name depends on the type.
std::span<const ElementShape> voucherDocumentChildren();

// The child of `parent` named `name`; nullptr when `parent` may not hold such an element.
const ElementShape* findChild(const ElementShape& parent, std::string_view name);
const ElementShape* findChild(std::span<const ElementShape> children, std::string_view name);

} // namespace vantrel::target
