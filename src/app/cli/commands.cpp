/*
 * Builds the CLI11 application, lets each family register its subcommands, parses, then runs the
 * one stored action. Help, parse errors and exceptions become exit codes here.
 */
#include "app/cli/commands.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

namespace vantrel::cli {

int runCommandLine(int argc, char** argv) {
    CLI::App app{"Vantrel: moves a company's books from a Marg export into a Pelm company"};
    app.require_subcommand(1);
    app.footer("Without a subcommand, or with `gui`, the program opens its window.");
    Action action;
    registerDbfCommands(app, action);
    registerMargCommands(app, action);
    registerSampleCommands(app, action);
    registerPelmCommands(app, action);
    registerImportCommands(app, action);
    registerReconcileCommands(app, action);
    registerCheckCommands(app, action);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help returns the code CLI11 gives it, not kExitFailed.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the parse error; its code is dropped, so every parse error exits with
        // kExitFailed.
        app.exit(e);
        return kExitFailed;
    }
    // Empty when no callback stored an action.
    if (!action) {
        std::cerr << app.help();
        return kExitFailed;
    }
    try {
        // An exception from the action becomes one line on stderr and kExitFailed.
        return action();
    } catch (const std::exception& e) {
        std::cerr << "vantrel: " << e.what() << '\n';
        return kExitFailed;
    }
}

} // namespace vantrel::cli
