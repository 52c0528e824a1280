// How the reference engine reads the values of a record it is handed, and the check that every
// element of a record is one the engine knows, in a place it may stand, holding what it must
// (the catalogue of target/xml_names.h).
#pragma once

#include "target/engine.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::reference_engine {

// The text without the blanks, tabs and line breaks around it.
std::string_view trimmedText(std::string_view text);

// A number: optional sign, digits, optional fraction; blanks around it are ignored and a blank
// text reads 0. nullopt for anything else, and for infinities and NaN.
std::optional<double> numberText(std::string_view text);

// A number without a fraction that fits an int ("30" and "30.00" alike); a blank text reads 0.
std::optional<int> wholeNumberText(std::string_view text);

struct CalendarDay {
    int day = 0;
    int month = 0;
    int year = 0;
};

// A calendar date written "dd-mm-yyyy" or "dd/mm/yyyy" (one or two digits for day and month,
// four for the year); nullopt for anything else, including blank text and 31-02-2025.
std::optional<CalendarDay> dateText(std::string_view text);

// True or False, also T/F, Yes/No, Y/N, 1/0/-1, case ignored; blank reads false.
std::optional<bool> yesNoText(std::string_view text);

// Checks every element under `root` against `children`, the elements `root` may hold: each
// must be known there, a block must hold elements only, and a value must be of its kind (a
// blank value always is). `record` ends every refusal and names the record (" in voucher
// Main/12"). A refusal names the element's place below the root ("ItemEntries/ItemDetail[2]/Amt")
// and the value it holds.
target::Status checkElements(const pugi::xml_node& root,
                             std::span<const target::ElementShape> children,
                             std::string_view record);

// The value of a required element of `node`: present and not blank. A refusal names the
// element's place (`place` is the path to `node`, empty for the root) and `record`.
target::Status requireValue(const pugi::xml_node& node,
                            std::string_view element,
                            std::string_view place,
                            std::string_view record,
                            std::string& value);

} // namespace vantrel::reference_engine
