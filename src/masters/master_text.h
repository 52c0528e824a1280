// Small text rules the master importers share: what a value loses before it enters a master
// record, and how a failed store query is described in the log.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::source {
class MargStore;
}

namespace vantrel::masters {

// The value without the characters of code 2 and line feeds (code 10), which the import rules
// strip from every record, nor any other control character but tab, which XML cannot carry.
// The value is otherwise unchanged; the XML writer escapes "&", "<" and ">" once when the
// record is serialised.
std::string withoutRecordBreaks(std::string_view value);

// The description of the store's most recent failed query ("Error : <description>_" without its
// frame), or "the query failed" when the store recorded none.
std::string lastStoreError(const source::MargStore& store);

} // namespace vantrel::masters
