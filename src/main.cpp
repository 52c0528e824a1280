/*
 * Dispatches the program: no arguments or a first argument of "gui" opens the window when the
 * build has one, anything else goes to the command-line runner, and an escaping exception ends
 * with kExitFailed.
 */
#include "app/cli/commands.h"
#ifdef VANTREL_WITH_WINDOW
#include "app/gui/window_app.h"
#endif

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        // Without a subcommand the program is the window, as a desktop user starts it.
        if (argc == 1 || std::strcmp(argv[1], "gui") == 0) {
#ifdef VANTREL_WITH_WINDOW
            // The expression is 1 either way, so the window sees only the program name, never
            // "gui" or the arguments after it.
            return vantrel::gui::runWindow(argc == 1 ? argc : 1, argv);
#else
            std::cerr << "vantrel: this build has no window; convert with `vantrel import` "
                         "(see `vantrel import --help`)\n";
            return vantrel::cli::kExitFailed;
#endif
        }
        return vantrel::cli::runCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vantrel: unexpected error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "vantrel: unexpected error\n";
    }
    return vantrel::cli::kExitFailed;
}
