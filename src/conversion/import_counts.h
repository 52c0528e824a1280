// How many records a run read of one kind, and what became of each.
#pragma once

#include <cstddef>

namespace vantrel::conversion {

// What one importer did: rows read, records the engine saved, records it refused, records
// abandoned by an error before or while they were handed over, and rows a rule leaves out (a
// group mapped onto a Pelm group, the main store, a voucher outside the range or
// one the inventory phase saved).
struct ImportCounts {
    std::size_t read = 0;
    std::size_t saved = 0;
    std::size_t refused = 0;
    // Of `refused`, those a check of the rules kept from the engine (never handed over).
    std::size_t refusedBeforeSaving = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    // Of `saved`, the accounting vouchers that carry the postings of an invoice the inventory
    // phase could not save.
    std::size_t savedFromRefusedInvoices = 0;
    // Of the refused: records the company already held (an earlier run saved them). They are
    // converted all the same, so a run repeated after an interruption can say so.
    std::size_t alreadyPresent = 0;

    ImportCounts& operator+=(const ImportCounts& other) {
        read += other.read;
        saved += other.saved;
        refused += other.refused;
        refusedBeforeSaving += other.refusedBeforeSaving;
        failed += other.failed;
        skipped += other.skipped;
        savedFromRefusedInvoices += other.savedFromRefusedInvoices;
        alreadyPresent += other.alreadyPresent;
        return *this;
    }

    // Every row read is accounted for exactly once.
    bool balances() const { return read == saved + refused + failed + skipped; }
};

} // namespace vantrel::conversion
