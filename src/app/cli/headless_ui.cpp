#include "app/cli/headless_ui.h"

#include "app/group_mapping.h"
#include "app/import_run.h"

#include <string>
#include <unistd.h>

namespace vantrel::cli {

namespace {

// A message may hold CR LF line breaks meant for a message box; a terminal wants LF.
std::string forTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

constexpr auto kQuietProgressInterval = std::chrono::seconds(5);

} // namespace

HeadlessUserInterface::HeadlessUserInterface(HeadlessAnswers answers,
                                             std::FILE* out,
                                             std::FILE* err)
    : m_answers(std::move(answers)), m_out(out), m_err(err), m_terminal(isatty(fileno(err)) != 0) {}

void HeadlessUserInterface::endProgressLine() {
    if (m_progressLineOpen) {
        std::fputc('\n', m_err);
        m_progressLineOpen = false;
    }
}

void HeadlessUserInterface::showMessage(std::string_view text,
                                        std::string_view title,
                                        conversion::MessageIcon) {
    endProgressLine();
    std::FILE* stream = title == app::kSuccessTitle ? m_out : m_err;
    std::fprintf(stream, "%.*s: %s\n", static_cast<int>(title.size()), title.data(),
                 forTerminal(text).c_str());
    std::fflush(stream);
}

bool HeadlessUserInterface::askYesNo(std::string_view text,
                                     std::string_view title,
                                     conversion::MessageIcon) {
    bool answer = false;
    if (title == app::kStateConfirmationTitle) {
        answer = m_answers.confirmState;
    } else if (text == app::kAlterPreferencesQuestion) {
        answer = m_answers.preferences.has_value();
    } else if (text == app::kMapGroupsQuestion) {
        answer = m_answers.mapGroups.has_value();
    } else if (title == app::kConfirmationTitle) {
        answer = true; // the log is always written when it holds entries
    }
    endProgressLine();
    std::fprintf(m_err, "%.*s: %s -> %s\n", static_cast<int>(title.size()), title.data(),
                 forTerminal(text).c_str(), answer ? "Yes" : "No");
    return answer;
}

// The time a phase still needs at the pace it has kept, once it has run long enough for its
// pace to mean something; empty before.
std::string HeadlessUserInterface::timeLeft(std::chrono::steady_clock::time_point now) const {
    const double elapsed = std::chrono::duration<double>(now - m_phaseStarted).count();
    if (m_percent <= 0 || m_percent >= 100 || elapsed < 2) {
        return {};
    }
    const auto left = static_cast<long>(elapsed * (100 - m_percent) / m_percent + 0.5);
    return left >= 60 ? " (about " + std::to_string((left + 30) / 60) + " min left)"
                      : " (about " + std::to_string(left) + " s left)";
}

void HeadlessUserInterface::printProgress() {
    auto now = std::chrono::steady_clock::now();
    const std::string line = m_status + timeLeft(now);
    if (m_terminal) {
        std::fprintf(m_err, "\r%3d%% %-70.70s", m_percent, line.c_str());
        std::fflush(m_err);
        m_progressLineOpen = true;
    } else if (!m_printedProgress || now - m_lastPrint >= kQuietProgressInterval) {
        m_printedProgress = true;
        std::fprintf(m_err, "%3d%% %s\n", m_percent, line.c_str());
        m_lastPrint = now;
    }
}

void HeadlessUserInterface::setProgress(int percent) {
    if (percent != m_percent) {
        m_percent = percent;
        if (!m_status.empty()) {
            printProgress();
        }
    }
}

void HeadlessUserInterface::setStatus(std::string_view caption) {
    // Off a terminal (a log file, a pipe) a new phase waits for its turn like any other
    // progress: one line every few seconds at most, however many phases a run goes through.
    // Captions count their records ("... (41 of 5989)"); the phase is the text before that.
    const auto phaseOf = [](std::string_view text) { return text.substr(0, text.find('(')); };
    if (phaseOf(caption) != phaseOf(m_status)) {
        m_phaseStarted = std::chrono::steady_clock::now();
    }
    m_status = std::string(caption);
    if (!m_status.empty()) {
        printProgress();
    }
}

void HeadlessUserInterface::setVoucherDate(std::string_view) {}

void HeadlessUserInterface::showRunPanel(bool visible) {
    if (!visible) {
        endProgressLine();
    }
}

void HeadlessUserInterface::runPreferencesDialog(app::PreferencesDialogModel&,
                                                 app::ImportPreferences& preferences) {
    // The options were checked through the same dialog model before the run started.
    if (m_answers.preferences) {
        preferences = *m_answers.preferences;
    }
}

void HeadlessUserInterface::runGroupMappingDialog(app::GroupMappingModel& model,
                                                  app::AccountGroupMapping& mapping) {
    if (!m_answers.mapGroups) {
        model.quit();
        return;
    }
    if (*m_answers.mapGroups == "auto") {
        model.autoMap();
    } else {
        app::CsvPairing pairing = app::pairFromCsvFile(*m_answers.mapGroups, model);
        for (const std::string& error : pairing.errors) {
            endProgressLine();
            std::fprintf(m_err, "Group mapping: %s\n", error.c_str());
        }
        m_mappingErrors += pairing.errors.size();
    }
    std::fprintf(m_err, "Group mapping: %zu Marg groups mapped to Pelm groups\n",
                 model.pairRows().size());
    model.okay(mapping);
}

void HeadlessUserInterface::showLogFile(const std::filesystem::path& file) {
    endProgressLine();
    std::fprintf(m_out, "Conversion log: %s\n", file.string().c_str());
}

} // namespace vantrel::cli
