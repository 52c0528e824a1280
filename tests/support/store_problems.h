// What a test reads of the store's problems: their descriptions, one per line, for a failure
// message or a comparison.
#pragma once

#include "source/marg_store.h"

#include <optional>
#include <string>

namespace vantrel::testing {

// The descriptions of the store's problems of `kind` (of every kind but the index statements
// that fail on every opening when none is given), each followed by a line feed.
inline std::string
problemText(const source::MargStore& store,
            std::optional<source::StoreProblem::Kind> kind = std::nullopt) {
    std::string text;
    for (const source::StoreProblem& problem : store.problems()) {
        const bool wanted = kind ? problem.kind == *kind
                                 : problem.kind != source::StoreProblem::Kind::Index;
        if (wanted) {
            text += problem.description + "\n";
        }
    }
    return text;
}

} // namespace vantrel::testing
