// The user interface of a run without a window: questions are answered from the command
// line's options, messages go to standard error as "TITLE: text" (the completion message to
// standard output), and progress is one updating line on a terminal or an occasional line
// otherwise.
#pragma once

#include "app/import_preferences.h"
#include "app/user_interface.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::cli {

struct HeadlessAnswers {
    bool confirmState = false;
    // Set when any preference option was given: the dialog counts as opened and saved.
    std::optional<app::ImportPreferences> preferences;
    // "auto" or a CSV file of "Marg group,Pelm group" lines; unset: the mapping is not wanted.
    std::optional<std::string> mapGroups;
};

class HeadlessUserInterface : public app::UserInterface {
public:
    HeadlessUserInterface(HeadlessAnswers answers, std::FILE* out, std::FILE* err);

    void showMessage(std::string_view text,
                     std::string_view title,
                     conversion::MessageIcon icon) override;
    bool
    askYesNo(std::string_view text, std::string_view title, conversion::MessageIcon icon) override;
    void setProgress(int percent) override;
    void setStatus(std::string_view caption) override;
    void setVoucherDate(std::string_view text) override;

    void pumpEvents() override {}

    void setFocus(app::Control) override {}

    void setInputsEnabled(bool) override {}

    void showRunPanel(bool visible) override;
    void runPreferencesDialog(app::PreferencesDialogModel& model,
                              app::ImportPreferences& preferences) override;
    void runGroupMappingDialog(app::GroupMappingModel& model,
                               app::AccountGroupMapping& mapping) override;
    void showLogFile(const std::filesystem::path& file) override;

    // Mapping lines refused while pairing from a file.
    std::size_t mappingErrors() const { return m_mappingErrors; }

private:
    void printProgress();
    std::string timeLeft(std::chrono::steady_clock::time_point now) const;
    void endProgressLine();

    HeadlessAnswers m_answers;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal = false;
    bool m_progressLineOpen = false;
    int m_percent = 0;
    std::string m_status;
    std::chrono::steady_clock::time_point m_lastPrint{};
    std::chrono::steady_clock::time_point m_phaseStarted{};
    bool m_printedProgress = false; // off a terminal: whether any progress line was printed
    std::size_t m_mappingErrors = 0;
};

} // namespace vantrel::cli
