// The dialog `frmUserConfig`: a view over PreferencesDialogModel. Every click goes to the model
// and the controls are then redrawn from the model's state, so the view holds no rule of its
// own; Save writes the preferences only when the model's check passes.
#pragma once

#include "app/import_preferences.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QRadioButton;

namespace vantrel::gui {

class PreferencesDialog : public QDialog {
public:
    PreferencesDialog(app::PreferencesDialogModel& model,
                      app::ImportPreferences& preferences,
                      QWidget* parent = nullptr);

private:
    void showModelState();
    void save();

    app::PreferencesDialogModel& m_model;
    app::ImportPreferences& m_preferences;
    QRadioButton* m_stock[5] = {};
    QRadioButton* m_altNo = nullptr;
    QRadioButton* m_altYes = nullptr;
    QRadioButton* m_entryNo = nullptr;
    QRadioButton* m_partyNo = nullptr;
    QComboBox* m_mainUnit = nullptr;
    QComboBox* m_altUnit = nullptr;
    QWidget* m_unitControls[5] = {};
};

} // namespace vantrel::gui
