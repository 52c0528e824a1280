/*
 * Tests createConfigurations against a reference engine that has a fresh company open. The tests
 * cover which voucher series it creates, which CONFIG switches and settings it sends and in what
 * order, how payment ledgers fill series fields, and how a refused statement ends only its own
 * group. Results are checked two ways: through the company's journal table, read back as a Journal
 * of calls and statement texts, and through the CONFIG rows of the company's Company.db.
 * RefusingEngine sits between createConfigurations and the engine so that one chosen ExecuteQuery
 * fails while everything else passes through.
 */
#include "reference_engine/pelm_company.h"
#include "reference_engine/reference_engine.h"
#include "reference_engine/sqlite_db.h"
#include "support/forwarding_port.h"
#include "target/target_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vantrel::target {
namespace {

using reference_engine::Database;
using reference_engine::ReferenceEngine;
using reference_engine::Statement;
using testing::PelmCompany;

// A fresh company open in the reference engine.
struct OpenCompany {
    // The company is opened in the constructor body, after both members exist, so each test starts
    // with the company already open in engine.
    OpenCompany() { company.open(engine); }

    PelmCompany company;
    ReferenceEngine engine;
};

// The calls the company's engine journalled, in order, as "op" or "op args" for the calls whose
// arguments tell them apart. Successful ExecuteQuery calls appear as their statement text.
struct Journal {
    std::vector<std::string> statements; // ExecuteQuery statements the engine ran
    std::vector<std::string> calls;      // every call: the statement, or op and arguments

    // ran matches whole statement texts, so the spacing and letter case must be exactly as sent.
    bool ran(const std::string& sql) const {
        return std::find(statements.begin(), statements.end(), sql) != statements.end();
    }

    // count compares whole entries of calls, op and arguments together, for example Company.Save
    // [""].
    std::size_t count(const std::string& call) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
};

// Each reading helper opens the company file afresh through this; a failed open is reported, and
// the Database is still returned.
Database openFile(const PelmCompany& company) {
    Database db;
    EXPECT_TRUE(db.open(company.home() / "DATA" / company.code / "Company.db", false));
    return db;
}

// Rebuilds the calls in seq order from the journal table. An ExecuteQuery row whose result is the
// text null goes into calls as op and args like any other call, and it stays out of statements.
Journal journalOf(const PelmCompany& company) {
    Database db = openFile(company);
    Journal journal;
    Statement rows = db.prepare("SELECT op, args, result FROM journal ORDER BY seq");
    while (rows.step() == SQLITE_ROW) {
        const std::string op = rows.text(0);
        const std::string args = rows.text(1);
        // args is a JSON array: for the argument ["SELECT 1"], 12 characters long, substr(2, 8)
        // keeps SELECT 1.
        if (op == "ExecuteQuery" && rows.text(2) != "null") {
            // The statements hold no characters JSON escapes: the text sits between [" and "].
            journal.statements.push_back(args.substr(2, args.size() - 4));
            // The bare statement text also stands for the call in calls, so window comparisons see
            // it as it was sent.
            journal.calls.push_back(journal.statements.back());
        } else {
            // Other calls keep op and the raw JSON arguments, for example Company.Load [""] or
            // MastConfig.Save [6].
            journal.calls.push_back(op + " " + args);
        }
    }
    return journal;
}

// One field of the CONFIG row of a series (record type 1).
std::int64_t
seriesField(const PelmCompany& company, std::int32_t series, const std::string& field) {
    Database db = openFile(company);
    // The field name is spliced into the SQL because SQLite binds only values, not column names.
    // Series rows are RECTYPE 1, keyed by L1.
    Statement row = db.prepare("SELECT " + field + " FROM CONFIG WHERE RECTYPE = 1 AND L1 = ?1");
    row.bind(1, series);
    EXPECT_EQ(row.step(), SQLITE_ROW) << "no CONFIG row for series " << series;
    return row.integer(0);
}

// One field of a company CONFIG row (record type and TYPE), as text.
std::string
companyField(const PelmCompany& company, int recordType, int type, const std::string& field) {
    Database db = openFile(company);
    // Company rows are keyed by RECTYPE and TYPE, mostly 5 and 0 for the switches. The value comes
    // back as text, so tests compare it with strings such as -1.
    Statement row = db.prepare("SELECT " + field + " FROM CONFIG WHERE RECTYPE = ?1 AND TYPE = ?2");
    row.bind(1, recordType).bind(2, type);
    EXPECT_EQ(row.step(), SQLITE_ROW);
    return row.text(0);
}

std::vector<std::string> seriesCreated(const Journal& journal) {
    std::vector<std::string> names;
    const std::string op = "SaveVchSeriesForMultiSeriesCreation [\"";
    for (const std::string& call : journal.calls) {
        // rfind from 0 is a prefix test. The name runs from after the opening quote to the next
        // quote, so a call whose arguments begin ["Sales", yields Sales.
        if (call.rfind(op, 0) == 0) {
            names.push_back(call.substr(op.size(), call.find('"', op.size()) - op.size()));
        }
    }
    return names;
}

// The nineteen series of a company with challans, in the order createConfigurations is expected to
// create them.
const std::vector<std::string> kAllSeries = {
    "Purchase", "P_Challan", "S_Challan", "SR_Challan", "PR_Challan", "Sales",   "Sl_Quot",
    "S_Return", "Breakage",  "P_Return",  "M_Issue",    "M_Receipt",  "Stk_Trf", "Payment",
    "Receipt",  "Dr_Note",   "Cr_Note",   "Journal",    "Contra"};

// The same order without the four challan series, which leaves fifteen names.
const std::vector<std::string> kSeriesWithoutChallans = {
    "Purchase", "Sales",   "Sl_Quot", "S_Return", "Breakage", "P_Return", "M_Issue", "M_Receipt",
    "Stk_Trf",  "Payment", "Receipt", "Dr_Note",  "Cr_Note",  "Journal",  "Contra"};

TEST(TargetSetup, CreatesNineteenSeriesWithChallansAndFifteenWithout) {
    struct Case {
        const char* name;
        bool hasChallans;
        const std::vector<std::string>& series;
        std::size_t inventorySeries;
        std::size_t copies;
        std::vector<int> progress;
    };

    // inventorySeries counts the leading names that are inventory series: ten with challans
    // (Purchase to P_Return) and six without. The progress values match round(100 × position / 19)
    // for each created series' position in kAllSeries, followed by a closing 100. Sales at
    // position 6 gives 31.6, shown as 32, which is why the run without challans jumps from 5 to
    // 32.
    const Case kCases[] = {
        {"with challans", true, kAllSeries, 10, 17, {5,  11, 16, 21, 26, 32, 37, 42, 47,  53,
                                                     58, 63, 68, 74, 79, 84, 89, 95, 100, 100}},
        {"without challans",
         false,
         kSeriesWithoutChallans,
         6,
         14,
         {5, 32, 37, 42, 47, 53, 58, 63, 68, 74, 79, 84, 89, 95, 100, 100}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenCompany open;
        ConfigurationInputs inputs;
        inputs.hasChallans = c.hasChallans;
        ConfigurationOutputs outputs;
        outputs.seriesList = {7}; // left by an earlier run: appended to, never cleared
        std::vector<int> progress;
        EXPECT_TRUE(createConfigurations(open.engine, open.engine, inputs, outputs,
                                         [&](int percent) { progress.push_back(percent); }));

        const Journal journal = journalOf(open.company);
        EXPECT_EQ(seriesCreated(journal), c.series);
        // The 7 left by the earlier run stays first, followed by one code per inventory series.
        ASSERT_EQ(outputs.seriesList.size(), 1 + c.inventorySeries);
        EXPECT_EQ(outputs.seriesList.front(), 7);
        // The inventory series are the first rows; M_Issue is the first that is not one.
        const auto mIssue = open.engine.SaveVchSeriesForMultiSeriesCreation("M_Issue", 11);
        // mIssue.value is the code the engine gives for M_Issue. It must appear nowhere in
        // seriesList, so the list ends at the last inventory series.
        EXPECT_EQ(std::count(outputs.seriesList.begin(), outputs.seriesList.end(), mIssue.value),
                  0);
        // Counts the calls whose arguments begin with 2 and Purchase: 17 are expected with
        // challans and 14 without.
        std::size_t copies = 0;
        for (const std::string& call : journal.calls) {
            copies += call.rfind("CopySeriesConfig [2,\"Purchase\",", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(progress, c.progress);
        // gtest streams the message only when the expectation fails, so front() is read only when
        // problems has an entry.
        EXPECT_TRUE(outputs.problems.empty()) << outputs.problems.front();
    }
}

TEST(TargetSetup, SeriesSwitchesAndSettingsReachEveryInventorySeries) {
    OpenCompany open;
    ConfigurationInputs inputs;
    inputs.hasChallans = true;
    ConfigurationOutputs outputs;
    // With challans there are ten inventory series, and Purchase comes first.
    ASSERT_TRUE(createConfigurations(open.engine, open.engine, inputs, outputs));
    ASSERT_EQ(outputs.seriesList.size(), 10u);

    const std::int32_t purchase = outputs.seriesList.front();
    const std::string p = std::to_string(purchase);
    const Journal journal = journalOf(open.company);
    // Each switch group reloads the company after it.
    const std::vector<std::string> switches = {
        "Update CONFIG set B2=-1 WHERE RECTYPE = 1 AND L1 = " + p,
        "Company.Load [\"\"]",
        "Update CONFIG set B4=1 WHERE RECTYPE = 1 AND L1 = " + p,
        "Company.Load [\"\"]",
        "Update CONFIG set B3=1 WHERE RECTYPE = 1 AND L1 = " + p,
        "Update CONFIG set L18=506 WHERE RECTYPE = 1 AND L1 = " + p,
        "Company.Load [\"\"]",
    };
    // The seven calls must sit together in this order, so any other call between a switch and its
    // reload makes the window differ.
    const auto first = std::find(journal.calls.begin(), journal.calls.end(), switches.front());
    ASSERT_NE(first, journal.calls.end());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(switches.size())),
              switches);
    // These settings are written with " = -1" and spaces, unlike the switches, and ran compares
    // whole texts, so the spacing is part of what is checked.
    for (const char* field : {"B107", "B102", "B103", "B104", "B105", "B106", "B115"}) {
        EXPECT_TRUE(journal.ran("Update CONFIG set " + std::string(field) +
                                " = -1 WHERE RECTYPE = 1 AND L1 = " + p))
            << field;
    }

    // The journal is checked only for Purchase's statements; the CONFIG rows must show all eleven
    // values on every inventory series.
    for (const std::int32_t series : outputs.seriesList) {
        SCOPED_TRACE(series);
        const std::map<std::string, std::int64_t> expected = {
            {"B2", -1},   {"B4", 1},    {"B3", 1},    {"L18", 506}, {"B107", -1}, {"B102", -1},
            {"B103", -1}, {"B104", -1}, {"B105", -1}, {"B106", -1}, {"B115", -1}};
        for (const auto& [field, value] : expected) {
            EXPECT_EQ(seriesField(open.company, series, field), value) << field;
        }
    }
    const auto mIssue = open.engine.SaveVchSeriesForMultiSeriesCreation("M_Issue", 11);
    // M_Issue is not an inventory series, so it keeps 0 in both a switch field and a setting
    // field.
    EXPECT_EQ(seriesField(open.company, mIssue.value, "B2"), 0);
    EXPECT_EQ(seriesField(open.company, mIssue.value, "B107"), 0);
}

// Every company switch with every condition met, in order, exactly as the engine receives them.
const std::vector<std::string> kEveryCompanySwitch = {
    "Update CONFIG set B7= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B130= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B128= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B89= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B90= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B109= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B131= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B132= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set I27= 2 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update config set B11=-1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B101= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B25= -1 WHERE RECTYPE = 63 AND TYPE = 0",
    "Update CONFIG set B26= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B78=0 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B3=-1 WHERE RECTYPE = 63 AND TYPE = 0",
    "Update CONFIG set B9=-1 WHERE RECTYPE = 63 AND TYPE = 0",
    "Update CONFIG set B102= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B103= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B99= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B124= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B137=-1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B5= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B82= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B87= 0 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B88= 0 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B1= -1 WHERE RECTYPE = 111 AND TYPE = 0",
    "Update CONFIG set B2= -1 WHERE RECTYPE = 111 AND TYPE = 0",
    "Update CONFIG set B115= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B113= -1 WHERE RECTYPE = 5 AND TYPE = 0",
    "Update CONFIG set B45= -1 WHERE RECTYPE = 111 AND TYPE = 0",
    "Update CONFIG set B46= -1 WHERE RECTYPE = 111 AND TYPE = 0",
    "UPDATE CONFIG SET C1 = 'Salt', C2 = 'Category', C3 = 'Rack No', NoOfFld = 3, I29 = 2, "
    "I32 = 30 WHERE RECTYPE = 2 AND TYPE = 6",
    "UPDATE CONFIG SET I1 = 1, I2 = 1, I3 = 1, I11 = 1, I12 = 1, I13 = 1 WHERE RECTYPE = 79 AND "
    "TYPE = 6",
    "MastConfig.Load [6]",
    "MastConfig.Save [6]",
    "MastConfig.Load [6]",
    "UPDATE CONFIG SET C1 = 'Ledger Date', C2 = 'Area', NoOfFld = 2, I29 = 2, I32 = 30 WHERE "
    "RECTYPE = 2 AND TYPE = 2",
    "UPDATE CONFIG SET I1 = 6, I2 = 1, I11 = 0, I12 = 1 WHERE RECTYPE = 79 AND TYPE = 2",
    "MastConfig.Load [2]",
    "MastConfig.Save [2]",
    "MastConfig.Load [2]",
    "Company.Load [\"\"]",
    "Company.Save [\"\"]",
    "Company.Load [\"\"]",
};

// The company switches as the journal holds them: from the first to the company's last Load.
std::vector<std::string> companySwitchCalls(const Journal& journal) {
    // Company switches are the statements ending in AND TYPE = 0, so the window opens at the first
    // of them. Series statements are keyed by L1 instead and do not match.
    const auto first = std::find_if(journal.calls.begin(), journal.calls.end(), [](auto& call) {
        return call.find("AND TYPE = 0") != std::string::npos;
    });
    const auto save = std::find(first, journal.calls.end(), "Company.Save [\"\"]");
    EXPECT_NE(save, journal.calls.end());
    // The window ends after the call that follows Company.Save, the Load that kEveryCompanySwitch
    // closes with. Without a Save, it runs to the end of the journal.
    return std::vector<std::string>(first, save == journal.calls.end() ? save : save + 2);
}

TEST(TargetSetup, CompanySwitchesAreSentExactlyWhenEveryConditionHolds) {
    OpenCompany open;
    ConfigurationInputs inputs;
    // mastersChosen brings in the master configuration updates with their MastConfig Load, Save,
    // Load calls, and three material centres bring the inventory B3 switch.
    inputs.mastersChosen = true;
    inputs.materialCentres = 3;
    inputs.itemWithSurcharge = true;
    inputs.batchWise = inputs.mrpWise = inputs.serialNoWise = inputs.altUnit = true;
    ConfigurationOutputs outputs;
    createConfigurations(open.engine, open.engine, inputs, outputs);
    EXPECT_EQ(companySwitchCalls(journalOf(open.company)), kEveryCompanySwitch);
    EXPECT_TRUE(outputs.surcharge);
    EXPECT_EQ(companyField(open.company, 5, 0, "B7"), "-1");
    EXPECT_EQ(companyField(open.company, 5, 0, "I27"), "2");
    // The B11 statement writes config in lower case; SQLite table names ignore case, so the row
    // still reads -1.
    EXPECT_EQ(companyField(open.company, 5, 0, "B11"), "-1");
    EXPECT_EQ(companyField(open.company, 2, 6, "C3"), "Rack No");
    EXPECT_EQ(companyField(open.company, 79, 2, "I1"), "6");
}

TEST(TargetSetup, ConditionalCompanySwitchesFollowTheFacts) {
    struct Case {
        const char* name;
        void (*set)(ConfigurationInputs&);
        std::vector<std::string> sent; // beside the switches every company gets
        bool surcharge;
        const char* inventoryB3;
    };

    const auto only = [](const std::vector<std::string>& statements) { return statements; };
    // b3, at index 14 of kEveryCompanySwitch, is sent for three material centres but not for two.
    const std::string b3 = "Update CONFIG set B3=-1 WHERE RECTYPE = 63 AND TYPE = 0";
    // Each sent list takes its statements from kEveryCompanySwitch: 0–2 for batch-wise, 3–4 for
    // mrp-wise, 5–8 for serial numbers, 9 for the alternate unit, and 29–30 for surcharge.
    const Case kCases[] = {
        {"nothing set", [](ConfigurationInputs&) {}, {}, false, "0"},
        {"two material centres",
         [](ConfigurationInputs& i) { i.materialCentres = 2; },
         {},
         false,
         "0"},
        {"three material centres", [](ConfigurationInputs& i) { i.materialCentres = 3; },
         only({b3}), false, "-1"},
        {"batch-wise",
         [](ConfigurationInputs& i) { i.batchWise = true; },
         {kEveryCompanySwitch.begin(), kEveryCompanySwitch.begin() + 3},
         false,
         "0"},
        {"mrp-wise",
         [](ConfigurationInputs& i) { i.mrpWise = true; },
         {kEveryCompanySwitch.begin() + 3, kEveryCompanySwitch.begin() + 5},
         false,
         "0"},
        {"serial numbers",
         [](ConfigurationInputs& i) { i.serialNoWise = true; },
         {kEveryCompanySwitch.begin() + 5, kEveryCompanySwitch.begin() + 9},
         false,
         "0"},
        {"alternate unit", [](ConfigurationInputs& i) { i.altUnit = true; },
         only({kEveryCompanySwitch[9]}), false, "0"},
        {"surcharge", [](ConfigurationInputs& i) { i.itemWithSurcharge = true; },
         only({kEveryCompanySwitch[29], kEveryCompanySwitch[30]}), true, "0"},
    };
    // The switches of kEveryCompanySwitch that depend on no condition.
    std::vector<std::string> always(kEveryCompanySwitch.begin() + 10,
                                    kEveryCompanySwitch.begin() + 29);
    // always is indexes 10 to 28 without b3, eighteen statements, plus the closing Company Load,
    // Save, Load. Indexes 31 to 40 need mastersChosen, which no case sets, so they are in neither
    // list.
    always.erase(std::find(always.begin(), always.end(), b3));
    always.insert(always.end(), kEveryCompanySwitch.end() - 3, kEveryCompanySwitch.end());

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenCompany open;
        ConfigurationInputs inputs;
        c.set(inputs);
        ConfigurationOutputs outputs;
        createConfigurations(open.engine, open.engine, inputs, outputs);
        // Each expected conditional statement is removed once, so it must be present, though its
        // position is free. What remains must equal always, in order and with nothing more.
        std::vector<std::string> calls = companySwitchCalls(journalOf(open.company));
        for (const std::string& statement : c.sent) {
            const auto found = std::find(calls.begin(), calls.end(), statement);
            ASSERT_NE(found, calls.end()) << statement;
            calls.erase(found);
        }
        EXPECT_EQ(calls, always);
        EXPECT_EQ(outputs.surcharge, c.surcharge);
        // The inventory B3 field reads -1 only in the three-centre case; two centres leave it at
        // 0.
        EXPECT_EQ(companyField(open.company, 63, 0, "B3"), c.inventoryB3);
        // The master configuration objects are used only when masters are imported.
        EXPECT_EQ(journalOf(open.company).count("MastConfig.Save [6]"), 0u);
    }
}

// Accounts as the ledger importer would save them, under a group the seeded chart has.
Status saveLedger(Engine& engine, const std::string& name) {
    // The name is spliced into the XML unescaped, and every name the tests pass is plain text.
    return engine.savemasterfromxml(master_type::kAccount, "<Account><Name>" + name +
                                                               "</Name><ParentGroup>Bank "
                                                               "Accounts</ParentGroup></Account>");
}

TEST(TargetSetup, PaymentLedgersFillAtMostFivePaymentFieldsOfEachSeries) {
    OpenCompany open;
    const std::map<std::string, std::string> names = {
        {"B1", "Meridian Bank"},       {"C1", "Counter Cash"}, {"B2", "Kaveri Bank"},
        {"B3", "Sahyadri Bank"},        {"CARD", "Card Swipe"}, {"B4", "Narmada Bank"},
        {"B5", "Wallet Receipts"},
    };
    ConfigurationInputs inputs;
    // Seven accounts; a repeat in other letter case and a blank code are dropped.
    inputs.paymentAccountCodes = {"B1", "C1", "B2", "b1", "B3", "", "CARD", "B4", "B5"};
    std::vector<std::string> imported;
    // Receives the codes after deduplication and saves each one as an account, so that
    // mastername2code finds them when the series fields are checked.
    inputs.importSelectedLedgers = [&](const std::vector<std::string>& codes) {
        imported = codes;
        for (const std::string& code : codes) {
            ASSERT_TRUE(saveLedger(open.engine, names.at(code)).ok) << code;
        }
    };
    std::vector<std::string> named;
    // named records the order of the name lookups, which must match the import order.
    inputs.ledgerNameOfCode = [&](const std::string& code) {
        named.push_back(code);
        return names.at(code);
    };
    ConfigurationOutputs outputs;
    ASSERT_TRUE(createConfigurations(open.engine, open.engine, inputs, outputs));

    // Order is first-seen: B1 keeps its place, and its later b1 leaves no gap.
    const std::vector<std::string> codes = {"B1", "C1", "B2", "B3", "CARD", "B4", "B5"};
    EXPECT_EQ(imported, codes);
    EXPECT_EQ(named, codes);
    EXPECT_EQ(outputs.paymentLedgers,
              (std::vector<std::string>{"Meridian Bank", "Counter Cash", "Kaveri Bank", "Sahyadri Bank",
                                        "Card Swipe", "Narmada Bank", "Wallet Receipts"}));
    const auto code = [&](const char* name) {
        return open.engine.mastername2code(name, master_type::kAccount).value;
    };
    // inputs leave hasChallans unset, and six series matches the count without challans.
    ASSERT_EQ(outputs.seriesList.size(), 6u);
    // Five of the seven ledgers reach a field: Counter Cash in L13, and Meridian, Kaveri, Sahyadri
    // and Card Swipe in L15 to L18 in that order. Narmada Bank and Wallet Receipts reach none, so
    // L19 and L20 stay 0.
    for (const std::int32_t series : outputs.seriesList) {
        SCOPED_TRACE(series);
        EXPECT_EQ(seriesField(open.company, series, "L13"), code("Counter Cash"));
        EXPECT_EQ(seriesField(open.company, series, "L15"), code("Meridian Bank"));
        EXPECT_EQ(seriesField(open.company, series, "L16"), code("Kaveri Bank"));
        EXPECT_EQ(seriesField(open.company, series, "L17"), code("Sahyadri Bank"));
        // The payment field overwrites what the series switches put there.
        EXPECT_EQ(seriesField(open.company, series, "L18"), code("Card Swipe"));
        EXPECT_EQ(seriesField(open.company, series, "L19"), 0);
        EXPECT_EQ(seriesField(open.company, series, "L20"), 0);
    }
    const Journal journal = journalOf(open.company);
    // The last series also received its own L15 statement as text, not only the first series.
    EXPECT_TRUE(
        journal.ran("Update CONFIG set L15 = " + std::to_string(code("Meridian Bank")) +
                    " WHERE RECTYPE = 1 AND L1 = " + std::to_string(outputs.seriesList.back())));
}

TEST(TargetSetup, WithoutPaymentAccountsEverySeriesTakesTheCashLedger) {
    OpenCompany open;
    ConfigurationInputs inputs;
    inputs.hasChallans = true;
    bool importCalled = false;
    // The import callback still runs, with an empty list, when there are no payment codes.
    inputs.importSelectedLedgers = [&](const std::vector<std::string>& codes) {
        importCalled = true;
        EXPECT_TRUE(codes.empty());
    };
    ConfigurationOutputs outputs;
    outputs.paymentLedgers = {"left by an earlier run"};
    ASSERT_TRUE(createConfigurations(open.engine, open.engine, inputs, outputs));
    EXPECT_TRUE(importCalled);
    // paymentLedgers is cleared at the start, unlike seriesList, which is appended to.
    EXPECT_TRUE(outputs.paymentLedgers.empty());

    const std::int32_t cash = open.engine.mastername2code("Cash", master_type::kAccount).value;
    // A zero code would let the L13 checks below pass without any Cash ledger, so its presence is
    // asserted first.
    ASSERT_NE(cash, 0);
    ASSERT_EQ(outputs.seriesList.size(), 10u);
    for (const std::int32_t series : outputs.seriesList) {
        SCOPED_TRACE(series);
        EXPECT_EQ(seriesField(open.company, series, "L13"), cash);
        EXPECT_EQ(seriesField(open.company, series, "L15"), 0);
    }
    // The first series receives L13 in a statement of its own, carrying the Cash code.
    EXPECT_TRUE(journalOf(open.company)
                    .ran("Update CONFIG set L13 = " + std::to_string(cash) +
                         " WHERE RECTYPE = 1 AND L1 = " + std::to_string(outputs.seriesList[0])));
}

// Refuses the n-th ExecuteQuery (counting from 1) and hands everything else to the engine.
class RefusingEngine : public testing::ForwardingPort {
public:
    // refuse counts from 1. A value of 0 never matches, because received already holds one
    // statement at the first check, so that wrapper only records.
    RefusingEngine(EnginePort& inner, std::size_t refuse)
        : ForwardingPort(inner), m_refuse(refuse) {}

    Status ExecuteQuery(const std::string& sql) override {
        // The statement is recorded before the check, so the refused one counts toward n and shows
        // in received. A refused statement is not forwarded to the engine.
        received.push_back(sql);
        if (received.size() == m_refuse) {
            return Status::error("refused for the test");
        }
        return inner().ExecuteQuery(sql);
    }

    std::vector<std::string> received; // every statement, the refused one included

private:
    std::size_t m_refuse;
};

TEST(TargetSetup, AFailingCallEndsOnlyItsOwnGroup) {
    // The statements of an undisturbed run, to find the n-th statement of each group.
    std::vector<std::string> undisturbed;
    // Later cases use these positions and codes on fresh companies, so each fresh run must send
    // the same statements in the same order.
    std::vector<std::int32_t> series;
    {
        OpenCompany open;
        RefusingEngine engine(open.engine, 0);
        ConfigurationOutputs outputs;
        ASSERT_TRUE(createConfigurations(engine, open.engine, {}, outputs));
        undisturbed = engine.received;
        series = outputs.seriesList;
    }
    // Default inputs give six series.
    ASSERT_EQ(series.size(), 6u);
    // Returns the position that RefusingEngine counts by, where the first statement is 1.
    const auto position = [&](const std::string& sql) {
        const auto found = std::find(undisturbed.begin(), undisturbed.end(), sql);
        EXPECT_NE(found, undisturbed.end()) << sql;
        return static_cast<std::size_t>(found - undisturbed.begin()) + 1;
    };

    struct Case {
        const char* name;
        std::string refused;
        std::vector<std::string> skipped; // later statements of the same group
        std::string next;                 // the first statement of the next group
        bool companySaved;
    };

    // skipped holds later statements of the refused group that must never be sent, and next must
    // still be sent exactly once. The per-series settings group spans every series: refusing B103
    // on the first series also drops B107 on the second, and as the last group it has no next. A
    // refused company switch ends its group before the company save, so companySaved is false
    // there.
    const Case kCases[] = {
        {"switches of the first series",
         seriesStatement("B2=-1", series[0]),
         {seriesStatement("B4=1", series[0]), seriesStatement("L18=506", series[0])},
         seriesStatement("B2=-1", series[1]),
         true},
        {"company switches",
         companySwitch("B26= -1", 5),
         {companySwitch("B78=0", 5), companySwitch("B113= -1", 5)},
         seriesStatement("B107 = -1", series[0]),
         false},
        {"per-series settings",
         seriesStatement("B103 = -1", series[0]),
         {seriesStatement("B104 = -1", series[0]), seriesStatement("B107 = -1", series[1])},
         "",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OpenCompany open;
        RefusingEngine engine(open.engine, position(c.refused));
        ConfigurationOutputs outputs;
        // A refused statement becomes a problem, yet createConfigurations still returns true.
        EXPECT_TRUE(createConfigurations(engine, open.engine, {}, outputs));
        // Confirms that the refusal hit the intended statement, so the fresh run sent the same
        // sequence as the undisturbed one.
        EXPECT_EQ(engine.received.at(position(c.refused) - 1), c.refused);
        for (const std::string& sql : c.skipped) {
            EXPECT_EQ(std::count(engine.received.begin(), engine.received.end(), sql), 0) << sql;
        }
        if (!c.next.empty()) {
            EXPECT_EQ(std::count(engine.received.begin(), engine.received.end(), c.next), 1);
        }
        // Company.Save is counted in the engine's journal, so only a save that reached the engine
        // shows.
        EXPECT_EQ(journalOf(open.company).count("Company.Save [\"\"]"), c.companySaved ? 1u : 0u);
        ASSERT_EQ(outputs.problems.size(), 1u);
        EXPECT_NE(outputs.problems[0].find("refused for the test"), std::string::npos);
    }
}

TEST(TargetSetup, WithoutAnOpenCompanyNoSeriesIsMadeAndTheStepEnds) {
    // No company is opened on this engine.
    ReferenceEngine engine;
    ConfigurationInputs inputs;
    inputs.paymentAccountCodes = {"B1"};
    std::vector<std::string> imported;
    inputs.importSelectedLedgers = [&](const std::vector<std::string>& codes) { imported = codes; };
    inputs.ledgerNameOfCode = [](const std::string&) { return std::string("Meridian Bank"); };
    ConfigurationOutputs outputs;
    std::vector<int> progress;
    // Without a company the step returns false, yet it still imports the payment ledgers, looks up
    // their names and reports progress up to 100.
    EXPECT_FALSE(createConfigurations(engine, engine, inputs, outputs,
                                      [&](int percent) { progress.push_back(percent); }));
    EXPECT_TRUE(outputs.seriesList.empty());
    EXPECT_EQ(imported, std::vector<std::string>{"B1"});
    EXPECT_EQ(outputs.paymentLedgers, std::vector<std::string>{"Meridian Bank"});
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Fifteen series, the two configuration copies made whatever the code, and the company
    // switches; the per-series settings had no series.
    EXPECT_EQ(outputs.problems.size(), 18u);
}

} // namespace
} // namespace vantrel::target
