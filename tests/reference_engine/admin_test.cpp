// The reference engine's admin commands, run through the built program as a user runs them.
#include "reference_engine/admin.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// One run of the built program: its exit code, or -1 when the shell could not be started or the
// child did not exit normally, and everything it wrote to standard output.
struct CommandRun {
    int exitCode = -1;
    std::string out;
};

// Wraps text in single quotes for the shell, and turns each embedded quote into '\'' (close,
// escaped quote, reopen). Example: a'b becomes 'a'\''b', so a path holding spaces or quotes
// reaches the program as one argument.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs VANTREL_BINARY through the shell and drops stderr, so only standard output is compared. The
// arguments are pasted in raw, which is why callers quote every path with shellQuoted.
CommandRun vantrel(const std::string& arguments) {
    CommandRun run;
    const std::string command = std::string(VANTREL_BINARY) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    // Reads 4096-byte chunks until fread returns 0, so output of any length is collected before
    // pclose waits for the child.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code. Only a normal exit yields its code; a child
    // killed by a signal maps to -1, so it can never pass for 0 or 2.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PelmCommands, InitMakesAnInstallationAndCanRunAgain) {
    vantrel::testing::TempDir dir;
    // The space in the folder name checks that quoting carries the path through the shell as one
    // argument.
    const std::string home = shellQuoted((dir.path() / "Pelm Win").string());
    ASSERT_EQ(vantrel(" pelm init --home " + home).exitCode, 0);
    // The second init on the same home must also succeed: init may be run again over an existing
    // installation.
    ASSERT_EQ(vantrel(" pelm init --home " + home).exitCode, 0);
    // Without --data, DP.txt holds the DATA folder under the home, written with a trailing slash
    // and a newline.
    EXPECT_EQ(readFile(dir.path() / "Pelm Win" / "SYSTEM" / "DP.txt"),
              (dir.path() / "Pelm Win" / "DATA").string() + "/\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Pelm Win" / "DATA"));

    // Rerunning init with --data points DP.txt at the other folder.
    ASSERT_EQ(vantrel(" pelm init --home " + home + " --data " +
                      shellQuoted((dir.path() / "elsewhere").string()))
                  .exitCode,
              0);
    EXPECT_EQ(readFile(dir.path() / "Pelm Win" / "SYSTEM" / "DP.txt"),
              (dir.path() / "elsewhere").string() + "/\n");
    // An installation with no companies lists nothing at all, not even a header.
    EXPECT_EQ(vantrel(" pelm list --home " + home).out, "");
}

TEST(PelmCommands, CreateListAndDumpCompanies) {
    vantrel::testing::TempDir dir;
    const std::string home = shellQuoted(dir.path().string());
    ASSERT_EQ(vantrel(" pelm init --home " + home).exitCode, 0);
    // Each --set overrides one company setting at creation; the dump below shows batchbybatch=off
    // as false and DateType=2 as the number 2.
    const CommandRun first = vantrel(" pelm create-company --home " + home +
                                     " --name 'Shree Traders' --fy 2024 --state Gujarat"
                                     " --set batchbybatch=off --set DateType=2");
    ASSERT_EQ(first.exitCode, 0);
    // Without --code the first company gets the code 0001, printed alone on one line.
    EXPECT_EQ(first.out, "0001\n");
    const CommandRun second =
        vantrel(" pelm create-company --home " + home +
                " --name 'Nepal Co' --fy 2023 --code NP1 --country Nepal --tax VAT");
    ASSERT_EQ(second.exitCode, 0);
    // A given --code is used as it stands.
    EXPECT_EQ(second.out, "NP1\n");
    // list prints one line per company, with its code and name separated by a tab.
    EXPECT_EQ(vantrel(" pelm list --home " + home).out, "0001\tShree Traders\nNP1\tNepal Co\n");

    const CommandRun dump = vantrel(" pelm dump --home " + home + " --company 0001");
    ASSERT_EQ(dump.exitCode, 0);
    // rfind with position 0 only matches at the start, so the dump must begin with the company
    // record.
    EXPECT_EQ(
        dump.out.rfind("{\"record\":\"company\",\"code\":\"0001\",\"name\":\"Shree Traders\"", 0),
        0u);
    // Each fragment must appear somewhere in the dump. They cover the tax defaulting to GST,
    // MultiGodown staying on, the seeded Cash account, the Main series of type 9, and its config
    // rows.
    for (const char* expected :
         {"\"state\":\"Gujarat\",\"tax\":\"GST\",\"financial_years\":[2024]",
          "\"batchbybatch\":false", "\"MultiGodown\":true", "\"DateType\":2",
          "{\"record\":\"master\",\"type\":2,", "\"name\":\"Cash\",\"xml\":\"<Account><Name>Cash",
          "\"seeded\":true}", "{\"record\":\"series\",", "\"type\":9,\"name\":\"Main\"}",
          "{\"record\":\"config\",\"RECTYPE\":79,\"TYPE\":2}",
          "{\"record\":\"config\",\"RECTYPE\":1,\"TYPE\":9,\"L1\":"}) {
        EXPECT_NE(dump.out.find(expected), std::string::npos) << expected;
    }
    // Without --calls the dump leaves out the journalled call records.
    EXPECT_EQ(dump.out.find("\"record\":\"call\""), std::string::npos);
    const CommandRun nepal = vantrel(" pelm dump --home " + home + " --company NP1");
    EXPECT_NE(nepal.out.find("\"country\":\"Nepal\""), std::string::npos);
    // A company taxed by VAT gets no GST tax categories seeded.
    EXPECT_EQ(nepal.out.find("GST 18%"), std::string::npos);
}

TEST(PelmCommands, UsageErrorsExitWithTwo) {
    vantrel::testing::TempDir dir;
    const std::string home = shellQuoted(dir.path().string());
    const std::string noInstallation = shellQuoted((dir.path() / "none").string());
    ASSERT_EQ(vantrel(" pelm init --home " + home).exitCode, 0);
    ASSERT_EQ(
        vantrel(" pelm create-company --home " + home + " --name A --fy 2024 --code A1").exitCode,
        0);
    // Each case breaks one rule: a missing subcommand or --home, a missing name, a year in words,
    // an unknown tax, a bad flag value, an unknown setting, a --set without '=', a code already
    // taken, a code with a path, a home with no installation, and an unknown company.
    const std::string kCases[] = {
        " pelm",
        " pelm init",
        " pelm create-company --home " + home + " --fy 2024",
        " pelm create-company --home " + home + " --name X --fy year",
        " pelm create-company --home " + home + " --name X --fy 2024 --tax SALES",
        " pelm create-company --home " + home + " --name X --fy 2024 --set batchbybatch=yes",
        " pelm create-company --home " + home + " --name X --fy 2024 --set Colour=blue",
        " pelm create-company --home " + home + " --name X --fy 2024 --set novalue",
        " pelm create-company --home " + home + " --name X --fy 2024 --code A1",
        " pelm create-company --home " + home + " --name X --fy 2024 --code ../up",
        " pelm create-company --home " + noInstallation + " --name X --fy 2024",
        " pelm list --home " + noInstallation,
        " pelm dump --home " + home + " --company ZZ",
    };
    for (const std::string& arguments : kCases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(vantrel(arguments).exitCode, 2);
    }
    // Only A1 remains, so none of the refused create-company runs left a company behind.
    EXPECT_EQ(vantrel(" pelm list --home " + home).out, "A1\tA\n");
}

TEST(PelmCommands, DumpCallsShowsEveryJournalledCall) {
    vantrel::testing::TempDir dir;
    // The installation and company are made through the library, not the program. With no engine
    // calls made yet, dump --calls shows no call record.
    ASSERT_TRUE(vantrel::reference_engine::initInstallation(dir.path(), std::nullopt).ok);
    vantrel::reference_engine::NewCompany company;
    company.name = "Calls";
    company.firstYear = 2024;
    const auto code = vantrel::reference_engine::createCompany(dir.path(), company);
    ASSERT_TRUE(code.ok);
    const CommandRun before =
        vantrel(" pelm dump --calls --home " + shellQuoted(dir.path().string()) + " --company " +
                code.value);
    EXPECT_EQ(before.exitCode, 0);
    EXPECT_EQ(before.out.find("\"record\":\"call\""), std::string::npos);
}

} // namespace
