// What every voucher document shares: its frame (root element named by the voucher type, then
// type, series, date, number, the two master names and the series code), the long date form the
// window shows while vouchers are imported, the date order test, and the hand-over to the
// engine. Values enter the document through the element builder, so the XML writer escapes them
// exactly once.
#pragma once

#include "target/company_settings.h"
#include "target/engine.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::vouchers {

// A calendar date written "dd-mm-yyyy" or "dd/mm/yyyy" (as voucher documents carry them) or
// "yyyy-mm-dd" (as the store gives them); std::nullopt for a blank text or anything else.
std::optional<target::CalendarDate> calendarDateOf(std::string_view text);

// "dd-mm-yyyy", the form of every date in a voucher document.
std::string documentDate(const target::CalendarDate& date);
// The same from a date text calendarDateOf reads; "" for a text that is no date.
std::string documentDate(std::string_view text);

// "21st March 2025": the day, its suffix ("st" for 1, 21, 31; "nd" for 2, 22; "rd" for 3, 23;
// "th" otherwise), a blank, the month's name and the year. "" for a text that is no date.
std::string longDateForm(std::string_view dateText);

// True when `a` is on or before `b` as calendar dates.
bool onOrBefore(const target::CalendarDate& a, const target::CalendarDate& b);

// The frame of one voucher. Texts are export values as read: they are cleaned (record values)
// on their way into the document.
struct VoucherFrame {
    VoucherType type = 0;
    std::string series;
    std::string date; // "dd-mm-yyyy"
    std::string number;
    std::string masterName1; // inventory vouchers only
    std::string masterName2; // inventory vouchers only
    std::int32_t seriesCode = 0;
};

// One voucher document under construction. The root is the document's only element; the text
// handed to the engine is the root serialised on its own, without a declaration or indentation.
class VoucherDocument {
public:
    // REQUIRES: elementName(frame.type) is not empty.
    explicit VoucherDocument(const VoucherFrame& frame);

    pugi::xml_node root() const { return m_root; }

    // The text for the engine.
    std::string text() const;

private:
    pugi::xml_document m_document;
    pugi::xml_node m_root;
};

// Adds one value element as the builder does, cleaning a text value first (record value: no
// character of code 2, no line feed).
pugi::xml_node addValue(pugi::xml_node parent,
                        std::string_view name,
                        const target::ElementValue& value,
                        target::ValueKind kind,
                        bool always = false);
pugi::xml_node addText(pugi::xml_node parent, std::string_view name, std::string_view text);

// Hands the document to the engine. A voucher counts as saved only when the engine answers ok
// with an empty message; the status says what it answered.
target::Status handOver(target::EnginePort& engine, VoucherType type, const std::string& text);

} // namespace vantrel::vouchers
