/*
 * Tests that configurationFacts reads a tiny dBase export's challans, material centres, surcharge
 * rates and remark codes, and that prepareTargetConfiguration turns those facts into settings and
 * series of a reference-engine company. Each test writes five minimal tables into a temporary
 * directory with writeExport, then builds an ExportRun whose ConversionContext opens that
 * directory as its store and points at a ReferenceEngine. When a PelmCompany is given, it is
 * opened in that engine. The company's calls are checked by searching the engine's dump text, and
 * the scripted UI records prompts, progress, captions and pumps.
 */
#include "app/group_mapping.h"
#include "app/import_preferences.h"
#include "app/target_configuration.h"
#include "reference_engine/pelm_company.h"
#include "reference_engine/reference_engine.h"
#include "support/dbf_fixture.h"
#include "support/store_problems.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::app {
namespace {

using testing::PelmCompany;
using testing::TempDir;
using testing::writeTable;

// The tables configuration reads, as small as they can be.
struct ExportTables {
    std::vector<std::string> challans;               // mdis.CHALLAN
    std::vector<std::vector<std::string>> saleTypes; // Scode, Sgcode, Sname, Parnam
    std::vector<std::string> surchargeRates;         // pro.salsc
    std::vector<std::vector<std::string>> remarks;   // subdis: dsm, rtqt
    std::vector<std::vector<std::string>> parties;   // [order]: ORDNO, PARNAM
};

// Turns each inner vector into one fixture row, so its strings are that row's fields in column
// order.
std::vector<testing::FixtureRow> rowsOf(const std::vector<std::vector<std::string>>& values) {
    std::vector<testing::FixtureRow> rows;
    for (const auto& row : values) {
        rows.push_back({row});
    }
    return rows;
}

// Single-column variant: the double braces make each value a row holding exactly one field, not a
// row per character or an ambiguous initializer.
std::vector<testing::FixtureRow> rowsOf(const std::vector<std::string>& values) {
    std::vector<testing::FixtureRow> rows;
    for (const std::string& value : values) {
        rows.push_back({{value}});
    }
    return rows;
}

// Field specs are name, dBase type, width and, for numeric 'N', decimals. An empty vector still
// yields a table with its columns but no rows.
void writeExport(const std::filesystem::path& dir, const ExportTables& tables) {
    writeTable(dir / "mdis.dbf", {{"CHALLAN", 'C', 10}}, rowsOf(tables.challans));
    writeTable(dir / "SaleType.dbf",
               {{"Scode", 'C', 6}, {"Sgcode", 'C', 6}, {"Sname", 'C', 30}, {"Parnam", 'C', 30}},
               rowsOf(tables.saleTypes));
    writeTable(dir / "pro.dbf", {{"salsc", 'N', 8, 2}}, rowsOf(tables.surchargeRates));
    writeTable(dir / "subdis.dbf", {{"dsm", 'C', 10}, {"rtqt", 'C', 60}}, rowsOf(tables.remarks));
    writeTable(dir / "order.dbf", {{"ORDNO", 'C', 8}, {"PARNAM", 'C', 60}}, rowsOf(tables.parties));
}

// A run's context over a tiny export and, when `company` is given, its open company.
struct ExportRun {
    // ctx(ui) relies on ui being declared before ctx, so the UI exists when the context takes it.
    // dir is likewise built first, so its path is valid here.
    explicit ExportRun(const ExportTables& tables, const PelmCompany* company = nullptr) : ctx(ui) {
        writeExport(dir.path(), tables);
        std::string error;
        EXPECT_TRUE(ctx.store.open(dir.path())) << vantrel::testing::problemText(ctx.store);
        engine = std::make_unique<reference_engine::ReferenceEngine>();
        // ctx only borrows the engine. Because engine is declared before ctx, it is destroyed
        // after ctx and outlives every use through the context.
        ctx.engine = engine.get();
        if (company != nullptr) {
            company->open(*engine);
        }
    }

    TempDir dir;
    testing::ScriptedUi ui;
    std::unique_ptr<reference_engine::ReferenceEngine> engine;
    ConversionContext ctx;
};

// Traced against the first case below: one non-empty challan gives hasChallans. Three GODWON rows
// in any case give 3 centres, one named only in Parnam, while the SALT row is not counted. The
// rate 2.50 gives surcharge. Four REMARK rows in any case give B1, C1, b1 and D1, while CASH is
// skipped. B1 and D1 share the party name "Bank <HDFC>".
const ExportTables kFullExport = {
    {"", "CH/1", ""},
    {{"A", "GODWON", "Main Store", ""},
     {"B", "GODWON", "", "Back Store"},
     {"C", "godwon", "Shop", ""},
     {"S1", "SALT", "Paracetamol", ""}},
    {"0", "", "2.50"},
    {{"REMARK", "  B1 paid by card"},
     {"CASH", "X9"},
     {"remark", "C1"},
     {"REMARK", "b1 again"},
     {"REMARK", "D1"}},
    {{"B1", "Bank <HDFC>"}, {"C1", "Cash Counter"}, {"D1", "Bank <HDFC>"}},
};

// Every challan is empty, every rate is zero or blank, and no remark row is REMARK, so only the
// two material centres are found.
const ExportTables kQuietExport = {
    {"", ""},
    {{"A", "GODWON", "Main Store", ""}, {"B", "GODWON", "Back Store", ""}},
    {"0", "0.00", ""},
    {{"NOTE", "B1"}},
    {{"B1", "HDFC Bank"}},
};

TEST(TargetConfiguration, ReadsTheFactsOfTheExport) {
    struct Case {
        const char* name;
        const ExportTables& tables;
        bool hasChallans;
        std::size_t materialCentres;
        bool surcharge;
        std::vector<std::string> codes;
    };

    const Case kCases[] = {
        {"full export", kFullExport, true, 3, true, {"B1", "C1", "b1", "D1"}},
        {"quiet export", kQuietExport, false, 2, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ExportRun run(c.tables);
        run.ctx.settings.masters = true;
        run.ctx.preferences.serialNoWise = true;
        run.ctx.preferences.altUnit = true;
        const target::ConfigurationInputs inputs = configurationFacts(run.ctx);
        EXPECT_EQ(inputs.hasChallans, c.hasChallans);
        EXPECT_EQ(inputs.materialCentres, c.materialCentres);
        EXPECT_EQ(inputs.itemWithSurcharge, c.surcharge);
        EXPECT_EQ(inputs.paymentAccountCodes, c.codes);
        EXPECT_TRUE(inputs.mastersChosen);
        EXPECT_TRUE(inputs.serialNoWise && inputs.altUnit);
        // Neither batchWise nor mrpWise is set on the preferences, so both must read false.
        EXPECT_FALSE(inputs.batchWise || inputs.mrpWise);
        EXPECT_EQ(vantrel::testing::problemText(run.ctx.store, source::StoreProblem::Kind::Query), "");
    }
}

// The store opens over a directory holding only other.dbf, so every table the facts need is
// absent.
TEST(TargetConfiguration, AnExportWithoutTheTablesReadsAsNothingFoundAndSaysWhy) {
    TempDir other;
    writeTable(other / "other.dbf", {{"NAME", 'C', 10}}, {{{"x"}}});
    testing::ScriptedUi ui;
    ConversionContext ctx(ui);
    ASSERT_TRUE(ctx.store.open(other.path())) << vantrel::testing::problemText(ctx.store);
    const target::ConfigurationInputs inputs = configurationFacts(ctx);
    EXPECT_FALSE(inputs.hasChallans);
    EXPECT_EQ(inputs.materialCentres, 0u);
    EXPECT_FALSE(inputs.itemWithSurcharge);
    EXPECT_TRUE(inputs.paymentAccountCodes.empty());
    // Each of the four questions that failed is one problem of the store.
    const std::string text =
        vantrel::testing::problemText(ctx.store, source::StoreProblem::Kind::Query);
    // problemText is expected to end each problem with a newline, so four newlines means four
    // failed queries.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

// Saves the ledgers of the selected codes as the ledger importer names them, and leaves an entry
// in the log that the step must drop.
void importAsTheLedgerImporter(ConversionContext& ctx, const source::KeyedSet& codes) {
    source::OccurrenceCounter counter;
    for (const auto& entry : codes) {
        const std::optional<std::string> party =
            source::partyNameByAccountCode(ctx.store, entry.key);
        ASSERT_TRUE(party.has_value());
        const std::string name = conversion::ledgerName(*party, counter).name;
        const target::Status saved = ctx.pelm().savemasterfromxml(
            target::master_type::kAccount,
            "<Account><Name>" + name + "</Name><ParentGroup>Bank Accounts</ParentGroup></Account>");
        EXPECT_TRUE(saved.ok) << saved.message;
    }
    ctx.log.add("Ledger Name : selected - refused");
}

TEST(TargetConfiguration, PreparesTheCompanyAndKeepsWhatTheRunNeeds) {
    PelmCompany company;
    ExportRun run(kFullExport, &company);
    ConversionContext& ctx = run.ctx;
    // A preset series must stay first: the list grows to 11 with 3 still at the front.
    ctx.seriesList = {3};
    // A stale entry must be replaced. Every surviving entry has key equal to value, and exactly
    // the three importer names remain.
    ctx.paymentLedgers.add("stale", "stale");
    ctx.log.add("earlier entry");
    std::vector<std::string> selected;
    const SelectedLedgerImport importLedgers = [&](ConversionContext& c,
                                                   const source::KeyedSet& codes) {
        for (const auto& entry : codes) {
            selected.push_back(entry.key);
        }
        importAsTheLedgerImporter(c, codes);
    };

    EXPECT_TRUE(prepareTargetConfiguration(ctx, *run.engine, importLedgers));

    // The facts list b1 as well, but only B1, C1 and D1 are handed to the importer.
    EXPECT_EQ(selected, (std::vector<std::string>{"B1", "C1", "D1"}));
    EXPECT_EQ(ctx.log.text(), "earlier entry_");
    ASSERT_EQ(ctx.seriesList.size(), 11u);
    EXPECT_EQ(ctx.seriesList.front(), 3);
    EXPECT_TRUE(ctx.surcharge);
    // The names the ledger importer gave: brackets made round, a repeat numbered.
    std::vector<std::string> names;
    for (const auto& entry : ctx.paymentLedgers) {
        EXPECT_EQ(entry.key, entry.value);
        names.push_back(entry.value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bank (HDFC)", "Cash Counter", "Bank (HDFC)#1"}));

    std::ostringstream dump;
    ASSERT_TRUE(reference_engine::dumpCompany(company.home(), company.code, true, dump).ok);
    const std::string calls = dump.str();
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = calls.find(text); at != std::string::npos; at = calls.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    // One multi-series save is expected per call counted here, 19 in all, across the series the
    // step creates.
    EXPECT_EQ(count("\"op\":\"SaveVchSeriesForMultiSeriesCreation\""), 19u);
    EXPECT_EQ(count("\"Update CONFIG set B3=-1 WHERE RECTYPE = 63 AND TYPE = 0\""), 1u);
    EXPECT_EQ(count("\"Update CONFIG set B45= -1 WHERE RECTYPE = 111 AND TYPE = 0\""), 1u);
    // B109 on RECTYPE 5 must not be touched in this run, while B3 and B45 are each set once.
    EXPECT_EQ(count("\"Update CONFIG set B109= -1 WHERE RECTYPE = 5 AND TYPE = 0\""), 0u);
    EXPECT_EQ(count("\"op\":\"MastConfig.Save\""), 0u);
    const std::int32_t hdfc =
        ctx.pelm().mastername2code("Bank (HDFC)", target::master_type::kAccount).value;
    ASSERT_NE(hdfc, 0);
    // The last series' L15 is expected to hold the HDFC ledger's master code, written exactly
    // once.
    EXPECT_EQ(count("\"Update CONFIG set L15 = " + std::to_string(hdfc) +
                    " WHERE RECTYPE = 1 AND L1 = " + std::to_string(ctx.seriesList.back()) + "\""),
              1u);

    EXPECT_TRUE(run.ui.shown.empty()) << "the step asks nothing of the person";
    EXPECT_TRUE(run.ui.voucherDates.empty());
    // Twenty progress reports rise from 5 to 100, each under the configuration caption, and each
    // is followed by one pump of the UI.
    ASSERT_EQ(run.ui.progress.size(), 20u);
    EXPECT_EQ(run.ui.progress.front(), 5);
    EXPECT_EQ(run.ui.progress.back(), 100);
    EXPECT_EQ(run.ui.captions,
              std::vector<std::string>(20, std::string(target::kConfigurationCaption)));
    EXPECT_EQ(run.ui.pumps, 20);
}

TEST(TargetConfiguration, WithoutPaymentAccountsTheSeriesTakeCashAndMastersStayUntouched) {
    PelmCompany company;
    ExportRun run(kQuietExport, &company);
    ConversionContext& ctx = run.ctx;
    ctx.surcharge = true; // set by an earlier run: only the company's own setting clears it

    // No importer is passed, so nothing is selected, and with no payment codes the ledger map
    // stays empty.
    EXPECT_TRUE(prepareTargetConfiguration(ctx, *run.engine));

    EXPECT_EQ(ctx.seriesList.size(), 6u);
    EXPECT_TRUE(ctx.paymentLedgers.empty());
    EXPECT_TRUE(ctx.surcharge);
    std::ostringstream dump;
    ASSERT_TRUE(reference_engine::dumpCompany(company.home(), company.code, true, dump).ok);
    const std::string calls = dump.str();
    const std::int32_t cash =
        ctx.pelm().mastername2code("Cash", target::master_type::kAccount).value;
    // With no payment ledgers, each of the six series gets the Cash account in L13.
    for (const std::int32_t series : ctx.seriesList) {
        SCOPED_TRACE(series);
        EXPECT_NE(calls.find("\"Update CONFIG set L13 = " + std::to_string(cash) +
                             " WHERE RECTYPE = 1 AND L1 = " + std::to_string(series) + "\""),
                  std::string::npos);
    }
    // Absent facts leave no trace: no challan setup, no B3 setting, no master configuration and no
    // Salt master.
    EXPECT_EQ(calls.find("P_Challan"), std::string::npos);
    EXPECT_EQ(calls.find("B3=-1 WHERE RECTYPE = 63"), std::string::npos);
    EXPECT_EQ(calls.find("MastConfig"), std::string::npos);
    EXPECT_EQ(calls.find("'Salt'"), std::string::npos);
    // Four fewer progress steps than the full export, since the quiet run skips work its facts
    // don't call for.
    EXPECT_EQ(run.ui.progress.size(), 16u);
}

} // namespace
} // namespace vantrel::app
