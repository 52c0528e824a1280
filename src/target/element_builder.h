// Adds one value element to a record or voucher document under construction, or leaves it out
// when the value is empty for its kind: a voucher without a number carries no <VchNo>, a series
// code of 0 no <tmpVchSeriesCode>. Every master record built from the export's values and every
// voucher document goes through here, so values are escaped by the XML writer exactly once.
#pragma once

#include "target/company_settings.h"
#include "target/record_xml.h"

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vantrel::target {

// How a value is judged empty. A value of any kind may be written; the kind only decides
// when an optional element is left out.
enum class ValueKind {
    Text,        // empty when nothing but blanks
    WholeNumber, // empty when 0
    Decimal,     // empty when 0
    Date,        // empty when on or before 1 January 1900 (or blank)
    YesNo,       // empty when no; yes is true, or the text "T" (or "True")
    Any,         // never empty
};

// A value as the callers hold it: a text, a whole number, a decimal number, a yes/no, or a
// calendar date. Callers pass numbers and dates already in the form the document needs when the
// form matters (amounts rounded, dates as "dd-mm-yyyy" text); the text form of the other kinds is
// fixed here: whole numbers in decimal, decimal numbers as rules::decimalText writes them,
// yes/no as "True"/"False", a calendar date as "dd-mm-yyyy".
class ElementValue {
public:
    ElementValue(std::string_view text) : m_value(std::string(text)) {}

    ElementValue(const char* text) : m_value(std::string(text)) {}

    ElementValue(std::string text) : m_value(std::move(text)) {}

    ElementValue(int number) : m_value(std::int64_t{number}) {}

    ElementValue(long number) : m_value(std::int64_t{number}) {}

    ElementValue(long long number) : m_value(static_cast<std::int64_t>(number)) {}

    ElementValue(double number) : m_value(number) {}

    ElementValue(bool yes) : m_value(yes) {}

    ElementValue(CalendarDate date) : m_value(date) {}

    // True when the value counts as empty for `kind`:
    //   - Text: a text of blanks only; a number, yes/no or date is never empty.
    //   - WholeNumber, Decimal: a number equal to 0, or false; a text is never empty (it is
    //     written as given, so a name that happens to read "0" keeps its element).
    //   - Date: a date on or before 1900-01-01 (the zero date included); a blank text; a
    //     text "dd-mm-yyyy", "dd/mm/yyyy" or "yyyy-mm-dd" on or before 1900-01-01. A number or
    //     yes/no is never empty.
    //   - YesNo: false, a number equal to 0, or a text other than "T" and "True" (any case).
    //   - Any: never.
    // Throws rules::ValueError, naming the text, for a non-blank text of a date kind that is
    // not a calendar date in one of the three forms.
    bool isEmptyFor(ValueKind kind) const;

    // The text written into the element.
    std::string text() const;

private:
    std::variant<std::string, std::int64_t, double, bool, CalendarDate> m_value;
};

// A calendar date written "dd-mm-yyyy", "dd/mm/yyyy" or "yyyy-mm-dd" (the export's and the
// documents' forms); std::nullopt for any other text or a day the calendar does not have.
std::optional<CalendarDate> dateFromText(std::string_view text);

// Appends an element named `name` holding the value's text as the last child of `parent`,
// unless `always` is false and the value is empty for `kind` (then nothing is added). The text
// is stored as it is; the XML writer escapes it when the document is serialised.
// Returns the new element, or an empty node when nothing was added (also when `parent` is an
// empty node: adding to nothing is a harmless no-op, as in pugixml).
// Throws rules::ValueError as ElementValue::isEmptyFor does (only when `always` is false).
pugi::xml_node addElement(pugi::xml_node parent,
                          std::string_view name,
                          const ElementValue& value,
                          ValueKind kind,
                          bool always = false);

} // namespace vantrel::target
