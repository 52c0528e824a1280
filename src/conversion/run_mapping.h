// The names a run gave the Marg records in the Pelm company: the ledger and item names by Marg
// code, each ledger's Marg group, the account groups mapped onto existing Pelm groups, and the
// Pelm material centre of each Marg godown. The run releases its caches at its end, so it keeps
// this copy first; a later reconciliation pairs Marg and Pelm records by it.
#pragma once

#include "conversion/conversion_context.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::conversion {

struct RunMapping {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    Pairs ledgerNames;     // Marg account code -> Pelm ledger name
    Pairs ledgerGroups;    // Marg account code -> Marg group name
    Pairs itemNames;       // Marg item code -> Pelm item name
    Pairs groupMapping;    // Marg group name -> the Pelm group that takes its ledgers
    Pairs materialCentres; // Marg godown code -> Pelm material centre

    bool empty() const {
        return ledgerNames.empty() && ledgerGroups.empty() && itemNames.empty() &&
               groupMapping.empty() && materialCentres.empty();
    }
};

// A copy of what the context holds now.
RunMapping captureMapping(const ConversionContext& ctx);

// CSV with a header line "cache,marg,pelm", one line per pair; the caches are named "ledger",
// "ledger group", "item", "account group" and "material centre".
std::string mappingCsv(const RunMapping& mapping);

// Reads what mappingCsv wrote. std::nullopt, with `error` naming the line, when a line is not
// three fields or names no known cache.
std::optional<RunMapping> parseMappingCsv(std::string_view text, std::string& error);

// The fields of one CSV line (quoted fields may hold commas and doubled quotes).
std::vector<std::string> csvFields(std::string_view line);

} // namespace vantrel::conversion
