// The account-group mapping (Marg groups that are not created in Pelm because an existing Pelm
// group takes their ledgers) and the model of the dialog `frmAccGrp` that builds it, by hand or
// by the automatic name match. Plain C++: a window shows the three row lists, forwards clicks
// as selections and button presses, and shows the returned alert texts.
#pragma once

#include "conversion/account_group_mapping.h"
#include "source/keyed_collection.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

using conversion::AccountGroupMapping;

inline constexpr std::string_view kGroupMappingDialogCaption =
    "A/C Group Mapping > Vantrel (Rel 1.4 dt. 14-10-2025)";
inline constexpr std::string_view kGroupMappingAlertTitle = "Alert!"; // exclamation icon, OK
inline constexpr std::string_view kSelectMargGroupMessage =
    "Kindly select the account group from Marg Acc Groups!";
inline constexpr std::string_view kSelectPelmGroupMessage =
    "Kindly select the account group from Pelm Acc Groups!";
inline constexpr std::string_view kSelectMappedGroupMessage =
    "Kindly select the mapped account group to be removed!";
inline constexpr std::string_view kMargColumn = "Marg Acc Groups";
inline constexpr std::string_view kPelmColumn = "Pelm Acc Groups";

// Object name and caption of the dialog's captioned controls. The lists `lstMargAccGrp` (column
// kMargColumn), `lstPelmAccgrp` (kPelmColumn) and `lstcombAccGrp` (both) have column headers.
struct GroupMappingControl {
    std::string_view name;
    std::string_view caption;
};

inline constexpr std::array<GroupMappingControl, 6> kGroupMappingControls = {{
    {"lblAccMap", "Mapping Of Account Groups"},
    {"cmdForward", "=>"},
    {"cmdBackward", "<="},
    {"cmdAutoMap", "Auto Map"},
    {"cmdOkay", "Okay"},
    {"cmdQuit", "Quit"},
}};

// One row of `lstcombAccGrp`.
struct GroupPair {
    std::string margText;  // first column: the Marg group as listed, or as Auto Map shows it
    std::string pelmGroup; // second column
    // The pending mapping's key for this row: the Marg group as listed. Auto Map shows a
    // trimmed, shortened, upper-cased name, so the row keeps the key it was recorded under.
    std::string margGroup;

    bool operator==(const GroupPair&) const = default;
};

// The dialog `frmAccGrp` without its drawing. Selections are row indices into the list they
// belong to, as the lists stand at that moment.
class GroupMappingModel {
public:
    // Load. `margGroupTexts`: the `Parnam` texts of ACGROUP in the order read (a null read as
    // the empty text); each is trimmed and listed once, the first spelling kept when a name
    // recurs in another letter case. `pelmGroups`: the Pelm account groups in the engine's
    // order; a name that recurs (letter case aside) is listed once, at its first place.
    GroupMappingModel(const std::vector<std::string>& margGroupTexts,
                      const std::vector<std::string>& pelmGroups);

    // `lstMargAccGrp`: the Marg groups not paired, ascending by name without regard to case.
    const std::vector<std::string>& margRows() const { return m_margRows; }

    // `lstPelmAccgrp`: every Pelm group, in the engine's order; pairing never removes one.
    const std::vector<std::string>& pelmRows() const { return m_pelmRows; }

    // `lstcombAccGrp`: the pairs made, ascending by their first column after every change.
    const std::vector<GroupPair>& pairRows() const { return m_pairRows; }

    // Every Marg group listed at load, in the order first read.
    const std::vector<std::string>& margGroups() const { return m_margGroups; }

    // What "Okay" would publish.
    const AccountGroupMapping& pendingMapping() const { return m_pending; }

    // A click on a row. An index outside the list, or std::nullopt, leaves nothing selected.
    void selectMargRow(std::optional<std::size_t> row);
    void selectPelmRow(std::optional<std::size_t> row);
    void selectPairRow(std::optional<std::size_t> row);

    std::optional<std::size_t> selectedMargRow() const { return m_selectedMarg; }

    std::optional<std::size_t> selectedPelmRow() const { return m_selectedPelm; }

    std::optional<std::size_t> selectedPairRow() const { return m_selectedPair; }

    // The row of a Marg group not yet paired, or of a Pelm group, found by name without
    // regard to case; std::nullopt when there is none.
    std::optional<std::size_t> findMargRow(std::string_view name) const;
    std::optional<std::size_t> findPelmRow(std::string_view name) const;

    // "=>": pairs the selected Marg row with the selected Pelm row. Returns the alert to show
    // (under kGroupMappingAlertTitle) when a selection is missing, and changes nothing then;
    // returns the empty text when the pair was made. Both selections are forgotten after a pair.
    std::string pair();

    // "<=": undoes the selected pair; its Marg group (as listed) returns to the Marg rows. Does
    // nothing and returns the empty text when nothing is paired; returns
    // kSelectMappedGroupMessage when no pair row is selected.
    std::string undo();

    // "Auto Map": discards every pair, relists all Marg groups and pairs each one for which
    // autoMatchPelmGroup finds a Pelm group. Unmatched groups stay in the Marg rows.
    void autoMap();

    // "Okay": replaces `runMapping` by the pending mapping and closes the dialog. Once the
    // dialog is closed, does nothing.
    void okay(AccountGroupMapping& runMapping);

    // "Quit" or closing the window: closes the dialog and publishes nothing.
    void quit();

    // False once Okay or Quit closed the dialog; the lists are then dropped.
    bool isOpen() const { return m_open; }

private:
    void insertMargRow(const std::string& name);
    void sortPairRows();
    void forgetSelections();
    void close();

    std::vector<std::string> m_margGroups;
    std::vector<std::string> m_margRows;
    std::vector<std::string> m_pelmRows;
    std::vector<GroupPair> m_pairRows;
    AccountGroupMapping m_pending;
    std::optional<std::size_t> m_selectedMarg;
    std::optional<std::size_t> m_selectedPelm;
    std::optional<std::size_t> m_selectedPair;
    bool m_open = true;
};

// The text the automatic match compares: every "/", "(", ")" and "." removed, then every
// " AND " replaced by "&". Expects upper-cased text.
std::string normaliseGroupName(std::string_view upperName);

// The automatic match of one upper-cased Marg name against the Pelm groups:
//   1. by score, walking the Pelm groups from the last to the first: the share of positions
//      (in characters, 1 to the length of the normalised Marg name) at which the normalised
//      Marg and Pelm names hold the same character; the first Pelm group scoring at least 90
//      of 100 wins. A blank Marg name, or one left empty by normalising, scores nothing.
//   2. failing that, by a fixed table of usual Marg group names and their Pelm counterparts,
//      when that counterpart is among the Pelm groups.
// Returns the Pelm group as the list holds it, or std::nullopt.
std::optional<std::string> autoMatchPelmGroup(std::string_view upperMargName,
                                              const std::vector<std::string>& pelmGroups);

// What pairing from a CSV file did: pairs made, and one error text per line refused.
struct CsvPairing {
    std::size_t paired = 0;
    std::vector<std::string> errors;
};

// Pairs one by one through `model`, as a user would with "=>", the lines "Marg group,Pelm
// group" of a CSV text. Fields may be quoted ("Loans, Advances") with "" for a quote inside;
// blanks around fields are dropped; blank lines, a UTF-8 byte-order mark and a first line
// "Marg group,Pelm group" are skipped. Names match the listed groups without regard to case.
// A line that is malformed, names a group that is not listed or a Marg group already paired
// gives one error "<sourceName>:<line>: <reason>" and is skipped; the other lines still pair.
CsvPairing pairFromCsv(std::istream& in, std::string_view sourceName, GroupMappingModel& model);

// The same for a file; a file that cannot be read gives one error and no pair.
CsvPairing pairFromCsvFile(const std::filesystem::path& file, GroupMappingModel& model);

} // namespace vantrel::app
