/*
 * Tests the material centre importer against a SaleType export table. Each test writes rows with
 * writeTable, lets the fixture open the store and engine, runs importMaterialCentres on the
 * context, and reads the results back from the engine's journal of saves, the company's kept
 * masters and the context's materialCentres cache, along with the log and the recorded UI. A
 * successful first run into a company also saves a Scrap Store centre after the godowns, and the
 * cache holds the fixed entries A and BR even when the query later fails. Runs into the same
 * company go through startAnotherRun so that the log and run caches are reset.
 */
#include "masters/master_import_fixture.h"
#include "masters/material_centres.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using vantrel::testing::FixtureRow;
using vantrel::testing::MasterImport;
using vantrel::testing::PelmCompany;
using vantrel::testing::writeTable;
namespace mt = target::master_type;

// Four character columns: code, group code, a third column left blank in every row here, and the
// centre's name in Parnam, which the importer's query reads together with Scode.
const std::vector<source::DbfFieldSpec> kSaleTypeFields = {
    {"Scode", 'C', 6}, {"Sgcode", 'C', 6}, {"Sname", 'C', 30}, {"Parnam", 'C', 30}};

// A row in the GODWON group, the one the import query matches Sgcode against; the ZZZZZZ rows
// below are neither counted in the progress nor sent.
FixtureRow godown(const std::string& code, const std::string& name) {
    return {{code, "GODWON", "", name}};
}

// The exact single-line XML sent for a centre: the already escaped name goes in both Name and
// PrintName, and the centre is always a primary group.
std::string record(const std::string& escapedName) {
    return "<MaterialCenter><Name>" + escapedName + "</Name><PrintName>" + escapedName +
           "</PrintName><PrimaryGroup>True</PrimaryGroup></MaterialCenter>";
}

std::vector<std::string> xmlOf(const std::vector<MasterImport::Save>& saves) {
    std::vector<std::string> texts;
    for (const MasterImport::Save& save : saves) {
        texts.push_back(save.xml);
    }
    return texts;
}

// Flattens the cache into key=name strings in its own iteration order, which the expectations give
// sorted by key.
std::vector<std::string> cacheOf(const conversion::ConversionContext& context) {
    std::vector<std::string> entries;
    for (const auto& entry : context.materialCentres) {
        entries.push_back(entry.key + "=" + entry.value.name);
    }
    return entries;
}

TEST(MaterialCentres, RecordNamesTheCentreTwiceAndIsPrimary) {
    EXPECT_EQ(materialCentreRecord("Godown 1"), record("Godown 1"));
    EXPECT_EQ(materialCentreRecord("R & D (Store)"), record("R &amp; D (Store)"));
    // Control characters such as the newline and \x02 are dropped, not replaced by spaces, so
    // "Back\nRoom\x02" becomes BackRoom.
    EXPECT_EQ(materialCentreRecord("Back\nRoom\x02"), record("BackRoom"));
    // A blank name keeps its Name element, so the engine's refusal names the fault.
    EXPECT_EQ(materialCentreRecord(""),
              "<MaterialCenter><Name></Name><PrimaryGroup>True</PrimaryGroup></MaterialCenter>");
}

TEST(MaterialCentres, ImportsTheGodownsAndFillsTheCache) {
    MasterImport run;
    // Eight rows, seven of them godowns: MS and ML carry names the importer skips, G2's name has
    // leading spaces and angle brackets, and g1 repeats G1's code in lower case.
    writeTable(run.exportDir / "SaleType.dbf", kSaleTypeFields,
               {godown("G1", "Godown 1"),
                godown("MS", "main store"),
                godown("A", "Shop"),
                godown("BR", "Breakage Room"),
                {{"X1", "ZZZZZZ", "Item group", ""}},
                godown("G2", "  R & D <Store>"),
                godown("g1", "Godown 1 Annexe"),
                godown("ML", "MAIN LOCATION")});
    run.open();

    const conversion::ImportCounts counts = importMaterialCentres(run.context);

    // "  R & D <Store>" arrives trimmed, with its angle brackets turned into parentheses and its
    // ampersand escaped; Scrap Store comes last, after every godown.
    EXPECT_THAT(xmlOf(run.saves(mt::kMaterialCentre)),
                ElementsAre(record("Godown 1"), record("Shop"), record("Breakage Room"),
                            record("R &amp; D (Store)"), record("Godown 1 Annexe"),
                            record("Scrap Store")));
    EXPECT_THAT(run.importedMasters(mt::kMaterialCentre),
                ElementsAre("Godown 1", "Shop", "Breakage Room", "R & D (Store)", "Godown 1 Annexe",
                            "Scrap Store"));
    // "Main Store" is neither sent nor cached; "A" takes the godown's name; "BR" stays the
    // scrap store; a code met again keeps its first centre.
    EXPECT_THAT(cacheOf(run.context),
                ElementsAre("A=Shop", "BR=Scrap Store", "G1=Godown 1", "G2=R & D (Store)"));
    EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
    EXPECT_TRUE(run.ui.shown.empty());
    // Skipped rows count towards the progress but show no caption of their own.
    EXPECT_THAT(run.ui.captions, ElementsAre("Importing Material Centres.(1 of 7)",
                                             "Importing Material Centres.(3 of 7)",
                                             "Importing Material Centres.(4 of 7)",
                                             "Importing Material Centres.(5 of 7)",
                                             "Importing Material Centres.(6 of 7)"));
    // Each value is the row's position out of seven as a rounded percentage: 1/7 is 14.3 and gives
    // 14, 3/7 is 42.9 and gives 43, and 6/7 is 85.7 and gives 86.
    EXPECT_THAT(run.ui.progress, ElementsAre(14, 43, 57, 71, 86));
    // The six saves are the five godowns sent plus the scrap store.
    EXPECT_EQ(counts.saved, 6u);
    EXPECT_EQ(counts.refused, 0u);
    // context.company still holds the seeded company's name that was read at connect.
    EXPECT_EQ(run.context.company.companyName, "Test Traders");
}

TEST(MaterialCentres, AGodownWithoutANameIsReportedByItsCodeAndNotSent) {
    MasterImport run;
    writeTable(run.exportDir / "SaleType.dbf", kSaleTypeFields,
               {godown("G1", "Godown 1"), godown("G9", "  ")});
    run.open();

    const conversion::ImportCounts counts = importMaterialCentres(run.context);

    // The entry names the row by its code and its source table, and ends with the underscore that
    // separates log entries.
    EXPECT_THAT(run.logEntries(),
                ElementsAre("Error: Blank Material Centre Name found (code 'G9' of SaleType)_"));
    // Scrap Store is still saved, so a blank godown does not stop the run.
    EXPECT_THAT(run.importedMasters(mt::kMaterialCentre), ElementsAre("Godown 1", "Scrap Store"));
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_TRUE(counts.balances());
}

TEST(MaterialCentres, WithoutGodownsOnlyTheScrapStoreIsChecked) {
    reference_engine::NewCompany single = PelmCompany::defaultCompany();
    // With MultiGodown off, the importer only shows an alert instead of reading godowns, while the
    // fixed cache entries and the scrap store save still happen.
    single.settings["MultiGodown"] = "off";
    MasterImport run(single);
    writeTable(run.exportDir / "SaleType.dbf", kSaleTypeFields,
               {{{"X1", "ZZZZZZ", "Item group", ""}}});
    run.open();

    importMaterialCentres(run.context);

    // One alert and no captions, so no godown row was processed.
    ASSERT_EQ(run.ui.shown.size(), 1u);
    EXPECT_EQ(run.ui.shown[0].text,
              "Kindly enable Multiple Godown From Inventory configurations in Pelm!");
    EXPECT_EQ(run.ui.shown[0].title, "Feature Alert!");
    EXPECT_EQ(run.ui.shown[0].icon, conversion::MessageIcon::Exclamation);
    EXPECT_TRUE(run.ui.captions.empty());
    EXPECT_THAT(xmlOf(run.saves(mt::kMaterialCentre)), ElementsAre(record("Scrap Store")));
    // No godown took code A, so the fixed MAIN STORE entry stays.
    EXPECT_THAT(cacheOf(run.context), ElementsAre("A=MAIN STORE", "BR=Scrap Store"));
    EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
}

TEST(MaterialCentres, ASecondRunLogsTheGodownsAsDuplicatesAndLeavesTheScrapStore) {
    MasterImport run;
    writeTable(run.exportDir / "SaleType.dbf", kSaleTypeFields,
               {godown("G1", "Godown 1"), godown("A", "Shop")});
    run.open();
    // The first run saves Godown 1, Shop and Scrap Store.
    importMaterialCentres(run.context);
    ASSERT_TRUE(run.context.log.isBlank()) << run.context.log.text();

    run.startAnotherRun();
    const conversion::ImportCounts counts = importMaterialCentres(run.context);

    // Only the godowns are sent again and refused, each logged as its kind, its name and the
    // engine's message.
    EXPECT_EQ(run.context.log.text(),
              "Material Centre : Godown 1 - Material Centre 'Godown 1' already exists_"
              "Material Centre : Shop - Material Centre 'Shop' already exists_");
    EXPECT_EQ(counts.refused, 2u);
    EXPECT_EQ(run.saves(mt::kMaterialCentre).size(), 5u); // three, then two refused
    // Refused godowns are still cached under their codes, as on a first run.
    EXPECT_THAT(cacheOf(run.context), ElementsAre("A=Shop", "BR=Scrap Store", "G1=Godown 1"));
}

TEST(MaterialCentres, AFailedQueryEndsTheImporterAfterTheFixedEntries) {
    MasterImport run;
    // The folder holds only an unrelated table, so the SaleType query fails once the store is
    // open.
    writeTable(run.exportDir / "pro.dbf", {{"code", 'N', 8}}, {});
    run.open();

    importMaterialCentres(run.context);

    // A failing query ends the importer with one ImporterFailed entry that quotes the SQL; the
    // fixed cache entries set before it remain, and nothing is sent, not even the scrap store.
    ASSERT_EQ(run.context.log.entries().size(), 1u);
    EXPECT_THAT(run.context.log.text(),
                StartsWith("RTE while importing material centers SELECT Parnam,Scode FROM "
                           "SaleType WHERE Sgcode = ? failed: "));
    EXPECT_EQ(run.context.log.entries()[0].cause, conversion::EntryCause::ImporterFailed);
    EXPECT_THAT(cacheOf(run.context), ElementsAre("A=MAIN STORE", "BR=Scrap Store"));
    EXPECT_TRUE(run.saves(mt::kMaterialCentre).empty());
}

TEST(MaterialCentres, AnEngineThatRaisesFailsEachGodownThenEndsAtTheScrapStore) {
    MasterImport run;
    writeTable(run.exportDir / "SaleType.dbf", kSaleTypeFields,
               {godown("G1", "Godown 1"), godown("G2", "Godown 2")});
    run.open();
    // A ReferenceEngine that was never connected, so every call on it raises.
    reference_engine::ReferenceEngine closedEngine;
    run.context.engine = &closedEngine;

    const conversion::ImportCounts counts = importMaterialCentres(run.context);

    const std::vector<conversion::LogEntry>& entries = run.context.log.entries();
    ASSERT_EQ(entries.size(), 3u) << run.context.log.text();
    // Each godown's failure is logged and the run moves on; the scrap store's failure is the one
    // that ends the importer as ImporterFailed.
    EXPECT_THAT(entries[0].text,
                StartsWith("RTE error while importing  Godown 1[Material Center]: "));
    EXPECT_THAT(entries[1].text,
                StartsWith("RTE error while importing  Godown 2[Material Center]: "));
    EXPECT_THAT(entries[2].text, StartsWith("RTE while importing material centers "));
    EXPECT_EQ(entries[2].cause, conversion::EntryCause::ImporterFailed);
    EXPECT_EQ(counts.failed, 2u);

    // A null engine is reported in the log instead of being used.
    run.context.engine = nullptr;
    importMaterialCentres(run.context);
    EXPECT_EQ(run.context.log.entries().back().text,
              "RTE while importing material centers no Pelm company is connected_");
}

} // namespace
} // namespace vantrel::masters
