/*
 * Drives `importLedgers` end to end and checks the account and broker records the engine receives.
 * `writeExport` writes the order, group, remarks and pending-bill tables into the export
 * directory; `openRun` opens the store on them and reads the company settings. The import then
 * runs, and tests compare the saved XML, log entries, counts, name caches and UI captions. The
 * tables must be written before `openRun`, since the store is opened on them. Other tests cover
 * the single-row decisions and each way a record or a whole call can fail.
 */
#include "masters/ledgers.h"
#include "masters/master_import_fixture.h"
#include "rules/value_rules.h"
#include "conversion/name_caches.h"
#include "support/forwarding_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using vantrel::testing::FixtureRow;
using vantrel::testing::MasterImport;
using vantrel::testing::writeTable;
namespace mt = target::master_type;

// The length of exactly 40 lets the tests show where names are cut and where a "#n" suffix has to
// fit.
const std::string kForty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ"; // 40 characters

// One `[order]` row; what a test leaves out is blank.
struct Party {
    std::string code{};
    std::string name{};
    std::string opening{};
    // G1 is "Sundry Debtors" in `kGroups`, so a party lands there unless a test names another
    // group.
    std::string group = "G1";
    std::string rate{};
    std::string dlNo{};
    std::string salesman{};
    std::string date{};
    std::string city{};
    std::string address1{};
    std::string address2{};
    std::string address3{};
    std::string pin{};
    std::string tin{};
    std::string gst{};
    std::string pan{};
    std::string contact{};
    std::string phone{};
    std::string phoneRes{};
    std::string fax{};
    std::string mobile{};
    std::string dueDays{};
};

// `code` is the party code written to LCODE and `pcode` the remark kind. In the first test, kind 0
// remarks are searched for an e-mail address and the kind 15 remark gives the state.
struct Remark {
    std::string code;
    std::string pcode;
    std::string text;
};

// Every value is text because `writeTable` takes cells as text; `code` is the party the bill
// belongs to.
struct PendingBill {
    std::string code;
    std::string number;
    std::string date;
    std::string dueDate;
    std::string final;
    std::string itemope;
};

// Duties & Taxes under its own name, and one group in capitals, which the engine finds but
// which is not the duty group by its exact name.
const std::vector<FixtureRow> kGroups = {{{"G1", "Sundry Debtors", ""}},
                                         {{"G2", "Sundry Creditors", ""}},
                                         {{"G3", "Duties & Taxes", ""}},
                                         {{"G4", "Marg Debtors", ""}},
                                         {{"G5", "DUTIES & TAXES", ""}}};

// The export's tables, with `openingType` 'C' to let a balance hold any text.
void writeExport(MasterImport& run,
                 const std::vector<Party>& parties,
                 const std::vector<Remark>& remarks = {},
                 const std::vector<PendingBill>& bills = {},
                 char openingType = 'N') {
    // The OPNING type is a parameter: numeric by default, 'C' when a test must store a balance
    // that is not a number.
    const std::vector<source::DbfFieldSpec> orderFields = {
        {"ordno", 'C', 10},   {"Parnam", 'C', 60},  {"OPNING", openingType, 14, 2},
        {"Date", 'D', 8},     {"rate", 'C', 1},     {"dLNo", 'C', 30},
        {"scode", 'C', 6},    {"City", 'C', 25},    {"ParAdd", 'C', 40},
        {"ParAdd1", 'C', 40}, {"ParAdd2", 'C', 40}, {"Dsm", 'C', 10},
        {"CSTNo", 'C', 15},   {"GSTNo", 'C', 15},   {"ItNo", 'C', 10},
        {"CONFIR", 'C', 30},  {"PHONE1", 'C', 15},  {"PHONE3", 'C', 15},
        {"Fax1", 'C', 15},    {"PHONE4", 'C', 15},  {"DueDays", 'N', 4},
        {"Mr", 'C', 10}};
    std::vector<FixtureRow> rows;
    for (const Party& p : parties) {
        // Cells must follow `orderFields` position by position, not by meaning: `group` lands in
        // scode, `pin` in Dsm, `pan` in ItNo and `salesman` in Mr.
        rows.push_back({{p.code,  p.name,   p.opening,  p.date,     p.rate,     p.dlNo,
                         p.group, p.city,   p.address1, p.address2, p.address3, p.pin,
                         p.tin,   p.gst,    p.pan,      p.contact,  p.phone,    p.phoneRes,
                         p.fax,   p.mobile, p.dueDays,  p.salesman}});
    }
    writeTable(run.exportDir / "order.dbf", orderFields, rows);
    // The same five groups are written for every test, so G1 to G5 always resolve and any other
    // code has no group.
    writeTable(run.exportDir / "ACGROUP.DBF",
               {{"ORDNO", 'C', 6}, {"Parnam", 'C', 50}, {"Group", 'C', 6}}, kGroups);
    std::vector<FixtureRow> supportRows;
    for (const Remark& r : remarks) {
        // The alias column is always left blank.
        supportRows.push_back({{r.code, r.pcode, "", r.text}});
    }
    writeTable(run.exportDir / "support.dbf",
               {{"LCODE", 'C', 10}, {"PCode", 'N', 4}, {"Aliase", 'C', 10}, {"Remark", 'C', 60}},
               supportRows);
    std::vector<FixtureRow> billRows;
    for (const PendingBill& b : bills) {
        billRows.push_back({{b.code, b.number, b.date, b.dueDate, b.final, b.itemope}});
    }
    writeTable(run.exportDir / "pendings.dbf",
               {{"ord", 'C', 10},
                {"vcn", 'C', 10},
                {"ddate", 'D', 8},
                {"duedate", 'D', 8},
                {"final", 'N', 14, 2},
                {"itemope", 'N', 14, 2}},
               billRows);
}

void openRun(MasterImport& run) {
    run.open();
    // Company settings are read once the run is open; the feature-alert test relies on them
    // reflecting the company it built.
    run.context.company = target::readCompanySettings(*run.engine);
}

std::vector<std::string> xmlOf(const std::vector<MasterImport::Save>& saves) {
    std::vector<std::string> texts;
    for (const MasterImport::Save& save : saves) {
        texts.push_back(save.xml);
    }
    return texts;
}

// One element's text in each account record the engine received.
std::vector<std::string> elementOfEach(const MasterImport& run, const char* path) {
    std::vector<std::string> texts;
    for (const MasterImport::Save& save : run.saves(mt::kAccount)) {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(save.xml.c_str())) << save.xml;
        texts.emplace_back(document.first_element_by_path(path).text().get());
    }
    return texts;
}

// Builds the expected XML of an account with no address data, broker or bill list. The notes
// repeat the name, Address4 and CountryName hold one blank, and TaxType appears only when given.
std::string plainRecord(const std::string& name,
                        const std::string& group,
                        const std::string& opening = "0",
                        const std::string& taxType = "") {
    return "<Account><Name>" + name + "</Name><PrintName>" + name + "</PrintName><ParentGroup>" +
           group + "</ParentGroup><OPBal>" + opening + "</OPBal><MasterNotes>" + name +
           "</MasterNotes><Address><Address1></Address1><Address2></Address2><Address3></Address3>"
           "<Address4> </Address4><PINCode></PINCode><Email></Email><TINNo></TINNo><GSTNo>"
           "</GSTNo><ITPAN></ITPAN><CountryName> </CountryName><StateName></StateName><DLNo>"
           "</DLNo><OF><OF0></OF0><OF1></OF1></OF><Contact></Contact><TelNo></TelNo><TelNoRes>"
           "</TelNoRes><Fax></Fax><Mobile></Mobile></Address><CreditDaysForSale>"
           "</CreditDaysForSale><CreditDaysForPurc></CreditDaysForPurc>" +
           (taxType.empty() ? "" : "<TaxType>" + taxType + "</TaxType>") + "</Account>";
}

// The party keeps bills by bill because its rate is "y", and names S1 as its salesman. S1 is also
// a party, so it is sent both as a broker and as an account.
TEST(Ledgers, SendsEveryElementOfAPartyInOrder) {
    MasterImport run;
    Party abc{.code = "P1", .name = "ABC Traders", .opening = "1500", .group = "G1"};
    abc.rate = "y";
    abc.dlNo = "DL-20B-1";
    abc.salesman = "S1";
    abc.date = "2023-05-17";
    abc.city = "Pune";
    abc.address1 = "Shop 4";
    abc.address2 = "Market Yard";
    abc.address3 = "Gultekdi";
    abc.pin = "411037";
    abc.tin = "27123";
    abc.gst = "27AAAPA1234A1Z5";
    abc.pan = "AAAPA1234A";
    abc.contact = "Anil";
    abc.phone = "020-1111";
    abc.phoneRes = "020-2222";
    abc.fax = "020-3333";
    abc.mobile = "98220";
    abc.dueDays = "30";
    // Bills 12 and 12 become "12" and "12/1" with amounts -800 (1000 less 200, reversed) and 500.
    // Bill 13 and S1's bill do not appear. The "no mail" remark is passed over for the e-mail, and
    // "  MH 27 " gives the state.
    writeExport(
        run,
        {abc, Party{.code = "S1", .name = "Ramesh Salesman", .opening = "-250.5", .group = "G2"}},
        {{"P1", "0", "no mail"},
         {"P1", "0", "abc@example.com office"},
         {"P1", "15", "  MH 27 "},
         {"S1", "15", "99"}},
        {{"P1", "12", "2023-06-01", "2023-07-01", "1000", "200"},
         {"P1", "12", "2023-08-01", "", "-500", "0"},
         {"P1", "13", "2024-04-01", "2024-05-01", "700", "0"},
         {"S1", "14", "2023-06-01", "", "100", "0"}});
    openRun(run);

    const conversion::ImportCounts counts = importLedgers(run.context);

    EXPECT_THAT(
        xmlOf(run.saves(mt::kAccount)),
        ElementsAre(
            "<Account><Name>ABC Traders</Name><PrintName>ABC Traders</PrintName><ParentGroup>"
            "Sundry Debtors</ParentGroup><OPBal>-1500</OPBal><BrokerAssigned>True"
            "</BrokerAssigned><BrokerName>Ramesh Salesman</BrokerName><MasterNotes>ABC Traders"
            "</MasterNotes><Address><Address1>Shop 4</Address1><Address2>Market Yard</Address2>"
            "<Address3>Gultekdi</Address3><Address4> </Address4><PINCode>411037</PINCode>"
            "<Email>abc@example.com</Email><TINNo>27123</TINNo><GSTNo>27AAAPA1234A1Z5</GSTNo>"
            "<ITPAN>AAAPA1234A</ITPAN><CountryName> </CountryName><StateName>MAHARASHTRA"
            "</StateName><DLNo>DL-20B-1</DLNo><OF><OF0>17-05-2023</OF0><OF1>Pune</OF1></OF>"
            "<Contact>Anil</Contact><TelNo>020-1111</TelNo><TelNoRes>020-2222</TelNoRes><Fax>"
            "020-3333</Fax><Mobile>98220</Mobile></Address><BillByBillBalancing>True"
            "</BillByBillBalancing><BillByBillDetail><BillReference><Method>1</Method><SrNo>1"
            "</SrNo><RefNo>12</RefNo><Date>01-06-2023</Date><DueDate>01-07-2023</DueDate>"
            "<Value1>-800</Value1></BillReference><BillReference><Method>1</Method><SrNo>2"
            "</SrNo><RefNo>12/1</RefNo><Date>01-08-2023</Date><DueDate></DueDate><Value1>500</"
            "Value1>"
            "</BillReference></BillByBillDetail><CreditDaysForSale>30</CreditDaysForSale>"
            "<CreditDaysForPurc>30</CreditDaysForPurc></Account>",
            // No bill-by-bill balancing: the pending bill is not read. State remark "99" has
            // no state.
            plainRecord("Ramesh Salesman", "Sundry Creditors", "250.5")));
    // The broker's credit account is the party that named it as salesman.
    EXPECT_THAT(xmlOf(run.saves(mt::kBroker)),
                ElementsAre("<Broker><Name>Ramesh Salesman</Name><PrintName>Ramesh Salesman"
                            "</PrintName><BrokerCreditAccName>ABC Traders</BrokerCreditAccName>"
                            "</Broker>"));
    EXPECT_THAT(run.importedMasters(mt::kAccount),
                ElementsAre("ABC Traders < Sundry Debtors", "Ramesh Salesman < Sundry Creditors"));
    EXPECT_EQ(run.context.log.text(), "");
    EXPECT_EQ(counts.read, 2u);
    EXPECT_EQ(counts.saved, 2u);
    // The lookup uses "p1" against the stored "P1", so the name cache matches codes without case.
    EXPECT_EQ(run.context.names.ledgerNames.value("p1"), "ABC Traders");
    EXPECT_EQ(run.context.names.ledgerGroups.value("S1"), "Sundry Creditors");
    EXPECT_TRUE(run.ui.shown.empty());
    // A full import shows one caption before reading and one per party, and leaves progress at
    // 100.
    EXPECT_THAT(run.ui.captions,
                ElementsAre("Getting Account Details..", "Importing Ledgers(1 of 2)",
                            "Importing Ledgers(2 of 2)"));
    EXPECT_EQ(run.ui.progress.back(), 100);
}

TEST(Ledgers, RepeatedNamesGetSuffixesAsTheVoucherCacheNamesThem) {
    MasterImport run;
    const std::string longName = kForty + " AND SONS";
    // The expected order puts "(Cash) Counter" first and "ABC TRADERS" before "abc traders", which
    // fits sorting by name without case.
    writeExport(run, {{.code = "A1", .name = "ABC TRADERS"},
                      {.code = "A2", .name = "abc traders"},
                      {.code = "F1", .name = kForty},
                      {.code = "F2", .name = kForty},
                      {.code = "L1", .name = longName},
                      {.code = "X1", .name = "<Cash> Counter"}});
    openRun(run);

    importLedgers(run.context);

    // A clash is found without case, so "abc traders" becomes "abc traders#1". A clashing
    // 40-character name is cut to 38 characters before "#1" so the result stays 40 long. The long
    // name is cut to the same 40 characters, clashes again and gets "#2". Angle brackets become
    // parentheses.
    EXPECT_THAT(elementOfEach(run, "Account/Name"),
                ElementsAre("(Cash) Counter", "ABC TRADERS", "abc traders#1", kForty,
                            kForty.substr(0, 38) + "#1", kForty.substr(0, 38) + "#2"));
    // Print names keep the text before suffixing and are cut at 40, while the notes keep the long
    // name whole.
    EXPECT_THAT(
        elementOfEach(run, "Account/PrintName"),
        ElementsAre("(Cash) Counter", "ABC TRADERS", "abc traders", kForty, kForty, kForty));
    EXPECT_EQ(elementOfEach(run, "Account/MasterNotes")[5], longName);
    EXPECT_EQ(run.context.log.text(), "");

    // A vouchers-only run names the same codes the same way.
    conversion::NameCaches voucherNames;
    // The voucher cache is filled from the store alone, and every code must map to the same name
    // the import gave it.
    ASSERT_TRUE(conversion::fillVoucherLedgerCache(run.context.store, voucherNames).ok);
    for (const auto& entry : run.context.names.ledgerNames) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(voucherNames.ledgerNames.value(entry.key), entry.value);
    }
    // Six entries, one per party, even where names clashed.
    EXPECT_EQ(run.context.names.ledgerNames.size(), 6u);
}

TEST(Ledgers, ParentGroupIsMappedAndDutyLedgersGetTheirTaxType) {
    struct Case {
        const char* name;
        Party party;
        const char* parent;
        const char* taxType;
    };

    // A tax type is given only under the group named exactly "Duties & Taxes", and only for CGST,
    // SGST or IGST in capitals. CGST is chosen when the name holds both CGST and IGST. The
    // expected parent is escaped because it is compared with raw XML.
    const std::vector<Case> cases = {
        {"CGST in capitals",
         {.code = "T1", .name = "Output CGST", .group = "G3"},
         "Duties &amp; Taxes",
         "CGST"},
        {"lower case is no tax code",
         {.code = "T2", .name = "Input cgst", .group = "G3"},
         "Duties &amp; Taxes",
         ""},
        {"SGST",
         {.code = "T3", .name = "SGST Payable 9%", .group = "G3"},
         "Duties &amp; Taxes",
         "SGST"},
        {"IGST", {.code = "T4", .name = "Input IGST", .group = "G3"}, "Duties &amp; Taxes", "IGST"},
        {"CGST wins over IGST",
         {.code = "T5", .name = "IGST CGST Mix", .group = "G3"},
         "Duties &amp; Taxes",
         "CGST"},
        {"no tax code",
         {.code = "T6", .name = "TDS Payable", .group = "G3"},
         "Duties &amp; Taxes",
         ""},
        {"group in capitals",
         {.code = "T7", .name = "Round CGST", .group = "G5"},
         "DUTIES &amp; TAXES",
         ""},
        {"mapped group", {.code = "T8", .name = "Party CGST", .group = "G4"}, "Sundry Debtors", ""},
    };
    MasterImport run;
    std::vector<Party> parties;
    for (const Case& c : cases) {
        parties.push_back(c.party);
    }
    writeExport(run, parties);
    openRun(run);
    // Maps the G4 group so its ledger is sent under Sundry Debtors; the key is written in
    // capitals.
    run.context.groupMapping.add("MARG DEBTORS", "Marg Debtors|Sundry Debtors");

    importLedgers(run.context);

    ASSERT_EQ(run.saves(mt::kAccount).size(), cases.size());
    EXPECT_EQ(run.context.log.text(), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.party.name;
        std::string xml;
        // Picks the record by its Name element; the names here are unique, so at most one save
        // matches.
        for (const MasterImport::Save& save : run.saves(mt::kAccount)) {
            if (save.xml.find("<Name>" + name + "</Name>") != std::string::npos) {
                xml = save.xml;
            }
        }
        EXPECT_EQ(xml, plainRecord(name, c.parent, "0", c.taxType));
    }
    // The groups cache keeps the Marg group, before the mapping.
    EXPECT_EQ(run.context.names.ledgerGroups.value("T8"), "Marg Debtors");
}

TEST(Ledgers, DecisionsOverOneRow) {
    struct BalanceCase {
        const char* read;
        const char* sent;
    };

    // The read balance is sent with its sign reversed. Blank or spaces become "0", "0" and "0.00"
    // are kept as written, and "100 D" gives "-100". Text that is no number throws.
    for (const BalanceCase& c : std::vector<BalanceCase>{{"1500", "-1500"},
                                                         {"-1500", "1500"},
                                                         {"250.5", "-250.5"},
                                                         {"0", "0"},
                                                         {"0.00", "0.00"},
                                                         {"", "0"},
                                                         {"   ", "0"},
                                                         {"100 D", "-100"}}) {
        SCOPED_TRACE(c.read);
        EXPECT_EQ(openingBalanceText(c.read), c.sent);
    }
    EXPECT_THROW(openingBalanceText("abc"), rules::ValueError);

    struct StateCase {
        const char* remark;
        const char* code;
        const char* state;
    };

    // The state code is the last two characters of the trimmed remark, so "ab 3 " gives " 3". Only
    // some codes have a state name: 27, 00 and 97 do, while 99, 7 and " 3" give none.
    for (const StateCase& c : std::vector<StateCase>{{"MH 27", "27", "MAHARASHTRA"},
                                                     {"  GSTIN STATE 27  ", "27", "MAHARASHTRA"},
                                                     {"xx 99", "99", ""},
                                                     {"7", "7", ""},
                                                     {"", "", ""},
                                                     {"00", "00", "OTHER STATE"},
                                                     {"97", "97", "OTHER TERRITORY"},
                                                     {"ab 3 ", " 3", ""}}) {
        SCOPED_TRACE(c.remark);
        EXPECT_EQ(stateCodeFromRemark(c.remark), c.code);
        EXPECT_EQ(stateNameForCode(stateCodeFromRemark(c.remark)), c.state);
    }

    // A remark without an address is passed over, the first one with an address wins, and only its
    // address word is kept, trimmed.
    EXPECT_EQ(emailFromRemarks({"call first", "a@b.in office hours", "c@d.in"}), "a@b.in");
    EXPECT_EQ(emailFromRemarks({"  x@y.in  "}), "x@y.in");
    EXPECT_EQ(emailFromRemarks({"no mail"}), "");
    EXPECT_EQ(emailFromRemarks({}), "");

    // Only a single Y in either case, with blanks around it allowed, turns bill-by-bill on.
    EXPECT_TRUE(keepsBillByBill("Y"));
    EXPECT_TRUE(keepsBillByBill(" y "));
    EXPECT_FALSE(keepsBillByBill("N"));
    EXPECT_FALSE(keepsBillByBill(""));
    EXPECT_FALSE(keepsBillByBill("Yes"));
}

TEST(Ledgers, HostileCharactersReachTheEngineAsTheDataHeldThem) {
    MasterImport run;
    // The name holds XML specials, an already escaped "&amp;" and a control byte.
    Party party{.code = "H1", .name = "R & D <Lab> &amp; Co\x02"};
    party.address1 = "Plot <5> & \"A\" \xC3\xBF";
    party.address2 = "Line\nBreak";
    party.city = "Pune\x01";
    party.contact = "]]> <!-- -->";
    writeExport(run, {party});
    openRun(run);

    importLedgers(run.context);

    const std::vector<MasterImport::Save> saves = run.saves(mt::kAccount);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].result, "true") << saves[0].error;
    EXPECT_EQ(run.context.log.text(), "");
    // In the name, the control byte is dropped, angle brackets become parentheses and "&amp;"
    // stays as literal text. The address keeps its angle brackets.
    EXPECT_THAT(run.importedMasters(mt::kAccount),
                ElementsAre("R & D (Lab) &amp; Co < Sundry Debtors"));
    // The non-ASCII bytes at the end are dropped, leaving the space before them. The newline and
    // the city's control byte are removed too.
    EXPECT_THAT(elementOfEach(run, "Account/Address/Address1"), ElementsAre("Plot <5> & \"A\" "));
    EXPECT_THAT(elementOfEach(run, "Account/Address/Address2"), ElementsAre("LineBreak"));
    EXPECT_THAT(elementOfEach(run, "Account/Address/OF/OF1"), ElementsAre("Pune"));
    // Text that would end a CDATA section or open a comment arrives unchanged, so the writer must
    // escape it.
    EXPECT_THAT(elementOfEach(run, "Account/Address/Contact"), ElementsAre("]]> <!-- -->"));
    EXPECT_EQ(run.context.names.ledgerNames.value("H1"), "R & D (Lab) &amp; Co");
}

TEST(Ledgers, FeatureAlertsAreShownOncePerCallAndTheValuesStillSent) {
    reference_engine::NewCompany company = testing::PelmCompany::defaultCompany();
    company.settings["EnableAccMastNotes"] = "off";
    company.settings["DLNoEnabled"] = "off";
    MasterImport run(company);
    writeExport(run, {{.code = "D1", .name = "Chemist One", .dlNo = "DL1"},
                      {.code = "D2", .name = "Chemist Two", .dlNo = "DL2"},
                      {.code = "D3", .name = "Chemist Three", .dlNo = "DL3"}});
    openRun(run);

    importLedgers(run.context);

    // Two features are switched off and three parties use them, yet each alert is shown once for
    // the call, while the values are still sent.
    ASSERT_EQ(run.ui.shown.size(), 2u);
    EXPECT_EQ(run.ui.shown[0].text, kAccountNotesAlert);
    EXPECT_EQ(run.ui.shown[1].text, kDrugLicenceAlert);
    for (const auto& message : run.ui.shown) {
        EXPECT_EQ(message.title, "Feature Alert!");
        EXPECT_EQ(message.icon, conversion::MessageIcon::Exclamation);
    }
    // The order One, Three, Two follows the names, not the table.
    EXPECT_THAT(elementOfEach(run, "Account/Address/DLNo"), ElementsAre("DL1", "DL3", "DL2"));
    EXPECT_THAT(elementOfEach(run, "Account/MasterNotes"),
                ElementsAre("Chemist One", "Chemist Three", "Chemist Two"));

    // A new call warns again.
    importLedgers(run.context, LedgerMode::Selected, {"D1"});
    // The alerts are remembered only for one call, so a selected import shows both again.
    EXPECT_EQ(run.ui.shown.size(), 4u);
}

TEST(Ledgers, SelectedModeImportsOnlyTheGivenCodesWithoutNamingThem) {
    MasterImport run;
    writeExport(run, {{.code = "C1", .name = "Cash Counter"},
                      {.code = "B1", .name = "HDFC Bank", .group = "G2"},
                      {.code = "Z1", .name = "Not Selected"}});
    openRun(run);

    // Selected mode sends codes in the order given. A code with no party is logged and counted as
    // read and failed. It fills the groups cache but not the names cache, and shows no captions.
    const conversion::ImportCounts counts =
        importLedgers(run.context, LedgerMode::Selected, {"B1", "MISSING", "C1"});

    EXPECT_THAT(run.importedMasters(mt::kAccount),
                ElementsAre("HDFC Bank < Sundry Creditors", "Cash Counter < Sundry Debtors"));
    // The name slot of the message is empty because the missing code has no name.
    EXPECT_THAT(run.logEntries(),
                ElementsAre("RTE error while importing  [ledger]: no party of [order] has the "
                            "code 'MISSING'_"));
    EXPECT_EQ(run.context.log.entries()[0].source.key, "MISSING");
    EXPECT_EQ(counts.read, 3u);
    EXPECT_EQ(counts.saved, 2u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_TRUE(run.context.names.ledgerNames.empty());
    EXPECT_EQ(run.context.names.ledgerGroups.value("B1"), "Sundry Creditors");
    EXPECT_TRUE(run.ui.captions.empty());

    // The full import afterwards sends them again under the same names; the engine refuses.
    importLedgers(run.context);
    EXPECT_THAT(run.logEntries(),
                ElementsAre(::testing::_,
                            "Ledger Name : Cash Counter - Account 'Cash Counter' already exists_",
                            "Ledger Name : HDFC Bank - Account 'HDFC Bank' already exists_"));
}

// An unreadable name column once made ledgers "#1", "#2" with real balances, and their
// entries ran together on one line.
TEST(Ledgers, APartyWithoutANameIsNeverSentAndEachIsReportedByItsCode) {
    MasterImport run;
    writeExport(run, {{.code = "N1", .name = "", .opening = "100"},
                      {.code = "N2", .name = "   ", .opening = "200"},
                      {.code = "P1", .name = "Alpha Stores"}});
    openRun(run);

    // Both modes are given N1 and N2; the log is cleared before each so each mode's entries are
    // checked alone.
    for (LedgerMode mode : {LedgerMode::Full, LedgerMode::Selected}) {
        SCOPED_TRACE(mode == LedgerMode::Full ? "full" : "selected");
        run.context.log.clear();
        const conversion::ImportCounts counts = importLedgers(run.context, mode, {"N1", "N2"});
        EXPECT_THAT(run.logEntries(),
                    ElementsAre("Error: Blank Ledger Name found (code 'N1' of order)_",
                                "Error: Blank Ledger Name found (code 'N2' of order)_"));
        EXPECT_EQ(counts.failed, 2u);
        // Each blank name counts as failed, and the counts still add up.
        EXPECT_TRUE(counts.balances());
    }
    EXPECT_THAT(run.importedMasters(mt::kAccount), ElementsAre("Alpha Stores < Sundry Debtors"));
}

TEST(Ledgers, SecondRunIntoTheSameCompanyLogsTheDuplicates) {
    MasterImport run;
    writeExport(run, {{.code = "P1", .name = "Alpha Stores", .salesman = "S1"},
                      {.code = "S1", .name = "Suresh", .group = "G2"}});
    openRun(run);
    importLedgers(run.context);
    ASSERT_EQ(run.context.log.text(), "");

    // The same tables are imported again into the company that already holds them.
    run.startAnotherRun();
    const conversion::ImportCounts counts = importLedgers(run.context);

    // The broker is sent and refused before the accounts.
    EXPECT_THAT(run.logEntries(),
                ElementsAre("Salesman Name : Suresh - Broker 'Suresh' already exists_",
                            "Ledger Name : Alpha Stores - Account 'Alpha Stores' already exists_",
                            "Ledger Name : Suresh - Account 'Suresh' already exists_"));
    // Two refusals are counted though three are logged, one per account.
    EXPECT_EQ(counts.refused, 2u);
    EXPECT_EQ(run.context.log.entries()[0].kind, conversion::RecordKind::Broker);
    EXPECT_EQ(run.context.log.entries()[0].source.key, "S1");
    EXPECT_EQ(run.context.log.entries()[1].cause, conversion::EntryCause::EngineRefused);
    // The names cache still holds both parties although the engine refused them.
    EXPECT_EQ(run.context.names.ledgerNames.size(), 2u);
}

// A TAB in a salesman's name once lost the broker and every ledger naming it: the engine refuses
// a name holding one.
TEST(Ledgers, ATabInANameBecomesABlankSoTheBrokerAndItsLedgersArrive) {
    MasterImport run;
    writeExport(run, {{.code = "P1", .name = "Alpha Stores", .salesman = "S1"},
                      {.code = "P2", .name = "Beta\tStores", .salesman = "S1"},
                      {.code = "S1", .name = "Suresh\tKumar", .group = "G2"}});
    openRun(run);

    const conversion::ImportCounts counts = importLedgers(run.context);

    EXPECT_EQ(run.context.log.text(), "");
    EXPECT_EQ(counts.saved, 3u);
    // The tab becomes a blank in the broker's name and in the ledger names, so every party naming
    // S1 reaches the engine.
    EXPECT_THAT(run.importedMasters(mt::kBroker), ElementsAre("Suresh Kumar < Alpha Stores"));
    const std::vector<std::string> ledgers = run.importedMasters(mt::kAccount);
    ASSERT_EQ(ledgers.size(), 3u);
    EXPECT_THAT(ledgers[1], ::testing::StartsWith("Beta Stores < "));
    EXPECT_THAT(ledgers[2], ::testing::StartsWith("Suresh Kumar < "));
    // The notes keep the name as Marg holds it.
    EXPECT_NE(xmlOf(run.saves(mt::kAccount))[1].find("<MasterNotes>Beta\tStores</MasterNotes>"),
              std::string::npos);
}

TEST(Ledgers, ErrorsInsideOneRecordAreLoggedAndTheNextCodeFollows) {
    MasterImport run;
    // The 'C' balance column lets "abc" be stored as a balance.
    writeExport(run,
                {{.code = "B1", .name = "Bad Balance", .opening = "abc"},
                 {.code = "N1", .name = "No Group", .group = "G99"},
                 {.code = "O1", .name = "Ok Party", .opening = "12"},
                 {.code = "W1", .name = "Without Balance"}},
                {}, {}, 'C');
    openRun(run);

    const conversion::ImportCounts counts = importLedgers(run.context);

    // The bad balance fails before sending and counts as failed. The unknown group G99 is sent and
    // refused by the engine, which counts as refused.
    EXPECT_THAT(run.logEntries(),
                ElementsAre("RTE error while importing  Bad Balance[ledger]: \"abc\" is not a "
                            "number_",
                            "Ledger Name : No Group - Account 'No Group' names no parent group_"));
    EXPECT_THAT(run.importedMasters(mt::kAccount),
                ElementsAre("Ok Party < Sundry Debtors", "Without Balance < Sundry Debtors"));
    // The party without a balance is sent with "0".
    EXPECT_EQ(elementOfEach(run, "Account/OPBal").back(), "0");
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.refused, 1u);
    EXPECT_EQ(counts.saved, 2u);
}

TEST(Ledgers, AFailedQueryAbandonsTheCodeOrTheCall) {
    {
        SCOPED_TRACE("no SUPPORT table: each code's remarks cannot be read");
        MasterImport run;
        writeExport(run, {{.code = "P1", .name = "Alpha"}});
        // Without the remarks table, each party's lookup fails and that party is abandoned after
        // its name is cached.
        std::filesystem::remove(run.exportDir / "support.dbf");
        openRun(run);

        const conversion::ImportCounts counts = importLedgers(run.context);

        ASSERT_EQ(run.context.log.entries().size(), 1u);
        EXPECT_THAT(run.logEntries()[0],
                    ::testing::StartsWith("RTE error while importing  Alpha[ledger]: the "
                                          "supporting remarks could not be read: "));
        EXPECT_EQ(counts.failed, 1u);
        EXPECT_TRUE(run.saves(mt::kAccount).empty());
        // The name was given before the failure, as the voucher cache gives it.
        EXPECT_EQ(run.context.names.ledgerNames.value("P1"), "Alpha");
    }
    {
        SCOPED_TRACE("no [order] table: the code set cannot be built");
        MasterImport run;
        writeExport(run, {});
        // Without the order table, the whole call fails and logs once with cause `ImporterFailed`.
        std::filesystem::remove(run.exportDir / "order.dbf");
        openRun(run);

        importLedgers(run.context);

        ASSERT_EQ(run.context.log.entries().size(), 1u);
        EXPECT_THAT(run.logEntries()[0], ::testing::StartsWith("RTE while importing ledgers "));
        EXPECT_EQ(run.context.log.entries()[0].cause, conversion::EntryCause::ImporterFailed);
    }
}

// Raises an error for every account it is asked to save.
class RaisingEngine : public testing::ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;

    // Returns an error only for accounts and forwards every other type, so brokers still reach the
    // real engine.
    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        if (type == mt::kAccount) {
            return target::Status::error("Object variable not set");
        }
        return ForwardingPort::savemasterfromxml(type, xml);
    }
};

TEST(Ledgers, AnEngineThatRaisesAbandonsTheRecord) {
    MasterImport run;
    writeExport(run, {{.code = "P1", .name = "Alpha"}, {.code = "P2", .name = "Beta"}});
    openRun(run);
    // Wraps the run's engine and points the context at the wrapper, so only account saves fail.
    RaisingEngine raising(*run.engine);
    run.context.engine = &raising;

    const conversion::ImportCounts counts = importLedgers(run.context);

    // Each failed save is logged under its party, and the import moves on to the next.
    EXPECT_THAT(run.logEntries(),
                ElementsAre("RTE error while importing  Alpha[ledger]: the engine failed while "
                            "saving it: Object variable not set_",
                            "RTE error while importing  Beta[ledger]: the engine failed while "
                            "saving it: Object variable not set_"));
    EXPECT_EQ(counts.failed, 2u);
    // The context must not keep pointing at the local wrapper once the test ends.
    run.context.engine = nullptr;
}

} // namespace
} // namespace vantrel::masters
