#include "conversion/account_group_mapping.h"

namespace vantrel::conversion {

std::optional<std::string> mappedPelmGroup(const AccountGroupMapping& mapping,
                                           std::string_view margGroup) {
    const std::string* value = mapping.find(margGroup);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The second field of the value split at "|": a "|" inside either name shifts or cuts it,
    // and the importers have always read the mapping this way.
    const std::size_t first = value->find('|');
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t second = value->find('|', first + 1);
    return value->substr(first + 1,
                         second == std::string::npos ? std::string::npos : second - first - 1);
}

} // namespace vantrel::conversion
