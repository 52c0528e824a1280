// The one seam between an import run and the person running it. The run never draws: beyond
// what every importer may ask (conversion::UserInterface), it moves the focus to a control,
// locks the window's inputs, shows the run panel, opens the two dialogs and the log file.
#pragma once

#include "app/group_mapping.h"
#include "app/import_preferences.h"
#include "conversion/user_interface.h"

#include <filesystem>

namespace vantrel::app {

using conversion::MessageIcon;

// The window's controls a message can send the focus to, named as the window names them.
enum class Control {
    None,
    txtPelmPath,
    txtPelmDataPath,
    cmbComp,
    cmbFinYear,
    chkMasters,
    dtpFromDate,
    dtpToDate,
};

class UserInterface : public conversion::UserInterface {
public:
    virtual void setFocus(Control control) = 0;
    // Enables or disables every input of the window, so that no second run can start.
    virtual void setInputsEnabled(bool enabled) = 0;
    // Shows the run's progress bar and status caption (the window grows to show them) or hides
    // them again; the exporter-command button is unavailable while they show.
    virtual void showRunPanel(bool visible) = 0;
    // The preferences dialog, modal. The view drives the model; its Save button calls
    // model.save(preferences), which writes them when the check passes.
    virtual void runPreferencesDialog(PreferencesDialogModel& model,
                                      ImportPreferences& preferences) = 0;
    // The account-group mapping dialog, modal; its Okay button calls model.okay(mapping).
    virtual void runGroupMappingDialog(GroupMappingModel& model, AccountGroupMapping& mapping) = 0;
    // Shows a written conversion log file in a text viewer; does not wait for it.
    virtual void showLogFile(const std::filesystem::path& file) = 0;
};

} // namespace vantrel::app
