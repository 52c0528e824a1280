/*
 * Checks how Marg account groups become Pelm account group masters: `accountGroupRecord` builds
 * one record's XML, and `importAccountGroups` reads ACGROUP.DBF from the fixture's export folder,
 * resolves each row's parent code to a name, skips groups the mapping already covers and saves the
 * rest through the context's engine. Each import test writes a table with `writeTable`, calls
 * `run.open()`, and only then imports, then reads back the saves, the engine's masters, the log
 * and the progress captions. Failures are split three ways: a row the engine refuses, a row that
 * cannot be built, and a fault that ends the whole importer.
 */
#include "masters/account_groups.h"
#include "masters/master_import_fixture.h"
#include "support/forwarding_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vantrel::testing::MasterImport;
using vantrel::testing::writeTable;
namespace mt = target::master_type;

// ORDNO is a group's code, PARNAM its name, and GROUP the code of its parent; the importer turns a
// GROUP code into the parent's PARNAM, so "G1" becomes "Trade Debtors".
const std::vector<source::DbfFieldSpec> kAcGroupFields = {
    {"ORDNO", 'C', 8}, {"PARNAM", 'C', 50}, {"GROUP", 'C', 8}};

// Adding " One" and " Two" gives two names that share their first 40 characters, so both are cut
// to this same text.
const std::string kForty = "Advances To Staff Members And Contractor"; // 40 characters

// Keeps only the XML of each save, in order, so one `ElementsAre` can compare whole records.
std::vector<std::string> xmlOf(const std::vector<MasterImport::Save>& saves) {
    std::vector<std::string> texts;
    for (const MasterImport::Save& save : saves) {
        texts.push_back(save.xml);
    }
    return texts;
}

// A blank or all-space parent makes a primary group. `&`, `<` and `>` are escaped even when they
// already form an entity, so "&amp;" becomes "&amp;amp;". Newlines and other breaking characters
// are dropped.
TEST(AccountGroups, RecordIsPrimaryOrNamesItsParent) {
    EXPECT_EQ(accountGroupRecord("Trade Debtors", ""),
              "<AccountGroup><Name>Trade Debtors</Name><PrimaryGroup> True </PrimaryGroup>"
              "</AccountGroup>");
    EXPECT_EQ(accountGroupRecord("Local Debtors", "Sundry Debtors"),
              "<AccountGroup><Name>Local Debtors</Name><PrimaryGroup> False </PrimaryGroup>"
              "<ParentGroupName>Sundry Debtors</ParentGroupName></AccountGroup>");
    EXPECT_EQ(accountGroupRecord("R & D <Lab>", "A &amp; B"),
              "<AccountGroup><Name>R &amp; D &lt;Lab&gt;</Name><PrimaryGroup> False "
              "</PrimaryGroup><ParentGroupName>A &amp;amp; B</ParentGroupName></AccountGroup>");
    EXPECT_EQ(accountGroupRecord("Two\nLines\x02", "   "),
              "<AccountGroup><Name>TwoLines</Name><PrimaryGroup> True </PrimaryGroup>"
              "</AccountGroup>");
    // XML cannot carry other control characters either; a name never holds a tab, which the
    // engine refuses, so it becomes a blank.
    EXPECT_EQ(accountGroupRecord("Bell\x07 and\r\nfeed", "Tab\tGroup"),
              "<AccountGroup><Name>Bell andfeed</Name><PrimaryGroup> False </PrimaryGroup>"
              "<ParentGroupName>Tab Group</ParentGroupName></AccountGroup>");
}

// Traced: G2's name is trimmed and its parent G1 becomes "Trade Debtors"; G3 names a code no row
// has, so it is saved as primary; G4 is mapped and not saved, yet its child G5 takes the mapped
// name; G8 and G9 are both cut to kForty.
TEST(AccountGroups, ImportsEveryRowUnderItsParentAndSkipsMappedGroups) {
    MasterImport run;
    writeTable(run.exportDir / "ACGROUP.DBF", kAcGroupFields,
               {{{"G1", "Trade Debtors", ""}},
                {{"G2", "  Local Debtors  ", "G1"}},
                {{"G3", "Orphan Group", "G99"}},
                {{"G4", "Marg Cash", ""}},
                {{"G5", "Petty Cash", "G4"}},
                {{"G6", "R & D <Lab>", ""}},
                {{"G7", "A &amp; B", "G6"}},
                {{"G8", kForty + " One", ""}},
                {{"G9", kForty + " Two", "G8"}}});
    run.open();
    // The key is the upper-cased group name; the value's part after "|" is the parent name G5
    // gets, "Cash-in-hand".
    run.context.groupMapping.add("MARG CASH", "MARG CASH|Cash-in-hand");

    const conversion::ImportCounts counts = importAccountGroups(run.context);

    EXPECT_THAT(
        xmlOf(run.saves(mt::kAccountGroup)),
        ElementsAre("<AccountGroup><Name>Trade Debtors</Name><PrimaryGroup> True </PrimaryGroup>"
                    "</AccountGroup>",
                    "<AccountGroup><Name>Local Debtors</Name><PrimaryGroup> False </PrimaryGroup>"
                    "<ParentGroupName>Trade Debtors</ParentGroupName></AccountGroup>",
                    "<AccountGroup><Name>Orphan Group</Name><PrimaryGroup> True </PrimaryGroup>"
                    "</AccountGroup>",
                    "<AccountGroup><Name>Petty Cash</Name><PrimaryGroup> False </PrimaryGroup>"
                    "<ParentGroupName>Cash-in-hand</ParentGroupName></AccountGroup>",
                    "<AccountGroup><Name>R &amp; D &lt;Lab&gt;</Name><PrimaryGroup> True "
                    "</PrimaryGroup></AccountGroup>",
                    "<AccountGroup><Name>A &amp;amp; B</Name><PrimaryGroup> False </PrimaryGroup>"
                    "<ParentGroupName>R &amp; D &lt;Lab&gt;</ParentGroupName></AccountGroup>",
                    "<AccountGroup><Name>" + kForty +
                        "</Name><PrimaryGroup> True </PrimaryGroup>"
                        "</AccountGroup>",
                    "<AccountGroup><Name>" + kForty +
                        "</Name><PrimaryGroup> False </PrimaryGroup>"
                        "<ParentGroupName>" +
                        kForty + "</ParentGroupName></AccountGroup>"));
    // The engine holds names unescaped, so "A &amp; B" is kept as written; "name < parent" marks a
    // child. kForty appears once because the second save was refused.
    EXPECT_THAT(run.importedMasters(mt::kAccountGroup),
                ElementsAre("Trade Debtors", "Local Debtors < Trade Debtors", "Orphan Group",
                            "Petty Cash < Cash-in-hand", "R & D <Lab>", "A &amp; B < R & D <Lab>",
                            kForty));
    // Two names alike in their first 40 characters reach the engine alike; the second is refused.
    EXPECT_THAT(run.logEntries(), ElementsAre("Account Group Name : " + kForty +
                                              " - Account Group '" + kForty + "' already exists_"));
    EXPECT_EQ(run.context.log.count(conversion::RecordKind::AccountGroup,
                                    conversion::EntryCause::EngineRefused),
              1u);
    // All 9 rows are read, but the mapped G4 is neither saved nor refused: 7 saved + 1 refused =
    // 8.
    EXPECT_EQ(counts.read, 9u);
    EXPECT_EQ(counts.saved, 7u);
    EXPECT_EQ(counts.refused, 1u);
    EXPECT_EQ(counts.failed, 0u);
    // One caption per row read, mapped rows included. Progress is the row's share of the total:
    // row 1 of 9 gives 11, row 9 gives 100.
    ASSERT_EQ(run.ui.captions.size(), 9u);
    EXPECT_EQ(run.ui.captions.front(), "Importing Account Groups(1 of 9)");
    EXPECT_EQ(run.ui.captions.back(), "Importing Account Groups(9 of 9)");
    EXPECT_EQ(run.ui.progress.front(), 11);
    EXPECT_EQ(run.ui.progress.back(), 100);
    // Refusals go only to the log; no message is shown to the user.
    EXPECT_TRUE(run.ui.shown.empty());
}

// The second run's refusals must not alter what the first run saved: the master list is unchanged,
// with Local Debtors still under Trade Debtors.
TEST(AccountGroups, ASecondRunLogsEveryGroupAsADuplicate) {
    MasterImport run;
    writeTable(run.exportDir / "ACGROUP.DBF", kAcGroupFields,
               {{{"G1", "Trade Debtors", ""}}, {{"G2", "Local Debtors", "G1"}}});
    run.open();
    importAccountGroups(run.context);
    // A blank first log makes every entry checked below come from the second run.
    ASSERT_TRUE(run.context.log.isBlank()) << run.context.log.text();

    run.startAnotherRun();
    const conversion::ImportCounts counts = importAccountGroups(run.context);

    // Each entry ends with "_"; the log text is the entries joined with nothing between them.
    EXPECT_EQ(run.context.log.text(),
              "Account Group Name : Trade Debtors - Account Group 'Trade Debtors' already exists_"
              "Account Group Name : Local Debtors - Account Group 'Local Debtors' already "
              "exists_");
    EXPECT_EQ(counts.refused, 2u);
    EXPECT_THAT(run.importedMasters(mt::kAccountGroup),
                ElementsAre("Trade Debtors", "Local Debtors < Trade Debtors"));
}

// When the table cannot be read, the whole importer fails with a single entry. No row is counted,
// no caption is shown and nothing is saved.
TEST(AccountGroups, ATableThatCannotBeReadEndsTheImporterWithOneEntry) {
    struct Case {
        const char* name;
        bool writeTable;
        const char* description;
    };

    const Case cases[] = {
        {"empty table", true, "No current record: the ACGROUP table has no rows"},
        {"missing table", false, "SELECT Parnam,[Group] FROM ACGROUP failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MasterImport run;
        if (c.writeTable) {
            writeTable(run.exportDir / "ACGROUP.DBF", kAcGroupFields, {});
        } else {
            // Another table is written, so the folder holds a table but ACGROUP is absent and the
            // importer's SELECT fails.
            writeTable(run.exportDir / "pro.dbf", {{"code", 'N', 8}}, {});
        }
        run.open();

        const conversion::ImportCounts counts = importAccountGroups(run.context);

        ASSERT_EQ(run.context.log.entries().size(), 1u);
        EXPECT_THAT(
            run.context.log.text(),
            StartsWith(std::string("RTE error while importing Accounts group") + c.description));
        EXPECT_EQ(run.context.log.text().back(), '_');
        // ImporterFailed marks a failure of the whole import, unlike the RecordFailed that a
        // single row gets.
        EXPECT_EQ(run.context.log.entries()[0].cause, conversion::EntryCause::ImporterFailed);
        EXPECT_TRUE(run.ui.captions.empty());
        EXPECT_EQ(counts.read, 0u);
        EXPECT_TRUE(run.saves(mt::kAccountGroup).empty());
    }
}

// Only a row with a non-blank GROUP looks up its parent, so only Local Debtors fails. The rows
// around it are still saved, and the failure counts under failed, not refused.
TEST(AccountGroups, ARowWhoseParentCannotBeLookedUpIsLoggedAndTheRestImported) {
    MasterImport run;
    // Without ORDNO the parent lookup's query fails: only the rows naming a parent are hit.
    writeTable(run.exportDir / "ACGROUP.DBF", {{"PARNAM", 'C', 40}, {"GROUP", 'C', 8}},
               {{{"Trade Debtors", ""}}, {{"Local Debtors", "G1"}}, {{"Other Debtors", ""}}});
    run.open();

    const conversion::ImportCounts counts = importAccountGroups(run.context);

    ASSERT_EQ(run.context.log.entries().size(), 1u);
    EXPECT_THAT(run.context.log.text(),
                StartsWith("RTE error while importing  Local Debtors[Account Group]: the name of "
                           "parent group code 'G1' could not be read: "));
    EXPECT_THAT(run.context.log.text(), HasSubstr("ORDNO"));
    EXPECT_EQ(run.context.log.entries()[0].cause, conversion::EntryCause::RecordFailed);
    EXPECT_THAT(run.importedMasters(mt::kAccountGroup),
                ElementsAre("Trade Debtors", "Other Debtors"));
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.saved, 2u);
}

// An engine that raises fails each row on its own, and the importer goes on to the next. A null
// engine instead ends the importer before any row is read.
TEST(AccountGroups, AnEngineThatRaisesFailsEachRowAndNothingStops) {
    MasterImport run;
    writeTable(run.exportDir / "ACGROUP.DBF", kAcGroupFields,
               {{{"G1", "Trade Debtors", ""}}, {{"G2", "Local Debtors", "G1"}}});
    run.open();
    reference_engine::ReferenceEngine closedEngine;
    // An engine with no company open raises on every save.
    run.context.engine = &closedEngine;

    const conversion::ImportCounts counts = importAccountGroups(run.context);

    ASSERT_EQ(run.context.log.entries().size(), 2u);
    EXPECT_THAT(run.context.log.entries()[0].text,
                StartsWith("RTE error while importing  Trade Debtors[Account Group]: "));
    EXPECT_THAT(run.context.log.entries()[1].text,
                StartsWith("RTE error while importing  Local Debtors[Account Group]: "));
    EXPECT_EQ(counts.failed, 2u);

    run.context.engine = nullptr;
    importAccountGroups(run.context);
    // With no engine at all, the entry takes the importer-level prefix, not a per-record one.
    EXPECT_EQ(run.context.log.entries().back().text,
              "RTE error while importing Accounts groupno Pelm company is connected_");
}

// A company that stops taking writes after `saves` saves: the one fault a full disk or a
// read-only company file gives, which no record can cure.
class FillingEngine : public testing::ForwardingPort {
public:
    // `m_left` counts the saves still forwarded to `inner`.
    FillingEngine(target::EnginePort& inner, int saves) : ForwardingPort(inner), m_left(saves) {}

    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        ++calls;
        // Post-decrement: with saves = 1, the first call sees 1 and is forwarded, and the second
        // sees 0 and is refused. `calls` also counts refused calls.
        if (m_left-- <= 0) {
            return target::Status::companyUnwritable("database or disk is full");
        }
        return ForwardingPort::savemasterfromxml(type, xml);
    }

    int calls = 0;

private:
    int m_left;
};

// Traced with one save allowed: Trade Debtors is saved, Local Debtors gets the unwritable status,
// and the importer stops before reading Bank Loans. The context keeps the fault in
// `unwritableCompany` so later steps can see it.
TEST(AccountGroups, ACompanyThatCannotBeWrittenStopsTheImporterAtTheFirstFailure) {
    MasterImport run;
    writeTable(run.exportDir / "ACGROUP.DBF", kAcGroupFields,
               {{{"G1", "Trade Debtors", ""}},
                {{"G2", "Local Debtors", "G1"}},
                {{"G3", "Bank Loans", ""}},
                {{"G4", "Car Loans", "G3"}}});
    run.open();
    FillingEngine filling(*run.engine, 1);
    run.context.engine = &filling;

    const conversion::ImportCounts counts = importAccountGroups(run.context);

    EXPECT_EQ(filling.calls, 2) << "nothing is sent after the first unwritable save";
    EXPECT_EQ(counts.saved, 1u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.read, 2u) << "rows after the stop are not read";
    EXPECT_THAT(run.logEntries(),
                ElementsAre("RTE error while importing  Local Debtors[Account Group]: the company "
                            "cannot be written, so the import stops here: database or disk is "
                            "full_"));
    ASSERT_TRUE(run.context.unwritableCompany.has_value());
    EXPECT_THAT(run.importedMasters(target::master_type::kAccountGroup),
                ElementsAre("Trade Debtors"));
    // `filling` is declared after `run` and so is destroyed first; pointing the context back at
    // the fixture's engine keeps it from holding a destroyed engine while `run` is torn down.
    run.context.engine = run.engine.get();
}

} // namespace
} // namespace vantrel::masters
