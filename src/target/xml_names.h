// The names of the engine's records, once: the longest name a master may carry.
#pragma once

#include <cstddef>

namespace vantrel::target {

// Names of account groups, ledgers, items, bill sundries, brokers and voucher parties are at
// most this many characters (not bytes); the engine refuses longer ones.
inline constexpr std::size_t kMaxNameCharacters = 40;

} // namespace vantrel::target
