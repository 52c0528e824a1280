/*
 * Tests for running an import end to end. They cover settings validation, the order of the phase
 * calls for masters, vouchers or both, and the questions and messages shown to the scripted
 * person. They also cover usage reports, store and engine failures, offering and writing the log,
 * the per-phase summary, stopping on an unwritable company, the two dialogs, and preference reset.
 * RunFixture builds a tiny export, a seeded reference company, settings covering the company's
 * 2024 year, and a usage-report recorder, and run() passes all of these to runImport. Tests change
 * the fixture's phases, answers or options before calling run().
 */
#include "app/import_run.h"
#include "reference_engine/admin.h"
#include "sample/marg_sample.h"
#include "reference_engine/pelm_company.h"
#include "reference_engine/reference_engine.h"
#include "support/dbf_fixture.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vantrel::app {
namespace {

using testing::PelmCompany;
using testing::ScriptedUi;
using testing::TempDir;

// Writes a support table with one row and an account-group table with two groups, SUNDRY DEBTORS
// and Cash-in-hand. The mapping test relies on both matching standard groups.
void writeSmallExport(const std::filesystem::path& dir) {
    testing::writeTable(dir / "support.dbf", {{"Remark", 'C', 40}, {"Aliase", 'C', 10}},
                        {{{"Shree Traders", "MARGSMS3"}}});
    testing::writeTable(dir / "acgroup.dbf",
                        {{"Parnam", 'C', 40}, {"Group", 'C', 8}, {"ORDNO", 'C', 8}},
                        {{{"SUNDRY DEBTORS", "G1", "G1"}}, {{"Cash-in-hand", "G2", "G2"}}});
}

// One entry per usage report, kept in the order the run sent them.
struct UsageCall {
    std::string subName;
    std::string identity;
};

// A run over a tiny export and a seeded reference company, with a scripted person.
struct RunFixture {
    // ui is declared before ctx, so it is constructed before ctx receives it. Reordering those
    // members would hand ctx an unconstructed object.
    explicit RunFixture(reference_engine::NewCompany newCompany = PelmCompany::defaultCompany())
        : company(std::move(newCompany)), ctx(ui) {
        // The engine factory makes a new ReferenceEngine on every call. Tests that count
        // connections or need grouped commits replace it.
        options.makeEngine = [] { return std::make_unique<reference_engine::ReferenceEngine>(); };
        std::filesystem::create_directories(exportDir.path());
        writeSmallExport(exportDir.path());
        // The installation path gets a trailing slash, and the data path comes from the seeded
        // company, so the store can open without error.
        ctx.settings.pelmPath = company.homeText() + "/";
        ctx.settings.pelmDataPath = company.dataText();
        ctx.settings.companyCode = company.code;
        ctx.settings.financialYear = "2024";
        ctx.settings.margPath = exportDir.path().string();
        // From and to dates span the whole financial year, 1 April 2024 to 31 March 2025, so the
        // date checks pass.
        ctx.settings.fromDate = {2024, 4, 1};
        ctx.settings.toDate = {2025, 3, 31};
        ctx.settings.masters = true;
        ctx.settings.vouchers = true;
        // Answering Yes to the state confirmation lets each run go on to the importers unless a
        // test overrides the answer.
        ui.answers[std::string(kStateConfirmationTitle)] = true;
        // Records each report and returns true, so the run treats every report as sent. The
        // error-text argument is left untouched.
        options.sendUsageReport = [this](const UsageReport& report, std::string&) {
            usage.push_back({report.moduleSubName, report.identity});
            return true;
        };
        // The log file sits in its own temporary folder, so a test can check whether it was
        // written at all.
        options.logFile = logDir.path() / "log.txt";
    }

    RunResult run() { return runImport(ctx, ui, phases, options); }

    PelmCompany company;
    TempDir exportDir;
    TempDir logDir;
    ScriptedUi ui;
    ConversionContext ctx;
    ImportPhases phases;
    RunOptions options;
    std::vector<UsageCall> usage;
};

// Each case starts from settings that validate with no message, spoils one setting, and expects
// exactly one message, one title, one icon and one focused control. The first three messages use
// the title "Alert !" with no icon; the rest use "Alert!" with the exclamation icon.
TEST(ImportRun, ValidationChecksInOrderWithTheirMessagesTitlesAndFocus) {
    TempDir dir;
    // Only company folder 0001 exists, so companyCode 0002 fails as a missing folder rather than
    // as a blank company.
    std::filesystem::create_directories(dir / "data" / "0001");

    struct Case {
        const char* name;
        std::function<void(ConversionContext&)> spoil;
        const char* message;
        const char* title;
        MessageIcon icon;
        Control focus;
    };

    const std::vector<Case> cases = {
        {"Nepal", [](ConversionContext& c) { c.company.countryCode = 3; },
         "This utility does not import Nepali Data for now.", "Alert !", MessageIcon::None,
         Control::txtPelmPath},
        {"no installation folder", [](ConversionContext& c) { c.settings.pelmPath = "/no/such"; },
         "Enter Valid Pelm Installation Path.", "Alert !", MessageIcon::None, Control::txtPelmPath},
        {"blank installation folder", [](ConversionContext& c) { c.settings.pelmPath = "  "; },
         "Enter Valid Pelm Installation Path.", "Alert !", MessageIcon::None, Control::txtPelmPath},
        {"no data folder", [](ConversionContext& c) { c.settings.pelmDataPath = "/no/such/"; },
         "Enter Valid Pelm Data Path.", "Alert!", MessageIcon::Exclamation,
         Control::txtPelmDataPath},
        {"no company", [](ConversionContext& c) { c.settings.companyCode = ""; },
         "Select valid Company.", "Alert!", MessageIcon::Exclamation, Control::cmbComp},
        {"company folder missing", [](ConversionContext& c) { c.settings.companyCode = "0002"; },
         "Data path not valid.", "Alert!", MessageIcon::Exclamation, Control::txtPelmDataPath},
        {"blank year", [](ConversionContext& c) { c.settings.financialYear = ""; },
         "Enter valid Financial Year", "Alert!", MessageIcon::Exclamation, Control::cmbFinYear},
        {"five-digit year", [](ConversionContext& c) { c.settings.financialYear = "20245"; },
         "Enter valid Financial Year", "Alert!", MessageIcon::Exclamation, Control::cmbFinYear},
        {"neither masters nor vouchers",
         [](ConversionContext& c) { c.settings.masters = c.settings.vouchers = false; },
         "Kindly select Masters and Vouchers to proceed with the import.", "Alert!",
         MessageIcon::Exclamation, Control::chkMasters},
        {"first date a day before the year",
         [](ConversionContext& c) {
             // One day before the year start set on the company is enough to fail.
             c.settings.fromDate = {2024, 3, 31};
         },
         "Kindly select date in between the current financial year of the company!", "Alert!",
         MessageIcon::Exclamation, Control::dtpFromDate},
        {"last date after the year",
         [](ConversionContext& c) {
             // One day past the year's end. The test expects focus on the from-date control for
             // this case.
             c.settings.toDate = {2025, 4, 1};
         },
         "Kindly select date in between the current financial year of the company!", "Alert!",
         MessageIcon::Exclamation, Control::dtpFromDate},
        {"last date before the year",
         [](ConversionContext& c) {
             c.settings.fromDate = {2024, 3, 1};
             c.settings.fromDate = {2024, 4, 1};
             // Only the to date falls before the year here, because from date ends on the year
             // start. This case expects focus on the to-date control.
             c.settings.toDate = {2024, 3, 31};
         },
         "Kindly select date in between the current financial year of the company!", "Alert!",
         MessageIcon::Exclamation, Control::dtpToDate},
        {"first date after the last",
         [](ConversionContext& c) {
             // First date after the last by a single day.
             c.settings.fromDate = {2024, 6, 2};
             c.settings.toDate = {2024, 6, 1};
         },
         kFirstDateAfterLastMessage.data(), "Alert!", MessageIcon::Exclamation,
         Control::dtpFromDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        ConversionContext ctx(ui);
        ctx.settings.pelmPath = dir.path().string() + "/";
        ctx.settings.pelmDataPath = (dir / "data").string(); // no trailing separator
        ctx.settings.companyCode = "0001";
        ctx.settings.financialYear = "2024";
        ctx.settings.fromDate = {2024, 4, 1};
        ctx.settings.toDate = {2025, 3, 31}; // the year's last day is accepted
        ctx.settings.masters = true;
        // The company's year start defines the allowed range. A from date equal to it is accepted.
        ctx.company.financialYearStart = {2024, 4, 1};
        // The unspoiled settings must pass silently; otherwise a case's message could come from an
        // unrelated check.
        ASSERT_TRUE(validateRunSettings(ctx, ui));
        ASSERT_TRUE(ui.shown.empty());
        c.spoil(ctx);
        EXPECT_FALSE(validateRunSettings(ctx, ui));
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, c.message);
        EXPECT_EQ(ui.shown[0].title, c.title);
        EXPECT_EQ(ui.shown[0].icon, c.icon);
        ASSERT_EQ(ui.focus.size(), 1u);
        EXPECT_EQ(ui.focus[0], c.focus);
    }
}

// Every phase records its name. The expected orders show that the mc and types phases run in both
// branches, groups, items and ledgers only for masters, and inventory and accounting only for
// vouchers.
TEST(ImportRun, BranchesCallTheImportersInOrderAndReportCompletion) {
    struct Case {
        const char* name;
        bool masters;
        bool vouchers;
        const char* phases;
        std::string_view message;
    };

    const Case cases[] = {
        {"masters", true, false, "mc,groups,items,ledgers,types,", kMastersImported},
        {"vouchers", false, true, "mc,types,inventory,accounting,", kVouchersImported},
        {"both", true, true, "mc,groups,items,ledgers,types,inventory,accounting,", kBothImported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        f.ctx.settings.masters = c.masters;
        f.ctx.settings.vouchers = c.vouchers;
        std::string called;
        // Returns a recorder per phase. name points at a string literal, so capturing the pointer
        // stays valid for the whole run.
        auto record = [&called](const char* name) {
            return [&called, name](ConversionContext&) { called += std::string(name) + ","; };
        };
        f.phases.materialCentres = record("mc");
        f.phases.accountGroups = record("groups");
        f.phases.items = record("items");
        f.phases.ledgers = record("ledgers");
        f.phases.saleAndPurchaseTypes = record("types");
        f.phases.inventoryVouchers = record("inventory");
        f.phases.accountingVouchers = record("accounting");
        bool configured = false;
        // Returns true so the run goes on. The test only checks that configuration was prepared
        // before the importers.
        f.phases.prepareConfiguration = [&configured](ConversionContext&, target::Engine&) {
            configured = true;
            return true;
        };
        RunResult result = f.run();
        EXPECT_TRUE(result.reachedImporters);
        EXPECT_TRUE(configured);
        EXPECT_EQ(called, c.phases);
        EXPECT_EQ(result.completionMessage, c.message);
        ASSERT_EQ(f.ui.messages().size(), 1u);
        // The completion message, then what each phase did: here every phase found nothing.
        EXPECT_EQ(f.ui.messages()[0],
                  std::string(c.message) + "\n\n" + phaseSummary(result.phases, f.ctx.counts));
        // No phase counted anything, so no line reports a saved record.
        EXPECT_EQ(f.ui.messages()[0].find("saved"), std::string::npos);
        EXPECT_NE(f.ui.messages()[0].find("Material centres: none found"), std::string::npos);
        EXPECT_TRUE(result.logBlank);
        ASSERT_EQ(f.usage.size(), 2u);
        EXPECT_EQ(f.usage[0].subName, "InProcess");
        EXPECT_EQ(f.usage[1].subName, "Completed");
        // The usage identity ends with an underscore and the financial year, here "_2024".
        EXPECT_EQ(f.usage[0].identity.substr(f.usage[0].identity.size() - 5), "_2024");
        // The mapping question only when masters are chosen; the log question never.
        std::vector<std::string> expected = {stateConfirmationPrompt(),
                                             std::string(kAlterPreferencesQuestion)};
        if (c.masters) {
            expected.emplace_back(kMapGroupsQuestion);
        }
        EXPECT_EQ(f.ui.questions(), expected);
        // Inputs are disabled once and re-enabled once, and the run panel is shown then hidden, in
        // that order.
        EXPECT_EQ(f.ui.inputsEnabled, (std::vector<bool>{false, true}));
        EXPECT_EQ(f.ui.runPanel, (std::vector<bool>{true, false}));
    }
}

// A No answer to the state question ends the run before the inputs are disabled, any report is
// sent, or any importer runs. The only message is the not-confirmed one.
TEST(ImportRun, AnsweringNoToTheStateEndsTheRunBeforeAnyReport) {
    RunFixture f;
    f.ui.answers[std::string(kStateConfirmationTitle)] = false;
    bool imported = false;
    f.phases.materialCentres = [&imported](ConversionContext&) { imported = true; };
    RunResult result = f.run();
    EXPECT_FALSE(result.reachedImporters);
    EXPECT_FALSE(imported);
    EXPECT_TRUE(f.usage.empty());
    EXPECT_TRUE(f.ui.inputsEnabled.empty()) << "the inputs were never disabled";
    EXPECT_EQ(f.ui.messages(), std::vector<std::string>{std::string(kStateNotConfirmedMessage)});
}

// A failure while opening the export store or the company gives one "Error" message holding the
// cause and sends no usage report.
TEST(ImportRun, StoreAndEngineFailuresShowTheLogAndStop) {
    struct Case {
        const char* name;
        std::function<void(RunFixture&)> spoil;
        const char* messageStart;
    };

    const std::vector<Case> cases = {
        {"no export folder", [](RunFixture& f) { f.ctx.settings.margPath = "/no/such/folder"; },
         "Error in OpenDBCon: "},
        {"no such company", [](RunFixture& f) { f.ctx.settings.companyCode = "9999"; },
         "Unable to connect to database. Company 9999 not found in "},
        {"year without a company year",
         [](RunFixture& f) { f.ctx.settings.financialYear = "1999"; },
         "Unable to connect to database. Financial year 1999 not found in company "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        c.spoil(f);
        RunResult result = f.run();
        EXPECT_FALSE(result.reachedImporters);
        ASSERT_EQ(f.ui.shown.size(), 1u);
        EXPECT_EQ(f.ui.shown[0].title, "Error");
        // The store's index entries come first: the store was opened with the log.
        EXPECT_NE(f.ui.shown[0].text.find(c.messageStart), std::string::npos) << f.ui.shown[0].text;
        EXPECT_TRUE(f.usage.empty());
    }
}

// The factory fails on its second call. The run must still hide the panel, re-enable the inputs
// and empty the name caches, after one usage report was already sent.
TEST(ImportRun, SecondConnectionFailingRestoresTheWindowAndReleasesTheCaches) {
    RunFixture f;
    int connections = 0;
    f.options.makeEngine = [&connections]() -> std::unique_ptr<target::Engine> {
        if (++connections == 2) {
            return nullptr;
        }
        return std::make_unique<reference_engine::ReferenceEngine>();
    };
    // Seeds the item-name cache so the test can see it emptied.
    f.ctx.names.itemNames.add("10", "PARACETAMOL");
    RunResult result = f.run();
    EXPECT_FALSE(result.reachedImporters);
    EXPECT_EQ(connections, 2);
    EXPECT_EQ(f.ui.runPanel, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.ui.inputsEnabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(f.ctx.names.itemNames.empty());
    ASSERT_FALSE(f.ui.shown.empty());
    EXPECT_EQ(f.ui.shown.back().title, "Error");
    EXPECT_EQ(f.usage.size(), 1u) << "only the first report was sent";
}

// One phase logs an entry and the next throws. Later phases still run, the completion message is
// still shown, and the report becomes Partial Completed. The Confirmation answer decides whether
// the log file is written and shown.
TEST(ImportRun, LoggedEntriesMakeAPartialRunAndOfferTheLog) {
    for (bool view : {true, false}) {
        SCOPED_TRACE(view ? "viewing the log" : "not viewing the log");
        RunFixture f;
        f.ui.answers[std::string(kConfirmationTitle)] = view;
        bool laterPhaseRan = false;
        f.phases.accountGroups = [](ConversionContext& c) {
            c.log.add("Account Group Name : X - no");
        };
        // The thrown message is logged after the prefix "RTE while importing items", and the run
        // carries on to ledgers.
        f.phases.items = [](ConversionContext&) -> void { throw std::runtime_error("disk gone"); };
        f.phases.ledgers = [&laterPhaseRan](ConversionContext&) { laterPhaseRan = true; };
        RunResult result = f.run();
        EXPECT_TRUE(laterPhaseRan);
        EXPECT_FALSE(result.logBlank);
        EXPECT_EQ(f.ui.messages().front().rfind(kBothImported, 0), 0u) << "shown even with entries";
        ASSERT_EQ(f.usage.size(), 2u);
        EXPECT_EQ(f.usage[1].subName, "Partial Completed");
        EXPECT_EQ(f.ui.questions().back(), viewLogQuestion());
        // In log.text() each entry ends with an underscore. The file written at 528 ends each
        // entry with CRLF and adds one more CRLF at the end.
        EXPECT_EQ(f.ctx.log.text(),
                  "Account Group Name : X - no_RTE while importing items disk gone_");
        if (view) {
            ASSERT_TRUE(result.logFile.has_value());
            ASSERT_TRUE(result.logFile->ok) << result.logFile->error;
            EXPECT_EQ(f.ui.logFilesShown, std::vector<std::filesystem::path>{*f.options.logFile});
            std::ifstream in(*f.options.logFile, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(),
                      "Account Group Name : X - no\r\nRTE while importing items disk gone\r\n\r\n");
        } else {
            EXPECT_FALSE(result.logFile.has_value());
            // Declining the log leaves no file at all.
            EXPECT_FALSE(std::filesystem::exists(*f.options.logFile));
        }
    }
}

// A phase that ran with no counts reads "none found", and a phase that did not run reads "not
// imported". The Ledger phase also reports Brokers, and the Sale types phase also reports Purchase
// types. Saved and refused are always printed, while failed and skipped appear only when non-zero.
TEST(ImportRun, PhaseSummarySaysWhatEachPhaseDidAndWhatItCouldNot) {
    using conversion::ImportCounts;
    std::map<RecordKind, ImportCounts> counts;
    // 171 read equals 160 + 5 + 4 + 2, so these counts add up.
    counts[RecordKind::Ledger] = {.read = 171, .saved = 160, .refused = 5, .failed = 4, .skipped = 2};
    counts[RecordKind::Broker] = {.read = 3, .saved = 3};
    counts[RecordKind::SaleType] = {.read = 2, .saved = 2};
    counts[RecordKind::PurchaseType] = {.read = 2, .refused = 2};
    const std::vector<PhaseRun> phases = {{RecordKind::MaterialCentre, true},
                                          {RecordKind::Item, false},
                                          {RecordKind::Ledger, true},
                                          {RecordKind::SaleType, true},
                                          {RecordKind::InventoryVoucher, false}};
    EXPECT_EQ(phaseSummary(phases, counts),
              "Material centres: none found\n"
              "Items: not imported; this version has no importer for them yet\n"
              "Ledgers: 160 saved, 5 refused, 4 not sent (errors), 2 left out by rule\n"
              "Brokers: 3 saved, 0 refused\n"
              "Sale types: 2 saved, 0 refused\n"
              "Purchase types: 0 saved, 2 refused\n"
              "Inventory vouchers: not imported; this version has no importer for them yet");
}

// Setting unwritableCompany in the groups phase stops the run after that phase. No completion is
// claimed, the unwritable message comes last, the log is still offered and written, and the report
// is Partial Completed.
TEST(ImportRun, ACompanyThatCannotBeWrittenEndsTheRunAfterThatImporter) {
    RunFixture f;
    f.ui.answers[std::string(kConfirmationTitle)] = true;
    std::string called;
    f.phases.materialCentres = [&called](ConversionContext&) { called += "mc,"; };
    f.phases.accountGroups = [&called](ConversionContext& c) {
        called += "groups,";
        c.log.add("RTE error while importing  G[Account Group]: disk full");
        c.unwritableCompany = "disk full";
    };
    f.phases.ledgers = [&called](ConversionContext&) { called += "ledgers,"; };
    f.phases.accountingVouchers = [&called](ConversionContext&) { called += "accounting,"; };

    RunResult result = f.run();

    EXPECT_EQ(called, "mc,groups,");
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.completionMessage.empty()) << "no success is claimed";
    ASSERT_FALSE(f.ui.messages().empty());
    EXPECT_EQ(f.ui.messages().back().rfind(companyUnwritableMessage("disk full"), 0), 0u);
    EXPECT_EQ(f.ui.shown.back().title, "Confirmation") << "the log is still offered";
    ASSERT_TRUE(result.logFile.has_value());
    EXPECT_TRUE(result.logFile->ok);
    ASSERT_EQ(f.usage.size(), 2u);
    EXPECT_EQ(f.usage[1].subName, "Partial Completed");
    EXPECT_EQ(f.ui.inputsEnabled, (std::vector<bool>{false, true}));

    // The next run starts afresh.
    f.phases.accountGroups = {};
    called.clear();
    EXPECT_FALSE(f.run().stopped);
    EXPECT_EQ(called, "mc,ledgers,accounting,");
}

// Yes answers open both dialogs once. The choices made in them reach the phases through the
// context, and the group mapping is emptied after the run.
TEST(ImportRun, DialogsOpenOnlyWhenWantedAndTheirResultsReachTheRun) {
    RunFixture f;
    f.ui.answers[std::string(kAlterPreferencesQuestion)] = true;
    f.ui.answers[std::string(kMapGroupsQuestion)] = true;
    f.ui.onPreferences = [](PreferencesDialogModel& model, ImportPreferences& preferences) {
        model.selectStockTracking(StockTracking::Batch);
        EXPECT_EQ(model.save(preferences), "");
    };
    std::size_t pelmGroupsOffered = 0;
    // Records how many Pelm groups the model offered, then auto-maps and confirms into the run's
    // mapping.
    f.ui.onMapping = [&pelmGroupsOffered](GroupMappingModel& model, AccountGroupMapping& mapping) {
        pelmGroupsOffered = model.pelmRows().size();
        model.autoMap();
        model.okay(mapping);
    };
    ImportPreferences seen;
    std::size_t mapped = 0;
    f.phases.accountGroups = [&](ConversionContext& c) {
        seen = c.preferences;
        mapped = c.groupMapping.size();
    };
    f.run();
    EXPECT_EQ(f.ui.preferencesDialogs, 1);
    EXPECT_EQ(f.ui.mappingDialogs, 1);
    EXPECT_TRUE(seen.batchWise);
    EXPECT_GT(pelmGroupsOffered, 10u) << "the seeded chart's groups";
    EXPECT_EQ(mapped, 2u) << "both Marg groups match a standard Pelm group";
    EXPECT_EQ(f.ctx.groupMapping.size(), 0u) << "released at the end of the run";
}

// Values set on the context's preferences before a run are replaced by the defaults before any
// phase sees them.
TEST(ImportRun, PreferencesStartFromTheirDefaultsEveryRun) {
    RunFixture f;
    f.ctx.preferences.batchWise = true;
    f.ctx.preferences.vchNoFromEntryNo = false;
    ImportPreferences seen;
    f.phases.materialCentres = [&seen](ConversionContext& c) { seen = c.preferences; };
    f.run();
    EXPECT_EQ(seen, ImportPreferences{});
}

} // namespace
} // namespace vantrel::app

namespace vantrel::app {
namespace {

// What one company holds, its masters, stock, vouchers and settings, without what differs
// between any two companies (their header line with code, GUID and dates).
std::string heldRecords(const PelmCompany& company) {
    std::ostringstream dump;
    // The false argument is passed through to dumpCompany as shown. The dump must succeed, or the
    // comparison below would compare partial text.
    EXPECT_TRUE(reference_engine::dumpCompany(company.home(), company.code, false, dump).ok);
    std::istringstream lines(dump.str());
    std::string held;
    for (std::string line; std::getline(lines, line);) {
        // Drops every line for the company record itself, keeping only the records that two runs
        // could share.
        if (line.find("\"record\":\"company\"") == std::string::npos) {
            held += line + "\n";
        }
    }
    return held;
}

// Saving each voucher on a second thread while the next is built changes nothing a user sees:
// the same log in the same order, the same counts, the same company; a second run, whose every
// voucher the engine refuses as a repeat, included.
TEST(ImportRun, OverlappedVoucherSavesLeaveTheSameLogCountsAndCompany) {
    // Sixty vouchers give the second run enough repeats for the refusal check at 693.
    TempDir exportDir;
    sample::MargSampleOptions sample;
    sample.outDir = exportDir.path();
    sample.vouchers = 60;
    ASSERT_TRUE(sample::writeMargSample(sample).ok);

    struct Outcome {
        std::vector<std::string> logs;
        std::vector<std::map<conversion::RecordKind, conversion::ImportCounts>> counts;
        std::string held;
    };
    // Runs the same fixture twice on one company. The second run resends every voucher, so the
    // engine refuses them as repeats.
    const auto convert = [&exportDir](bool overlap) {
        RunFixture f;
        f.ctx.settings.margPath = exportDir.path().string();
        f.phases = standardPhases();
        // Both modes use the grouped-commit engine, so the overlap flag is the only difference
        // between them.
        f.options.makeEngine = [] {
            return std::make_unique<reference_engine::ReferenceEngine>(
                reference_engine::ReferenceEngine::Commits::Grouped);
        };
        f.options.overlapVoucherSaves = overlap;
        Outcome outcome;
        for (int run = 0; run < 2; ++run) {
            f.run();
            outcome.logs.push_back(f.ctx.log.text());
            outcome.counts.push_back(f.ctx.counts);
        }
        outcome.held = heldRecords(f.company);
        return outcome;
    };

    const Outcome inTurn = convert(false);
    const Outcome overlapped = convert(true);
    ASSERT_EQ(overlapped.logs.size(), 2u);
    EXPECT_EQ(overlapped.logs[0], inTurn.logs[0]);
    EXPECT_EQ(overlapped.logs[1], inTurn.logs[1]);
    ASSERT_TRUE(inTurn.counts[1].contains(conversion::RecordKind::InventoryVoucher));
    // More than ten inventory vouchers are refused in the second run, which shows the repeats were
    // actually exercised.
    EXPECT_GT(inTurn.counts[1].at(conversion::RecordKind::InventoryVoucher).refused, 10u)
        << "the repeats are refused";
    for (int run = 0; run < 2; ++run) {
        // Walks each kind counted in the in-turn run. at() throws if the overlapped run lacks that
        // kind, which fails the test.
        for (const auto& [kind, counts] : inTurn.counts[run]) {
            SCOPED_TRACE(std::string(conversion::kindName(kind)) + " run " + std::to_string(run));
            const conversion::ImportCounts& other = overlapped.counts[run].at(kind);
            EXPECT_EQ(other.read, counts.read);
            EXPECT_EQ(other.saved, counts.saved);
            EXPECT_EQ(other.refused, counts.refused);
            EXPECT_EQ(other.failed, counts.failed);
            EXPECT_EQ(other.skipped, counts.skipped);
        }
    }
    EXPECT_EQ(overlapped.held, inTurn.held);
    // The compared company dumps must contain vouchers, so equal dumps cannot come from two empty
    // companies.
    EXPECT_NE(inTurn.held.find("\"record\":\"voucher\""), std::string::npos);
}

TEST(ImportRun, CountsThatDoNotAddUpAreLoggedAndTheSummaryNamesThem) {
    // An importer that loses one record read (the fault the identity exists to catch), beside
    // one that accounts for each.
    RunFixture f;
    // Items reads 3 but accounts for only 2. Ledgers reads 2 and accounts for both, 1 saved plus 1
    // skipped, so only Item is named as unbalanced.
    f.phases.items = [](ConversionContext& ctx) {
        ctx.counts[RecordKind::Item].read += 3;
        ctx.counts[RecordKind::Item].saved += 2;
    };
    f.phases.ledgers = [](ConversionContext& ctx) {
        ctx.counts[RecordKind::Ledger].read += 2;
        ctx.counts[RecordKind::Ledger].saved += 1;
        ctx.counts[RecordKind::Ledger].skipped += 1;
    };
    const RunResult result = f.run();
    ASSERT_TRUE(result.reachedImporters);
    EXPECT_FALSE(result.summary.identityHolds());
    EXPECT_EQ(result.summary.unbalanced, std::vector<std::string>{"Item"});
    // The identity line alone makes the log non-blank. It lists six terms, with refusals by the
    // engine and refusals before saving counted separately.
    EXPECT_FALSE(result.logBlank);
    EXPECT_NE(f.ctx.log.text().find("Counts of Item do not add up: read 3, saved 2, refused by "
                                    "the engine 0, refused before saving 0, failed 0, skipped 0"),
              std::string::npos)
        << f.ctx.log.text();
    EXPECT_EQ(f.ctx.log.text().find("Counts of Ledger"), std::string::npos);
}

} // namespace
} // namespace vantrel::app
