// How a failed store query is described in a master importer's log entry.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::source {
class MargStore;
}

namespace vantrel::masters {

// The description of the store's most recent failed query, or "the query failed" when the store
// recorded none.
std::string lastStoreError(const source::MargStore& store);

} // namespace vantrel::masters
