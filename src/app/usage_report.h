// The usage report: one HTTP GET to the maker's web service that marks the start and the end of
// each import run. It never fails the run: the run reads the result only to discard it, and a
// report never holds the run for longer than its timeout.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vantrel::app {

// The environment variable that holds the service's base address ("https://host[:port]").
inline constexpr const char* kUsageUrlVariable = "VANTREL_USAGE_URL";
inline constexpr std::string_view kUsageReportPath = "/PWSServices.ashx?";
inline constexpr std::chrono::milliseconds kUsageReportTimeout{10000};

inline constexpr std::string_view kUsageAppName = "Vantrel";
inline constexpr std::string_view kUsageModuleName = "Data Conversion";
inline constexpr std::string_view kUsageInProcess = "InProcess";
inline constexpr std::string_view kUsageCompleted = "Completed";
inline constexpr std::string_view kUsagePartialCompleted = "Partial Completed";

struct UsageReport {
    std::string appName;
    std::string moduleName;
    std::string moduleSubName;
    std::string identity; // not sent when blank
};

// The identity of a run's reports: the company GUID, "_", the financial year's digits.
std::string usageIdentity(std::string_view companyGuid, int financialYear);

// Sends `report` as a GET to `baseAddress` (one trailing "/" or more dropped) followed by
// "/PWSServices.ashx?", with no body and with the headers, in this order: "SC: 501", "AppName",
// "ModuleName", "ModuleSubName", "Identity" (only when the identity is not blank) and
// "DontUpdateBlankIdentityKeyCtr: Y". Returns true when the answer's body is exactly "T".
// Otherwise returns false and sets `failure`: the answer's "Description" header, or for a
// connection, protocol or timeout error its description. The whole request, connecting
// included, ends after `timeout` at the latest. Only http and https addresses are used; a
// blank address, or a header value holding a line break, fails without a request.
bool sendUsageReportTo(std::string_view baseAddress,
                       const UsageReport& report,
                       std::string& failure,
                       std::chrono::milliseconds timeout = kUsageReportTimeout);

// The same with the base address from kUsageUrlVariable. When that variable is unset or blank
// no request is made: returns false with a failure text saying so.
bool sendUsageReport(const UsageReport& report, std::string& failure);

} // namespace vantrel::app
