#include "vouchers/voucher_document.h"

#include "rules/value_rules.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <charconv>
#include <cstdio>

namespace vantrel::vouchers {

namespace xml = target::xml;
using target::CalendarDate;
using target::ValueKind;

namespace {

std::optional<int> digits(std::string_view text) {
    int value = 0;
    if (text.empty()) {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool isCalendarDate(const CalendarDate& date) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    return date.day <= (date.month == 2 && leap ? 29 : kDays[date.month - 1]);
}

constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

} // namespace

std::optional<CalendarDate> calendarDateOf(std::string_view text) {
    text = rules::trim(text);
    const char separator = text.find('/') != std::string_view::npos ? '/' : '-';
    const auto first = text.find(separator);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto second = text.find(separator, first + 1);
    if (second == std::string_view::npos ||
        text.find(separator, second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view a = text.substr(0, first);
    const std::string_view b = text.substr(first + 1, second - first - 1);
    const std::string_view c = text.substr(second + 1);
    const auto x = digits(a);
    const auto y = digits(b);
    const auto z = digits(c);
    if (!x || !y || !z) {
        return std::nullopt;
    }
    CalendarDate date;
    if (a.size() == 4 && separator == '-') {
        date = {*x, *y, *z};
    } else if (c.size() == 4) {
        date = {*z, *y, *x};
    } else {
        return std::nullopt;
    }
    if (!isCalendarDate(date)) {
        return std::nullopt;
    }
    return date;
}

std::string documentDate(const CalendarDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.day, date.month, date.year);
    return text;
}

std::string documentDate(std::string_view text) {
    const std::optional<CalendarDate> date = calendarDateOf(text);
    return date ? documentDate(*date) : std::string();
}

std::string longDateForm(std::string_view dateText) {
    const std::optional<CalendarDate> date = calendarDateOf(dateText);
    if (!date) {
        return {};
    }
    std::string_view suffix = "th";
    switch (date->day) {
    case 1:
    case 21:
    case 31:
        suffix = "st";
        break;
    case 2:
    case 22:
        suffix = "nd";
        break;
    case 3:
    case 23:
        suffix = "rd";
        break;
    default:
        break;
    }
    return std::to_string(date->day) + std::string(suffix) + " " +
           std::string(kMonths[date->month - 1]) + " " + std::to_string(date->year);
}

bool onOrBefore(const CalendarDate& a, const CalendarDate& b) {
    if (a.year != b.year) {
        return a.year < b.year;
    }
    if (a.month != b.month) {
        return a.month < b.month;
    }
    return a.day <= b.day;
}

pugi::xml_node addValue(pugi::xml_node parent,
                        std::string_view name,
                        const target::ElementValue& value,
                        ValueKind kind,
                        bool always) {
    return target::addElement(parent, name, value, kind, always);
}

pugi::xml_node addText(pugi::xml_node parent, std::string_view name, std::string_view text) {
    return target::addElement(parent, name, target::recordValue(text), ValueKind::Text);
}

VoucherDocument::VoucherDocument(const VoucherFrame& frame) {
    m_root = m_document.append_child(std::string(elementName(frame.type)).c_str());
    addValue(m_root, xml::kVchType, static_cast<int>(frame.type), ValueKind::WholeNumber);
    addText(m_root, xml::kVchSeriesName, frame.series);
    addValue(m_root, xml::kDate, frame.date, ValueKind::Date);
    addText(m_root, xml::kVchNo, frame.number);
    addText(m_root, xml::kMasterName1, frame.masterName1);
    addText(m_root, xml::kMasterName2, frame.masterName2);
    addValue(m_root, xml::kTmpVchSeriesCode, static_cast<long long>(frame.seriesCode),
             ValueKind::WholeNumber);
}

std::string VoucherDocument::text() const {
    return target::rawText(m_root);
}

target::Status handOver(target::EnginePort& engine, VoucherType type, const std::string& text) {
    VoucherType asked = type;
    return engine.SaveVchFromXML(asked, text);
}

} // namespace vantrel::vouchers
