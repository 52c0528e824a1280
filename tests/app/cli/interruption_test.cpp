// A headless run killed outright (SIGKILL: no handler, no clean-up) at points spread over the
// run, several times over one company, then run to its end: every kill must leave the company
// whole, and the last run must finish the conversion without storing anything twice.
#include "reference_engine/pelm_company.h"
#include "sample/marg_sample.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;
using conversion::RecordKind;

struct Import {
    const PelmCompany& company;
    std::filesystem::path exportDir;
    std::filesystem::path logFile;

    // Starts `vantrel import` over the whole year; its output goes nowhere.
    pid_t start() const {
        const std::vector<std::string> arguments = {VANTREL_BINARY,
                                                    "import",
                                                    "--marg",
                                                    exportDir.string(),
                                                    "--pelm-home",
                                                    company.homeText(),
                                                    "--company",
                                                    company.code,
                                                    "--year",
                                                    "2024",
                                                    "--masters",
                                                    "--vouchers",
                                                    "--confirm-state",
                                                    "--map-groups",
                                                    "auto",
                                                    "--log",
                                                    logFile.string()};
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, 1);
            ::dup2(nowhere, 2);
            ::unsetenv("VANTREL_USAGE_URL");
            std::vector<char*> argv;
            for (const std::string& a : arguments) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Runs to the end; the exit status.
    int run() const {
        int status = 0;
        ::waitpid(start(), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

void expectWhole(const CompanyHolds& holds) {
    EXPECT_EQ(holds.integrity, "ok");
    EXPECT_EQ(holds.acceptedVoucherSaves, holds.vouchers);
    EXPECT_EQ(holds.vouchersWithoutJournal, 0U);
    EXPECT_EQ(holds.vouchersWithoutLines, 0U);
    EXPECT_EQ(holds.duplicateVouchers, 0U);
}

TEST(Interruption, KilledRunsLeaveTheCompanyWholeAndALastRunCompletesItWithoutDoubling) {
    TempDir exportDir;
    TempDir scratch;
    sample::MargSampleOptions sample;
    sample.outDir = exportDir.path();
    sample.vouchers = 60;
    ASSERT_TRUE(sample::writeMargSample(sample).ok);

    // What an uninterrupted run stores, and how long it takes.
    PelmCompany whole;
    const Import reference{whole, exportDir.path(), scratch / "reference-log.txt"};
    const auto began = Clock::now();
    ASSERT_LE(reference.run(), 1);
    const auto runTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    const CompanyHolds expected = readCompany(whole);
    ASSERT_GT(expected.vouchers, 0U);
    expectWhole(expected);

    PelmCompany company;
    const Import interrupted{company, exportDir.path(), scratch / "log.txt"};
    std::mt19937 random(20241);
    std::uniform_int_distribution<long> at(0, runTime.count());
    for (int kill = 0; kill < 5; ++kill) {
        const auto delay = std::chrono::milliseconds(at(random));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " ms");
        const pid_t pid = interrupted.start();
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const CompanyHolds holds = readCompany(company);
        expectWhole(holds);
        EXPECT_LE(holds.masters, expected.masters);
        EXPECT_LE(holds.vouchers, expected.vouchers);
    }

    EXPECT_LE(interrupted.run(), 1);
    const CompanyHolds finished = readCompany(company);
    expectWhole(finished);
    EXPECT_EQ(finished.masters, expected.masters);
    EXPECT_EQ(finished.mastersByType, expected.mastersByType);
    EXPECT_EQ(finished.vouchers, expected.vouchers);
}

// The second run of the same export into the same company finds every voucher there: each is
// refused as already present, none is booked again, and no inventory voucher's postings slip
// into the accounting vouchers in its place.
TEST(Interruption, ARunRepeatedOverACompleteCompanyAddsNothing) {
    WholeRun first(6);
    ASSERT_TRUE(first.run().reachedImporters);
    const CompanyHolds once = readCompany(first.company);

    conversion::ConversionContext again(first.ui);
    again.settings = first.ctx.settings;
    const app::RunResult result =
        app::runImport(again, first.ui, app::standardPhases(), first.options);
    ASSERT_TRUE(result.reachedImporters);
    const CompanyHolds twice = readCompany(first.company);
    EXPECT_EQ(twice.vouchers, once.vouchers);
    EXPECT_EQ(twice.masters, once.masters);
    for (const RecordKind kind : {RecordKind::InventoryVoucher, RecordKind::AccountingVoucher}) {
        SCOPED_TRACE(std::string(conversion::kindName(kind)));
        const conversion::ImportCounts& counts = again.counts[kind];
        EXPECT_EQ(counts.saved, 0U);
        EXPECT_EQ(counts.alreadyPresent, first.saved(kind));
        EXPECT_EQ(counts.read, first.counts().at(kind).read);
    }
}

} // namespace
} // namespace vantrel::testing
