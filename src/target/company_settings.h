// The link to the target company: connecting the engine to a company and financial year, the
// snapshot of the company's settings that the importers read, and the two conversions that
// follow the company's own formats (making a date, reading an amount).
#pragma once

#include "target/engine.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::target {

// A calendar date; the zero date (all fields 0) stands for "no date".
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;

    bool isZero() const { return year == 0 && month == 0 && day == 0; }

    // Year, then month, then day: the calendar's order.
    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// The values of the open company that the importers need, read once per run.
struct CompanySettings {
    std::int16_t dateType = 0;
    std::string companyName;
    std::int16_t countryCode = 0; // 3 is Nepal
    std::string country;
    std::int16_t stateCode = 0;
    std::string state;
    std::int16_t timeFormat = 0;
    CalendarDate financialYearStart;
    std::string dateSeparator;
    std::string decimalChar;
    std::int16_t gstCompany = 0; // 1 when SalesTaxType is exactly "GST"

    bool isGst() const { return gstCompany == 1; }
};

struct ConnectArgs {
    std::string installationPath;
    std::string dataPath;
    std::string companyCode;
    std::string financialYear; // four-digit starting year
};

// A call the engine did not answer as asked, and what it said.
struct EngineProblem {
    std::string call;        // "OpenDB", "Company.Load", "MastConfig.Load"
    std::string description; // the engine's own words; may be empty
};

struct ConnectResult {
    bool ok = false;
    // OpenDB refused: the company, its year or the data folder cannot be opened.
    std::optional<EngineProblem> notOpened;
    // The company or configuration object could not be loaded: the engine itself is unusable.
    std::optional<EngineProblem> notLoaded;
    // What the company object's Load left in its text when all went well (empty for a
    // well-behaved engine).
    std::string loadText;
};

// Opens the company in the engine and loads its company and item configuration objects. A
// failed open leaves no company open, so the object loads that follow fail too and both
// problems are reported, as the engine's callers have always seen them.
ConnectResult connect(EngineConnection& engine, const ConnectArgs& args);

// Reads the open company's settings. Never fails: a missing or malformed value, or an engine
// call that fails, leaves its field at zero or empty.
CompanySettings readCompanySettings(EngineConnection& engine);

// The same from a settings XML text, with the engine asked only for the country and state codes.
CompanySettings companySettingsFromXml(EngineConnection& engine, std::string_view xml);

// A date from its parts in the company's formats. `dateType` 0 means the company's own date
// type and is replaced by it. Returns the zero date when (outside date type 2) the day is not
// 1-31 or the month not 1-12, and std::nullopt when the parts make no calendar date (31 February):
// the conversion error the caller must handle.
std::optional<CalendarDate>
makeDate(int day, int month, int year, std::int16_t& dateType, const CompanyProperties& company);

// A two-digit year made into a full one the way the company's date type reads it; a year of 100
// or more is returned as it is.
int expandYear(int year, std::int16_t dateType);

// A date written "dd-mm-yyyy" (the settings' CurFY); the zero date for any other text.
CalendarDate dateFromSettingsText(std::string_view text);

// An amount written the company's way: grouping symbols removed, the first character that is
// neither digit nor "-" read as the decimal point, " Dr" and " Cr" dropped; a text of "*" only
// is 1000000000000; anything unreadable is 0.
double amountFromText(std::string_view text, const CompanyProperties& company);

} // namespace vantrel::target
