/*
 * Tests the model behind a dialog that pairs Marg account groups with Pelm account groups, along
 * with its automatic matcher and its CSV loader. The model keeps three lists: unpaired Marg rows,
 * Pelm rows and sorted pair rows. It also keeps a pending mapping keyed by the Marg name, with a
 * "marg|pelm" value. Pairing, undo, autoMap and CSV lines move Marg groups between the first and
 * third lists and add or remove pending entries, while each selection follows its row. Nothing
 * reaches a run's mapping until okay replaces it with the pending one; quit closes the dialog
 * without publishing.
 */
#include "app/group_mapping.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using vantrel::app::AccountGroupMapping;
using vantrel::app::autoMatchPelmGroup;
using vantrel::app::GroupMappingModel;
using vantrel::app::GroupPair;
using Names = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Flattens the mapping in the order it iterates, so tests check order as well as content; the
// expectations below show that order is the order entries were added.
Entries entriesOf(const AccountGroupMapping& mapping) {
    Entries out;
    for (const auto& entry : mapping) {
        out.emplace_back(entry.key, entry.value);
    }
    return out;
}

// Selects the rows by name and presses "=>".
std::string pairByName(GroupMappingModel& m, const std::string& marg, const std::string& pelm) {
    // findMargRow and findPelmRow ignore case; the second pairing in PairMovesTheMargGroup relies
    // on this.
    m.selectMargRow(m.findMargRow(marg));
    m.selectPelmRow(m.findPelmRow(pelm));
    // An empty message means the pair was made; any other text is the refusal shown to the user.
    return m.pair();
}

// Engine order is kept as given, and pairing never removes a Pelm row, so tests expect pelmRows to
// equal this list unchanged.
const Names kPelmGroups = {"Capital Account", "Sundry Debtors", "Sundry Creditors", "Profit & Loss",
                           "Duties & Taxes"};

} // namespace

TEST(GroupMapping, LoadListsEachMargGroupOnceSortedAndPelmGroupsInEngineOrder) {
    const GroupMappingModel m({"  Sundry Debtors ", "capital a/c", "SUNDRY DEBTORS", "Bank", ""},
                              {"Sundry Debtors", "Bank Accounts", "BANK ACCOUNTS", "Assets"});
    // The padded name is trimmed, and "SUNDRY DEBTORS" is dropped as a duplicate that differs only
    // in case, keeping the first spelling; the empty name survives.
    EXPECT_EQ(m.margGroups(), (Names{"Sundry Debtors", "capital a/c", "Bank", ""}));
    // Rows sort without regard to case, so the empty name leads and "capital a/c" falls between
    // "Bank" and "Sundry Debtors".
    EXPECT_EQ(m.margRows(), (Names{"", "Bank", "capital a/c", "Sundry Debtors"}));
    // Pelm groups keep their order; only "BANK ACCOUNTS" goes, as a repeat of "Bank Accounts"
    // apart from case.
    EXPECT_EQ(m.pelmRows(), (Names{"Sundry Debtors", "Bank Accounts", "Assets"}));
    EXPECT_TRUE(m.pairRows().empty());
    EXPECT_TRUE(m.pendingMapping().empty());
    EXPECT_FALSE(m.selectedMargRow() || m.selectedPelmRow() || m.selectedPairRow());
    EXPECT_TRUE(m.isOpen());
}

TEST(GroupMapping, PairNeedsBothSelectionsAndOtherwiseChangesNothing) {
    GroupMappingModel m({"Debtors"}, kPelmGroups);
    EXPECT_EQ(m.pair(), "Kindly select the account group from Marg Acc Groups!");
    // The Marg selection is checked first, so choosing only a Pelm row leaves the Marg message in
    // place.
    m.selectPelmRow(0);
    EXPECT_EQ(m.pair(), "Kindly select the account group from Marg Acc Groups!");
    m.selectPelmRow(std::nullopt);
    // Once a Marg row is chosen, the message names the missing Pelm row.
    m.selectMargRow(0);
    EXPECT_EQ(m.pair(), "Kindly select the account group from Pelm Acc Groups!");
    m.selectPelmRow(99); // outside the list: nothing selected
    EXPECT_EQ(m.pair(), "Kindly select the account group from Pelm Acc Groups!");
    // A refused pairing leaves the lists and the pending mapping untouched.
    EXPECT_EQ(m.margRows(), (Names{"Debtors"}));
    EXPECT_TRUE(m.pairRows().empty());
    EXPECT_TRUE(m.pendingMapping().empty());
}

TEST(GroupMapping, PairMovesTheMargGroupAndKeepsThePelmGroup) {
    GroupMappingModel m({"Trade Debtors", "Other Debtors", "Capital"}, kPelmGroups);
    ASSERT_EQ(pairByName(m, "Trade Debtors", "Sundry Debtors"), "");
    ASSERT_EQ(pairByName(m, "other debtors", "sundry debtors"), "");
    // A paired Marg group leaves the Marg list while the Pelm list stays whole, so one Pelm group
    // can take many Marg groups.
    EXPECT_EQ(m.margRows(), (Names{"Capital"}));
    EXPECT_EQ(m.pelmRows(), kPelmGroups);
    // Pair rows sort by Marg text, so Other Debtors comes first although it was paired second; for
    // a manual pair, the first and third fields are both the listed Marg name.
    EXPECT_EQ(m.pairRows(),
              (std::vector<GroupPair>{{"Other Debtors", "Sundry Debtors", "Other Debtors"},
                                      {"Trade Debtors", "Sundry Debtors", "Trade Debtors"}}));
    // Entries stay in the order the pairs were made, each value joining the Marg and Pelm names
    // with "|".
    EXPECT_EQ(entriesOf(m.pendingMapping()),
              (Entries{{"Trade Debtors", "Trade Debtors|Sundry Debtors"},
                       {"Other Debtors", "Other Debtors|Sundry Debtors"}}));
    // A successful pair clears both selections.
    EXPECT_FALSE(m.selectedMargRow() || m.selectedPelmRow());
}

TEST(GroupMapping, UndoPutsTheMargGroupBackInItsPlace) {
    GroupMappingModel m({"Alpha", "Beta", "Gamma"}, kPelmGroups);
    EXPECT_EQ(m.undo(), ""); // nothing paired: no message
    ASSERT_EQ(pairByName(m, "Beta", "Capital Account"), "");
    ASSERT_EQ(pairByName(m, "Alpha", "Duties & Taxes"), "");
    // With pairs made but none selected, undo asks for a pair row.
    EXPECT_EQ(m.undo(), "Kindly select the mapped account group to be removed!");

    // Gamma is row 0 now; the checks below show this selection still points at Gamma after Beta
    // returns above it.
    m.selectMargRow(m.findMargRow("Gamma"));
    m.selectPairRow(1); // rows sorted: Alpha, Beta
    ASSERT_EQ(m.pairRows()[1].margText, "Beta");
    EXPECT_EQ(m.undo(), "");
    // Beta goes back to its sorted place, moving Gamma from row 0 to row 1.
    EXPECT_EQ(m.margRows(), (Names{"Beta", "Gamma"}));
    // Only Beta's entry is removed; Alpha's stays.
    EXPECT_EQ(entriesOf(m.pendingMapping()), (Entries{{"Alpha", "Alpha|Duties & Taxes"}}));
    EXPECT_EQ(m.pairRows().size(), 1U);
    // Undo clears the pair selection.
    EXPECT_FALSE(m.selectedPairRow());
    // The Marg selection follows its row, not its place.
    ASSERT_TRUE(m.selectedMargRow());
    EXPECT_EQ(m.margRows()[*m.selectedMargRow()], "Gamma");

    m.selectPairRow(0);
    EXPECT_EQ(m.undo(), "");
    // Undoing the last pair restores the original list and empties the pending mapping.
    EXPECT_EQ(m.margRows(), (Names{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(m.pendingMapping().empty());
    EXPECT_TRUE(m.pairRows().empty());
}

TEST(GroupMapping, PairRowSelectionFollowsItsRowWhenPairsAreResorted) {
    GroupMappingModel m({"Mango", "Kiwi", "Apple"}, kPelmGroups);
    ASSERT_EQ(pairByName(m, "Mango", "Capital Account"), "");
    // Mango's pair is row 0 here.
    m.selectPairRow(0);
    ASSERT_EQ(pairByName(m, "Apple", "Capital Account"), ""); // sorts before Mango
    // Adding Apple pushes Mango to row 1 and the selection moves with it, so undo removes Mango's
    // pair and keeps Apple's.
    ASSERT_TRUE(m.selectedPairRow());
    EXPECT_EQ(m.pairRows()[*m.selectedPairRow()].margText, "Mango");
    EXPECT_EQ(m.undo(), "");
    EXPECT_EQ(entriesOf(m.pendingMapping()), (Entries{{"Apple", "Apple|Capital Account"}}));
}

TEST(GroupMapping, AutoMatchScoresAndFallsBackToTheUsualNames) {
    struct Case {
        const char* name;
        std::string marg; // as autoMap hands it over: trimmed, cut, upper case
        Names pelm;
        std::optional<std::string> match;
    };

    // The cases show how names are scored: character by character against each Pelm name, over the
    // Marg name's length. Positions past a shorter Pelm name never match, but a longer Pelm name
    // still scores, so CASH against Cash-in-hand is 4 of 4. A score of 9 of 10 (90) matches; 8 of
    // 9 (88.9) does not. When two names score, the later one wins even with the lower score: BANK
    // ACCOUNTX, at 12 of 13, beats an exact Bank Accounts.
    const Case cases[] = {
        {"equal apart from case", "SUNDRY DEBTORS", kPelmGroups, "Sundry Debtors"},
        {"usual name when nothing scores",
         "PROFIT & LOSS A/C",
         {"Capital", "Profit & Loss"},
         "Profit & Loss"},
        {"usual name taken as the Pelm list spells it", "SALES ACCOUNT", {"SALE"}, "SALE"},
        {"usual name whose Pelm group is missing", "SALES ACCOUNT", {"Sales"}, std::nullopt},
        {"usual name compared without case", "PURCHASE ACCOUNT", {"Purchase"}, "Purchase"},
        {"usual name with a long mixed-case entry",
         "EXPENSES (DIRECT) (MFG./TRDG. EXPENSES)",
         {"Expenses (Direct/Mfg.)"},
         "Expenses (Direct/Mfg.)"},
        {"later Pelm name wins between two that score",
         "BANK ACCOUNTS",
         {"Bank Accounts", "BANK ACCOUNTX"},
         "BANK ACCOUNTX"},
        {"9 of 10 positions score 90 and match", "ABCDEFGHIJ", {"ABCDEFGHIX"}, "ABCDEFGHIX"},
        {"8 of 9 positions score 88.9", "ABCDEFGHI", {"ABCDEFGHX"}, std::nullopt},
        {"a longer Pelm name still scores on the Marg positions",
         "CASH",
         {"Cash-in-hand"},
         "Cash-in-hand"},
        {"positions past the Pelm name's end never match",
         "SUNDRY DEBTORS",
         {"Sundry"},
         std::nullopt},
        {"trailing full stop is removed", "LOANS LIAB.", {"Loans Liab"}, "Loans Liab"},
        {"brackets around the last word are removed",
         "RESERVES SURPLUS",
         {"Reserves (Surplus)"},
         "Reserves (Surplus)"},
        {"AND becomes &", "LOANS AND ADVANCES", {"Loans&Advances"}, "Loans&Advances"},
        {"AND takes its blanks with it", "LOANS AND ADVANCES", {"Loans & Advances"}, std::nullopt},
        {"only removable characters never score", "/().", {"", "/", "X"}, std::nullopt},
        {"blank name never scores", "   ", {"", "   "}, std::nullopt},
        {"empty name", "", {"Capital"}, std::nullopt},
        {"characters, not bytes, are compared",
         "\xC3\x89"
         "ABCDEFGHI",
         {"EABCDEFGHI"},
         "EABCDEFGHI"},
        {"accented letters fold to upper case",
         "CAF\xC3\x89 EXPENSES",
         {"Caf\xC3\xA9 Expenses"},
         "Caf\xC3\xA9 Expenses"},
        {"no Pelm groups", "CAPITAL", {}, std::nullopt},
    };
    // The cases also show the following. Before comparing, a trailing full stop and brackets are
    // removed, and AND with its blanks becomes "&". When nothing scores, a usual name is looked up
    // in the Pelm list without regard to case, keeping the list's spelling. Comparison works on
    // characters, not bytes, so a two-byte É counts as one position: against EABCDEFGHI it scores
    // 9 of 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoMatchPelmGroup(c.marg, c.pelm), c.match);
    }
}

TEST(GroupMapping, AutoMapDiscardsManualPairsAndKeysRowsByTheListedName) {
    const std::string longName = "Sundry Debtors Of The Northern Region Branch Offices";
    GroupMappingModel m(
        {"  capital account", longName, "Profit & Loss A/c", "Misc Groups"},
        {"Capital Account", "Profit & Loss", "SUNDRY DEBTORS OF THE NORTHERN REGION BR"});
    // autoMap throws this manual pair away.
    ASSERT_EQ(pairByName(m, "Misc Groups", "Capital Account"), "");
    // autoMap also clears this selection.
    m.selectMargRow(0);
    m.autoMap();

    // Misc Groups matches nothing, so it alone stays listed, now unpaired.
    EXPECT_EQ(m.margRows(), (Names{"Misc Groups"}));
    // The first field is the trimmed, upper-cased Marg name, and the long name is cut to 40
    // characters. The pending key and third field keep the listed name, so "  capital account"
    // appears as "capital account".
    EXPECT_EQ(m.pairRows(),
              (std::vector<GroupPair>{{"CAPITAL ACCOUNT", "Capital Account", "capital account"},
                                      {"PROFIT & LOSS A/C", "Profit & Loss", "Profit & Loss A/c"},
                                      {"SUNDRY DEBTORS OF THE NORTHERN REGION BR",
                                       "SUNDRY DEBTORS OF THE NORTHERN REGION BR", longName}}));
    // Walked from the last Marg row to the first.
    EXPECT_EQ(entriesOf(m.pendingMapping()),
              (Entries{{longName, longName + "|SUNDRY DEBTORS OF THE NORTHERN REGION BR"},
                       {"Profit & Loss A/c", "Profit & Loss A/c|Profit & Loss"},
                       {"capital account", "capital account|Capital Account"}}));
    // autoMap clears all three selections.
    EXPECT_FALSE(m.selectedMargRow() || m.selectedPelmRow() || m.selectedPairRow());

    // Undo of an automatic row removes the entry it recorded and lists the group as read.
    m.selectPairRow(2);
    // Row 2 is the long name's pair, since pair rows sort by their first field.
    EXPECT_EQ(m.undo(), "");
    // The entry is removed under its full listed name, not the cut text shown in the row.
    EXPECT_FALSE(m.pendingMapping().contains(longName));
    // The group returns under its listed spelling, sorted after Misc Groups.
    EXPECT_EQ(m.margRows(), (Names{"Misc Groups", longName}));

    // Auto Map again starts from every Marg group.
    m.autoMap();
    // The restored group is matched again, giving three entries once more.
    EXPECT_EQ(m.margRows(), (Names{"Misc Groups"}));
    EXPECT_EQ(m.pendingMapping().size(), 3U);
}

TEST(GroupMapping, OkayPublishesThePendingMappingAndQuitLeavesTheRunMappingAlone) {
    AccountGroupMapping run;
    // An entry no dialog made, present so the checks can show that okay replaces the run mapping
    // rather than merging into it.
    run.add("Old", "Old|Capital Account");

    GroupMappingModel quitting({"Debtors"}, kPelmGroups);
    ASSERT_EQ(pairByName(quitting, "Debtors", "Sundry Debtors"), "");
    // Quit closes the dialog and empties both lists, and the run mapping is left as it was.
    quitting.quit();
    EXPECT_FALSE(quitting.isOpen());
    EXPECT_TRUE(quitting.margRows().empty() && quitting.pelmRows().empty());
    EXPECT_EQ(entriesOf(run), (Entries{{"Old", "Old|Capital Account"}}));

    GroupMappingModel okaying({"Debtors", "Creditors"}, kPelmGroups);
    ASSERT_EQ(pairByName(okaying, "Debtors", "Sundry Debtors"), "");
    // Old is gone afterwards: the run mapping now holds exactly the pending entries.
    okaying.okay(run);
    EXPECT_FALSE(okaying.isOpen());
    EXPECT_EQ(entriesOf(run), (Entries{{"Debtors", "Debtors|Sundry Debtors"}}));
    // The lookup ignores case and returns the Pelm half of the value.
    EXPECT_EQ(vantrel::conversion::mappedPelmGroup(run, "DEBTORS"), "Sundry Debtors");
    EXPECT_EQ(vantrel::conversion::mappedPelmGroup(run, "Creditors"), std::nullopt);
    okaying.okay(run); // a closed dialog publishes nothing more
    EXPECT_EQ(run.size(), 1U);

    GroupMappingModel empty({"Debtors"}, kPelmGroups);
    // Publishing an empty pending mapping still replaces the run mapping, leaving it empty.
    empty.okay(run);
    EXPECT_TRUE(run.empty());
}

TEST(GroupMapping, MappedPelmGroupIsTheSecondFieldOfTheValue) {
    // A Pelm name that itself holds "|" shows how the stored value is split.
    GroupMappingModel m({"Taxes"}, {"Duties | Taxes"});
    ASSERT_EQ(pairByName(m, "Taxes", "Duties | Taxes"), "");
    AccountGroupMapping run;
    m.okay(run);
    // find also ignores case, and the value joins both names exactly as given.
    EXPECT_EQ(*run.find("taxes"), "Taxes|Duties | Taxes");
    // Only the text between the first and second "|" comes back, so "Duties | Taxes" yields
    // "Duties " with its trailing blank.
    EXPECT_EQ(vantrel::conversion::mappedPelmGroup(run, "Taxes"), "Duties ");
}

TEST(GroupMappingCsv, PairsLineByLineAndReportsEachBadLine) {
    GroupMappingModel m({"Trade Debtors", "Loans, Advances", "Capital", "Cash"}, kPelmGroups);
    // Each bad line costs one message, prefixed with the given name and its line number.
    std::istringstream csv("\xEF\xBB\xBF"
                           "Marg group,Pelm group\r\n"
                           "trade debtors , Sundry Debtors\r\n"
                           "\r\n"
                           "\"Loans, Advances\",\"Capital Account\"\n"
                           "Trade Debtors,Sundry Debtors\n"
                           "Nowhere,Capital Account\n"
                           "Capital,Nowhere\n"
                           "Capital\n"
                           "Capital,Capital Account,extra\n"
                           "\"Capital,Capital Account\n"
                           "\"Capital\" x,Capital Account\n"
                           "\"Cap\"\"ital\",Capital Account\n"
                           "Marg group,Pelm group\n"
                           "  \"Cash\"  ,  Profit & Loss");
    const vantrel::app::CsvPairing result = vantrel::app::pairFromCsv(csv, "groups.csv", m);
    EXPECT_EQ(result.paired, 3U);
    EXPECT_EQ(result.errors,
              (Names{
                  "groups.csv:5: Marg group \"Trade Debtors\" is already paired",
                  "groups.csv:6: Marg group \"Nowhere\" is not an account group of the Marg "
                  "export (ACGROUP)",
                  "groups.csv:7: Pelm group \"Nowhere\" is not an account group of the Pelm "
                  "company",
                  "groups.csv:8: expected two fields \"Marg group,Pelm group\", found 1",
                  "groups.csv:9: expected two fields \"Marg group,Pelm group\", found 3",
                  "groups.csv:10: unterminated quoted field 1",
                  "groups.csv:11: text after the closing quote of field 1",
                  "groups.csv:12: Marg group \"Cap\"ital\" is not an account group of the Marg "
                  "export (ACGROUP)",
                  "groups.csv:13: Marg group \"Marg group\" is not an account group of the Marg "
                  "export (ACGROUP)",
              }));
    EXPECT_EQ(entriesOf(m.pendingMapping()),
              (Entries{{"Trade Debtors", "Trade Debtors|Sundry Debtors"},
                       {"Loans, Advances", "Loans, Advances|Capital Account"},
                       {"Cash", "Cash|Profit & Loss"}}));
    // Capital stays listed because every line naming it failed.
    EXPECT_EQ(m.margRows(), (Names{"Capital"}));
}

TEST(GroupMappingCsv, FileThatCannotBeReadGivesOneError) {
    vantrel::testing::TempDir dir;
    GroupMappingModel m({"Capital"}, kPelmGroups);

    // A missing file gives a single error naming it.
    const auto missing = vantrel::app::pairFromCsvFile(dir / "missing.csv", m);
    ASSERT_EQ(missing.errors.size(), 1U);
    EXPECT_NE(missing.errors[0].find("missing.csv: cannot be opened"), std::string::npos);

    // A folder gives a single error rather than an empty read.
    const auto folder = vantrel::app::pairFromCsvFile(dir.path(), m);
    ASSERT_EQ(folder.errors.size(), 1U);
    EXPECT_NE(folder.errors[0].find("is a folder"), std::string::npos);

    std::ofstream(dir / "groups.csv") << "Capital,Capital Account\n";
    // This first line is not a header, so it is paired rather than skipped.
    const auto read = vantrel::app::pairFromCsvFile(dir / "groups.csv", m);
    EXPECT_TRUE(read.errors.empty());
    EXPECT_EQ(read.paired, 1U);
    // The pair is only pending; it reaches no run mapping until okay.
    EXPECT_EQ(vantrel::conversion::mappedPelmGroup(m.pendingMapping(), "Capital"),
              "Capital Account");
}
