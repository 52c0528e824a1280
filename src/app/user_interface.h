// The one seam between an import run and the person running it. The run never draws: it asks
// this interface to show a message, ask a question, move the progress bar, let pending window
// events run and open the two dialogs. The window, the command line and the tests each give
// their own implementation.
#pragma once

#include "app/group_mapping.h"

#include <filesystem>
#include <string_view>

namespace vantrel::app {

class PreferencesDialogModel;
struct ImportPreferences;

enum class MessageIcon { None, Information, Exclamation, Question };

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

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A modal message with an OK button; returns when it is dismissed.
    virtual void showMessage(std::string_view text, std::string_view title, MessageIcon icon) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool askYesNo(std::string_view text, std::string_view title, MessageIcon icon) = 0;
    // The progress bar, 0-100.
    virtual void setProgress(int percent) = 0;
    // The status caption under the progress bar.
    virtual void setStatus(std::string_view caption) = 0;
    // The date of the voucher being imported.
    virtual void setVoucherDate(std::string_view text) = 0;
    // Lets pending window events run; importers call it after every row.
    virtual void pumpEvents() = 0;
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

// The progress convention of every importer: before each row the bar shows the share of rows
// begun and the caption the importer's prefix, the row number, " of ", the total and ")".
void showRowProgress(UserInterface& ui,
                     std::string_view prefix,
                     std::size_t row,
                     std::size_t total);

} // namespace vantrel::app
