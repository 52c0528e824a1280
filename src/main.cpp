#include "app/cli/commands.h"
#include "app/gui/window_app.h"

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        // Without a subcommand the program is the window, as a desktop user starts it.
        if (argc == 1 || std::strcmp(argv[1], "gui") == 0) {
            return vantrel::gui::runWindow(argc == 1 ? argc : 1, argv);
        }
        return vantrel::cli::runCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vantrel: unexpected error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "vantrel: unexpected error\n";
    }
    return vantrel::cli::kExitFailed;
}
