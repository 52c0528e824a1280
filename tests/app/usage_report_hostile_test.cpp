// The usage report against services that misbehave: one that never answers, one that answers
// too late, one that drops the connection, one that begins an answer and never finishes it.
// The report gives up within its time bound, and an import run around it goes on to its end.
#include "app/usage_report.h"
#include "support/http_test_server.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const app::UsageReport kReport{"Vantrel", "Data Conversion", "InProcess", "{9A0C-11}_2024"};

struct Service {
    const char* name;
    HttpAnswer answer;
};

std::vector<Service> hostileServices() {
    HttpAnswer silent;
    silent.silent = true;
    HttpAnswer slow;
    slow.body = "T";
    slow.delay = 3s;
    HttpAnswer dropping;
    dropping.drop = true;
    HttpAnswer stalling;
    stalling.body = "T";
    stalling.stallBeforeBody = true;
    return {{"never answers", silent},
            {"answers after the timeout", slow},
            {"drops the connection", dropping},
            {"stalls before the body", stalling}};
}

TEST(UsageReportHostileService, GivesUpWithinItsTimeoutAndSaysWhy) {
    constexpr auto timeout = 400ms;
    for (const Service& s : hostileServices()) {
        SCOPED_TRACE(s.name);
        HttpTestServer server(s.answer);
        std::string failure;
        const auto began = Clock::now();
        EXPECT_FALSE(app::sendUsageReportTo(server.baseAddress(), kReport, failure, timeout));
        EXPECT_LT(Clock::now() - began, timeout + 1500ms);
        EXPECT_FALSE(failure.empty());
        EXPECT_EQ(server.requests().size(), 1U);
    }
}

TEST(UsageReportHostileService, TheImportRunGoesOnToItsEnd) {
    constexpr auto timeout = 400ms;
    for (const Service& s : hostileServices()) {
        SCOPED_TRACE(s.name);
        HttpTestServer server(s.answer);
        WholeRun run(2);
        int reports = 0;
        run.options.sendUsageReport = [&](const app::UsageReport& report, std::string& failure) {
            ++reports;
            return app::sendUsageReportTo(server.baseAddress(), report, failure, timeout);
        };
        const auto began = Clock::now();
        const app::RunResult result = run.run();
        const auto took = Clock::now() - began;
        EXPECT_TRUE(result.reachedImporters);
        EXPECT_FALSE(result.completionMessage.empty());
        EXPECT_GT(run.savedVouchers(), 0U);
        EXPECT_EQ(reports, 2); // the start and the end of the run
        // The report is no business of the conversion log.
        EXPECT_EQ(run.ctx.log.text().find("usage"), std::string::npos);
        // Two reports of at most `timeout` each, beside the run's own work.
        EXPECT_LT(took, 2 * timeout + 20s);
    }
}

// The run's own report, with its address from the environment and its own timeout: a service
// that drops the connection fails the report at once and the run is none the worse.
TEST(UsageReportHostileService, TheRunsOwnReportToADroppingServiceLeavesTheRunWhole) {
    HttpAnswer dropping;
    dropping.drop = true;
    HttpTestServer server(dropping);
    ::setenv(app::kUsageUrlVariable, server.baseAddress().c_str(), 1);
    WholeRun run(2);
    run.options.sendUsageReport = nullptr;
    const app::RunResult result = run.run();
    ::unsetenv(app::kUsageUrlVariable);
    EXPECT_TRUE(result.reachedImporters);
    EXPECT_GT(run.savedVouchers(), 0U);
    EXPECT_EQ(server.requests().size(), 2U);
}

} // namespace
} // namespace vantrel::testing
