// The account-group mapping a run holds: which Marg groups are not created in Pelm because an
// existing Pelm group takes their ledgers. The dialog that builds it lives in the application.
#pragma once

#include "source/keyed_collection.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::conversion {

// Marg group name -> the Marg group name, "|", the Pelm group name. Keys compare without
// regard to case (ASCII letters); a missing key means the group is not mapped. Neither name is
// escaped.
using AccountGroupMapping = source::KeyedCollection<std::string>;

// The Pelm group a Marg group is mapped to, or std::nullopt when the group is not mapped: the
// second field of the value split at "|", so a "|" inside a Pelm group name ends the name there.
std::optional<std::string> mappedPelmGroup(const AccountGroupMapping& mapping,
                                           std::string_view margGroup);

} // namespace vantrel::conversion
