/*
 * Tests for the import preferences record and the dialog model that edits it. They check the
 * dialog's load state, the single stock-tracking choice, how the alternate-unit option shows or
 * resets the unit drop-downs, and how save writes the controls into a record. They also check that
 * save refuses equal units and that each new dialog ignores earlier saves. Each case is a list of
 * Step lambdas, replayed in order on a fresh model. The `with` helper builds an expected record
 * that differs from the defaults only where its lambda says.
 */
#include "app/import_preferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vantrel::app::EditableDropDown;
using vantrel::app::ImportPreferences;
using vantrel::app::PreferencesDialogModel;
using vantrel::app::StockTracking;

using Step = std::function<void(PreferencesDialogModel&)>;

// Each Step helper captures its arguments by value, so the lambdas outlive the call and can be
// stored in a case's vector and replayed.
Step stock(StockTracking choice) {
    return [choice](PreferencesDialogModel& m) { m.selectStockTracking(choice); };
}

Step altUnit(bool yes) {
    return [yes](PreferencesDialogModel& m) { m.selectAltUnit(yes); };
}

// Sets the main text before the alternate text. Both strings are copied into the lambda, so
// temporaries passed as arguments are fine.
Step units(std::string mainUnit, std::string alt) {
    return [mainUnit, alt](PreferencesDialogModel& m) {
        m.setMainUnitText(mainUnit);
        m.setAltUnitText(alt);
    };
}

Step entryNo(bool fromEntryNo) {
    return
        [fromEntryNo](PreferencesDialogModel& m) { m.selectVoucherNumberFromEntryNo(fromEntryNo); };
}

// Starts from a default-constructed record and applies one change. An expected record therefore
// names only the fields that must differ from the defaults.
ImportPreferences with(std::function<void(ImportPreferences&)> change) {
    ImportPreferences p;
    change(p);
    return p;
}

} // namespace

// Every flag starts false except vchNoFromEntryNo. That is the record a fresh dialog must
// reproduce when saved at once.
TEST(ImportPreferences, DefaultsAreTheRunStartState) {
    const ImportPreferences p;
    EXPECT_FALSE(p.batchWise);
    EXPECT_FALSE(p.mrpWise);
    EXPECT_FALSE(p.serialNoWise);
    EXPECT_FALSE(p.paramWise);
    EXPECT_FALSE(p.altUnit);
    EXPECT_FALSE(p.mainUnitIsUnit1);
    EXPECT_TRUE(p.vchNoFromEntryNo);
}

// In the load state None, No and Entry number are selected. Both drop-downs list Unit2 then Unit1,
// with Unit2 as the main text and Unit1 as the alternate, and the unit controls are hidden.
TEST(PreferencesDialog, OpensInTheLoadState) {
    const PreferencesDialogModel m;
    const auto& s = m.state();
    EXPECT_TRUE(s.optNone);
    EXPECT_FALSE(s.batchWise || s.mrpwise || s.serialNoWise || s.optParam);
    EXPECT_EQ(m.stockTracking(), StockTracking::None);
    EXPECT_TRUE(s.altNo);
    EXPECT_FALSE(s.altYes);
    EXPECT_TRUE(s.optEntryNo);
    EXPECT_FALSE(s.optPartyNo);
    EXPECT_EQ(s.combMainUnit, (EditableDropDown{{"Unit2", "Unit1"}, "Unit2"}));
    EXPECT_EQ(s.combAltUnit, (EditableDropDown{{"Unit2", "Unit1"}, "Unit1"}));
    EXPECT_FALSE(s.unitControlsVisible);
}

// Selecting Mrp and then SerialNo leaves only SerialNo set, so a new selection clears the previous
// one rather than adding to it.
TEST(PreferencesDialog, StockOptionsFormOneSingleChoice) {
    PreferencesDialogModel m;
    m.selectStockTracking(StockTracking::Mrp);
    m.selectStockTracking(StockTracking::SerialNo);
    const auto& s = m.state();
    EXPECT_TRUE(s.serialNoWise);
    EXPECT_FALSE(s.batchWise || s.mrpwise || s.optParam || s.optNone);
    EXPECT_EQ(m.stockTracking(), StockTracking::SerialNo);
}

TEST(PreferencesDialog, YesShowsUnitControlsAndResetsTheirTextsNoHidesAndKeepsThem) {
    PreferencesDialogModel m;
    m.selectAltUnit(true);
    EXPECT_TRUE(m.state().unitControlsVisible);

    m.setMainUnitText("Unit1");
    m.setAltUnitText("Box");
    m.selectAltUnit(true); // the option already selected: nothing changes
    EXPECT_EQ(m.state().combAltUnit.text, "Box");

    m.selectAltUnit(false);
    EXPECT_FALSE(m.state().unitControlsVisible);
    EXPECT_EQ(m.state().combMainUnit.text, "Unit1");
    EXPECT_EQ(m.state().combAltUnit.text, "Box");

    // Going from No back to Yes restores both drop-downs to their load lists and texts, so the
    // Unit1/Box typed earlier is lost.
    m.selectAltUnit(true);
    EXPECT_TRUE(m.state().unitControlsVisible);
    EXPECT_EQ(m.state().combMainUnit, (EditableDropDown{{"Unit2", "Unit1"}, "Unit2"}));
    EXPECT_EQ(m.state().combAltUnit, (EditableDropDown{{"Unit2", "Unit1"}, "Unit1"}));
}

// Each case replays its steps on a fresh model, saves, and compares the whole record against the
// expected one.
TEST(PreferencesDialog, SaveStoresWhatTheControlsShow) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        ImportPreferences stored;
    };

    const Case cases[] = {
        {"saved at once stores the defaults", {}, ImportPreferences{}},
        {"batch-wise", {stock(StockTracking::Batch)}, with([](ImportPreferences& p) {
             p.batchWise = true;
         })},
        {"mrp-wise", {stock(StockTracking::Mrp)}, with([](ImportPreferences& p) {
             p.mrpWise = true;
         })},
        {"serial-no-wise", {stock(StockTracking::SerialNo)}, with([](ImportPreferences& p) {
             p.serialNoWise = true;
         })},
        {"param-wise", {stock(StockTracking::Param)}, with([](ImportPreferences& p) {
             p.paramWise = true;
         })},
        {"param then none",
         {stock(StockTracking::Param), stock(StockTracking::None)},
         ImportPreferences{}},
        {"yes with the load units: Unit2 main", {altUnit(true)}, with([](ImportPreferences& p) {
             p.altUnit = true;
         })},
        {"yes with Unit1 main and Unit2 alternate",
         {altUnit(true), units("Unit1", "Unit2")},
         with([](ImportPreferences& p) {
             p.altUnit = true;
             p.mainUnitIsUnit1 = true;
         })},
        {"Unit1 main with No selected still sets the main unit",
         {units("Unit1", "Unit2")},
         with([](ImportPreferences& p) { p.mainUnitIsUnit1 = true; })},
        {"typed unit passes the check but is not Unit1",
         {altUnit(true), units("Unit1", "Box")},
         with([](ImportPreferences& p) { p.altUnit = true; })},
        {"unit texts compare by case",
         {altUnit(true), units("unit1", "Unit1")},
         with([](ImportPreferences& p) { p.altUnit = true; })},
        {"party number", {entryNo(false)}, with([](ImportPreferences& p) {
             p.vchNoFromEntryNo = false;
         })},
        {"party then entry number", {entryNo(false), entryNo(true)}, ImportPreferences{}},
    };
    // A fresh model per case keeps one case's selections from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferencesDialogModel m;
        for (const Step& step : c.steps) {
            step(m);
        }
        // Start from a record unlike the expected one, so that every field must be written.
        ImportPreferences p;
        p.batchWise = p.mrpWise = p.serialNoWise = p.paramWise = true;
        p.altUnit = p.mainUnitIsUnit1 = true;
        p.vchNoFromEntryNo = false;
        // An empty string from save means the controls were accepted and the record was written.
        EXPECT_EQ(m.save(p), "");
        EXPECT_EQ(p, c.stored);
    }
}

// Equal unit texts are refused even when No hides the controls, and even when both are empty. The
// record passed in stays at its defaults.
TEST(PreferencesDialog, EqualUnitsAreRefusedAndNothingIsStored) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };

    const Case cases[] = {
        {"both Unit1 with Yes", {altUnit(true), units("Unit1", "Unit1")}},
        {"both Unit1, then No hides them",
         {altUnit(true), units("Unit1", "Unit1"), altUnit(false)}},
        {"both typed the same", {altUnit(true), units("Box", "Box")}},
        {"both empty", {altUnit(true), units("", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreferencesDialogModel m;
        // Param is chosen first so the later successful save can show that the stock choice
        // survives a refused save.
        m.selectStockTracking(StockTracking::Param);
        for (const Step& step : c.steps) {
            step(m);
        }
        ImportPreferences p;
        EXPECT_EQ(m.save(p), "Main unit and alt unit cannot be same");
        EXPECT_EQ(p, ImportPreferences{});

        // The user corrects a drop-down and saves again.
        m.setAltUnitText("Unit2");
        m.setMainUnitText("Unit1");
        EXPECT_EQ(m.save(p), "");
        EXPECT_TRUE(p.paramWise);
        EXPECT_TRUE(p.mainUnitIsUnit1);
    }
}

// A second dialog opens in the load state whatever the first one saved. Saving it over a copy of
// those results resets the record to the defaults.
TEST(PreferencesDialog, EveryOpeningIgnoresTheCurrentPreferences) {
    ImportPreferences p;
    PreferencesDialogModel first;
    first.selectStockTracking(StockTracking::Batch);
    first.selectVoucherNumberFromEntryNo(false);
    ASSERT_EQ(first.save(p), "");

    const PreferencesDialogModel second;
    EXPECT_TRUE(second.state().optNone);
    EXPECT_TRUE(second.state().optEntryNo);
    ImportPreferences again = p;
    EXPECT_EQ(second.save(again), "");
    EXPECT_EQ(again, ImportPreferences{});
}
