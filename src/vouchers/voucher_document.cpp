/*
 * Builds what every voucher document shares: dates read through the target's date parser and
 * written either as "dd-mm-yyyy" or in a long spoken form, a frame of fixed elements under a root
 * named by the voucher type, and the hand-over of the finished text to the engine. Values reach
 * the document only through the target element builder, and addText turns text into a record value
 * first.
 */
#include "vouchers/voucher_document.h"

#include "rules/value_rules.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <cstdio>

namespace vantrel::vouchers {

namespace xml = target::xml;
using target::CalendarDate;
using target::ValueKind;

namespace {

// Indexed by month minus one, so month 3 gives "March".
constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

} // namespace

std::optional<CalendarDate> calendarDateOf(std::string_view text) {
    // The text is trimmed first, so a date padded with blanks still reads.
    return target::dateFromText(rules::trim(text));
}

std::string documentDate(const CalendarDate& date) {
    char text[32];
    // Day 5, month 3, year 2025 gives "05-03-2025".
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
    // Only the listed days change the suffix, so 11, 12 and 13 keep "th": day 12, month 3, year
    // 2025 gives "12th March 2025".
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
    return a <= b;
}

pugi::xml_node addValue(pugi::xml_node parent,
                        std::string_view name,
                        const target::ElementValue& value,
                        ValueKind kind,
                        bool always) {
    // The always flag is passed to the builder unchanged.
    return target::addElement(parent, name, value, kind, always);
}

pugi::xml_node addText(pugi::xml_node parent, std::string_view name, std::string_view text) {
    return target::addElement(parent, name, target::recordValue(text), ValueKind::Text);
}

VoucherDocument::VoucherDocument(const VoucherFrame& frame) {
    // The root is appended first and becomes the document's only element; the children below
    // follow it in a fixed order.
    m_root = m_document.append_child(std::string(elementName(frame.type)).c_str());
    addValue(m_root, xml::kVchType, static_cast<int>(frame.type), ValueKind::WholeNumber);
    addText(m_root, xml::kVchSeriesName, frame.series);
    addValue(m_root, xml::kDate, frame.date, ValueKind::Date);
    addText(m_root, xml::kVchNo, frame.number);
    addText(m_root, xml::kMasterName1, frame.masterName1);
    addText(m_root, xml::kMasterName2, frame.masterName2);
    // Widened to long long for the element value and written as a whole number.
    addValue(m_root, xml::kTmpVchSeriesCode, static_cast<long long>(frame.seriesCode),
             ValueKind::WholeNumber);
}

std::string VoucherDocument::text() const {
    return target::rawText(m_root);
}

target::Status handOver(target::EnginePort& engine, VoucherType type, const std::string& text) {
    // The engine takes the type by reference, so the copy keeps the caller's value unchanged.
    VoucherType asked = type;
    return engine.SaveVchFromXML(asked, text);
}

} // namespace vantrel::vouchers
