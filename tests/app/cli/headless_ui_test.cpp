#include "app/cli/headless_ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vantrel::cli {
namespace {

// Everything written to a temporary file, as a pipe or a log file would receive it.
std::string contentsOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        text += buffer;
    }
    return text;
}

// Off a terminal a run's progress once printed a line for every phase; a log of a large run
// filled with them.
TEST(HeadlessUi, ProgressOffATerminalIsAtMostOneLineEveryFewSeconds) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    {
        HeadlessUserInterface ui({}, out, err);
        for (const char* phase :
             {"Importing Material Centres.(", "Importing Account Groups(", "Importing Ledgers("}) {
            for (int row = 1; row <= 50; ++row) {
                ui.setProgress(row * 2);
                ui.setStatus(std::string(phase) + std::to_string(row) + " of 50)");
            }
        }
    }
    const std::string progress = contentsOf(err);
    std::size_t lines = 0;
    for (const char c : progress) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u) << progress;
    EXPECT_EQ(progress.find('\r'), std::string::npos) << "no carriage returns off a terminal";
    std::fclose(out);
    std::fclose(err);
}

} // namespace
} // namespace vantrel::cli
