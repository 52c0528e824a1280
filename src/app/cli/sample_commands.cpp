#include "app/cli/commands.h"

#include <CLI/CLI.hpp>

namespace vantrel::cli {

void registerSampleCommands(CLI::App& app, Action& action) {
    (void)app;
    (void)action;
}

}  // namespace vantrel::cli
