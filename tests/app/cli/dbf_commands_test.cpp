/*
 * Drives the `dbf dump` command end to end by running the built program through a shell pipe. One
 * test writes a small dBASE table with DbfWriter and compares the whole dump text. The other feeds
 * inputs the command must refuse and checks for exit status 2 and a telling message.
 */
#include "dbf_writer/dbf_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output; // standard output, then standard error
};

// Runs the real program, as the corpus check does.
RunResult runVantrel(const std::string& arguments) {
    RunResult run;
    // The 2>&1 sends standard error into the same pipe, so error messages are read into output as
    // well.
    std::string command = std::string(VANTREL_BINARY) + " " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    int status = ::pclose(pipe);
    // exitCode stays -1 both when the pipe cannot be opened and when the child ended by a signal
    // rather than by exiting.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(DbfDump, PrintsFieldsThenLiveRecordsAsJsonLines) {
    vantrel::testing::TempDir dir;
    {
        // Five fields, one per type the dump must render: C as a JSON string, N as a number with
        // or without decimals, D as a date string and L as a boolean.
        vantrel::source::DbfWriter writer(dir / "t.dbf", {{"NAME", 'C', 12, 0},
                                                          {"AMOUNT", 'N', 10, 2},
                                                          {"QTY", 'N', 5, 0},
                                                          {"DAY", 'D', 8, 0},
                                                          {"OK", 'L', 1, 0}});
        // Non-ASCII bytes, a double quote and a backslash: the UTF-8 must pass through unchanged
        // while the quote and backslash are escaped.
        writer.set(0, "Caf\xC3\xA9 \"q\"\\");
        writer.set(1, "-1234.5");
        writer.set(2, "42");
        writer.set(3, "2024-02-29");
        writer.set(4, "T");
        writer.addRecord();
        writer.set(0, "gone");
        // addRecord(true) stores this record marked deleted, and the expected output has no line
        // for it.
        writer.addRecord(true);
        writer.set(0, "\t\x01x");
        writer.addRecord();
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    RunResult run = runVantrel("dbf dump '" + (dir / "t.dbf").string() + "'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        run.output,
        "{\"fields\": [{\"name\": \"NAME\", \"type\": \"C\", \"length\": 12, \"decimals\": 0}, "
        "{\"name\": \"AMOUNT\", \"type\": \"N\", \"length\": 10, \"decimals\": 2}, "
        "{\"name\": \"QTY\", \"type\": \"N\", \"length\": 5, \"decimals\": 0}, "
        "{\"name\": \"DAY\", \"type\": \"D\", \"length\": 8, \"decimals\": 0}, "
        "{\"name\": \"OK\", \"type\": \"L\", \"length\": 1, \"decimals\": 0}]}\n"
        "[\"Caf\xC3\xA9 \\\"q\\\"\\\\\", -1234.5, 42, \"2024-02-29\", true]\n"
        "[\"\\t\\u0001x\", null, null, null, null]\n");
}

TEST(DbfDump, RefusesWhatItCannotRead) {
    vantrel::testing::TempDir dir;

    struct Case {
        const char* name;
        std::string arguments;
        const char* message;
    };

    const Case cases[] = {
        {"missing file", "dbf dump '" + (dir / "none.dbf").string() + "'",
         "none.dbf: no such file"},
        {"a directory", "dbf dump '" + dir.path().string() + "'", "is a directory"},
        {"no file given", "dbf dump", "FILE"},
    };
    // Every case expects exit status 2. The message is found by substring search over both streams
    // together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = runVantrel(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

} // namespace
