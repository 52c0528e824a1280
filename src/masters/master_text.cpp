#include "masters/master_text.h"

#include "source/marg_store.h"

namespace vantrel::masters {

std::string lastStoreError(const source::MargStore& store) {
    constexpr std::string_view kFrame = "Error : ";
    std::string_view text = store.errorText();
    if (!text.empty() && text.back() == '_') {
        text.remove_suffix(1);
    }
    // A description may itself hold "_", so the entry is found by its beginning.
    const auto start = text.rfind(kFrame);
    if (start == std::string_view::npos) {
        return "the query failed";
    }
    return std::string(text.substr(start + kFrame.size()));
}

} // namespace vantrel::masters
