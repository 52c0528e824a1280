/*
 * Runs the command-line entry point in-process and checks that an unknown subcommand ends with the
 * failure exit code.
 */
#include "app/cli/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int run(std::vector<std::string> args) {
    // Program name goes first, where argv[0] would hold it.
    args.insert(args.begin(), "vantrel");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    return vantrel::cli::runCommandLine(static_cast<int>(argv.size()), argv.data());
}

} // namespace

TEST(CommandLine, UnknownSubcommandIsAUsageError) {
    EXPECT_EQ(run({"no-such-command"}), vantrel::cli::kExitFailed);
}
