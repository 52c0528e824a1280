/*
 * Implements the preferences dialog model. It holds what every control shows and keeps each single
 * choice down to one selected flag. It refills the unit drop-downs when the alternate unit is
 * switched on. On save it checks the two unit texts before copying the choices into the import
 * preferences. A view reads state(), forwards each click to a select or set method, and calls
 * save() for the Save button.
 */
#include "app/import_preferences.h"

#include <utility>

namespace vantrel::app {

namespace {

// Both drop-downs list "Unit2" first; only their shown texts differ, so that the load state
// already passes the save check.
EditableDropDown unitDropDown(std::string_view text) {
    return {{std::string(kUnit2), std::string(kUnit1)}, std::string(text)};
}

} // namespace

// The main unit shows Unit2 and the alternate unit shows Unit1, so the two texts differ from the
// start. Every other control takes its field initialiser.
PreferencesDialogModel::PreferencesDialogModel() {
    m_state.combMainUnit = unitDropDown(kUnit2);
    m_state.combAltUnit = unitDropDown(kUnit1);
}

// Returns the first set flag in the dialog's order. With none of the four set, the answer is None.
StockTracking PreferencesDialogModel::stockTracking() const {
    if (m_state.batchWise) {
        return StockTracking::Batch;
    }
    if (m_state.mrpwise) {
        return StockTracking::Mrp;
    }
    if (m_state.serialNoWise) {
        return StockTracking::SerialNo;
    }
    if (m_state.optParam) {
        return StockTracking::Param;
    }
    return StockTracking::None;
}

// All five flags are assigned from the one choice, so exactly one of them, optNone included, is
// true afterwards.
void PreferencesDialogModel::selectStockTracking(StockTracking choice) {
    m_state.batchWise = choice == StockTracking::Batch;
    m_state.mrpwise = choice == StockTracking::Mrp;
    m_state.serialNoWise = choice == StockTracking::SerialNo;
    m_state.optParam = choice == StockTracking::Param;
    m_state.optNone = choice == StockTracking::None;
}

void PreferencesDialogModel::selectAltUnit(bool yes) {
    if (yes && !m_state.altYes) {
        m_state.combMainUnit = unitDropDown(kUnit2);
        m_state.combAltUnit = unitDropDown(kUnit1);
    }
    m_state.altYes = yes;
    m_state.altNo = !yes;
    // The five unit controls follow the choice together, shown with Yes and hidden with No.
    m_state.unitControlsVisible = yes;
}

void PreferencesDialogModel::setMainUnitText(std::string text) {
    m_state.combMainUnit.text = std::move(text);
}

void PreferencesDialogModel::setAltUnitText(std::string text) {
    m_state.combAltUnit.text = std::move(text);
}

void PreferencesDialogModel::selectVoucherNumberFromEntryNo(bool entryNo) {
    m_state.optEntryNo = entryNo;
    m_state.optPartyNo = !entryNo;
}

std::string PreferencesDialogModel::save(ImportPreferences& preferences) const {
    const std::string& mainUnit = m_state.combMainUnit.text;
    const std::string& altUnit = m_state.combAltUnit.text;
    // The comparison is exact and case-sensitive, so "unit1" against "Unit1" passes. It runs even
    // while No is selected.
    if (mainUnit == altUnit) {
        return std::string(kEqualUnitsMessage);
    }
    // Only the exact pair Unit1/Unit2 makes Unit1 the main unit; a typed text such as "Box"
    // falls back to Marg's usual arrangement, Unit2 main.
    preferences.mainUnitIsUnit1 = mainUnit == kUnit1 && altUnit == kUnit2;
    preferences.altUnit = m_state.altYes;
    preferences.batchWise = m_state.batchWise;
    preferences.mrpWise = m_state.mrpwise;
    preferences.serialNoWise = m_state.serialNoWise;
    preferences.paramWise = m_state.optParam;
    // optPartyNo is not read, since it always holds the opposite of optEntryNo.
    preferences.vchNoFromEntryNo = m_state.optEntryNo;
    // The empty text tells the caller the save succeeded and the dialog may close.
    return {};
}

} // namespace vantrel::app
