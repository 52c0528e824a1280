// The usage report on Windows, over WinHTTP: the same request and the same reading of the answer
// as the libcurl version the other systems build.
#ifdef _WIN32

#include "app/usage_report.h"
#include "automation/automation_values.h"
#include "rules/value_rules.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>
#include <windows.h>
#include <winhttp.h>

namespace vantrel::app {

namespace {

using automation::utf8FromWide;
using automation::wideFromUtf8;

// Closes a session, connection or request handle; they are declared in that order in
// sendUsageReportTo, so they close in reverse.
struct InternetDeleter {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};

using Internet = std::unique_ptr<void, InternetDeleter>;

// Reads GetLastError first, before any other call can overwrite it, then looks the code up in
// WinHTTP's message table and the system's. e.g. "cannot reach the usage service" with a code that
// has no text gives "cannot reach the usage service: error " followed by the number.
std::string lastError(const char* what) {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = utf8FromWide(buffer, length);
    LocalFree(buffer);
    // System messages end with a line break and sometimes a space; trimming keeps the text on one
    // line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "error " + std::to_string(code);
    }
    return std::string(what) + ": " + text;
}

} // namespace

// The same identity as the libcurl build: the GUID, "_" and the year's digits.
std::string usageIdentity(std::string_view companyGuid, int financialYear) {
    return std::string(companyGuid) + "_" + std::to_string(financialYear);
}

bool sendUsageReportTo(std::string_view baseAddress,
                       const UsageReport& report,
                       std::string& failure,
                       std::chrono::milliseconds timeout) {
    failure.clear();
    std::string base(rules::trim(baseAddress));
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (base.empty()) {
        failure = "no address was given for the usage report";
        return false;
    }
    std::vector<std::pair<std::string_view, std::string_view>> headers = {
        {"SC", "501"},
        {"AppName", report.appName},
        {"ModuleName", report.moduleName},
        {"ModuleSubName", report.moduleSubName},
    };
    if (!rules::isBlank(report.identity)) {
        headers.emplace_back("Identity", report.identity);
    }
    headers.emplace_back("DontUpdateBlankIdentityKeyCtr", "Y");
    std::wstring headerText;
    // Each header becomes a "Name: value\r\n" line of one wide string, in the same order as the
    // libcurl build.
    for (const auto& [name, value] : headers) {
        // A line break would end the header early and smuggle in one of its own.
        if (value.find_first_of("\r\n") != std::string_view::npos) {
            failure = "the usage report's " + std::string(name) + " header holds a line break";
            return false;
        }
        headerText += wideFromUtf8(std::string(name) + ": " + std::string(value) + "\r\n");
    }

    const std::wstring url = wideFromUtf8(base + std::string(kUsageReportPath));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Fixed buffers: a host too long for them, or a path too long, makes WinHttpCrackUrl fail,
    // which is reported as an address that is not http or https.
    wchar_t host[256] = {}, path[2048] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = static_cast<DWORD>(std::size(path));
    // Only http and https pass; the scheme also decides the secure flag below.
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        failure = "the usage report address is not an http or https address";
        return false;
    }
    Internet session(WinHttpOpen(L"Vantrel", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        failure = lastError("the HTTP library could not start");
        return false;
    }
    // The same limit is set for name resolution, connecting, sending and receiving.
    const int ms = static_cast<int>(timeout.count());
    WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
    // nPort is the URL's explicit port, or the scheme's default when none was written.
    Internet connection(WinHttpConnect(session.get(), host, parts.nPort, 0));
    if (!connection) {
        failure = lastError("cannot reach the usage service");
        return false;
    }
    Internet request(WinHttpOpenRequest(
        connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
        parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
        failure = lastError("cannot start the usage report");
        return false;
    }
    // A header length of -1 tells WinHTTP the text ends at its terminating null; the GET sends no
    // body.
    if (!WinHttpSendRequest(request.get(), headerText.c_str(), static_cast<DWORD>(-1L),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        failure = lastError("the usage report was not answered");
        return false;
    }
    std::string body;
    // Reads until WinHTTP reports no more data; a read may return fewer bytes than announced, so
    // only `read` bytes are appended.
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) {
            failure = lastError("the usage service's answer was cut");
            return false;
        }
        if (available == 0) {
            break;
        }
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), chunk.data(), available, &read)) {
            failure = lastError("the usage service's answer was cut");
            return false;
        }
        body.append(chunk.data(), read);
    }
    if (body == "T") {
        return true;
    }
    // size goes in as the buffer's byte count and comes back as the bytes written without the
    // terminator, hence the division into characters; only the first Description header is asked
    // for.
    wchar_t description[1024] = {};
    DWORD size = sizeof description;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CUSTOM, L"Description", description, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
        failure = std::string(rules::trim(utf8FromWide(description, size / sizeof(wchar_t))));
        return false;
    }
    // If the status cannot be read it stays 0, and the message says HTTP 0.
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                        WINHTTP_NO_HEADER_INDEX);
    failure = "the usage service answered HTTP " + std::to_string(status) +
              " without accepting the report and without a Description header";
    return false;
}

bool sendUsageReport(const UsageReport& report, std::string& failure) {
    const char* base = std::getenv(kUsageUrlVariable);
    // A blank value counts as unset; the request gets the default timeout.
    if (base == nullptr || rules::isBlank(base)) {
        failure = std::string(kUsageUrlVariable) + " is not set: no usage report was sent";
        return false;
    }
    return sendUsageReportTo(base, report, failure);
}

} // namespace vantrel::app

#endif
