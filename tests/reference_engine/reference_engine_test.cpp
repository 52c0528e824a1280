/*
 * Drives ReferenceEngine as an importer would. Each test builds a fresh installation and seeded
 * company through PelmCompany, usually inside OpenCompany, which opens it and adds the items Soap
 * and Oil. Masters and vouchers go in as XML text built from small helpers, so each case varies
 * one element. Results are read back through dumpCompany, whose JSON lines are searched for
 * expected fragments, and refusals are matched by a substring of the status message. The last
 * tests fork a child that saves until it is killed or runs out of file size, then open the SQLite
 * file directly to count what survived.
 */
#include "reference_engine/admin.h"
#include "reference_engine/company_file.h"
#include "reference_engine/pelm_company.h"
#include "reference_engine/reference_engine.h"
#include "reference_engine/sqlite_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using vantrel::reference_engine::ReferenceEngine;
using vantrel::testing::itemLine;
using vantrel::testing::PelmCompany;
using vantrel::testing::posting;
using vantrel::testing::saleVoucher;
namespace mt = vantrel::target::master_type;

// Dumps the company into a string, with the journalled call records when calls is true. A failed
// dump is recorded as a test failure, but whatever was written is still returned.
std::string dump(const PelmCompany& company, bool calls = false) {
    std::ostringstream out;
    EXPECT_TRUE(
        vantrel::reference_engine::dumpCompany(company.home(), company.code, calls, out).ok);
    return out.str();
}

// The voucher text with `extra` added as the last children of its root.
std::string beforeEnd(std::string xml, const std::string& extra) {
    // rfind("</") finds the root's closing tag because it is the last tag in the text, so the
    // extra elements go just before it. The text must hold a closing tag: on npos, insert throws.
    xml.insert(xml.rfind("</"), extra);
    return xml;
}

// The text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first match is replaced, and from must be present or replace throws. Example: in a
    // sale voucher the first "Cash" is MasterName1, so replacing it with "Ghost" changes the party
    // but leaves the Cash posting.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A ledger X of Sundry Debtors with `extra` as its last elements.
std::string ledger(const std::string& extra) {
    // Every ledger refusal case uses the name X in Sundry Debtors, so only the extra elements
    // differ and the messages end "in Account 'X'".
    return "<Account><Name>X</Name><ParentGroup>Sundry Debtors</ParentGroup>" + extra +
           "</Account>";
}

// A ledger's opening bills, one bill reference per argument.
std::string openingBill(const std::string& first, const std::string& second = "") {
    // One or two BillReference elements; an empty second argument leaves one, so the engine's
    // messages index them as [1] or [2].
    std::string block = "<BillByBillDetail><BillReference>" + first + "</BillReference>";
    if (!second.empty()) {
        block += "<BillReference>" + second + "</BillReference>";
    }
    return block + "</BillByBillDetail>";
}

// A refused save is recorded as a test failure with the message and the XML. The returned flag
// lets callers go on or stop with ASSERT.
bool saveMaster(ReferenceEngine& engine, vantrel::target::MasterType type, const std::string& xml) {
    const vantrel::target::Status status = engine.savemasterfromxml(type, xml);
    EXPECT_TRUE(status.ok) << status.message << "\n" << xml;
    return status.ok;
}

// A journal dated 01-05-2024 in the Main series.
std::string journal(const std::string& number, const std::string& entries) {
    // Only the number and the entries vary; the date lies inside the 2024 financial year the tests
    // open.
    return "<Journal><VchType>16</VchType><VchSeriesName>Main</VchSeriesName><Date>01-05-2024"
           "</Date><VchNo>" +
           number + "</VchNo><AccEntries>" + entries + "</AccEntries></Journal>";
}

// An engine with the company open and two items, so vouchers have something to name.
struct OpenCompany {
    // Opens year 2024. The units PCS and LTR are not seeded, so these saves create them; the dump
    // later shows PCS created for Soap.
    OpenCompany() {
        company.open(engine);
        saveMaster(engine, mt::kItem, "<Item><Name>Soap</Name><MainUnit>PCS</MainUnit></Item>");
        saveMaster(engine, mt::kItem, "<Item><Name>Oil</Name><MainUnit>LTR</MainUnit></Item>");
    }

    PelmCompany company;
    ReferenceEngine engine;
};

// Each case's voucher is refused with its reason, and the company keeps no voucher.
template <typename Cases>
void expectEveryVoucherRefused(OpenCompany& open, const Cases& cases) {
    // The type goes in through a local copy, as at every call site here, so the case's own field
    // stays as declared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vantrel::target::VoucherType type = c.type;
        const vantrel::target::Status status = open.engine.SaveVchFromXML(type, c.xml);
        EXPECT_FALSE(status.ok);
        EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
    }
    // After all refusals the dump holds no voucher record, so no refused voucher left a partial
    // row.
    EXPECT_EQ(dump(open.company).find("\"record\":\"voucher\""), std::string::npos);
}

TEST(ReferenceEngine, SeedsTheStandardChart) {
    OpenCompany open;

    struct Case {
        vantrel::target::MasterType type;
        const char* name;
    };

    // "MAIN STORE" in capitals is still found, although the dump spells the centre "Main Store",
    // so name lookups ignore case.
    constexpr Case kSeeded[] = {
        {mt::kAccountGroup, "Sundry Debtors"},
        {mt::kAccountGroup, "Duties & Taxes"},
        {mt::kAccountGroup, "Expenses (Direct/Mfg.)"},
        {mt::kAccountGroup, "Cash-in-hand"},
        {mt::kAccountGroup, "Loans & Advances (Asset)"},
        {mt::kAccountGroup, "Suspense Account"},
        {mt::kAccount, "Cash"},
        {mt::kAccount, "Cess on gst Input"},
        {mt::kAccount, "Rounded Off"},
        {mt::kAccount, "Suspense Account"},
        {mt::kBillSundry, "Rounded Off (-)"},
        {mt::kBillSundry, "Cess on GST"},
        {mt::kMaterialCentre, "MAIN STORE"},
        {mt::kTaxCategory, "GST 0.25%"},
        {mt::kTaxCategory, "GST 28%"},
        {mt::kSaleType, "Central-TaxIncl."},
        {mt::kSaleType, "VAT MultiRate Export"},
        {mt::kPurchaseType, "VAT MultiRate Import"},
    };
    for (const Case& c : kSeeded) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(open.engine.MasterNameExist(c.name, c.type).value);
        // A found master has a nonzero code; 0 is what an absent one gets, as the next line shows.
        EXPECT_NE(open.engine.mastername2code(c.name, c.type).value, 0);
    }
    // Cash exists as an account but not as an account group, so names are looked up per master
    // type.
    EXPECT_EQ(open.engine.mastername2code("Cash", mt::kAccountGroup).value, 0);
    const auto groups = open.engine.GetMastersCol(mt::kAccountGroup);
    ASSERT_TRUE(groups.ok);
    // Only the head of the list is fixed; elsewhere the test checks membership, not order.
    EXPECT_EQ(groups.value.front(), "Capital Account");
    EXPECT_NE(std::find(groups.value.begin(), groups.value.end(), "Sundry Creditors"),
              groups.value.end());

    // A company made with VAT seeds VAT bill sundries instead of GST tax categories.
    vantrel::reference_engine::NewCompany vat = PelmCompany::defaultCompany();
    vat.taxType = "VAT";
    PelmCompany vatCompany(vat);
    ReferenceEngine vatEngine;
    vatCompany.open(vatEngine);
    EXPECT_FALSE(vatEngine.MasterNameExist("GST 18%", mt::kTaxCategory).value);
    EXPECT_TRUE(vatEngine.MasterNameExist("VAT", mt::kBillSundry).value);
}

TEST(ReferenceEngine, OpenReportsEveryFailure) {
    PelmCompany company;

    struct Case {
        const char* name;
        std::string installation;
        std::string data;
        std::string code;
        std::string year;
    };

    // Each case breaks one OpenDB argument. "../0001" names a company that exists, so it is
    // refused only for leaving the data folder; 2030 is a year the company does not have.
    const Case kCases[] = {
        {"no installation", company.homeText() + "/nowhere", company.dataText(), company.code,
         "2024"},
        {"no data folder", company.homeText(), company.homeText() + "/NODATA", company.code,
         "2024"},
        {"unknown company", company.homeText(), company.dataText(), "0042", "2024"},
        {"code leaving the data folder", company.homeText(), company.dataText(), "../0001", "2024"},
        {"unknown year", company.homeText(), company.dataText(), company.code, "2030"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ReferenceEngine engine;
        const auto opened = engine.OpenDB(c.installation, c.data, c.code, c.year);
        EXPECT_FALSE(opened.ok);
        EXPECT_FALSE(opened.message.empty());
        // A failed open leaves no company current: the code reads empty, and CompanyLoad raises as
        // it does when nothing was opened.
        EXPECT_EQ(engine.GetCompCode().value, "");
        std::string text;
        EXPECT_TRUE(engine.CompanyLoad(text).raised);
    }
}

TEST(ReferenceEngine, ListsCompaniesYearsAndKeepsTheirIdentity) {
    PelmCompany company;
    ReferenceEngine engine;
    // Before any open the user name is empty; after the open it reads Admin.
    EXPECT_EQ(engine.GetCurrentUserName().value, "");
    const auto list = engine.GetCompList(company.dataText());
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.value.size(), 1u);
    EXPECT_EQ(list.value[0].name, "Test Traders");
    EXPECT_EQ(list.value[0].code, company.code);
    // The company was created with 2024 as its only financial year.
    EXPECT_EQ(engine.GetAllFinYearsOfSpecificCompCode(company.code).value,
              std::vector<std::string>{"2024"});

    // The three-argument OpenDB, given no year, also opens it; PelmCompany::open uses the
    // four-argument form.
    ASSERT_TRUE(engine.OpenDB(company.homeText(), company.dataText(), company.code).ok);
    EXPECT_EQ(engine.GetCompCode().value, company.code);
    EXPECT_EQ(engine.GetCurrentUserName().value, "Admin");
    const std::string guid = engine.GetCompGUID().value;
    // The GUID is kept in the company file, so closing and reopening must return the same
    // 38-character text.
    EXPECT_EQ(guid.size(), 38u);
    // Closing clears the current company, so the code reads empty again.
    ASSERT_TRUE(engine.CloseDB().ok);
    EXPECT_EQ(engine.GetCompCode().value, "");
    company.open(engine);
    EXPECT_EQ(engine.GetCompGUID().value, guid);
}

TEST(ReferenceEngine, SettingsReportTheOpenedYearAndTheCompany) {
    PelmCompany company;
    ReferenceEngine engine;
    company.open(engine);
    const auto xml = engine.GetCompConfigXML();
    ASSERT_TRUE(xml.ok);
    // CurFY is 01-04-2024 for the year 2024 given to open; the state comes from defaultCompany and
    // the tax defaults to GST.
    for (const char* part : {"<CompanyName>Test Traders</CompanyName>", "<Country>India</Country>",
                             "<State>Maharashtra</State>", "<CurFY>01-04-2024</CurFY>",
                             "<VatGst><SalesTaxType>GST</SalesTaxType></VatGst>"}) {
        EXPECT_NE(xml.value.find(part), std::string::npos) << part << " in " << xml.value;
    }
    // Country and state lookups ignore case ("india", "maharashtra"). An unknown name gives 0 or
    // an empty string with a successful status.
    EXPECT_EQ(engine.CountryName2Code("india").value, 1);
    EXPECT_EQ(engine.CountryName2Code("Nepal").value, 3);
    EXPECT_EQ(engine.CountryName2Code("Atlantis").value, 0);
    EXPECT_EQ(engine.statename2tindigit("maharashtra").value, "27");
    EXPECT_EQ(engine.statename2tindigit("Atlantis").value, "");
    EXPECT_EQ(engine.StateName2PDCode("Gujarat", 1).value, 24);
}

TEST(ReferenceEngine, CompanyObjectLoadsPropertiesAndEmptiesItsText) {
    vantrel::reference_engine::NewCompany newCompany = PelmCompany::defaultCompany();
    // Settings given at creation work like --set on the command line and show in companyProperties
    // after the open.
    newCompany.settings = {
        {"batchbybatch", "off"}, {"DateType", "2"}, {"DigitGroupingSymbol", "."}};
    PelmCompany company(newCompany);
    ReferenceEngine engine;
    company.open(engine);
    std::string text = "leftover";
    // CompanyLoad succeeds and clears whatever text it is handed, leftovers included.
    ASSERT_TRUE(engine.CompanyLoad(text).ok);
    EXPECT_EQ(text, "");
    // The created settings come back as batchbybatch off, DateType 2 and the grouping symbol,
    // while MultiGodown keeps its default, true.
    const vantrel::target::CompanyProperties properties = engine.companyProperties();
    EXPECT_FALSE(properties.batchbybatch);
    EXPECT_TRUE(properties.MultiGodown);
    EXPECT_EQ(properties.DateType, 2);
    EXPECT_EQ(properties.DigitGroupingSymbol, ".");
    EXPECT_TRUE(engine.CompanySave("").ok);
    // Only these three numbers are fixed here: 6 loads, 2 saves, and 7 is refused.
    EXPECT_TRUE(engine.MastConfigLoad(6).ok);
    EXPECT_TRUE(engine.MastConfigSave(2).ok);
    EXPECT_FALSE(engine.MastConfigSave(7).ok);
}

TEST(ReferenceEngine, AcceptsMastersAndWhatTheyImply) {
    OpenCompany open;
    ReferenceEngine& engine = open.engine;
    // PrimaryGroup is read with its spaces trimmed, and the parent group is found ignoring case.
    EXPECT_TRUE(saveMaster(engine, mt::kAccountGroup,
                           "<AccountGroup><Name>Retail Debtors</Name><PrimaryGroup> False "
                           "</PrimaryGroup><ParentGroupName>sundry debtors</ParentGroupName>"
                           "</AccountGroup>"));
    // The broker comes before the ledger that is its credit account.
    EXPECT_TRUE(saveMaster(engine, mt::kBroker,
                           "<Broker><Name>Ramesh</Name><PrintName>Ramesh</PrintName>"
                           "<BrokerCreditAccName>A &amp; B Stores</BrokerCreditAccName></Broker>"));
    // &amp; is unescaped, so the ledger's name holds a plain '&', and the lookup below finds it in
    // lower case.
    EXPECT_TRUE(saveMaster(engine, mt::kAccount,
                           "<Account><Name>A &amp; B Stores</Name><ParentGroup>Retail Debtors"
                           "</ParentGroup><BrokerAssigned>True</BrokerAssigned><BrokerName>Ramesh"
                           "</BrokerName></Account>"));
    EXPECT_TRUE(engine.MasterNameExist("a & b stores", mt::kAccount).value);
    EXPECT_TRUE(
        saveMaster(engine, mt::kTaxCategory, "<TaxCategory><Name>28 + 12</Name></TaxCategory>"));
    // The category "28 + 12" was saved just before; the item's group Drinks and its alt unit BTL
    // do not exist yet and are created by this save.
    EXPECT_TRUE(
        saveMaster(engine, mt::kItem,
                   "<Item><Name>Cola</Name><ParentGroup>Drinks</ParentGroup><MainUnit>BOX"
                   "</MainUnit><AltUnitReq>True</AltUnitReq><AltUnit>BTL</AltUnit>"
                   "<TaxCategory>28 + 12</TaxCategory><OPStockDetails><OPMCStockDetail>"
                   "<MCName>Main Store</MCName></OPMCStockDetail></OPStockDetails></Item>"));
    EXPECT_TRUE(engine.MasterNameExist("Drinks", mt::kItemGroup).value);
    EXPECT_TRUE(engine.MasterNameExist("BTL", mt::kUnit).value);
    // Forty characters, not bytes.
    EXPECT_TRUE(saveMaster(engine, mt::kMaterialCentre,
                           "<MaterialCenter><Name>" + std::string(20, 'x') +
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "</Name><PrimaryGroup>True</PrimaryGroup></MaterialCenter>"));
    // The same name is saved once as a sale type and once as a purchase type, each pointing at the
    // seeded Sales or Purchase account, and both are accepted.
    for (const char* type : {"SaleType", "PurchaseType"}) {
        const std::string account =
            std::string(type) == "SaleType" ? "SaleAccount" : "PurchaseAccount";
        const std::string accountName = std::string(type) == "SaleType" ? "Sales" : "Purchase";
        EXPECT_TRUE(
            saveMaster(engine, std::string(type) == "SaleType" ? mt::kSaleType : mt::kPurchaseType,
                       "<" + std::string(type) + "><Name>Local-MultiRate Consolidated</Name><" +
                           account + ">" + accountName + "</" + account + "></" + type + ">"));
    }
    // Blank numbers read as none, a whole number may carry decimals, and a bill may have no due
    // date: all as the ledger importer writes them when the export leaves them empty.
    EXPECT_TRUE(saveMaster(
        engine, mt::kAccount,
        "<Account><Name>CGST Payable</Name><ParentGroup>Duties &amp; Taxes</ParentGroup><OPBal>"
        "</OPBal><Address><Address4> </Address4><OF><OF0></OF0></OF></Address>"
        "<BillByBillBalancing>True</BillByBillBalancing><BillByBillDetail><BillReference><Method>1"
        "</Method><SrNo>1</SrNo><RefNo>12/1</RefNo><Date>01-08-2023</Date><DueDate></DueDate>"
        "<Value1>500</Value1></BillReference></BillByBillDetail><CreditDaysForSale>"
        "</CreditDaysForSale><CreditDaysForPurc>30.00</CreditDaysForPurc><TaxType>CGST</TaxType>"
        "</Account>"));
    // Every block an item record may carry, opening stock at a centre included.
    EXPECT_TRUE(saveMaster(
        engine, mt::kItem,
        "<Item><Name>Syrup</Name><PrintName>Syrup</PrintName><ParentGroup>Drinks</ParentGroup>"
        "<MainUnit>BOX</MainUnit><AltUnitReq>True</AltUnitReq><AltUnit>BTL</AltUnit>"
        "<OPStockInAltUnit>24</OPStockInAltUnit><ConversionFactor>12</ConversionFactor>"
        "<OPStockInMainUnit>2</OPStockInMainUnit><OPAmount>480</OPAmount><OPStockDetails>"
        "<OPMCStockDetail><SrNo>1</SrNo><MCName>Main Store</MCName><OPStockMainUnit>2"
        "</OPStockMainUnit><OPStockAltUnit>24</OPStockAltUnit><Amount>480</Amount><PendingBatches>"
        "<BatchReference><SrNo>1</SrNo><BatchNo>B1</BatchNo><ExpiryDate></ExpiryDate><MfgDate>"
        "01-01-2024</MfgDate><Qty>2</Qty><QtyAltUnit>24</QtyAltUnit><MainUnitPrice>480"
        "</MainUnitPrice><ItemMRP>30</ItemMRP><SalesPrice>25</SalesPrice></BatchReference>"
        "</PendingBatches><MRPOpStockDet><MRPDetails><SrNo>1</SrNo><ItemMRP>30</ItemMRP>"
        "<QtyInMainUnit>2</QtyInMainUnit><Amount>60</Amount><SalesPrice>25</SalesPrice>"
        "</MRPDetails></MRPOpStockDet><ItemSerialNoEntries><ItemSerialNoDetail><GridSN>1</GridSN>"
        "<SerialNo>SN1</SerialNo><MainQty>2</MainQty><MainUnitPrice>240</MainUnitPrice><MRP>30"
        "</MRP></ItemSerialNoDetail></ItemSerialNoEntries><ParamStockEntries><ParamStockDetails>"
        "<SrNo>1</SrNo><Param1>P</Param1><BCNMode>1</BCNMode><MainQty>2</MainQty><BCN>890</BCN>"
        "</ParamStockDetails></ParamStockEntries></OPMCStockDetail></OPStockDetails>"
        "<BatchByBatchDetails>True</BatchByBatchDetails><BatchSpecifyDate>3</BatchSpecifyDate>"
        "<EnableMultiParamStock>True</EnableMultiParamStock><MaintainSerialNoTracking>True"
        "</MaintainSerialNoTracking><EnableMRPWiseStock>True</EnableMRPWiseStock><MasterNotes>Syrup"
        "</MasterNotes><ConFactorType>2</ConFactorType><HSNCode>2202</HSNCode><TaxCategory>GST 18%"
        "</TaxCategory><TaxRateLocal>9</TaxRateLocal><TaxRateLocal1>9</TaxRateLocal1>"
        "<TaxRateCentral>18</TaxRateCentral><MRP>30</MRP><PurchasePrice>240</PurchasePrice>"
        "<PurcDiscount>0</PurcDiscount><SalePrice>25</SalePrice><Alias>R1</Alias>"
        "<MultipleItemAliases><MultipleAlias><Alias>SY</Alias></MultipleAlias>"
        "</MultipleItemAliases><Address><Address1>12 x 1 L</Address1><OF><OF0>Sugar</OF0><OF1>"
        "Drinks</OF1><OF2>R2</OF2></OF></Address></Item>"));
    // A category's rates may sit several blocks deep, under branch and date-wise entries.
    EXPECT_TRUE(saveMaster(
        engine, mt::kTaxCategory,
        "<TaxCategory><Name>18 + 12</Name><BranchEntries><BranchTaxDetail><DateWiseInfo>"
        "<DateWiseTaxInfo><TaxRateLocal>9</TaxRateLocal><TaxRateLocal1>9</TaxRateLocal1>"
        "<TaxRateCentral>18</TaxRateCentral><SchgRateLocal>12</SchgRateLocal><SchgRateCentral>12"
        "</SchgRateCentral><PriceWiseTaxInfoTaxRateLocal>9</PriceWiseTaxInfoTaxRateLocal>"
        "<PercentOfAmount>100</PercentOfAmount><CessRequired>True</CessRequired><VATGSTType>1"
        "</VATGSTType></DateWiseTaxInfo></DateWiseInfo></BranchTaxDetail></BranchEntries>"
        "</TaxCategory>"));

    // The groups and units the engine made show which item brought them in.
    const std::string text = dump(open.company);
    // A unit or group the engine made for an item is dumped as not seeded, with the item that
    // brought it in.
    EXPECT_NE(text.find("\"name\":\"PCS\",\"xml\":\"<Unit><Name>PCS</Name></Unit>\",\"seeded\":"
                        "false,\"created_for_item\":\"Soap\"}"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\"name\":\"Drinks\",\"xml\":\"<ItemGroup><Name>Drinks</Name></ItemGroup>\","
                  "\"seeded\":false,\"created_for_item\":\"Cola\"}"),
        std::string::npos);
    EXPECT_NE(text.find("\"name\":\"BTL\",\"xml\":\"<Unit><Name>BTL</Name></Unit>\",\"seeded\":"
                        "false,\"created_for_item\":\"Cola\"}"),
              std::string::npos);
    // Syrup names Drinks and BTL, which Cola already created, so no master records Syrup as its
    // cause.
    EXPECT_EQ(text.find("\"created_for_item\":\"Syrup\""), std::string::npos);
}

TEST(ReferenceEngine, RefusesMastersWithAClearReason) {
    OpenCompany open;

    struct Case {
        const char* name;
        vantrel::target::MasterType type;
        std::string xml;
        const char* reason;
    };

    // Each case breaks one rule. Messages name the record by kind and name, and a nested value by
    // its path with 1-based indexes, as in BillReference[2] for a second opening bill. In the last
    // case 3 + 1.999 = 4.999 falls short of 5.
    const Case kCases[] = {
        {"not well-formed", mt::kAccountGroup, "<AccountGroup><Name>X</AccountGroup>",
         "not well-formed XML"},
        {"empty text", mt::kAccount, "", "not well-formed XML"},
        {"two roots", mt::kTaxCategory, "<TaxCategory><Name>A</Name></TaxCategory><TaxCategory/>",
         "exactly one root"},
        {"root of another kind", mt::kAccount, "<Item><Name>X</Name></Item>",
         "root element <Account>"},
        {"unknown master type", 7, "<Item><Name>X</Name></Item>", "Unknown master type 7"},
        {"no name", mt::kBillSundry, "<BillSundry><Name>  </Name></BillSundry>", "name not given"},
        {"41 characters", mt::kBillSundry,
         "<BillSundry><Name>" + std::string(41, 'n') + "</Name></BillSundry>",
         "longer than 40 characters"},
        {"a tab in a name", mt::kBroker, "<Broker><Name>Suresh\tKumar</Name></Broker>",
         "holds a control character"},
        {"a line break in a name", mt::kBroker, "<Broker><Name>Suresh&#10;Kumar</Name></Broker>",
         "holds a control character"},
        {"same name in other case", mt::kAccountGroup,
         "<AccountGroup><Name>sundry "
         "DEBTORS</Name><PrimaryGroup>True</PrimaryGroup></AccountGroup>",
         "Account Group 'sundry DEBTORS' already exists"},
        {"unknown parent group", mt::kAccountGroup,
         "<AccountGroup><Name>X</Name><PrimaryGroup> False </PrimaryGroup><ParentGroupName>Nowhere"
         "</ParentGroupName></AccountGroup>",
         "Parent group 'Nowhere' not found"},
        {"ledger without group", mt::kAccount,
         "<Account><Name>X</Name><ParentGroup></ParentGroup></Account>", "names no parent group"},
        {"ledger of an unknown group", mt::kAccount,
         "<Account><Name>X</Name><ParentGroup>Nowhere</ParentGroup></Account>",
         "Parent group 'Nowhere' not found"},
        {"ledger of an unknown broker", mt::kAccount,
         "<Account><Name>X</Name><ParentGroup>Sundry Debtors</ParentGroup><BrokerName>Nobody"
         "</BrokerName></Account>",
         "Broker 'Nobody' not found"},
        {"item of another rate's category", mt::kItem,
         "<Item><Name>X</Name><TaxCategory>GST 7%</TaxCategory></Item>",
         "Tax category 'GST 7%' not found"},
        {"opening stock at an unknown centre", mt::kItem,
         "<Item><Name>X</Name><OPStockDetails><OPMCStockDetail><MCName>Shop</MCName>"
         "</OPMCStockDetail></OPStockDetails></Item>",
         "Material centre 'Shop' not found"},
        {"sale type of an unknown account", mt::kSaleType,
         "<SaleType><Name>X</Name><SaleAccount>Nowhere</SaleAccount></SaleType>",
         "Account 'Nowhere' not found"},
        {"not UTF-8", mt::kBillSundry, "<BillSundry><Name>\xFF</Name></BillSundry>",
         "not valid UTF-8"},
        {"misspelt element", mt::kAccount, ledger("<OPBall>5</OPBall>"),
         "Unknown element <OPBall> in Account 'X'"},
        {"misspelt element in a block", mt::kAccount,
         ledger("<Address><Adress1>Shop 4</Adress1></Address>"),
         "Unknown element <Adress1> at Address in Account 'X'"},
        {"element of another record", mt::kBroker,
         "<Broker><Name>X</Name><OPBal>0</OPBal></Broker>",
         "Unknown element <OPBal> in Broker 'X'"},
        {"element inside a value", mt::kAccount, ledger("<OPBal><Amount>5</Amount></OPBal>"),
         "Unknown element <Amount> at OPBal in Account 'X'"},
        {"opening balance with a comma", mt::kAccount, ledger("<OPBal>1,500</OPBal>"),
         "OPBal '1,500' is not a number in Account 'X'"},
        {"credit days in words", mt::kAccount,
         ledger("<CreditDaysForSale>thirty</CreditDaysForSale>"),
         "CreditDaysForSale 'thirty' is not a whole number in Account 'X'"},
        {"credit days with a fraction", mt::kAccount,
         ledger("<CreditDaysForPurc>7.5</CreditDaysForPurc>"),
         "CreditDaysForPurc '7.5' is not a whole number"},
        {"credit days below zero", mt::kAccount,
         ledger("<CreditDaysForSale>-5</CreditDaysForSale>"),
         "CreditDaysForSale '-5' is below zero"},
        {"unknown tax type", mt::kAccount, ledger("<TaxType>GST</TaxType>"),
         "Tax type 'GST' is not known"},
        {"opening bill of an unknown method", mt::kAccount,
         ledger(openingBill("<Method>3</Method><RefNo>12</RefNo><Value1>-800</Value1>")),
         "BillByBillDetail/BillReference[1]/Method '3' is not valid (1 new bill or 2 against a "
         "bill expected) in Account 'X'"},
        {"opening bill without a method", mt::kAccount,
         ledger(openingBill("<RefNo>12</RefNo><Value1>-800</Value1>")),
         "BillByBillDetail/BillReference[1]/Method not given"},
        {"opening bill amount not a number", mt::kAccount,
         ledger(openingBill("<Method>1</Method><RefNo>12</RefNo><Value1>abc</Value1>")),
         "BillByBillDetail/BillReference[1]/Value1 'abc' is not a number"},
        {"opening bill without an amount", mt::kAccount,
         ledger(openingBill("<Method>1</Method><RefNo>12</RefNo>")),
         "BillByBillDetail/BillReference[1]/Value1 not given"},
        {"opening bill without a number", mt::kAccount,
         ledger(openingBill("<Method>1</Method><RefNo> </RefNo><Value1>5</Value1>")),
         "BillByBillDetail/BillReference[1]/RefNo not given"},
        {"opening bill due on 30 February", mt::kAccount,
         ledger(openingBill("<Method>1</Method><RefNo>12</RefNo><DueDate>30-02-2024</DueDate>"
                            "<Value1>5</Value1>")),
         "BillByBillDetail/BillReference[1]/DueDate '30-02-2024' is not a date"},
        {"opening bill dated year first", mt::kAccount,
         ledger(openingBill("<Method>1</Method><RefNo>12</RefNo><Date>2023-06-01</Date>"
                            "<Value1>5</Value1>")),
         "BillReference[1]/Date '2023-06-01' is not a date"},
        {"second opening bill of an unknown method", mt::kAccount,
         ledger(openingBill("<Method>1</Method><RefNo>12</RefNo><Value1>5</Value1>",
                            "<Method>0</Method><RefNo>13</RefNo><Value1>5</Value1>")),
         "BillReference[2]/Method '0' is not valid"},
        {"sundry neither adding nor taking", mt::kBillSundry,
         "<BillSundry><Name>X</Name><Type>2</Type></BillSundry>",
         "Type '2' is not 1 (additive) or 0 (subtractive) in Bill Sundry 'X'"},
        {"primary flag neither true nor false", mt::kAccountGroup,
         "<AccountGroup><Name>X</Name><PrimaryGroup>Maybe</PrimaryGroup></AccountGroup>",
         "PrimaryGroup 'Maybe' is not True or False"},
        {"tax rate deep in a category not a number", mt::kTaxCategory,
         "<TaxCategory><Name>X</Name><BranchEntries><BranchTaxDetail><DateWiseInfo>"
         "<DateWiseTaxInfo><TaxRateLocal>nine</TaxRateLocal></DateWiseTaxInfo></DateWiseInfo>"
         "</BranchTaxDetail></BranchEntries></TaxCategory>",
         "BranchEntries/BranchTaxDetail[1]/DateWiseInfo/DateWiseTaxInfo[1]/TaxRateLocal 'nine' is "
         "not a number in Tax Category 'X'"},
        {"item opening value not a number", mt::kItem,
         "<Item><Name>X</Name><OPAmount>12O</OPAmount></Item>", "OPAmount '12O' is not a number"},
        {"stock at a centre not a number", mt::kItem,
         "<Item><Name>X</Name><OPStockDetails><OPMCStockDetail><MCName>Main Store</MCName>"
         "<OPStockMainUnit>1,5</OPStockMainUnit></OPMCStockDetail></OPStockDetails></Item>",
         "OPStockDetails/OPMCStockDetail[1]/OPStockMainUnit '1,5' is not a number"},
        {"centres that add up to another opening", mt::kItem,
         "<Item><Name>X</Name><OPStockInMainUnit>5</OPStockInMainUnit><OPStockDetails>"
         "<OPMCStockDetail><MCName>Main Store</MCName><OPStockMainUnit>3</OPStockMainUnit>"
         "</OPMCStockDetail><OPMCStockDetail><MCName>Main Store</MCName><OPStockMainUnit>1.999"
         "</OPStockMainUnit></OPMCStockDetail></OPStockDetails></Item>",
         "Opening stock of item 'X' at its material centres adds up to 4.999, not to its opening "
         "quantity 5 (OPStockInMainUnit)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const vantrel::target::Status status = open.engine.savemasterfromxml(c.type, c.xml);
        EXPECT_FALSE(status.ok);
        // A refused master is a plain false status, not a raised one; ExecuteQuery refusals
        // further down are raised instead.
        EXPECT_FALSE(status.raised);
        EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
    }
    // No case left a master named X behind, not even those refused only after the name was read.
    for (const vantrel::target::MasterType type : {mt::kItem, mt::kAccount, mt::kBroker}) {
        EXPECT_FALSE(open.engine.MasterNameExist("X", type).value);
    }
}

TEST(ReferenceEngine, KeepsEachItemsOpeningStockPerCentre) {
    OpenCompany open;
    ASSERT_TRUE(saveMaster(open.engine, mt::kMaterialCentre,
                           "<MaterialCenter><Name>Shop</Name></MaterialCenter>"));
    // Two godowns of an export may both be the main store: their stock adds up there. Centre
    // quantities count to three decimals.
    const std::string centres =
        "<OPMCStockDetail><MCName>Shop</MCName><OPStockMainUnit>1.5</OPStockMainUnit>"
        "<OPStockAltUnit>18</OPStockAltUnit><Amount>45</Amount></OPMCStockDetail>"
        "<OPMCStockDetail><MCName>MAIN STORE</MCName><OPStockMainUnit>0.3334</OPStockMainUnit>"
        "<Amount>10</Amount></OPMCStockDetail><OPMCStockDetail><MCName>main store</MCName>"
        "<OPStockMainUnit>0.1666</OPStockMainUnit><Amount>5</Amount></OPMCStockDetail>";
    // Expected: Shop keeps 1.5 (alt 18, amount 45). "MAIN STORE" and "main store" are the same
    // centre, so 0.3334 + 0.1666 = 0.5 and 10 + 5 = 15 go to Main Store. The sum 1.5 + 0.5 meets
    // OPStockInMainUnit 2.
    ASSERT_TRUE(saveMaster(open.engine, mt::kItem,
                           "<Item><Name>Tea</Name><OPStockInMainUnit>2</OPStockInMainUnit>"
                           "<OPStockDetails>" +
                               centres + "</OPStockDetails></Item>"));
    // Without a block per centre the item keeps no stock by centre.
    ASSERT_TRUE(saveMaster(open.engine, mt::kItem,
                           "<Item><Name>Rice</Name><OPStockInMainUnit>7</OPStockInMainUnit>"
                           "<OPStockDetails/></Item>"));

    // Only the stock lines are kept, in the order the dump writes them.
    std::vector<std::string> stock;
    std::istringstream lines(dump(open.company));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"record\":\"stock\"") != std::string::npos) {
            stock.push_back(line);
        }
    }
    // Main Store comes before Shop, takes its seeded spelling, and shows alt 0 where its blocks
    // gave no alt quantity. Rice, with an empty OPStockDetails, has no line.
    EXPECT_EQ(stock, (std::vector<std::string>{
                         "{\"record\":\"stock\",\"item\":\"Tea\",\"centre\":\"Main Store\","
                         "\"main\":0.5,\"alt\":0,\"amount\":15}",
                         "{\"record\":\"stock\",\"item\":\"Tea\",\"centre\":\"Shop\",\"main\":"
                         "1.5,\"alt\":18,\"amount\":45}"}));
}

TEST(ReferenceEngine, ACompanyFileWithoutItemStockGetsItWhenOpened) {
    PelmCompany company;
    {
        // Opens the SQLite company file directly and drops item_stock to make a file without that
        // table; the block ends the Database before the dump and the engine use the file.
        vantrel::reference_engine::Database db;
        ASSERT_TRUE(db.open(
            vantrel::reference_engine::companyFile(company.home() / "DATA", company.code), false));
        ASSERT_TRUE(db.exec("DROP TABLE item_stock"));
    }
    // dumpCompany still reads a file without the table. The engine's open brings it back, so the
    // later item save gets its stock record.
    EXPECT_NE(dump(company).find("\"record\":\"company\""), std::string::npos);
    ReferenceEngine engine;
    company.open(engine);
    EXPECT_TRUE(saveMaster(engine, mt::kItem,
                           "<Item><Name>Tea</Name><OPStockInMainUnit>1</OPStockInMainUnit>"
                           "<OPStockDetails><OPMCStockDetail><MCName>Main Store</MCName>"
                           "<OPStockMainUnit>1</OPStockMainUnit></OPMCStockDetail>"
                           "</OPStockDetails></Item>"));
    EXPECT_NE(dump(company).find("\"record\":\"stock\",\"item\":\"Tea\""), std::string::npos);
}

TEST(ReferenceEngine, AcceptsBalancedAndInventoryVouchers) {
    OpenCompany open;
    // 100.10 debit and 100.1 credit are the same amount written differently, so they balance, and
    // an accepted save leaves the message empty.
    vantrel::target::VoucherType payment = 19;
    const std::string paymentXml =
        "<Payment><VchType>19</VchType><VchSeriesName>Main</VchSeriesName><Date>15-06-2024</Date>"
        "<VchNo>P1</VchNo><AccEntries>" +
        posting(1, "Miscellaneous Expenses", 1, "100.10") + posting(2, "Cash", 2, "100.1") +
        "</AccEntries></Payment>";
    const auto paid = open.engine.SaveVchFromXML(payment, paymentXml);
    EXPECT_TRUE(paid.ok) << paid.message;
    EXPECT_EQ(paid.message, "");

    // An inventory voucher's postings carry the debit negated and must balance; items that come
    // to more than the party is charged are kept, with the gap as the difference.
    vantrel::target::VoucherType sale = 9;
    // 2 Soap for 100 plus "oil" for 50 come to 150 against a charge of 140, so the difference is
    // 10.00. "oil" finds Oil ignoring case, and 31-03-2025 is the last day of the 2024 year.
    const std::string saleXml =
        saleVoucher("S/12", "31-03-2025", itemLine(1, "Soap", 2, 100) + itemLine(2, "oil", 1, 50),
                    posting(1, "Cash", 1, "-140") + posting(2, "Sales", 2, "140"));
    const auto sold = open.engine.SaveVchFromXML(sale, saleXml);
    EXPECT_TRUE(sold.ok) << sold.message;

    const std::string text = dump(open.company, true);
    EXPECT_NE(text.find("{\"record\":\"voucher\",\"type\":19,\"series\":\"Main\",\"date\":"
                        "\"15-06-2024\",\"number\":\"P1\""),
              std::string::npos);
    EXPECT_NE(text.find("\"number\":\"S/12\""), std::string::npos);
    // The difference is written with two decimals. The payment has none, and no voucher shows a
    // zero difference.
    EXPECT_NE(text.find("\"difference\":10.00"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"difference\":0"), std::string::npos);
}

// Every block a voucher document may carry, with blank optional values and due dates written
// with slashes, as the voucher importers write them.
TEST(ReferenceEngine, AcceptsEveryBlockOfAVoucherDocument) {
    OpenCompany open;
    saveMaster(open.engine, mt::kBroker, "<Broker><Name>Ramesh</Name></Broker>");
    // The broker Ramesh saved above must exist. Blank values such as QtyAltUnit and PercentVal,
    // and a due date with slashes, are accepted.
    const std::string sale =
        "<Sale><VchType>9</VchType><VchSeriesName>Main</VchSeriesName><Date>01-05-2024</Date>"
        "<VchNo>S1</VchNo><MasterName1>Cash</MasterName1><MasterName2>Main Store</MasterName2>"
        "<BillingDetails><PartyName>Anil</PartyName><MobileNo>98220</MobileNo><Address1>Pune"
        "</Address1></BillingDetails><BrokerInvolved>True</BrokerInvolved><BrokerName>Ramesh"
        "</BrokerName><VchOtherInfoDetails><OFInfo><OF1>15-05-2024</OF1></OFInfo><PurchaseBillNo>"
        "P7</PurchaseBillNo><PurchaseBillDate>01-05-2024</PurchaseBillDate><VchNotes>Remark1 - x"
        "</VchNotes></VchOtherInfoDetails><Brokers><Broker><Name>Ramesh</Name><PrintName>Ramesh"
        "</PrintName><BrokerCreditAccName>Cash</BrokerCreditAccName></Broker></Brokers>"
        "<BillingDetails/><ItemEntries><ItemDetail><Date>01-05-2024</Date><VchType>9</VchType>"
        "<VchNo>S1</VchNo><SrNo>1</SrNo><ItemName>Soap</ItemName><Qty>2</Qty><QtyMainUnit>2"
        "</QtyMainUnit><QtyAltUnit></QtyAltUnit><UnitName>PCS</UnitName><AltUnitName>PCS"
        "</AltUnitName><Discount>0</Discount><DiscountPercent>0</DiscountPercent>"
        "<tmpDiscountBasis>1</tmpDiscountBasis><Price>50</Price><PriceAltUnit>50</PriceAltUnit>"
        "<Amt>100</Amt><TaxBeforeSurcharge>4.24</TaxBeforeSurcharge><TaxBeforeSurcharge1>4.24"
        "</TaxBeforeSurcharge1><STSurchargeAmt>0</STSurchargeAmt><STSurchargePrcent>0"
        "</STSurchargePrcent><STPercent>9</STPercent><STPercent1>9</STPercent1><NettAmount>84.75"
        "</NettAmount><STAmount>15.25</STAmount><ListPrice>50</ListPrice><MC>Main Store</MC>"
        "<IsReturnQty>False</IsReturnQty><ItemMastMRPEnabled>True</ItemMastMRPEnabled><ItemMRP>60"
        "</ItemMRP><SalesPrice>50</SalesPrice><BatchEntries><BatchDetails><Date>01-05-2024</Date>"
        "<SrNo>1</SrNo><BatchNo>B1</BatchNo><MfgDate>01-01-2024</MfgDate><ExpiryDate>31-12-2025"
        "</ExpiryDate><Qty>2</Qty><QtyMainUnit>2</QtyMainUnit><QtyAltUnit>2</QtyAltUnit><ItemMRP>"
        "60</ItemMRP><SalesPrice>50</SalesPrice></BatchDetails></BatchEntries>"
        "<ItemSerialNoEntries><ItemSerialNoDetail><Date>01-05-2024</Date><GridSN>1</GridSN>"
        "<SerialNo>SN1</SerialNo><MainQty>2</MainQty><MRP>60</MRP><SalesPrice>50</SalesPrice>"
        "<AltQty>2</AltQty></ItemSerialNoDetail></ItemSerialNoEntries><ParamStockEntries>"
        "<ParamStockDetails><Date>01-05-2024</Date><SrNo>1</SrNo><BCN>890</BCN><Param1>P</Param1>"
        "<MainQty>2</MainQty><MRP>60</MRP><SalesPrice>50</SalesPrice><AltQty>2</AltQty>"
        "</ParamStockDetails></ParamStockEntries><ItemDescInfo><Description1>12 x 1</Description1>"
        "<Description2></Description2><tmpSrNo>1</tmpSrNo><FreeQty>1</FreeQty><FreeQtyMainUnit>1"
        "</FreeQtyMainUnit></ItemDescInfo></ItemDetail></ItemEntries><PendingChallans>"
        "<ChallanDetail><MasterName1>Soap</MasterName1><MasterName2>Cash</MasterName2><ChallanRefs>"
        "<Method>2</Method><SrNo>1</SrNo><RefNo>C1</RefNo><Date>01-05-2024</Date><DueDate>"
        "01-05-2024</DueDate><Value1>2</Value1><Value2>2</Value2><MainTranPrice>100"
        "</MainTranPrice><TranType>6</TranType></ChallanRefs></ChallanDetail></PendingChallans>"
        "<STPTName>Local-TaxIncl.</STPTName><TranType>6</TranType><BillSundries><BSDetail><SrNo>1"
        "</SrNo><BSName>Rounded Off (+)</BSName><PercentVal></PercentVal><Amt>0.40</Amt><VchType>9"
        "</VchType><VchNo>S1</VchNo><Date>01-05-2024</Date></BSDetail></BillSundries><AccEntries>"
        "<AccDetail><Date>01-05-2024</Date><VchType>9</VchType><VchNo>S1</VchNo><SrNo>1</SrNo>"
        "<AccountName>Cash</AccountName><AmountType>1</AmountType><AmtMainCur>-100.40</AmtMainCur>"
        "<BrokerAssigned>True</BrokerAssigned><BrokerName>Ramesh</BrokerName></AccDetail>"
        "<AccDetail><SrNo>2</SrNo><AccountName>Sales</AccountName><AmountType>2</AmountType>"
        "<AmtMainCur>100.40</AmtMainCur></AccDetail></AccEntries><FreeQtyUsed>True</FreeQtyUsed>"
        "<PendingBillDetails><BillDetail><MasterName1>Cash</MasterName1><BillRefs><Method>1"
        "</Method><SrNo>1</SrNo><RefNo>V1/1</RefNo><Date>01-05-2024</Date><DueDate>31/05/2024"
        "</DueDate><Value1>-100.40</Value1></BillRefs></BillDetail></PendingBillDetails></Sale>";
    const std::string receipt =
        "<Receipt><VchType>14</VchType><VchSeriesName>Main</VchSeriesName><Date>02-05-2024</Date>"
        "<VchNo>R1</VchNo><tmpVchSeriesCode></tmpVchSeriesCode><AccEntries><AccDetail><Date>"
        "02-05-2024</Date><VchType>14</VchType><VchNo>R1</VchNo><SrNo>1</SrNo><AccountName>Cash"
        "</AccountName><AmtMainCur>100.40</AmtMainCur><AmountType>1</AmountType><Broker>Ramesh"
        "</Broker><BrokerInvolved>True</BrokerInvolved></AccDetail><AccDetail><SrNo>2</SrNo>"
        "<AccountName>Sales</AccountName><AmtMainCur>100.40</AmtMainCur><AmountType>2"
        "</AmountType></AccDetail></AccEntries><PendingBillDetails><BillDetail><MasterName1>Sales"
        "</MasterName1><BillRefs><Method>2</Method><SrNo>1</SrNo><RefNo>V1/1</RefNo><DueDate>"
        "</DueDate><Value1>100.40</Value1></BillRefs></BillDetail><BillDetail><MasterName1>Cash"
        "</MasterName1></BillDetail></PendingBillDetails></Receipt>";
    // The sale creates bill V1/1 (Method 1) for Cash, and the receipt settles it against Sales
    // (Method 2).
    for (const auto& [type, xml] :
         {std::pair<vantrel::target::VoucherType, std::string>{9, sale}, {14, receipt}}) {
        // The first ten characters tell the <Sale> document from the <Receipt> one in a failure
        // message.
        SCOPED_TRACE(xml.substr(0, 10));
        vantrel::target::VoucherType saved = type;
        const vantrel::target::Status status = open.engine.SaveVchFromXML(saved, xml);
        EXPECT_TRUE(status.ok) << status.message;
        EXPECT_EQ(status.message, "");
    }
}

// What an accepted accounting voucher leaves in the company is enough to sum ledger balances
// and open bills: each entry by account with debits positive, each bill reference with the
// account of its detail (the voucher's party when the detail names none).
TEST(ReferenceEngine, KeepsAccountEntriesAndBillReferences) {
    OpenCompany open;
    // Cash's debit is kept as +100.40 and Sales's credit as -100.40. Both bill references fall
    // under Sales, their detail's account; 31/05/2024 is stored as 31-05-2024, and a missing due
    // date as "". The Cash detail has no references and adds none.
    const std::string receipt =
        "<Receipt><VchType>14</VchType><VchSeriesName>Main</VchSeriesName><Date>02-05-2024</Date>"
        "<VchNo>R1</VchNo><AccEntries>" +
        posting(1, "Cash", 1, "100.40") + posting(2, "Sales", 2, "100.40") +
        "</AccEntries><PendingBillDetails><BillDetail><MasterName1>Sales</MasterName1><BillRefs>"
        "<Method>2</Method><SrNo>1</SrNo><RefNo>V1/1</RefNo><DueDate>31/05/2024</DueDate>"
        "<Value1>100.40</Value1></BillRefs><BillRefs><Method>1</Method><SrNo>2</SrNo><RefNo>"
        "Rcpt/1</RefNo><Value1>-0.5</Value1></BillRefs></BillDetail><BillDetail><MasterName1>"
        "Cash</MasterName1></BillDetail></PendingBillDetails></Receipt>";
    vantrel::target::VoucherType type = 14;
    const auto saved = open.engine.SaveVchFromXML(type, receipt);
    ASSERT_TRUE(saved.ok) << saved.message;

    const std::string text = dump(open.company);
    EXPECT_NE(text.find("\"postings\":[{\"sr_no\":1,\"account\":\"Cash\",\"amount\":100.40},"
                        "{\"sr_no\":2,\"account\":\"Sales\",\"amount\":-100.40}]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"bills\":[{\"sr_no\":1,\"account\":\"Sales\",\"method\":2,\"ref_no\":"
                        "\"V1/1\",\"due_date\":\"31-05-2024\",\"amount\":100.40},{\"sr_no\":2,"
                        "\"account\":\"Sales\",\"method\":1,\"ref_no\":\"Rcpt/1\",\"due_date\":"
                        "\"\",\"amount\":-0.50}]"),
              std::string::npos)
        << text;

    // A refused voucher keeps nothing.
    const std::string unbalanced =
        "<Payment><VchType>19</VchType><VchSeriesName>Main</VchSeriesName><Date>02-05-2024"
        "</Date><VchNo>P9</VchNo><AccEntries>" +
        posting(1, "Cash", 2, "10") + posting(2, "Sales", 1, "9.99") +
        "</AccEntries><PendingBillDetails><BillDetail><MasterName1>Sales</MasterName1><BillRefs>"
        "<Method>1</Method><SrNo>1</SrNo><RefNo>Pymt/1</RefNo><Value1>10</Value1></BillRefs>"
        "</BillDetail></PendingBillDetails></Payment>";
    // Cash is credited 10 and Sales debited 9.99, so the debits 9.99 and credits 10.00 disagree;
    // its bill Pymt/1 must not be stored.
    type = 19;
    const auto refused = open.engine.SaveVchFromXML(type, unbalanced);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("Debits (9.99) and credits (10.00) do not agree"),
              std::string::npos)
        << refused.message;
    EXPECT_EQ(dump(open.company).find("Pymt/1"), std::string::npos);
}

// A stock transfer of series Main numbered T1 from `from` to `to`.
std::string transfer(const std::string& from, const std::string& to, const std::string& items) {
    // Type 5 with the source centre as MasterName1 and the destination as MasterName2.
    return "<StockTransfer><VchType>5</VchType><VchSeriesName>Main</VchSeriesName><Date>"
           "01-05-2024</Date><VchNo>T1</VchNo><MasterName1>" +
           from + "</MasterName1><MasterName2>" + to + "</MasterName2><ItemEntries>" + items +
           "</ItemEntries></StockTransfer>";
}

TEST(ReferenceEngine, RefusesVouchersWithAClearReason) {
    OpenCompany open;
    const std::string items = itemLine(1, "Soap", 1, 100);
    const std::string postings = posting(1, "Cash", 1, "-100") + posting(2, "Sales", 2, "100");
    // The valid sale numbered 1 with a PendingBillDetails block for Cash that holds one reference
    // body.
    const auto withBill = [&](const std::string& reference) {
        return beforeEnd(
            saleVoucher("1", "01-05-2024", items, postings),
            "<PendingBillDetails><BillDetail><MasterName1>Cash</MasterName1><BillRefs>" +
                reference + "</BillRefs></BillDetail></PendingBillDetails>");
    };

    struct Case {
        const char* name;
        vantrel::target::VoucherType type;
        std::string xml;
        const char* reason;
    };

    // Each case breaks one rule. Messages name the voucher as series/number, e.g. Main/12, or
    // Sales/7 for an unknown series. The company's year runs from 01-04-2024, so 31-03-2024 and
    // 01-04-2025 both fall outside. 10000000000000.01 is one paisa over the largest amount used in
    // the totals test below.
    const Case kCases[] = {
        {"broken XML", 9, "<Sale><VchType>9</VchType>", "not well-formed XML"},
        {"root and VchType disagree", 9,
         "<Purchase><VchType>9</VchType><VchSeriesName>Main</VchSeriesName></Purchase>",
         "is a <Sale> document, not <Purchase>"},
        {"argument and document disagree", 2, saleVoucher("1", "01-05-2024", items, postings),
         "Voucher type 2 given for a document of type 9"},
        {"no VchType", 9, "<Sale><Date>01-05-2024</Date></Sale>", "VchType"},
        {"unknown series", 9,
         "<Sale><VchType>9</VchType><VchSeriesName>Sales</VchSeriesName><VchNo>7</VchNo></Sale>",
         "Series 'Sales' not found for Sale vouchers in voucher Sales/7"},
        {"date before the year", 9, saleVoucher("1", "31-03-2024", items, postings),
         "outside the financial year"},
        {"date after the year", 9, saleVoucher("1", "01-04-2025", items, postings),
         "outside the financial year"},
        {"not a date", 9, saleVoucher("1", "31-02-2025", items, postings), "is not a date"},
        {"unknown account", 9,
         saleVoucher("12", "01-05-2024", items, posting(1, "Nobody", 1, "-100")),
         "Account 'Nobody' not found in voucher Main/12"},
        {"entry without account", 9,
         saleVoucher(
             "12", "01-05-2024", items,
             "<AccDetail><AmountType>1</AmountType><AmtMainCur>-1</AmtMainCur></AccDetail>"),
         "Account entry 1 names no account"},
        {"unknown item", 9, saleVoucher("1", "01-05-2024", itemLine(1, "Ghee", 1, 1), postings),
         "Item 'Ghee' not found"},
        {"sundry without name", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings),
                   "<BillSundries><BSDetail><Amt>5</Amt></BSDetail></BillSundries>"),
         "Bill sundry entry 1 names no bill sundry"},
        {"unknown sundry", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings),
                   "<BillSundries><BSDetail><BSName>Packing</BSName></BSDetail></BillSundries>"),
         "Bill sundry 'Packing' not found"},
        {"unknown sale type", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings), "<STPTName>Export</STPTName>"),
         "Sale/purchase type 'Export' not found"},
        {"unknown party", 9,
         replaced(saleVoucher("1", "01-05-2024", items, postings), "Cash", "Ghost"),
         "Account 'Ghost' not found"},
        {"unknown broker", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings),
                   "<BrokerName>Nobody</BrokerName>"),
         "Broker 'Nobody' not found"},
        {"debits and credits a paisa apart", 16,
         "<Journal><VchType>16</VchType><VchSeriesName>Main</VchSeriesName><Date>01-05-2024</Date>"
         "<AccEntries>" +
             posting(1, "Cash", 1, "10.00") + posting(2, "Sales", 2, "9.99") +
             "</AccEntries></Journal>",
         "Debits (10.00) and credits (9.99) do not agree"},
        {"amount type missing", 16,
         "<Journal><VchType>16</VchType><VchSeriesName>Main</VchSeriesName><Date>01-05-2024</Date>"
         "<AccEntries><AccDetail><AccountName>Cash</AccountName><AmtMainCur>1</AmtMainCur>"
         "</AccDetail></AccEntries></Journal>",
         "1 debit or 2 credit expected"},
        {"amount not a number", 16,
         "<Journal><VchType>16</VchType><VchSeriesName>Main</VchSeriesName><Date>01-05-2024</Date>"
         "<AccEntries>" +
             posting(1, "Cash", 1, "1O0") + "</AccEntries></Journal>",
         "not a number"},
        {"voucher type in words", 9, "<Sale><VchType>nine</VchType></Sale>",
         "Voucher type (VchType) 'nine' is not a whole number"},
        {"inventory entries a paisa apart", 9,
         saleVoucher("1", "01-05-2024", items,
                     posting(1, "Cash", 1, "-100.00") + posting(2, "Sales", 2, "99.99")),
         "Debits (100.00) and credits (99.99) do not agree in voucher Main/1"},
        {"journal without entries", 16, journal("9", ""),
         "No accounting entries in voucher Main/9"},
        {"misspelt amount of an item", 9,
         saleVoucher("1", "01-05-2024",
                     "<ItemDetail><ItemName>Soap</ItemName><Qty>1</Qty><Amnt>100</Amnt>"
                     "</ItemDetail>",
                     postings),
         "Unknown element <Amnt> at ItemEntries/ItemDetail[1] in voucher Main/1"},
        {"misspelt amount of an account entry", 16,
         journal("9", "<AccDetail><AccountName>Cash</AccountName><AmountType>1</AmountType>"
                      "<AmtMainCurr>5</AmtMainCurr></AccDetail>"),
         "Unknown element <AmtMainCurr> at AccEntries/AccDetail[1] in voucher Main/9"},
        {"unknown header element", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings), "<Narration>x</Narration>"),
         "Unknown element <Narration> in voucher Main/1"},
        {"element inside a value", 9,
         saleVoucher("1", "01-05-2024",
                     "<ItemDetail><ItemName>Soap</ItemName><Qty><n>1</n></Qty></ItemDetail>",
                     postings),
         "Unknown element <n> at ItemEntries/ItemDetail[1]/Qty"},
        {"text where entries belong", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings),
                   "<BillSundries>5</BillSundries>"),
         "BillSundries holds the text '5' where only elements belong"},
        {"second item's quantity in words", 9,
         saleVoucher("1", "01-05-2024",
                     items + "<ItemDetail><ItemName>Oil</ItemName><Qty>two</Qty></ItemDetail>",
                     postings),
         "ItemEntries/ItemDetail[2]/Qty 'two' is not a number in voucher Main/1"},
        {"amount in exponent form", 16, journal("9", posting(1, "Cash", 1, "1e3")),
         "AccEntries/AccDetail[1]/AmtMainCur '1e3' is not a number"},
        {"yes or no that is neither", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings),
                   "<FreeQtyUsed>Maybe</FreeQtyUsed>"),
         "FreeQtyUsed 'Maybe' is not True or False"},
        {"entry amount missing", 16,
         journal(
             "9",
             "<AccDetail><AccountName>Cash</AccountName><AmountType>1</AmountType></AccDetail>"),
         "AccEntries/AccDetail[1]/AmtMainCur not given in voucher Main/9"},
        {"amount beyond what the engine keeps", 16,
         journal("9", posting(1, "Cash", 1, "10000000000000.01") +
                          posting(2, "Sales", 2, "10000000000000.01")),
         "AccEntries/AccDetail[1]/AmtMainCur '10000000000000.01' is larger than the engine keeps"},
        {"sundry amount missing", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings),
                   "<BillSundries><BSDetail><BSName>CGST</BSName></BSDetail></BillSundries>"),
         "BillSundries/BSDetail[1]/Amt not given"},
        {"bill reference of an unknown method", 9,
         withBill("<Method>3</Method><RefNo>B1</RefNo><Value1>-100</Value1>"),
         "PendingBillDetails/BillDetail[1]/BillRefs[1]/Method '3' is not valid (1 new bill or 2 "
         "against a bill expected) in voucher Main/1"},
        {"bill reference without a method", 9, withBill("<RefNo>B1</RefNo><Value1>-100</Value1>"),
         "BillRefs[1]/Method not given"},
        {"bill amount not a number", 9,
         withBill("<Method>1</Method><RefNo>B1</RefNo><Value1>1OO</Value1>"),
         "BillRefs[1]/Value1 '1OO' is not a number"},
        {"bill without an amount", 9, withBill("<Method>1</Method><RefNo>B1</RefNo>"),
         "BillRefs[1]/Value1 not given"},
        {"bill without a number", 9, withBill("<Method>2</Method><Value1>-100</Value1>"),
         "BillRefs[1]/RefNo not given"},
        {"bill due on 31 February", 9,
         withBill("<Method>1</Method><RefNo>B1</RefNo><DueDate>31/02/2025</DueDate>"
                  "<Value1>-100</Value1>"),
         "BillRefs[1]/DueDate '31/02/2025' is not a date"},
        {"bill dated year first", 9,
         withBill("<Method>1</Method><RefNo>B1</RefNo><Date>2024-05-01</Date>"
                  "<Value1>-100</Value1>"),
         "BillRefs[1]/Date '2024-05-01' is not a date"},
        {"challan link of an unknown method", 9,
         beforeEnd(saleVoucher("1", "01-05-2024", items, postings),
                   "<PendingChallans><ChallanDetail><MasterName1>Soap</MasterName1><ChallanRefs>"
                   "<Method>0</Method><RefNo>C1</RefNo></ChallanRefs></ChallanDetail>"
                   "</PendingChallans>"),
         "PendingChallans/ChallanDetail[1]/ChallanRefs[1]/Method '0' is not valid"},
        {"transfer without a destination", 5, transfer("Main Store", "", items),
         "A stock transfer names its source (MasterName1) and its destination (MasterName2) "
         "material centre in voucher Main/T1"},
        {"transfer to its own centre", 5, transfer("Main Store", "MAIN STORE", items),
         "A stock transfer from 'Main Store' to the same material centre moves nothing"},
        {"transfer from an unknown centre", 5, transfer("Attic", "Main Store", items),
         "Material centre 'Attic' not found"},
    };
    expectEveryVoucherRefused(open, kCases);
}

// The line of the dump that holds the voucher numbered `number`; empty when there is none.
std::string voucherLine(const std::string& text, const std::string& number) {
    // The closing quote after the number keeps D1 from matching D10.
    const std::size_t at = text.find("\"number\":\"" + number + "\"");
    if (at == std::string::npos) {
        return {};
    }
    // On the first line rfind returns npos, and npos + 1 wraps to 0. On the last line find returns
    // npos, so substr takes the rest of the text.
    const std::size_t start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

std::string sundryLine(const std::string& name, const std::string& amount) {
    return "<BSDetail><BSName>" + name + "</BSName><Amt>" + amount + "</Amt></BSDetail>";
}

TEST(ReferenceEngine, KeepsTheItemEntriesOfATransferByCentre) {
    OpenCompany open;
    ASSERT_TRUE(saveMaster(open.engine, mt::kMaterialCentre,
                           "<MaterialCenter><Name>Shop</Name></MaterialCenter>"));
    vantrel::target::VoucherType type = 5;
    // itemLine gives the Soap line MC Main Store. The Oil line has no MC, and its quantity 1.5 is
    // written in directly.
    const vantrel::target::Status status = open.engine.SaveVchFromXML(
        type, transfer("Main Store", "Shop",
                       itemLine(1, "Soap", 4, 0) +
                           "<ItemDetail><SrNo>2</SrNo><ItemName>Oil</ItemName><Qty>1.5</Qty>"
                           "</ItemDetail>"));
    ASSERT_TRUE(status.ok) << status.message;
    const std::string line = voucherLine(dump(open.company), "T1");
    // A line naming its centre keeps it; one naming none lands in the destination.
    EXPECT_NE(line.find("\"items\":[{\"sr_no\":1,\"item\":\"Soap\",\"centre\":\"Main Store\","
                        "\"quantity\":4,\"amount\":0},{\"sr_no\":2,\"item\":\"Oil\",\"centre\":"
                        "\"Shop\",\"quantity\":1.5,\"amount\":0}]"),
              std::string::npos)
        << line;
}

TEST(ReferenceEngine, DifferenceIsWhatGoodsAndSundriesComeToBeyondThePartysCharge) {
    OpenCompany open;
    // A sundry the importer makes without a Type takes from the bill; with Type 1 it adds.
    saveMaster(open.engine, mt::kBillSundry,
               "<BillSundry><Name>Absolute Discount</Name><AffactSale>True</AffactSale>"
               "</BillSundry>");
    saveMaster(open.engine, mt::kBillSundry,
               "<BillSundry><Name>Packing (+)</Name><Type>1</Type><SalesAccName>Packing"
               "</SalesAccName></BillSundry>");

    struct Case {
        const char* name;
        std::string items;
        std::string sundries;
        std::string charged; // the party's debit, as the importer writes it (negated)
        const char* difference;
    };

    // Worked cases: 100 + CGST 9 = 109; 100.5 - 0.50 = 100; 100 - 10 + 5 = 95; 100 - 20 = 80, with
    // no difference for these. 300 charged 140 gives 10.00, and 100 + 0.25 charged 105.50 gives
    // -5.25.
    const Case kCases[] = {
        {"goods and an added tax make the charge", itemLine(1, "Soap", 1, 100),
         sundryLine("CGST", "9"), "-109", nullptr},
        {"a rounding down is taken off", itemLine(1, "Soap", 1, 100.5),
         sundryLine("Rounded Off (-)", "0.50"), "-100", nullptr},
        {"the importer's discount takes off and its packing adds", itemLine(1, "Soap", 1, 100),
         sundryLine("Absolute Discount", "10") + sundryLine("Packing (+)", "5"), "-95", nullptr},
        {"a returned line counts against the goods",
         itemLine(1, "Soap", 1, 100) + itemLine(2, "Oil", 1, -20), "", "-80", nullptr},
        {"the party is charged less than the goods", itemLine(1, "Soap", 2, 150), "", "-140",
         "10.00"},
        {"the party is charged more than goods and sundries", itemLine(1, "Soap", 1, 100),
         sundryLine("CGST", "0.25"), "-105.50", "-5.25"},
    };
    // Each voucher gets its own number D1, D2, and so on, so voucherLine picks out this case's
    // line.
    int number = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The sale account is credited what the party is debited, so the entries balance.
        std::string xml = saleVoucher("D" + std::to_string(++number), "01-05-2024", c.items,
                                      posting(1, "Cash", 1, c.charged) +
                                          posting(2, "Sales", 2, c.charged.substr(1)));
        if (!c.sundries.empty()) {
            xml = beforeEnd(xml, "<BillSundries>" + c.sundries + "</BillSundries>");
        }
        vantrel::target::VoucherType type = 9;
        const vantrel::target::Status saved = open.engine.SaveVchFromXML(type, xml);
        EXPECT_TRUE(saved.ok) << saved.message;
        const std::string line = voucherLine(dump(open.company), "D" + std::to_string(number));
        // nullptr means the voucher's line carries no difference field at all.
        if (c.difference == nullptr) {
            EXPECT_EQ(line.find("\"difference\""), std::string::npos) << line;
        } else {
            // The trailing brace makes the difference the last field and stops a longer number
            // from matching.
            EXPECT_NE(line.find(std::string("\"difference\":") + c.difference + "}"),
                      std::string::npos)
                << line;
        }
    }
}

TEST(ReferenceEngine, RefusesASecondSaveOfTheSameVoucher) {
    OpenCompany open;
    // Creates the series Sales for sale vouchers so the case in another series has one to name.
    ASSERT_TRUE(open.engine.SaveVchSeriesForMultiSeriesCreation("Sales", 9).ok);
    const std::string items = itemLine(1, "Soap", 1, 100);
    const std::string postings = posting(1, "Cash", 1, "-100") + posting(2, "Sales", 2, "100");
    const std::string first = saleVoucher("S1", "01-05-2024", items, postings);
    // A journal with its VchNo element removed entirely, not just left empty.
    const std::string numberless =
        replaced(journal("", posting(1, "Cash", 1, "5") + posting(2, "Sales", 2, "5")),
                 "<VchNo></VchNo>", "");
    vantrel::target::VoucherType sale = 9;
    ASSERT_TRUE(open.engine.SaveVchFromXML(sale, first).ok);

    struct Case {
        const char* name;
        vantrel::target::VoucherType type;
        std::string xml;
        bool saved;
    };

    // A sale counts as saved already when type, series, number (in any letter case) and date
    // match, whatever the amounts. A numberless journal repeats only with the same entries;
    // replacing the first "Sales" (the credit account) with Purchase makes a new one.
    const Case kCases[] = {
        {"the same voucher again", 9, first, false},
        {"its number in other letters", 9, replaced(first, "<VchNo>S1<", "<VchNo>s1<"), false},
        {"the same number and day with other amounts", 9,
         saleVoucher("S1", "01-05-2024", itemLine(1, "Oil", 1, 7),
                     posting(1, "Cash", 1, "-7") + posting(2, "Sales", 2, "7")),
         false},
        {"the same number on another day", 9, saleVoucher("S1", "02-05-2024", items, postings),
         true},
        {"the same number in another series", 9,
         replaced(first, "<VchSeriesName>Main<", "<VchSeriesName>Sales<"), true},
        {"the same number of another type", 2,
         replaced(replaced(replaced(first, "<Sale><VchType>9<", "<Purchase><VchType>2<"), "</Sale>",
                           "</Purchase>"),
                  "Sales", "Purchase"),
         true},
        {"a journal without a number", 16, numberless, true},
        {"the same journal without a number again", 16, numberless, false},
        {"another journal without a number that day", 16, replaced(numberless, "Sales", "Purchase"),
         true},
    };
    // Starts at 1 for the sale saved before the loop and counts each accepted case, so it must
    // match the vouchers in the dump.
    int saved = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        vantrel::target::VoucherType type = c.type;
        const vantrel::target::Status status = open.engine.SaveVchFromXML(type, c.xml);
        EXPECT_EQ(status.ok, c.saved) << status.message;
        if (!c.saved) {
            EXPECT_NE(status.message.find("is already saved"), std::string::npos) << status.message;
        }
        saved += status.ok ? 1 : 0;
    }
    // A repeated run opens the company afresh and still finds what the first run saved.
    ReferenceEngine again;
    // A second engine opens the company afresh, so the repeat of S1 is caught from what the file
    // holds.
    open.company.open(again);
    const vantrel::target::Status repeated = again.SaveVchFromXML(sale, first);
    EXPECT_FALSE(repeated.ok);
    EXPECT_NE(repeated.message.find("A Sale voucher 'S1' of series 'Main' dated 01-05-2024 is "
                                    "already saved"),
              std::string::npos)
        << repeated.message;

    const std::string text = dump(open.company);
    std::size_t vouchers = 0;
    // Each search restarts one past the last match, so every voucher record is counted once.
    for (std::size_t at = text.find("\"record\":\"voucher\""); at != std::string::npos;
         at = text.find("\"record\":\"voucher\"", at + 1)) {
        ++vouchers;
    }
    EXPECT_EQ(vouchers, static_cast<std::size_t>(saved));
}

// Amounts are summed in paise in 64 bits: without a check, 9,224 debits of the largest amount
// the engine keeps already overflow, and 18,447 of them wrap round to a sum that looks sane.
TEST(ReferenceEngine, RefusesTotalsBeyondWhatTheEngineHolds) {
    OpenCompany open;
    // Joins count lines built by line(1) to line(count), numbered from 1 as their SrNo.
    const auto repeated = [](int count, const std::function<std::string(int)>& line) {
        std::string lines;
        for (int i = 1; i <= count; ++i) {
            lines += line(i);
        }
        return lines;
    };
    // 10000000000000 is 10^15 paise. 9,224 of them make 9.224e18, past the signed 64-bit limit of
    // about 9.223e18. 18,447 make 1.8447e19, past 2^64 (about 1.84467e19), so an unchecked sum
    // would wrap to a small positive total.
    const auto debit = [](int i) { return posting(i, "Cash", 1, "10000000000000"); };

    struct Case {
        const char* name;
        vantrel::target::VoucherType type;
        std::string xml;
        const char* reason;
    };

    const Case kCases[] = {
        {"9,224 debits", 16, journal("J1", repeated(9224, debit)),
         "The debits or credits add up to more than the engine can hold in voucher Main/J1"},
        {"18,447 debits", 16, journal("J2", repeated(18447, debit)),
         "The debits or credits add up to more than the engine can hold"},
        {"9,224 credits", 16,
         journal("J3",
                 repeated(9224, [](int i) { return posting(i, "Sales", 2, "10000000000000"); })),
         "The debits or credits add up to more than the engine can hold"},
        {"9,224 item lines", 9,
         saleVoucher("S1", "01-05-2024",
                     repeated(9224, [](int i) { return itemLine(i, "Soap", 1, 1e13); }), ""),
         "The item amounts add up to more than the engine can hold in voucher Main/S1"},
    };
    // The item case passes no postings, yet the reason expected names the item amounts.
    expectEveryVoucherRefused(open, kCases);
}

TEST(ReferenceEngine, ExecuteQueryRunsOnlyUpdatesOfConfig) {
    OpenCompany open;
    ReferenceEngine& engine = open.engine;
    // Spacing and letter case as written are accepted, and so is a trailing semicolon on the third
    // statement.
    EXPECT_TRUE(engine.ExecuteQuery("Update CONFIG set B7= -1 WHERE RECTYPE = 5 AND TYPE = 0").ok);
    EXPECT_TRUE(engine
                    .ExecuteQuery("UPDATE CONFIG SET C1 = 'Salt', C2 = 'Category', NoOfFld = 3, "
                                  "I29 = 2 WHERE RECTYPE = 2 AND TYPE = 6")
                    .ok);
    EXPECT_TRUE(engine.ExecuteQuery("Update CONFIG set B3=-1 WHERE RECTYPE = 63 AND TYPE = 0;").ok);
    // Changes nothing, but is journalled with its count.
    EXPECT_TRUE(engine.ExecuteQuery("Update CONFIG set B2=-1 WHERE RECTYPE = 1 AND L1 = 99999").ok);

    const std::string kRefused[] = {
        "SELECT * FROM CONFIG",
        "INSERT INTO CONFIG(RECTYPE) VALUES(1)",
        "DELETE FROM CONFIG",
        "DROP TABLE CONFIG",
        "UPDATE masters SET name = 'x'",
        "UPDATE CONFIG SET C1 = (SELECT name FROM masters LIMIT 1)",
        "Update CONFIG set B1=-1; DELETE FROM journal",
        "PRAGMA journal_mode=DELETE",
        "ATTACH DATABASE '/tmp/x.db' AS other",
        "Update CONFIG set NoSuchField=1",
        "",
        std::string("Update CONFIG set B1=-1\0 junk", 29),
    };
    for (const std::string& sql : kRefused) {
        SCOPED_TRACE(sql.c_str());
        const vantrel::target::Status status = engine.ExecuteQuery(sql);
        EXPECT_FALSE(status.ok);
        // Refusals here are raised, unlike refused masters.
        EXPECT_TRUE(status.raised);
    }
    const std::string text = dump(open.company, true);
    // Config rows show only the fields that were set, in the dump's own order rather than the
    // statement's.
    EXPECT_NE(text.find("{\"record\":\"config\",\"RECTYPE\":5,\"TYPE\":0,\"B7\":-1}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("{\"record\":\"config\",\"RECTYPE\":2,\"TYPE\":6,\"I29\":2,\"C1\":\"Salt\","
                        "\"C2\":\"Category\",\"NoOfFld\":3}"),
              std::string::npos);
    // The update that matched nothing is journalled with result 0. The refused DELETE is
    // journalled with a null result and its error.
    EXPECT_NE(text.find("\"op\":\"ExecuteQuery\",\"args\":[\"Update CONFIG set B2=-1 WHERE RECTYPE "
                        "= 1 AND L1 = 99999\"],\"result\":0,\"error\":\"\""),
              std::string::npos);
    EXPECT_NE(text.find("\"op\":\"ExecuteQuery\",\"args\":[\"DELETE FROM CONFIG\"],\"result\":null,"
                        "\"error\":\"ExecuteQuery refused"),
              std::string::npos);
}

TEST(ReferenceEngine, SeriesGetTheirConfigRowsAndAreFoundAgain) {
    OpenCompany open;
    ReferenceEngine& engine = open.engine;
    const auto sales = engine.SaveVchSeriesForMultiSeriesCreation("Sales", 9);
    ASSERT_TRUE(sales.ok);
    // Series names ignore case within a type: SALES returns the code of Sales, the same name for
    // type 3 gets another code, and an empty name is refused.
    EXPECT_EQ(engine.SaveVchSeriesForMultiSeriesCreation("SALES", 9).value, sales.value);
    EXPECT_NE(engine.SaveVchSeriesForMultiSeriesCreation("Sales", 3).value, sales.value);
    EXPECT_FALSE(engine.SaveVchSeriesForMultiSeriesCreation("", 9).ok);
    EXPECT_TRUE(engine.CopySeriesConfig(2, "Purchase", sales.value, 9).ok);
    // Copying from a series code that does not exist is refused.
    EXPECT_FALSE(engine.CopySeriesConfig(2, "Purchase", 987654, 9).ok);
    const std::string code = std::to_string(sales.value);
    ASSERT_TRUE(
        engine.ExecuteQuery("Update CONFIG set L18=506 WHERE RECTYPE = 1 AND L1 = " + code).ok);
    const std::string text = dump(open.company, true);
    EXPECT_NE(
        text.find("{\"record\":\"series\",\"code\":" + code + ",\"type\":9,\"name\":\"Sales\"}"),
        std::string::npos);
    EXPECT_NE(text.find("\"RECTYPE\":1,\"TYPE\":9,\"L1\":" + code + ",\"L18\":506}"),
              std::string::npos);
    EXPECT_NE(text.find("AND L1 = " + code + "\"],\"result\":1,"), std::string::npos);

    vantrel::target::VoucherType sale = 9;
    // A sale naming the new series by name, with its code in tmpVchSeriesCode, is accepted.
    EXPECT_TRUE(
        engine
            .SaveVchFromXML(sale, "<Sale><VchType>9</VchType><VchSeriesName>Sales"
                                  "</VchSeriesName><Date>01-05-2024</Date><tmpVchSeriesCode>" +
                                      code + "</tmpVchSeriesCode></Sale>")
            .ok);
}

TEST(ReferenceEngine, JournalKeepsEveryCallWithItsTextAsHandedOver) {
    OpenCompany open;
    const std::string xml = "<Broker><Name>A \"quoted\" \\ name</Name><PrintName>tab\there"
                            "</PrintName></Broker>";
    // The same broker saved twice: the first is accepted, the second refused, and both are
    // journalled.
    open.engine.savemasterfromxml(mt::kBroker, xml);
    open.engine.savemasterfromxml(mt::kBroker, xml);
    open.engine.CloseDB();
    const std::string text = dump(open.company, true);
    const std::string escaped = "\"<Broker><Name>A \\\"quoted\\\" \\\\ name</Name>"
                                "<PrintName>tab\\there</PrintName></Broker>\"";
    EXPECT_NE(text.find("\"op\":\"savemasterfromxml\",\"args\":[19," + escaped +
                        "],\"result\":true,\"error\":\"\"}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"args\":[19," + escaped + "],\"result\":false,\"error\":\"Broker "),
              std::string::npos);
    EXPECT_NE(text.find("\"op\":\"CloseDB\""), std::string::npos);
    // Calls made before the company was opened are journalled when it opens.
    ReferenceEngine engine;
    // Called before any company is open, so the user name is empty; the call is journalled once
    // the open happens.
    engine.GetCurrentUserName();
    open.company.open(engine);
    EXPECT_NE(dump(open.company, true)
                  .find("\"op\":\"GetCurrentUserName\",\"args\":[],"
                        "\"result\":\"\""),
              std::string::npos);
}

TEST(ReferenceEngine, NeverCrashesOnHostileText) {
    OpenCompany open;
    std::string deep;
    // 200,000 nested <a> elements that are never closed, to test nesting depth.
    for (int i = 0; i < 200000; ++i) {
        deep += "<a>";
    }
    // A 17 MiB name exceeds the 16 MB limit; the master's refusal names it, and the voucher is
    // refused too.
    const std::string huge = "<Item><Name>" + std::string(17 * 1024 * 1024, 'x') + "</Name></Item>";
    EXPECT_NE(open.engine.savemasterfromxml(mt::kItem, huge).message.find("larger than 16 MB"),
              std::string::npos);
    vantrel::target::VoucherType sale = 9;
    EXPECT_FALSE(open.engine.SaveVchFromXML(sale, huge).ok);
    // The texts cover an embedded NUL (28 bytes), terminal escapes, nested entities in a DOCTYPE,
    // CDATA with a second Name, a byte-order mark, out-of-range character references, markup
    // noise, 1000 NUL bytes, an overlong VchType, a short date and an amount of 1e308.
    const std::string hostile[] = {
        deep,
        std::string("<Item><Name>a\0b</Name></Item>", 28),
        "<Item><Name>\x01\x02\x1B[31m</Name></Item>",
        "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;\">]><Item><Name>&lol2;</Name></Item>",
        "<Item><Name><![CDATA[x]]></Name><Name>y</Name></Item>",
        "\xEF\xBB\xBF<Item><Name>bom</Name></Item>",
        "<Item><Name>&#0;&#xFFFFFFFF;</Name></Item>",
        "<<<>>>&&&;;;",
        std::string(1000, '\0'),
        "<Sale><VchType>99999999999999999999</VchType></Sale>",
        "<Sale><VchType>9</VchType><VchSeriesName>Main</VchSeriesName><Date>1-1-1</Date></Sale>",
        "<Journal><VchType>16</VchType><VchSeriesName>Main</VchSeriesName><Date>01-05-2024</Date>"
        "<AccEntries><AccDetail><AccountName>Cash</AccountName><AmountType>1</AmountType>"
        "<AmtMainCur>1e308</AmtMainCur></AccDetail></AccEntries></Journal>",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text.substr(0, 60));
        for (vantrel::target::MasterType type : {mt::kItem, mt::kAccount, mt::kAccountGroup}) {
            open.engine.savemasterfromxml(type, text);
        }
        for (vantrel::target::VoucherType type :
             std::initializer_list<vantrel::target::VoucherType>{9, 16, 5}) {
            open.engine.SaveVchFromXML(type, text);
        }
        // Of all these calls only ExecuteQuery's result is checked, and every text here is refused
        // by it.
        EXPECT_FALSE(open.engine.ExecuteQuery(text).ok);
        open.engine.mastername2code(text, mt::kItem);
        open.engine.SaveVchSeriesForMultiSeriesCreation(text, 9);
    }
    // Whatever was accepted on the way, the company still dumps as valid lines.
    const std::string text = dump(open.company, true);
    // Only checks that the company still dumps after everything above; any crash on the way would
    // fail the run first.
    EXPECT_FALSE(text.empty());
}

// A process killed in the middle of saving leaves every voucher it stored whole: each voucher
// has all of its item and account lines, and every journalled acceptance has its voucher.
TEST(ReferenceEngine, OnlyAFileThatRefusesWritesStopsARun) {
    struct Case {
        const char* name;
        int code;
        bool stops;
    };

    // Codes meaning the file itself cannot be written (read-only, moved, full, write error, cannot
    // open, not a database) stop the run. A constraint, a busy database or a statement error
    // concerns one call only.
    const Case kCases[] = {
        {"read-only file", SQLITE_READONLY, true},
        {"read-only database moved", SQLITE_READONLY_DBMOVED, true},
        {"disk full", SQLITE_FULL, true},
        {"write error", SQLITE_IOERR_WRITE, true},
        {"file gone", SQLITE_CANTOPEN, true},
        {"not a database", SQLITE_NOTADB, true},
        {"one bad statement", SQLITE_CONSTRAINT_UNIQUE, false},
        {"another writer", SQLITE_BUSY, false},
        {"a statement error", SQLITE_ERROR, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vantrel::reference_engine::fileCannotTakeWrites(c.code), c.stops);
    }
}

// Whether each call commits or many share one, a kill leaves whole vouchers only, and a refused
// repeat inside a group takes none of the group's other saves with it.
TEST(ReferenceEngine, KilledProcessLeavesNothingHalfWritten) {
    struct Case {
        const char* name;
        ReferenceEngine::Commits commits;
        int savesBeforeKill;
        std::int64_t surelyKept;
    };
    // EachCall must keep all 50 saves made before the signal. Grouped must keep at least 1024 of
    // the 1500.
    const Case cases[] = {
        {"each call commits", ReferenceEngine::Commits::EachCall, 50, 50},
        // Groups commit by count or by time, so two groups' worth is surely written.
        {"grouped commits", ReferenceEngine::Commits::Grouped, 1500, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenCompany open;
        // The parent's engine is closed so that only the child's engine has the company open.
        open.engine.CloseDB();
        // The child writes one byte when it reaches savesBeforeKill, and the parent waits for it
        // before killing, so the kill lands in the middle of saving.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child saves forever and is only ever stopped by the kill, so it never goes back into
        // the test framework.
        if (child == 0) {
            ReferenceEngine engine(c.commits);
            if (!engine
                     .OpenDB(open.company.homeText(), open.company.dataText(), open.company.code,
                             "2024")
                     .ok) {
                _exit(1);
            }
            for (int n = 1;; ++n) {
                const std::string xml = saleVoucher(
                    std::to_string(n), "01-05-2024",
                    itemLine(1, "Soap", 1, 100) + itemLine(2, "Oil", 2, 50),
                    posting(1, "Cash", 1, "-200") + posting(2, "Sales", 2, "200"));
                vantrel::target::VoucherType type = 9;
                engine.SaveVchFromXML(type, xml);
                // Every tenth voucher is offered again, and the repeat is refused as already
                // saved.
                if (n % 10 == 0) {
                    type = 9;
                    engine.SaveVchFromXML(type, xml);
                }
                if (n == c.savesBeforeKill) {
                    const char byte = 1;
                    (void)!write(ready[1], &byte, 1);
                }
            }
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        // SIGKILL cannot be caught, so nothing runs in the child; only what SQLite had committed
        // to the file survives.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(ready[0]);
        close(ready[1]);

        vantrel::reference_engine::Database db;
        // The company file lives at DATA/<code>/Company.db under the home.
        ASSERT_TRUE(
            db.open(open.company.home() / "DATA" / open.company.code / "Company.db", false));
        auto count = [&](const char* sql) {
            vantrel::reference_engine::Statement query = db.prepare(sql);
            EXPECT_EQ(query.step(), SQLITE_ROW);
            return query.integer(0);
        };
        const std::int64_t vouchers = count("SELECT count(*) FROM vouchers");
        EXPECT_GE(vouchers, c.surelyKept);
        // Each sale has two item lines and two postings, so a voucher stored only in part would
        // break these counts.
        EXPECT_EQ(count("SELECT count(*) FROM voucher_items"), 2 * vouchers);
        EXPECT_EQ(count("SELECT count(*) FROM voucher_postings"), 2 * vouchers);
        // Every accepted save is journalled exactly once alongside its voucher, so the journal and
        // the vouchers were committed together.
        EXPECT_EQ(
            count("SELECT count(*) FROM journal WHERE op = 'SaveVchFromXML' AND result = 'true'"),
            vouchers);
        // Every tenth voucher was offered twice; its repeat is journalled as refused.
        const std::int64_t repeats =
            count("SELECT count(*) FROM journal WHERE op = 'SaveVchFromXML' AND result = 'false'");
        // Repeats follow vouchers 10, 20 and so on. The kill may land between the last such
        // voucher and its repeat, so V vouchers give V/10 or V/10 - 1 refusals; e.g. 50 gives 4 or
        // 5.
        EXPECT_GE(repeats, vouchers / 10 - 1);
        EXPECT_LE(repeats, vouchers / 10);
        // No number appears twice, so no voucher was stored more than once.
        EXPECT_EQ(count("SELECT count(DISTINCT number) FROM vouchers"), vouchers);
    }
}

// A group the file cannot take is reported, with how many accepted calls it held, and nothing
// more is accepted until the company is opened again.
TEST(ReferenceEngine, AGroupTheFileCannotTakeIsReportedWithWhatItHeld) {
    OpenCompany open;
    open.engine.CloseDB();
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Grouped commits hold accepted calls in memory until their group is written.
        ReferenceEngine engine(ReferenceEngine::Commits::Grouped);
        if (!engine
                 .OpenDB(open.company.homeText(), open.company.dataText(), open.company.code,
                         "2024")
                 .ok) {
            _exit(1);
        }
        // A disk that is full from here on: no file takes a write past its first page, and
        // the write fails instead of raising a signal.
        signal(SIGXFSZ, SIG_IGN);
        // Caps every file this process writes at 4096 bytes from here on.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string report;
        // Each save appends + or -. All twenty are expected to report accepted, since the group is
        // only written later.
        for (int n = 1; n <= 20; ++n) {
            vantrel::target::VoucherType type = 9;
            const vantrel::target::Status saved = engine.SaveVchFromXML(
                type, saleVoucher(std::to_string(n), "01-05-2024", itemLine(1, "Soap", 1, 100),
                                  posting(1, "Cash", 1, "-100") + posting(2, "Sales", 2, "100")));
            report += saved.ok ? "+" : "-";
        }
        // Closing tries to write the group and fails; unrecoverable marks a file that cannot take
        // writes, and the message says what was lost.
        const vantrel::target::Status closed = engine.CloseDB();
        // The report reads the twenty signs, then |unwritable| or |other|, then the close message.
        report += "|" + std::string(closed.unrecoverable ? "unwritable" : "other") + "|" +
                  closed.message;
        (void)!write(result[1], report.data(), report.size());
        // _exit leaves the child without running destructors or the test framework's exit
        // handling.
        _exit(0);
    }
    // The parent closes its copy of the write end, so read returns 0 once the child exits.
    close(result[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The first 21 characters are twenty + signs and the bar: every save was accepted before
    // closing.
    EXPECT_EQ(report.substr(0, 21), "++++++++++++++++++++|") << report;
    EXPECT_NE(report.find("|unwritable|The company file cannot be written: "), std::string::npos)
        << report;
    // The twenty saves, and the opening and closing calls journalled in the same group.
    EXPECT_NE(report.find("(the last 22 calls, accepted but not yet written, are lost)"),
              std::string::npos)
        << report;
}

} // namespace
