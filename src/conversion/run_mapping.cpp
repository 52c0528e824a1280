/*
 * Copies the run's name caches out of the conversion context into a RunMapping of string pairs,
 * then writes that mapping as three-column CSV and reads it back. The writer and the reader both
 * rely on kCacheNames and cachesOf having the same order: entry i of one names the vector that
 * entry i of the other points at. parseMappingCsv first cuts the text into logical lines, where a
 * line break inside quotes stays part of a field. It then hands each line to csvFields.
 */
#include "conversion/run_mapping.h"

#include "conversion/run_summary.h"

#include <array>

namespace vantrel::conversion {

namespace {

// The order must match cachesOf. The first CSV column is looked up here to choose the vector a
// pair goes into.
constexpr std::array<std::string_view, 5> kCacheNames = {
    "ledger", "ledger group", "item", "account group", "material centre"};

std::array<RunMapping::Pairs*, 5> cachesOf(RunMapping& m) {
    return {&m.ledgerNames, &m.ledgerGroups, &m.itemNames, &m.groupMapping, &m.materialCentres};
}

} // namespace

RunMapping captureMapping(const ConversionContext& ctx) {
    RunMapping m;
    for (const auto& e : ctx.names.ledgerNames) {
        m.ledgerNames.emplace_back(e.key, e.value);
    }
    for (const auto& e : ctx.names.ledgerGroups) {
        m.ledgerGroups.emplace_back(e.key, e.value);
    }
    for (const auto& e : ctx.names.itemNames) {
        m.itemNames.emplace_back(e.key, e.value);
    }
    for (const auto& e : ctx.groupMapping) {
        // Only groups for which mappedPelmGroup yields a Pelm group are kept. Any other group
        // leaves no pair.
        if (auto pelm = mappedPelmGroup(ctx.groupMapping, e.key)) {
            m.groupMapping.emplace_back(e.key, *pelm);
        }
    }
    for (const auto& e : ctx.materialCentres) {
        m.materialCentres.emplace_back(e.key, e.value.name);
    }
    return m;
}

std::string mappingCsv(const RunMapping& mapping) {
    std::string out = "cache,marg,pelm\n";
    // cachesOf needs a non-const mapping, so the pairs are read from a copy.
    RunMapping copy = mapping;
    const auto caches = cachesOf(copy);
    for (std::size_t i = 0; i < caches.size(); ++i) {
        for (const auto& [marg, pelm] : *caches[i]) {
            out += csvField(kCacheNames[i]) + ',' + csvField(marg) + ',' + csvField(pelm) + '\n';
        }
    }
    return out;
}

std::vector<std::string> csvFields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote, so `a""b` gives a"b.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::optional<RunMapping> parseMappingCsv(std::string_view text, std::string& error) {
    RunMapping mapping;
    const auto caches = cachesOf(mapping);
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // A quoted name may hold a line break: a line ends only outside quotes.
        std::size_t end = start;
        bool quoted = false;
        while (end < text.size() && (quoted || text[end] != '\n')) {
            // A doubled quote flips the flag twice and so leaves it unchanged.
            quoted = text[end] == '"' ? !quoted : quoted;
            ++end;
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // The first logical line is the header and is skipped without being checked, and so are
        // blank lines and a lone carriage return. lineNumber counts logical lines, so after a
        // quoted line break it falls behind the file's physical line count.
        if (++lineNumber == 1 || line.empty() || line == "\r") {
            continue;
        }
        const std::vector<std::string> fields = csvFields(line);
        std::size_t cache = kCacheNames.size();
        for (std::size_t i = 0; i < kCacheNames.size(); ++i) {
            if (!fields.empty() && fields[0] == kCacheNames[i]) {
                cache = i;
            }
        }
        if (fields.size() != 3 || cache == kCacheNames.size()) {
            error = "line " + std::to_string(lineNumber) +
                    " is not \"cache,marg,pelm\" with a known cache";
            return std::nullopt;
        }
        caches[cache]->emplace_back(fields[1], fields[2]);
    }
    return mapping;
}

} // namespace vantrel::conversion
