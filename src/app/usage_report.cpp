/*
 * Sends the usage report over libcurl. sendUsageReportTo checks the base address and each header
 * value, then builds a curl header list and makes one GET. The body and headers of that GET stream
 * through two callbacks into an Answer, which they share through the handle's user pointers for
 * the span of curl_easy_perform. The result is true only for a body of exactly "T". Otherwise the
 * failure text comes from curl's error buffer, then from the Description header, then from the
 * HTTP status. sendUsageReport only adds the base address read from the environment.
 */
#include "app/usage_report.h"

#include "rules/value_rules.h"

#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::app {

namespace {

// Lets unique_ptr clean up the easy handle on every return path of sendUsageReportTo.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Frees every node of the header list when its owner goes; in sendUsageReportTo the list is
// declared before the easy handle, so it outlives the handle that reads it.
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// curl_global_init is not thread-safe and must run before the first handle; a function-local
// static gives exactly one call, and the process keeps it until exit.
bool initialiseCurl() {
    // A failed initialisation is cached too: every later call reports the same failure without
    // trying again.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result == CURLE_OK;
}

// What the two callbacks gather from one exchange: the whole body, and the first Description
// header of the last response, with a flag telling an empty description from none.
struct Answer {
    std::string body;
    std::string description;
    bool hasDescription = false;
};

// Write callback: appends each chunk; returning a count other than size * count would make libcurl
// abort the transfer with a write error.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Answer*>(user)->body.append(data, size * count);
    return size * count;
}

// ASCII case-insensitive match of a header name followed directly by a colon: "description: x"
// matches "Description", while "Description x" or "Descriptions: x" do not, and a line no longer
// than the name fails at once.
bool isNamed(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(line[i]) != lower(name[i])) {
            return false;
        }
    }
    return true;
}

// Header callback: libcurl passes one complete line at a time, status line and final blank line
// included.
std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    std::string_view line(data, size * count);
    // Each response of the exchange (an interim "100 Continue" included) starts with its status
    // line; only the last response's headers count.
    if (line.rfind("HTTP/", 0) == 0) {
        answer->description.clear();
        answer->hasDescription = false;
    } else if (!answer->hasDescription && isNamed(line, "Description")) {
        // Removes exactly "Description:", which isNamed has just matched in any case; e.g.
        // "description:  Bad key\r\n" becomes "  Bad key\r\n", then "Bad key" once the line end is
        // cut and trim runs.
        line.remove_prefix(std::string_view("Description:").size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        answer->description = std::string(rules::trim(line));
        answer->hasDescription = true;
    }
    // Any other header line is consumed unread; the full length is returned so the transfer goes
    // on.
    return size * count;
}

// libcurl drops a header given as "Name:" with nothing after it; "Name;" sends it empty.
std::string headerLine(std::string_view name, std::string_view value) {
    // e.g. an empty AppName goes out as "AppName;", and a value "X" as "AppName: X".
    if (value.empty()) {
        return std::string(name) + ";";
    }
    return std::string(name) + ": " + std::string(value);
}

} // namespace

// e.g. ("A1", 2024) gives "A1_2024"; the GUID is used as given, not checked.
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

    // Views into string literals and into `report`, both alive for the whole call; curl copies
    // each line before the views could matter.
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

    HeaderList list;
    // These checks run before curl is initialised, so a bad value fails without touching the
    // library.
    for (const auto& [name, value] : headers) {
        // A line break would end the header early and smuggle in one of its own.
        if (value.find_first_of("\r\n") != std::string_view::npos) {
            failure = "the usage report's " + std::string(name) + " header holds a line break";
            return false;
        }
        // curl_slist_append copies the text, so the temporary from headerLine may end with this
        // statement.
        curl_slist* grown = curl_slist_append(list.get(), headerLine(name, value).c_str());
        if (grown == nullptr) {
            failure = "out of memory while preparing the usage report";
            return false;
        }
        // release comes first because appending to a non-empty list returns the same head, and
        // reset alone would free the list `grown` still heads. After a failed append, `list` still
        // owns the old nodes and frees them on return.
        list.release();
        list.reset(grown);
    }

    if (!initialiseCurl()) {
        failure = "the HTTP library could not be initialised";
        return false;
    }
    EasyHandle curl(curl_easy_init());
    if (!curl) {
        failure = "the HTTP library could not start a request";
        return false;
    }

    const std::string url = base + std::string(kUsageReportPath);
    Answer answer;
    // Zeroed, so an empty first character after a failed perform means curl wrote no message, and
    // curl_easy_strerror is used instead.
    char errorText[CURL_ERROR_SIZE] = {};
    // One limit serves both the whole transfer and the connection phase.
    const long timeoutMs = static_cast<long>(timeout.count());
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Signals would be the only way to time out a name lookup with the synchronous resolver,
    // and they are not safe in a program with other threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Both callbacks get &answer, which stays alive until curl_easy_perform returns.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer);

    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        failure = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(result);
        return false;
    }
    // An exact comparison: "T\n" or "t" is not an acceptance.
    if (answer.body == "T") {
        return true;
    }
    // The flag decides rather than the text, so an empty Description header still gives an empty
    // failure text instead of the status message.
    if (answer.hasDescription) {
        failure = answer.description;
    } else {
        // Stays 0 if the response code cannot be read.
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        failure = "the usage service answered HTTP " + std::to_string(status) +
                  " without accepting the report and without a Description header";
    }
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
