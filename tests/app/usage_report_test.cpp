/*
 * Drives sendUsageReportTo and sendUsageReport against a local HttpTestServer, which records every
 * request and replies with a scripted HttpAnswer. A report succeeds only when the body is exactly
 * "T". Any other answer, a refused connection, a timeout, or a report that cannot be put into
 * headers makes the call return false with a failure text, and the tests check both the result and
 * that text. Each case builds its own server, so requests() holds only what that case sent, and an
 * empty requests() shows that a refusal happened before anything was sent. The environment-driven
 * entry point is tested by setting the variable through ScopedEnv, which puts it back when the
 * block ends.
 */
#include "app/usage_report.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using vantrel::app::sendUsageReport;
using vantrel::app::sendUsageReportTo;
using vantrel::app::UsageReport;
using vantrel::testing::HttpAnswer;
using vantrel::testing::HttpHeaders;
using vantrel::testing::HttpRequest;
using vantrel::testing::HttpTestServer;

// Shared report whose four fields map, in order, to the AppName, ModuleName, ModuleSubName and
// Identity headers, as the first header case shows.
const UsageReport kReport{"Vantrel", "Data Conversion", "InProcess", "{9A0C-11}_2024"};

// The answer that makes a report succeed: the tests below show the body must be exactly "T" (not
// "T\r\n"), with HttpAnswer's default status and headers.
HttpAnswer accepting() {
    HttpAnswer answer;
    answer.body = "T";
    return answer;
}

// The headers the report chose, without those every request carries (Host, Accept).
HttpHeaders reportHeaders(const HttpRequest& request) {
    HttpHeaders out;
    // The remaining headers keep their order, so comparing them with a case's list also checks the
    // order in which the report sent them.
    for (const auto& header : request.headers) {
        if (header.first != "Host" && header.first != "Accept") {
            out.push_back(header);
        }
    }
    return out;
}

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
public:
    // The current value is remembered first, so the destructor can tell a variable that was unset
    // (m_old empty) from one that held a string, and restore exactly that. The name is kept only
    // as a pointer, so it must outlive the object.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }

    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

    // Not copyable: a copy would restore the variable a second time when it was destroyed.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(UsageReport, SendsAGetWithTheHeadersInOrderAndTAccepts) {
    struct Case {
        const char* name;
        std::string baseSuffix;
        UsageReport report;
        HttpHeaders headers;
    };

    const Case cases[] = {
        {"with identity",
         "",
         kReport,
         {{"SC", "501"},
          {"AppName", "Vantrel"},
          {"ModuleName", "Data Conversion"},
          {"ModuleSubName", "InProcess"},
          {"Identity", "{9A0C-11}_2024"},
          {"DontUpdateBlankIdentityKeyCtr", "Y"}}},
        {"blank identity is left out, trailing slash of the base dropped",
         "/",
         {"Vantrel", "Data Conversion", "Partial Completed", "   "},
         {{"SC", "501"},
          {"AppName", "Vantrel"},
          {"ModuleName", "Data Conversion"},
          {"ModuleSubName", "Partial Completed"},
          {"DontUpdateBlankIdentityKeyCtr", "Y"}}},
        {"an empty value is still sent",
         "",
         {"Vantrel", "", "Completed", ""},
         {{"SC", "501"},
          {"AppName", "Vantrel"},
          {"ModuleName", ""},
          {"ModuleSubName", "Completed"},
          {"DontUpdateBlankIdentityKeyCtr", "Y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server(accepting());
        // Starts non-empty so the check below proves that a success clears failure rather than
        // leaving it untouched.
        std::string failure = "left over";
        EXPECT_TRUE(sendUsageReportTo(server.baseAddress() + c.baseSuffix, c.report, failure));
        EXPECT_EQ(failure, "");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1U);
        // The query part is present but empty, because the whole report travels in headers. The
        // second case's trailing "/" on the base still yields a single slash here.
        EXPECT_EQ(requests[0].requestLine, "GET /PWSServices.ashx? HTTP/1.1");
        // The report adds no Content-Length header; the check below makes sure of that.
        EXPECT_EQ(reportHeaders(requests[0]), c.headers);
        // A GET without a body must not announce one.
        EXPECT_FALSE(requests[0].hasHeader("Content-Length"));
    }
}

TEST(UsageReport, AnyOtherAnswerFailsWithItsDescription) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string failure; // the beginning of the failure text
    };

    const Case cases[] = {
        {"refusal with a description", {200, {{"Description", "Invalid Key"}}, "F"}, "Invalid Key"},
        {"description spelt in another case", {200, {{"description", "Blocked"}}, "N"}, "Blocked"},
        {"T followed by a line break is not T", {200, {{"Description", "x"}}, "T\r\n"}, "x"},
        {"error status without a description",
         {500, {}, "oops"},
         "the usage service answered HTTP 500 without accepting"},
        {"empty body without a description", {200, {}, ""}, "the usage service answered HTTP 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server(c.answer);
        std::string failure;
        EXPECT_FALSE(sendUsageReportTo(server.baseAddress(), kReport, failure));
        // Only the start of the text is fixed, and the full text is printed on a mismatch. The
        // lower-case "description" case shows the header name is matched regardless of case.
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << failure;
        // Even a failing answer comes from exactly one request, so there is no retry.
        EXPECT_EQ(server.requests().size(), 1U);
    }
}

TEST(UsageReport, ConnectionRefusedFailsWithTheErrorsDescription) {
    vantrel::testing::RefusingPort port;
    std::string failure;
    EXPECT_FALSE(sendUsageReportTo(port.baseAddress(), kReport, failure));
    // Matches both "Connect" and "connect", since the wording comes from the connection error's
    // description.
    EXPECT_NE(failure.find("onnect"), std::string::npos) << failure;
}

TEST(UsageReport, AServiceThatNeverAnswersIsGivenUpAfterTheTimeout) {
    HttpAnswer silent;
    silent.silent = true;
    HttpTestServer server(silent);
    std::string failure;
    EXPECT_FALSE(
        sendUsageReportTo(server.baseAddress(), kReport, failure, std::chrono::milliseconds(300)));
    EXPECT_NE(failure.find("timed out"), std::string::npos) << failure;
}

TEST(UsageReport, RefusesWithoutARequestWhatCannotBeSent) {
    struct Case {
        const char* name;
        bool useServer;
        std::string base;
        UsageReport report;
        std::string failure;
    };

    // A CR LF inside a value would start a new header line (here a second SC), so such a report is
    // refused before any connection, with a message naming the header.
    const Case cases[] = {
        {"blank address", false, "  ", kReport, "no address was given for the usage report"},
        {"line break in a header value",
         true,
         "",
         {"Vantrel", "Data Conversion", "InProcess", "x\r\nSC: 0"},
         "the usage report's Identity header holds a line break"},
        {"scheme other than http", false, "file:///etc", kReport, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server(accepting());
        std::string failure;
        EXPECT_FALSE(
            sendUsageReportTo(c.useServer ? server.baseAddress() : c.base, c.report, failure));
        // An empty expected failure only requires that some text be given.
        if (c.failure.empty()) {
            EXPECT_NE(failure, "");
        } else {
            EXPECT_EQ(failure, c.failure);
        }
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(UsageReport, BaseAddressComesFromTheEnvironment) {
    HttpTestServer server(accepting());
    std::string failure;
    {
        ScopedEnv env(vantrel::app::kUsageUrlVariable, nullptr);
        // Unset and whitespace-only values both count as not set. Because failure is reused across
        // these calls, the final success must reset it to empty.
        EXPECT_FALSE(sendUsageReport(kReport, failure));
        EXPECT_EQ(failure, "VANTREL_USAGE_URL is not set: no usage report was sent");
    }
    {
        ScopedEnv env(vantrel::app::kUsageUrlVariable, " ");
        EXPECT_FALSE(sendUsageReport(kReport, failure));
        EXPECT_EQ(failure, "VANTREL_USAGE_URL is not set: no usage report was sent");
    }
    // The server stays untouched until its address is put in the variable.
    EXPECT_TRUE(server.requests().empty());
    {
        ScopedEnv env(vantrel::app::kUsageUrlVariable, server.baseAddress().c_str());
        EXPECT_TRUE(sendUsageReport(kReport, failure));
        EXPECT_EQ(failure, "");
    }
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST(UsageReport, IdentityIsTheGuidAndTheYear) {
    EXPECT_EQ(vantrel::app::usageIdentity("{AB-12}", 2024), "{AB-12}_2024");
    // The two parts are joined with an underscore even when both are empty or zero.
    EXPECT_EQ(vantrel::app::usageIdentity("", 0), "_0");
}
