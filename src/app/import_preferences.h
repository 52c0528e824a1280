// The import preferences (what the user states about the Marg data that the export cannot tell:
// how item stock is tracked, the alternate unit, where voucher numbers come from) and the model
// of the dialog `frmUserConfig` that edits them. Plain C++: a window binds its controls to
// PreferencesDialogState by the control names and forwards clicks to PreferencesDialogModel.
#pragma once

#include "conversion/import_preferences.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

using conversion::ImportPreferences;

// The stock-tracking options, in the order the dialog shows them.
enum class StockTracking { Batch, Mrp, SerialNo, Param, None };

inline constexpr std::string_view kPreferencesDialogCaption =
    "User Configuration > Vantrel (Rel 1.4 dt. 14-10-2025)";
inline constexpr std::string_view kPreferencesAlertTitle = "Alert!"; // exclamation icon, OK
inline constexpr std::string_view kEqualUnitsMessage = "Main unit and alt unit cannot be same";
inline constexpr std::string_view kUnit1 = "Unit1";
inline constexpr std::string_view kUnit2 = "Unit2";

// Object name and caption of every control that shows text, so that a view takes both from one
// place. The frames `frameBachWiseStock`, `frameAltUnit` and `frameVchNo` have no caption.
struct ControlCaption {
    std::string_view name;
    std::string_view caption;
};

inline constexpr std::array<ControlCaption, 16> kPreferencesControls = {{
    {"lblBatchWiseStock", "How would you like to import the items?"},
    {"batchWise", "Batch-wise"},
    {"mrpwise", "Mrp-wise"},
    {"serialNoWise", "SerialNo-wise"},
    {"optParam", "Param-wise"},
    {"optNone", "None"},
    {"lblAltUnit", "Would you like to import alternate unit of items?"},
    {"altNo", "No"},
    {"altYes", "Yes"},
    {"lblSpecifyUnit", "Kindly specify the unit of items"},
    {"lblMainUnit", "Main Unit"},
    {"lblAltUnitMentioned", "Alt Unit"},
    {"lblVchNo", "What would you like to import as voucher no?"},
    {"optEntryNo", "EntryNo"},
    {"optPartyNo", "Party No"},
    {"cmdSave", "Save"},
}};

// The controls shown only while "Yes" of the alternate-unit choice is selected.
inline constexpr std::array<std::string_view, 5> kUnitControlNames = {
    "lblSpecifyUnit", "lblMainUnit", "combMainUnit", "lblAltUnitMentioned", "combAltUnit"};

// A drop-down whose text the user may also type: the text need not be one of the items.
struct EditableDropDown {
    std::vector<std::string> items;
    std::string text;

    bool operator==(const EditableDropDown&) const = default;
};

// What the dialog's controls show. Each option field is true when that option is selected;
// exactly one option of each single choice is selected.
struct PreferencesDialogState {
    bool batchWise = false;
    bool mrpwise = false;
    bool serialNoWise = false;
    bool optParam = false;
    bool optNone = true;

    bool altNo = true;
    bool altYes = false;

    bool optEntryNo = true;
    bool optPartyNo = false;

    EditableDropDown combMainUnit;
    EditableDropDown combAltUnit;
    // Visibility of the five controls of kUnitControlNames; they are shown and hidden together.
    bool unitControlsVisible = false;
};

// The dialog `frmUserConfig` without its drawing. Every opening starts from the same load state
// whatever the current preferences hold: "None", "No", "EntryNo", main unit "Unit2", alternate
// unit "Unit1", unit controls hidden. Nothing is written until save() succeeds.
class PreferencesDialogModel {
public:
    PreferencesDialogModel();

    const PreferencesDialogState& state() const { return m_state; }

    StockTracking stockTracking() const;
    void selectStockTracking(StockTracking choice);

    // "Yes" shows the unit controls and refills both drop-downs with their load items and texts,
    // so a unit chosen before is forgotten; that happens only when the choice changes from "No",
    // as a click on the option already selected changes nothing. "No" hides the unit controls
    // and leaves the drop-downs' texts as they are: the save check still reads them.
    void selectAltUnit(bool yes);

    // The texts of the two drop-downs, as picked or typed (any text is accepted here).
    void setMainUnitText(std::string text);
    void setAltUnitText(std::string text);

    // true selects "EntryNo", false "Party No".
    void selectVoucherNumberFromEntryNo(bool entryNo);

    // The "Save" button. Refuses with kEqualUnitsMessage (to show under kPreferencesAlertTitle)
    // when the two drop-down texts are equal, compared exactly, whether or not "Yes" is
    // selected; `preferences` is then untouched and the dialog stays open. Otherwise writes all
    // seven fields into `preferences` and returns the empty text: the dialog closes.
    std::string save(ImportPreferences& preferences) const;

private:
    PreferencesDialogState m_state;
};

} // namespace vantrel::app
