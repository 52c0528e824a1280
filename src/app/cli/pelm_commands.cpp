#include "app/cli/commands.h"

#include <CLI/CLI.hpp>

namespace vantrel::cli {

void registerPelmCommands(CLI::App& app, Action& action) {
    (void)app;
    (void)action;
}

}  // namespace vantrel::cli
