// How many records a run read of one kind, and what became of each.
#pragma once

#include <cstddef>

namespace vantrel::conversion {

// What one importer did: rows read, records the engine saved, records it refused, records
// abandoned by an error before or while they were handed over, and rows a rule leaves out (a
// group mapped onto a Pelm group, the main store).
struct ImportCounts {
    std::size_t read = 0;
    std::size_t saved = 0;
    std::size_t refused = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    // Of the refused: records the company already held (an earlier run saved them). They are
    // converted all the same, so a run repeated after an interruption can say so.
    std::size_t alreadyPresent = 0;

    ImportCounts& operator+=(const ImportCounts& other) {
        read += other.read;
        saved += other.saved;
        refused += other.refused;
        failed += other.failed;
        skipped += other.skipped;
        alreadyPresent += other.alreadyPresent;
        return *this;
    }

    // Every row read is accounted for exactly once.
    bool balances() const { return read == saved + refused + failed + skipped; }
};

} // namespace vantrel::conversion
