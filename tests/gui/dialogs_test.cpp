/*
 * Drives the preferences dialog and the account-group mapping dialog with real mouse clicks and
 * typed text, finding controls by object name. A ModalScript created just before an action records
 * each alert the action raises, with its text, title and icon. Each dialog is built modal for the
 * run, so the tests switch it to modeless and show it before clicking. Preferences are written
 * only by an accepted Save. Group pairs live in the model until Okay publishes them into the
 * mapping, and Quit or the close box leaves the mapping as it was.
 */
#include "app/gui/group_mapping_dialog.h"
#include "app/gui/preferences_dialog.h"
#include "gui/modal_script.h"
#include "gui/window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

using app::ImportPreferences;

// --- Preferences ----------------------------------------------------------------------------

// The test drives the dialog itself; shown modeless, it is not taken for a window the script
// must answer (only the alerts it raises are).
void showForTest(QDialog& dialog) {
    // The flag is asserted before the test changes it, so a dialog that stopped being modal in the
    // run would still fail here.
    EXPECT_TRUE(dialog.isModal()) << "the run waits for the dialog";
    dialog.setModal(false);
    dialog.show();
}

void click(QWidget& dialog, const char* name) {
    // The click goes through the mouse, so it fires the same signals a person's click does.
    QTest::mouseClick(child<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// setEditText puts text in the editable box without picking a list entry, which lets a case try a
// unit such as "Box" that the list may not hold.
void typeUnit(QWidget& dialog, const char* name, const char* unit) {
    auto* box = child<QComboBox>(dialog, name);
    box->setEditText(QString::fromLatin1(unit));
}

TEST(PreferencesDialog, SaveStoresTheControlsOrRefusesEqualUnits) {
    struct Case {
        const char* what;
        std::function<void(QDialog&)> clicks;
        bool refused;
        ImportPreferences expected;
    };
    ImportPreferences defaults;
    ImportPreferences altUnit1Main;
    altUnit1Main.altUnit = true;
    altUnit1Main.mainUnitIsUnit1 = true;
    ImportPreferences paramParty;
    paramParty.paramWise = true;
    paramParty.vchNoFromEntryNo = false;
    ImportPreferences typedUnit;
    typedUnit.altUnit = true;
    // ImportPreferences{} in the refused case is never compared; only the alert and the untouched
    // preferences are checked.
    const Case cases[] = {
        {"saved at once: the defaults", [](QDialog&) {}, false, defaults},
        {"Yes with Unit1 main and Unit2 alternate",
         [](QDialog& d) {
             click(d, "altYes");
             typeUnit(d, "combMainUnit", "Unit1");
             typeUnit(d, "combAltUnit", "Unit2");
         },
         false, altUnit1Main},
        {"equal units refused though hidden again",
         [](QDialog& d) {
             click(d, "altYes");
             typeUnit(d, "combMainUnit", "Unit1");
             typeUnit(d, "combAltUnit", "Unit1");
             click(d, "altNo");
         },
         true, ImportPreferences{}},
        {"Param-wise and the party's number",
         [](QDialog& d) {
             click(d, "optParam");
             click(d, "optPartyNo");
         },
         false, paramParty},
        {"a typed unit passes when the two differ",
         [](QDialog& d) {
             click(d, "altYes");
             typeUnit(d, "combMainUnit", "Box");
         },
         false, typedUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::PreferencesDialogModel model;
        ImportPreferences preferences;
        // Every expected value starts from a default ImportPreferences, so an accepted Save must
        // reset this field.
        preferences.batchWise = true; // something Save must overwrite, or a refusal keep
        gui::PreferencesDialog dialog(model, preferences);
        showForTest(dialog);
        EXPECT_EQ(dialog.windowTitle().toStdString(),
                  "User Configuration > Vantrel (Rel 1.4 dt. 14-10-2025)");
        EXPECT_TRUE(child<QRadioButton>(dialog, "optNone")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "altNo")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "optEntryNo")->isChecked());
        EXPECT_FALSE(child<QComboBox>(dialog, "combMainUnit")->isVisible());
        c.clicks(dialog);
        // Created only after the clicks, so it sees alerts from Save alone.
        ModalScript script;
        click(dialog, "cmdSave");
        if (c.refused) {
            // Exactly one alert: the refusal must not be followed by anything else.
            ASSERT_EQ(script.seen.size(), 1u);
            EXPECT_EQ(script.seen[0].text, "Main unit and alt unit cannot be same");
            EXPECT_EQ(script.seen[0].title, "Alert!");
            EXPECT_EQ(script.seen[0].icon, QMessageBox::Warning);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(preferences.batchWise) << "a refused Save writes nothing";
        } else {
            EXPECT_TRUE(script.seen.empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(preferences.batchWise, c.expected.batchWise);
            EXPECT_EQ(preferences.paramWise, c.expected.paramWise);
            EXPECT_EQ(preferences.altUnit, c.expected.altUnit);
            EXPECT_EQ(preferences.mainUnitIsUnit1, c.expected.mainUnitIsUnit1);
            EXPECT_EQ(preferences.vchNoFromEntryNo, c.expected.vchNoFromEntryNo);
        }
    }
}

// Yes must restore Unit2 as main and Unit1 as alternate even after the person had typed Unit1 into
// the main box.
TEST(PreferencesDialog, UnitControlsShowOnlyWithYesAndYesResetsTheUnits) {
    app::PreferencesDialogModel model;
    ImportPreferences preferences;
    gui::PreferencesDialog dialog(model, preferences);
    showForTest(dialog);
    const char* unitControls[] = {"lblSpecifyUnit", "lblMainUnit", "combMainUnit",
                                  "lblAltUnitMentioned", "combAltUnit"};
    click(dialog, "altYes");
    for (const char* name : unitControls) {
        EXPECT_TRUE(child<QWidget>(dialog, name)->isVisible()) << name;
    }
    typeUnit(dialog, "combMainUnit", "Unit1");
    click(dialog, "altNo");
    for (const char* name : unitControls) {
        EXPECT_FALSE(child<QWidget>(dialog, name)->isVisible()) << name;
    }
    click(dialog, "altYes");
    EXPECT_EQ(child<QComboBox>(dialog, "combMainUnit")->currentText().toStdString(), "Unit2");
    EXPECT_EQ(child<QComboBox>(dialog, "combAltUnit")->currentText().toStdString(), "Unit1");
}

// --- Account group mapping ------------------------------------------------------------------

std::vector<std::string> rows(QWidget& dialog, const char* list, int column = 0) {
    auto* tree = child<QTreeWidget>(dialog, list);
    std::vector<std::string> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        out.push_back(tree->topLevelItem(i)->text(column).toStdString());
    }
    return out;
}

void clickRow(QWidget& dialog, const char* list, const char* text) {
    auto* tree = child<QTreeWidget>(dialog, list);
    const QList<QTreeWidgetItem*> found = tree->findItems(QString::fromLatin1(text), Qt::MatchExactly);
    // Exactly one exact match is required, so a duplicate or missing group fails here, not as a
    // click on the wrong row.
    ASSERT_EQ(found.size(), 1) << list << ": " << text;
    const QRect area = tree->visualItemRect(found.front());
    // The click lands on the row's centre in the viewport, so the selection goes through the
    // tree's own mouse handling.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, area.center());
}

struct MappingDialog {
    MappingDialog()
        : model({"Sundry Debtors", "PROFIT & LOSS A/C", "Cash-in-hand", "Misc Groups"},
                {"Sundry Debtors", "Cash-in-Hand", "Profit & Loss", "Capital Account"}),
          dialog(model, mapping) {
        // A mapping entry is keyed by the Marg group, and its value joins the Marg and Pelm names
        // with '|'. The seeded "Earlier" entry tells a published mapping apart from an untouched
        // one.
        mapping.add("Earlier", "Earlier|Capital Account");
        showForTest(dialog);
    }

    // The order of these members matters: model and mapping are constructed before the dialog,
    // which takes both in its constructor.
    app::GroupMappingModel model;
    app::AccountGroupMapping mapping;
    gui::GroupMappingDialog dialog;
};

TEST(GroupMappingDialog, ListsPairsAndUndoesAsThePersonClicks) {
    MappingDialog m;
    QDialog& d = m.dialog;
    EXPECT_EQ(d.windowTitle().toStdString(),
              "A/C Group Mapping > Vantrel (Rel 1.4 dt. 14-10-2025)");
    EXPECT_EQ(child<QTreeWidget>(d, "lstcombAccGrp")->headerItem()->text(1).toStdString(),
              "Pelm Acc Groups");
    // The Marg list is sorted, while the Pelm list keeps the order it was given.
    EXPECT_EQ(rows(d, "lstMargAccGrp"),
              (std::vector<std::string>{"Cash-in-hand", "Misc Groups", "PROFIT & LOSS A/C",
                                        "Sundry Debtors"}));
    EXPECT_EQ(rows(d, "lstPelmAccgrp"),
              (std::vector<std::string>{"Sundry Debtors", "Cash-in-Hand", "Profit & Loss",
                                        "Capital Account"}));

    ModalScript script;
    // Pressing "=>" without both selections only asks for them.
    click(d, "cmdForward");
    clickRow(d, "lstMargAccGrp", "Misc Groups");
    click(d, "cmdForward");
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[0].text, "Kindly select the account group from Marg Acc Groups!");
    // The second press had only a Marg group selected, so the alert now names the Pelm list.
    EXPECT_EQ(script.seen[1].text, "Kindly select the account group from Pelm Acc Groups!");
    EXPECT_EQ(script.seen[1].title, "Alert!");

    // Two Marg groups onto one Pelm group; the pairs list keeps Marg order.
    clickRow(d, "lstPelmAccgrp", "Capital Account");
    click(d, "cmdForward");
    clickRow(d, "lstMargAccGrp", "Cash-in-hand");
    clickRow(d, "lstPelmAccgrp", "Capital Account");
    click(d, "cmdForward");
    EXPECT_EQ(rows(d, "lstcombAccGrp"), (std::vector<std::string>{"Cash-in-hand", "Misc Groups"}));
    EXPECT_EQ(rows(d, "lstcombAccGrp", 1),
              (std::vector<std::string>{"Capital Account", "Capital Account"}));
    // Paired Marg groups leave the Marg list, and the Pelm selection is cleared so the next pair
    // must be chosen again.
    EXPECT_EQ(rows(d, "lstMargAccGrp"),
              (std::vector<std::string>{"PROFIT & LOSS A/C", "Sundry Debtors"}));
    EXPECT_TRUE(child<QTreeWidget>(d, "lstPelmAccgrp")->selectedItems().isEmpty());

    // "<=" without a pair selected asks for one; with one, the group goes back.
    click(d, "cmdBackward");
    ASSERT_EQ(script.seen.size(), 3u);
    EXPECT_EQ(script.seen[2].text, "Kindly select the mapped account group to be removed!");
    clickRow(d, "lstcombAccGrp", "Misc Groups");
    click(d, "cmdBackward");
    EXPECT_EQ(rows(d, "lstcombAccGrp"), (std::vector<std::string>{"Cash-in-hand"}));
    // "Misc Groups" goes back to the Marg list at its sorted place, not at the end.
    EXPECT_EQ(rows(d, "lstMargAccGrp"),
              (std::vector<std::string>{"Misc Groups", "PROFIT & LOSS A/C", "Sundry Debtors"}));
    // The pair lives only in the model until Okay; the mapping still holds just the seeded entry.
    EXPECT_EQ(m.model.pendingMapping().size(), 1u);
}

TEST(GroupMappingDialog, AutoMapThenOkayPublishesAndQuitLeavesTheMappingAlone) {
    struct Case {
        const char* what;
        const char* closeWith; // a button, or nullptr for the close box
        bool published;
    };
    for (const Case& c : {Case{"Okay", "cmdOkay", true}, Case{"Quit", "cmdQuit", false},
                          Case{"close box", nullptr, false}}) {
        SCOPED_TRACE(c.what);
        MappingDialog m;
        QDialog& d = m.dialog;
        clickRow(d, "lstMargAccGrp", "Misc Groups");
        clickRow(d, "lstPelmAccgrp", "Capital Account");
        click(d, "cmdForward");
        // Auto Map starts again from every Marg group: the manual pair goes.
        click(d, "cmdAutoMap");
        // Auto Map paired three of the four Marg groups, matching beyond letter case ("PROFIT &
        // LOSS A/C" to "Profit & Loss"). It left "Misc Groups" unpaired and shows the Marg names
        // in capitals.
        EXPECT_EQ(rows(d, "lstcombAccGrp"),
                  (std::vector<std::string>{"CASH-IN-HAND", "PROFIT & LOSS A/C", "SUNDRY DEBTORS"}));
        EXPECT_EQ(rows(d, "lstcombAccGrp", 1),
                  (std::vector<std::string>{"Cash-in-Hand", "Profit & Loss", "Sundry Debtors"}));
        EXPECT_EQ(rows(d, "lstMargAccGrp"), (std::vector<std::string>{"Misc Groups"}));
        if (c.closeWith != nullptr) {
            click(d, c.closeWith);
        } else {
            d.close();
        }
        EXPECT_FALSE(d.isVisible());
        // The model is closed whichever way the dialog ends.
        EXPECT_FALSE(m.model.isOpen());
        if (c.published) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            // Okay replaces the whole mapping: the seeded "Earlier" entry is gone and three Auto
            // Map pairs remain, each in the "marg|pelm" form.
            ASSERT_EQ(m.mapping.size(), 3u);
            EXPECT_FALSE(m.mapping.contains("Earlier"));
            EXPECT_EQ(m.mapping.value("PROFIT & LOSS A/C"), "PROFIT & LOSS A/C|Profit & Loss");
        } else {
            EXPECT_EQ(d.result(), QDialog::Rejected);
            ASSERT_EQ(m.mapping.size(), 1u);
            EXPECT_TRUE(m.mapping.contains("Earlier"));
        }
    }
}

} // namespace
} // namespace vantrel::testing
