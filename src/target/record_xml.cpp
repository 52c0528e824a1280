/*
 * Strips control characters from export values before they enter engine records and trims them for
 * master names, using pugixml to serialise elements and append text children.
 */
#include "target/record_xml.h"

#include "rules/value_rules.h"

#include <sstream>

namespace vantrel::target {

std::string recordValue(std::string_view raw) {
    std::string kept;
    kept.reserve(raw.size());
    for (const char c : raw) {
        // Only bytes below 0x20 are dropped, and never a tab; bytes of 0x80 and above stay, so
        // UTF-8 sequences survive.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            continue;
        }
        kept += c;
    }
    return kept;
}

bool isNameCharacter(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 0x20 && code != 0x7F;
}

std::string recordName(std::string_view raw) {
    std::string name = recordValue(raw);
    for (char& c : name) {
        if (c == '\t') {
            c = ' ';
        }
    }
    // Tabs become blanks before trimming, so tabs at either end are trimmed away too.
    return std::string(rules::trim(name));
}

std::string rawText(const pugi::xml_node& element) {
    std::ostringstream text;
    element.print(text, "", pugi::format_raw, pugi::encoding_utf8);
    return text.str();
}

pugi::xml_node appendText(pugi::xml_node parent, std::string_view element, std::string_view text) {
    pugi::xml_node child = parent.append_child(element.data());
    child.text().set(std::string(text).c_str());
    return child;
}

} // namespace vantrel::target
