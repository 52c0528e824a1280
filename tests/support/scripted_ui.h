// The tests' user interface, for whole runs and single importers alike: answers each question
// from a script keyed by the question's title or text (No when the script is silent) and
// records every call, so a test can assert what the person was shown and asked, in order.
#pragma once

#include "app/group_mapping.h"
#include "app/import_preferences.h"
#include "app/user_interface.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantrel::testing {

class ScriptedUi : public app::UserInterface {
public:
    struct Shown {
        std::string kind; // "message" or "question"
        std::string text;
        std::string title;
        conversion::MessageIcon icon;
        bool answer = false;
    };

    // Answers by question text first, then by title.
    std::map<std::string, bool> answers;
    // What the dialogs do when opened (default: nothing, as if closed at once).
    std::function<void(app::PreferencesDialogModel&, app::ImportPreferences&)> onPreferences;
    std::function<void(app::GroupMappingModel&, app::AccountGroupMapping&)> onMapping;

    std::vector<Shown> shown;
    std::vector<app::Control> focus;
    std::vector<bool> inputsEnabled;
    std::vector<bool> runPanel;
    std::vector<std::string> captions;
    std::vector<int> progress;
    std::vector<std::string> voucherDates;
    int pumps = 0;
    std::vector<std::filesystem::path> logFilesShown;
    int preferencesDialogs = 0;
    int mappingDialogs = 0;

    void showMessage(std::string_view text,
                     std::string_view title,
                     conversion::MessageIcon icon) override {
        shown.push_back({"message", std::string(text), std::string(title), icon, false});
    }

    bool
    askYesNo(std::string_view text, std::string_view title, conversion::MessageIcon icon) override {
        bool answer = false;
        if (auto it = answers.find(std::string(text)); it != answers.end()) {
            answer = it->second;
        } else if (auto byTitle = answers.find(std::string(title)); byTitle != answers.end()) {
            answer = byTitle->second;
        }
        shown.push_back({"question", std::string(text), std::string(title), icon, answer});
        return answer;
    }

    void setProgress(int percent) override { progress.push_back(percent); }

    void setStatus(std::string_view caption) override { captions.emplace_back(caption); }

    void setVoucherDate(std::string_view text) override { voucherDates.emplace_back(text); }

    void pumpEvents() override { ++pumps; }

    void setFocus(app::Control control) override { focus.push_back(control); }

    void setInputsEnabled(bool enabled) override { inputsEnabled.push_back(enabled); }

    void showRunPanel(bool visible) override { runPanel.push_back(visible); }

    void runPreferencesDialog(app::PreferencesDialogModel& model,
                              app::ImportPreferences& preferences) override {
        ++preferencesDialogs;
        if (onPreferences) {
            onPreferences(model, preferences);
        }
    }

    void runGroupMappingDialog(app::GroupMappingModel& model,
                               app::AccountGroupMapping& mapping) override {
        ++mappingDialogs;
        if (onMapping) {
            onMapping(model, mapping);
        } else {
            model.quit();
        }
    }

    void showLogFile(const std::filesystem::path& file) override { logFilesShown.push_back(file); }

    // The texts shown as messages (not questions), in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Shown& s : shown) {
            if (s.kind == "message") {
                out.push_back(s.text);
            }
        }
        return out;
    }

    // Forgets everything shown so far (the script stays).
    void clearRecord() {
        shown.clear();
        captions.clear();
        progress.clear();
        voucherDates.clear();
        pumps = 0;
    }

    // The texts asked, in order.
    std::vector<std::string> questions() const {
        std::vector<std::string> out;
        for (const Shown& s : shown) {
            if (s.kind == "question") {
                out.push_back(s.text);
            }
        }
        return out;
    }
};

} // namespace vantrel::testing
