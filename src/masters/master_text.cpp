/*
 * Turns the store's most recent query error into log text, using a fixed phrase when the store
 * reported none.
 */
#include "masters/master_text.h"

#include "source/marg_store.h"

namespace vantrel::masters {

std::string lastStoreError(const source::MargStore& store) {
    const std::string_view description = store.lastQueryError();
    return description.empty() ? std::string("the query failed") : std::string(description);
}

} // namespace vantrel::masters
