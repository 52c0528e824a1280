// The subcommands of the `vantrel` program. Each family registers its subcommands on the
// CLI11 application; the parser fills a plain options struct, and the chosen subcommand's
// action is stored in `action` and run after parsing, so parsing never exits the process.
#pragma once

#include "target/company_settings.h"

#include <functional>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace vantrel::cli {

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitEntriesLogged = 1; // finished, but something was logged or refused
constexpr int kExitFailed = 2;        // usage error or a failed start

using Action = std::function<int()>;

void registerDbfCommands(CLI::App& app, Action& action);
void registerMargCommands(CLI::App& app, Action& action);
void registerSampleCommands(CLI::App& app, Action& action);
void registerPelmCommands(CLI::App& app, Action& action);
void registerImportCommands(CLI::App& app, Action& action);
void registerReconcileCommands(CLI::App& app, Action& action);
void registerCheckCommands(CLI::App& app, Action& action);

// "DD-MM-YYYY" as a calendar date; nullopt when the text is not one.
std::optional<target::CalendarDate> parseDate(const std::string& text);

// Parses argv and runs the chosen subcommand. Returns the process exit code; never exits.
int runCommandLine(int argc, char** argv);

} // namespace vantrel::cli
