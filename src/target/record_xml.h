// How a value enters an engine record, and how a finished record or voucher document is written
// out: the two text rules every master importer and the voucher builder share.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace vantrel::target {

// A raw export value as a record carries it: without the characters of code 2 and line feeds,
// which never reach the engine, and without any other control character but the tab, which
// XML 1.0 cannot carry (a writer would emit a reference no conforming parser accepts, and a
// carriage return would reach the engine as a line feed). Nothing is escaped here: "&", "<" and
// ">" stay as the data holds them and the XML writer escapes them once, so the engine reads back
// exactly this text.
std::string recordValue(std::string_view raw);

// The one rule for the characters of a master name, which the engine and the converter share:
// a name holds no control character at all, a TAB and line breaks included.
bool isNameCharacter(char c);

// A raw export value as a master name: recordValue, every TAB made a blank, trimmed. Notes and
// addresses keep their TABs; a name never does, because the engine refuses it.
std::string recordName(std::string_view raw);

// The element serialised on its own, on one line, without an XML declaration and without
// indentation: the text handed to the engine.
std::string rawText(const pugi::xml_node& element);

// Appends <element>text</element> as the last child of `parent`; the text as it stands.
// REQUIRES: `element` is NUL-terminated (the catalogue's names are).
pugi::xml_node appendText(pugi::xml_node parent, std::string_view element, std::string_view text);

} // namespace vantrel::target
