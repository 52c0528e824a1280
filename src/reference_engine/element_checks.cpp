/*
 * Checks a record's XML against a catalogue of element shapes and parses the plain-text values
 * those elements hold. checkElements starts a recursive walk through checkBlock: each child
 * element must be named in the shape list for its level. Block elements are walked further, and
 * leaf elements may hold no child elements and only text of their kind. holdsKind does that check
 * with the same parsers (numberText, wholeNumberText, dateText, yesNoText) that callers use to
 * read values. A refusal names the element's path with list positions, quotes the offending value
 * cut to 60 bytes, and ends with the record text the caller passes in.
 */
#include "reference_engine/element_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vantrel::reference_engine {

namespace {

using target::ElementContent;
using target::ElementShape;
using target::Status;

// A value quoted in a refusal is cut here: a record may hold megabytes of text.
constexpr std::size_t kMaxQuotedBytes = 60;

// With 100 bytes of text, the first 60 are kept and "..." is added, all inside single quotes. If
// byte 60 is a UTF-8 continuation byte, the cut moves back to that character's lead byte, so the
// character is dropped whole.
std::string quotedValue(std::string_view text) {
    std::string quoted = "'";
    if (text.size() > kMaxQuotedBytes) {
        std::size_t cut = kMaxQuotedBytes;
        // Never split a UTF-8 sequence: step back over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        quoted.append(text.substr(0, cut)).append("...");
    } else {
        quoted.append(text);
    }
    quoted += '\'';
    return quoted;
}

// For example, "" and "Item" give "Item", while "Voucher" and "Item" give "Voucher/Item".
std::string placeOf(std::string_view parent, std::string_view element) {
    std::string place(parent);
    if (!place.empty()) {
        place += '/';
    }
    place += element;
    return place;
}

// Only ASCII letters are folded.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The length is checked before the digits, so "007" fails a 1..2 range. With at most four digits,
// value stays far below int overflow.
std::optional<int> digitsIn(std::string_view text, std::size_t minimum, std::size_t maximum) {
    if (text.size() < minimum || text.size() > maximum) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The kind's name as a refusal states it.
const char* kindText(ElementContent content) {
    switch (content) {
    case ElementContent::Number:
        return "is not a number";
    case ElementContent::WholeNumber:
        return "is not a whole number";
    case ElementContent::Date:
        return "is not a date (dd-mm-yyyy or dd/mm/yyyy)";
    case ElementContent::YesNo:
        return "is not True or False";
    case ElementContent::Elements:
    case ElementContent::Text:
        break;
    }
    return "is not valid";
}

// Blank text passes any kind, in line with numberText and yesNoText reading blank as 0 and false.
// Text and Elements content always passes.
bool holdsKind(ElementContent content, std::string_view text) {
    if (trimmedText(text).empty()) {
        return true;
    }
    switch (content) {
    case ElementContent::Number:
        return numberText(text).has_value();
    case ElementContent::WholeNumber:
        return wholeNumberText(text).has_value();
    case ElementContent::Date:
        return dateText(text).has_value();
    case ElementContent::YesNo:
        return yesNoText(text).has_value();
    case ElementContent::Elements:
    case ElementContent::Text:
        break;
    }
    return true;
}

// The shapes are a few levels deep, and an element the catalogue does not know ends the walk, so
// the recursion is bounded by the catalogue, not by the record.
Status checkBlock(const pugi::xml_node& node,
                  std::span<const ElementShape> children,
                  const std::string& place,
                  std::string_view record) {
    // Positions of list entries among their siblings of the same name, for the refusal text.
    std::vector<std::pair<const ElementShape*, int>> positions;
    for (const pugi::xml_node& child : node.children()) {
        // Whitespace between elements is allowed, and any other text is refused. At the root the
        // path falls back to the node's own name.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            if (!trimmedText(child.value()).empty()) {
                return Status::refused((place.empty() ? std::string(node.name()) : place) +
                                       " holds the text " + quotedValue(child.value()) +
                                       " where only elements belong" + std::string(record));
            }
            continue;
        }
        // Comments, processing instructions and other non-element nodes are skipped.
        if (child.type() != pugi::node_element) {
            continue;
        }
        const ElementShape* shape = target::findChild(children, child.name());
        if (shape == nullptr) {
            return Status::refused("Unknown element <" + std::string(child.name()) + ">" +
                                   (place.empty() ? "" : " at " + place) + std::string(record));
        }
        std::string childPlace = placeOf(place, shape->name);
        // Positions are counted per shape and start at 1, so the third repeating sibling of one
        // shape is reported as "Name[3]". The vector is local, so counting restarts under each
        // parent.
        if (shape->repeats) {
            auto found = std::find_if(positions.begin(), positions.end(),
                                      [shape](const auto& entry) { return entry.first == shape; });
            if (found == positions.end()) {
                positions.emplace_back(shape, 0);
                found = positions.end() - 1;
            }
            childPlace += "[" + std::to_string(++found->second) + "]";
        }
        // Block elements recurse, and the first refusal found deep down is returned unchanged.
        if (shape->content == ElementContent::Elements) {
            if (Status s = checkBlock(child, shape->children, childPlace, record); !s.ok) {
                return s;
            }
            continue;
        }
        // A leaf that holds a child element is refused even when the catalogue knows that child's
        // name elsewhere.
        const pugi::xml_node inner =
            child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        if (inner) {
            return Status::refused("Unknown element <" + std::string(inner.name()) + "> at " +
                                   childPlace + std::string(record));
        }
        // text() reads the first text or CDATA child, and gives "" when there is none.
        const std::string_view text = child.text().get();
        if (!holdsKind(shape->content, text)) {
            return Status::refused(childPlace + " " + quotedValue(text) + " " +
                                   kindText(shape->content) + std::string(record));
        }
    }
    return Status::success();
}

} // namespace

std::string_view trimmedText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Blank text reads as 0.0, and one leading '+' is dropped. After the character filter, from_chars
// must consume the whole text, so "12.50" gives 12.5, while "1e5" fails the filter and "1-2" stops
// early at "1" and is refused.
std::optional<double> numberText(std::string_view text) {
    text = trimmedText(text);
    if (text.empty()) {
        return 0.0;
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    // from_chars would also read "inf", "nan" and "1e5"; amounts are written in plain decimals.
    for (const char c : text) {
        if ((c < '0' || c > '9') && c != '.' && c != '-') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "12.0" gives 12, "12.5" is refused, and blank text gives 0 through numberText.
std::optional<int> wholeNumberText(std::string_view text) {
    const std::optional<double> value = numberText(text);
    if (!value || *value != std::trunc(*value) ||
        std::fabs(*value) > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// The text needs exactly two separators of one kind, a day and month of one or two digits, and a
// year of exactly four. "5-4-2024" gives day 5, month 4, year 2024, and "1-2/3-2024" is refused
// for mixing separators. Leap years follow the Gregorian rule, so 29-02-2000 passes and 29-02-1900
// is refused.
std::optional<CalendarDay> dateText(std::string_view text) {
    text = trimmedText(text);
    const auto first = text.find_first_of("-/");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const char separator = text[first];
    const auto second = text.find(separator, first + 1);
    if (second == std::string_view::npos ||
        text.find_first_of("-/", second + 1) != std::string_view::npos ||
        text.find(separator == '-' ? '/' : '-') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto day = digitsIn(text.substr(0, first), 1, 2);
    const auto month = digitsIn(text.substr(first + 1, second - first - 1), 1, 2);
    const auto year = digitsIn(text.substr(second + 1), 4, 4);
    if (!day || !month || !year || *month < 1 || *month > 12 || *day < 1) {
        return std::nullopt;
    }
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    const int last = *month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(*month - 1)];
    if (*day > last) {
        return std::nullopt;
    }
    return CalendarDay{*day, *month, *year};
}

// Blank text is false. The match ignores ASCII case, so "yes" and "-1" are true and "2" is
// refused.
std::optional<bool> yesNoText(std::string_view text) {
    text = trimmedText(text);
    if (text.empty()) {
        return false;
    }
    for (const std::string_view yes : {"True", "T", "Yes", "Y", "1", "-1"}) {
        if (equalsIgnoringCase(text, yes)) {
            return true;
        }
    }
    for (const std::string_view no : {"False", "F", "No", "N", "0"}) {
        if (equalsIgnoringCase(text, no)) {
            return false;
        }
    }
    return std::nullopt;
}

// The path starts empty, so elements directly under the root are named without a prefix.
Status checkElements(const pugi::xml_node& root,
                     std::span<const ElementShape> children,
                     std::string_view record) {
    return checkBlock(root, children, std::string(), record);
}

// The first child with that name is read and trimmed. An absent or blank child is refused as
// "place/element not given", and `value` is left empty.
Status requireValue(const pugi::xml_node& node,
                    std::string_view element,
                    std::string_view place,
                    std::string_view record,
                    std::string& value) {
    value = std::string(trimmedText(node.child(std::string(element).c_str()).text().get()));
    if (value.empty()) {
        return Status::refused(placeOf(place, element) + " not given" + std::string(record));
    }
    return Status::success();
}

} // namespace vantrel::reference_engine
