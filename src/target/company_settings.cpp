/*
 * Connects the engine to a company, reads its settings, and turns date parts and amount text into
 * values the company's way. connect makes the engine's open and load calls in a fixed order and
 * keeps the first refusal of each stage. companySettingsFromXml parses the settings XML with
 * pugixml and asks the engine only for country and state codes. makeDate widens short years
 * through expandYear before calendarDate checks the calendar; dateFromSettingsText and
 * amountFromText reduce text to those checks or to parseNumber.
 */
#include "target/company_settings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace vantrel::target {

namespace {

// The configuration number connect passes to MastConfigLoad.
constexpr std::int16_t kItemsConfiguration = 6;

// Returns a view into `text`, so it must not outlive that string; empty or all-blank text gives an
// empty view.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A whole decimal number and nothing else (blanks around it allowed).
std::optional<double> parseNumber(std::string_view text) {
    text = trimBlanks(text);
    // std::from_chars takes no leading '+', so it is dropped here: "+12.5" reads as 12.5, while
    // "+" alone leaves nothing and gives no number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text must be consumed: "12.5x" stops at the x and is rejected, not read as 12.5.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A 16-bit integer read from text the way the settings' numeric elements are read; 0 when the
// text is not a whole number in range.
std::int16_t smallInteger(std::string_view text) {
    text = trimBlanks(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text fails from_chars; a value that fits int but not int16_t, such as 40000, gives 0
    // instead of a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size() ||
        value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return 0;
    }
    return static_cast<std::int16_t>(value);
}

std::optional<int> wholeNumber(std::string_view text) {
    text = trimBlanks(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // REQUIRES month 1-12, which calendarDate checks first; February has 29 days in 2000 but 28 in
    // 1900.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The host's date conversion accepts years 100 to 9999 only.
std::optional<CalendarDate> calendarDate(int day, int month, int year) {
    // The month test comes before daysInMonth in this chain, so the table is never indexed out of
    // range; 29-02-2023 fails here.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    return CalendarDate{year, month, day};
}

std::string childText(const pugi::xml_node& element, const char* tag) {
    return element.child(tag).text().get();
}

} // namespace

ConnectResult connect(EngineConnection& engine, const ConnectArgs& args) {
    ConnectResult result;
    Status opened = engine.OpenDB(args.installationPath, args.dataPath, args.companyCode);
    // OpenDB runs again with the financial year only after the plain open succeeds; a refusal goes
    // to notOpened, but the loads still run.
    if (opened.ok) {
        opened = engine.OpenDB(args.installationPath, args.dataPath, args.companyCode,
                               args.financialYear);
    }
    if (!opened.ok) {
        result.notOpened = EngineProblem{"OpenDB", opened.message};
    }
    std::string text;
    Status loaded = engine.CompanyLoad(text);
    // `call` names the load whose status is held, so notLoaded names the first load that failed in
    // the order Company.Load, MastConfig.Load, Company.Load.
    std::string call = "Company.Load";
    if (loaded.ok) {
        loaded = engine.MastConfigLoad(kItemsConfiguration);
        call = "MastConfig.Load";
    }
    if (loaded.ok) {
        loaded = engine.CompanyLoad(text);
        call = "Company.Load";
    }
    if (!loaded.ok) {
        result.notLoaded = EngineProblem{call, loaded.message};
        return result;
    }
    // When OpenDB failed but every load succeeded, ok is false, notOpened is set and loadText
    // stays empty.
    result.ok = opened.ok;
    if (result.ok) {
        result.loadText = text;
    }
    return result;
}

CompanySettings readCompanySettings(EngineConnection& engine) {
    const Result<std::string> xml = engine.GetCompConfigXML();
    if (!xml.ok) {
        return {};
    }
    return companySettingsFromXml(engine, xml.value);
}

CompanySettings companySettingsFromXml(EngineConnection& engine, std::string_view xml) {
    CompanySettings settings;
    pugi::xml_document document;
    // A text that does not parse yields an empty document, and so the defaults.
    if (!document.load_buffer(xml.data(), xml.size())) {
        return settings;
    }
    // Each Company element anywhere in the document is read in turn, so with several the last
    // one's values stand.
    for (const pugi::xpath_node& found : document.select_nodes("//Company")) {
        const pugi::xml_node company = found.node();
        settings.companyName = childText(company, "CompanyName");
        settings.country = childText(company, "Country");
        const Result<std::int16_t> country = engine.CountryName2Code(settings.country);
        settings.countryCode = country.ok ? country.value : 0;
        settings.state = childText(company, "State");
        // The state lookup takes the country code, so the country must be resolved first; a failed
        // lookup leaves 0.
        const Result<std::int16_t> state =
            engine.StateName2PDCode(settings.state, settings.countryCode);
        settings.stateCode = state.ok ? state.value : 0;
        settings.dateType = smallInteger(childText(company, "DateType"));
        settings.financialYearStart = dateFromSettingsText(childText(company, "CurFY"));
        settings.timeFormat = smallInteger(childText(company, "TimeFormat"));
        settings.dateSeparator = childText(company, "DateSeparator");
        settings.decimalChar = childText(company, "DecimalChar");
        const std::string taxType = company.child("VatGst").child("SalesTaxType").text().get();
        // Exact, case-sensitive match; a missing VatGst or SalesTaxType gives "" and so 0.
        settings.gstCompany = taxType == "GST" ? 1 : 0;
    }
    return settings;
}

int expandYear(int year, std::int16_t dateType) {
    if (year >= 100) {
        return year;
    }
    // Type 2 breaks at 36: 35 becomes 2135 and 36 becomes 2036. Other types break at 80: 79
    // becomes 2079, 80 becomes 1980.
    if (dateType == 2) {
        return year < 36 ? year + 2100 : year + 2000;
    }
    return year < 80 ? year + 2000 : year + 1900;
}

std::optional<CalendarDate>
makeDate(int day, int month, int year, std::int16_t& dateType, const CompanyProperties& company) {
    if (dateType == 0) {
        dateType = company.DateType;
    }
    if (dateType == 2) {
        // The parts are joined in the company's order and separator and read back the same way,
        // so the order decides nothing here; a two-digit year is read with this type's window.
        return calendarDate(day, month, expandYear(year, dateType));
    }
    // Outside type 2, a day or month out of range gives the zero date, not nullopt, so the caller
    // sees no conversion error.
    if (day < 1 || day > 31 || month < 1 || month > 12) {
        return CalendarDate{};
    }
    const std::string yearText = std::to_string(year);
    // A year of fewer than four digits is widened from its first two characters: under type 1, 24
    // becomes 2024 and 5 becomes 2005.
    if (yearText.size() < 4) {
        const std::optional<int> leading = wholeNumber(yearText.substr(0, 2));
        if (!leading) {
            return std::nullopt;
        }
        year = expandYear(*leading, dateType);
    }
    return calendarDate(day, month, year);
}

CalendarDate dateFromSettingsText(std::string_view text) {
    std::string_view parts[3];
    std::size_t count = 0;
    // Splits on '-': "01-04-2024" yields three parts and stops when no dash remains; a fourth part
    // returns the zero date at once, and fewer than three fail below.
    while (true) {
        const std::size_t dash = text.find('-');
        if (count == 3) {
            return {};
        }
        parts[count++] = text.substr(0, dash);
        if (dash == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dash + 1);
    }
    if (count != 3) {
        return {};
    }
    const std::optional<int> day = wholeNumber(parts[0]);
    const std::optional<int> month = wholeNumber(parts[1]);
    const std::optional<int> year = wholeNumber(parts[2]);
    if (!day || !month || !year) {
        return {};
    }
    // With type 1 fixed, the default CompanyProperties is never consulted; "31-02-2024" makes no
    // calendar date and becomes the zero date.
    std::int16_t dateType = 1;
    return makeDate(*day, *month, *year, dateType, CompanyProperties{}).value_or(CalendarDate{});
}

double amountFromText(std::string_view text, const CompanyProperties& company) {
    const std::string_view trimmed = trimBlanks(text);
    if (!trimmed.empty() && trimmed.find_first_not_of('*') == std::string_view::npos) {
        return 1000000000000.0;
    }
    std::string amount(text);
    const std::string& grouping = company.DigitGroupingSymbol;
    if (!grouping.empty()) {
        std::string without;
        // Grouping symbols of any length are removed wherever they occur, before trimming; with
        // "," as grouping, "1,234.50" becomes "1234.50".
        for (std::size_t at = 0; at < amount.size();) {
            if (amount.compare(at, grouping.size(), grouping) == 0) {
                at += grouping.size();
            } else {
                without += amount[at++];
            }
        }
        amount = std::move(without);
    }
    amount = std::string(trimBlanks(amount));
    // With "." as grouping, "1.234,50" has become "1234,50", and its ',' turns into '.' to give
    // "1234.50".
    const std::size_t mark = amount.find_first_not_of("0123456789-");
    if (mark != std::string::npos) {
        amount[mark] = '.';
    }
    // The suffixes go after the decimal mark is set: "12.50 Dr" keeps its '.', loses " Dr" and
    // reads as 12.5.
    for (const char* side : {" Dr", " Cr"}) {
        for (std::size_t at = amount.find(side); at != std::string::npos; at = amount.find(side)) {
            amount.erase(at, 3);
        }
    }
    return parseNumber(amount).value_or(0.0);
}

} // namespace vantrel::target
