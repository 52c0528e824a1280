#include "masters/master_text.h"

#include "source/marg_store.h"

namespace vantrel::masters {

std::string withoutRecordBreaks(std::string_view value) {
    std::string kept;
    kept.reserve(value.size());
    for (const char c : value) {
        // Codes 2 and 10 are the import rules' own. The other control characters go too: XML
        // cannot carry them (a writer would emit a reference no conforming parser accepts),
        // and a carriage return would reach the engine as a line feed. Tab stays.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            continue;
        }
        kept += c;
    }
    return kept;
}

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
