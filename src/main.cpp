#include "app/cli/commands.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        return vantrel::cli::runCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vantrel: unexpected error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "vantrel: unexpected error\n";
    }
    return vantrel::cli::kExitFailed;
}
