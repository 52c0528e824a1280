// What one import run did with every kind of record, in a form any front end can show (the
// command line prints it, writes it as JSON; the window shows it as a table). Plain data: no
// user-interface types.
#pragma once

#include "conversion/conversion_log.h"
#include "conversion/import_counts.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vantrel::conversion {

// One line of the summary: a master kind, or a voucher type.
struct SummaryRow {
    std::string kind; // "Ledger", "Inventory Voucher", or a voucher type's name ("Sales")
    std::size_t read = 0;
    std::size_t saved = 0;
    std::size_t refusedByEngine = 0;
    std::size_t refusedBeforeSaving = 0; // the checks that keep a voucher from the engine
    std::size_t failed = 0;              // abandoned by an error while converting
    std::size_t skipped = 0;             // left out by a rule
    // Of `saved`, journals carrying the postings of an invoice that was not saved: the invoice
    // shows as refused in its own row, its postings here.
    std::size_t fromRefusedInvoices = 0;

    // Every record read ended one way: read = saved + refused + failed + skipped.
    bool balances() const {
        return read == saved + refusedByEngine + refusedBeforeSaving + failed + skipped;
    }
};

struct RunSummary {
    std::vector<SummaryRow> kinds;        // in the order the run met them
    std::vector<SummaryRow> voucherTypes; // by type name
    // The rows whose counts do not add up; empty when every row balances. A row here is a
    // fault of the program, never of the data.
    std::vector<std::string> unbalanced;

    bool identityHolds() const { return unbalanced.empty(); }
};

SummaryRow summaryRow(std::string kind, const ImportCounts& counts);

// The summary of a run's counts. Kinds come in the order of RecordKind.
RunSummary summarizeRun(const std::map<RecordKind, ImportCounts>& counts,
                        const std::map<std::string, ImportCounts>& voucherTypeCounts);

// The summary as a JSON object: {"identityHolds": .., "unbalanced": [..], "kinds": [..],
// "voucherTypes": [..]}, each row an object of the fields above.
std::string summaryJson(const RunSummary& summary);

// The summary as an aligned text table for a terminal, kinds then voucher types.
std::string summaryTable(const RunSummary& summary);

// Every entry of the log that concerns one record, as CSV with a header line: kind, cause,
// source table, source key, name, reason, the entry's text. Fields are quoted where needed.
std::string refusalsCsv(const ConversionLog& log);

// A CSV field: quoted, with inner quotes doubled, when it holds a comma, a quote or a line
// break.
std::string csvField(std::string_view text);

// A JSON string literal of `text` (UTF-8 passed through, control characters escaped).
std::string jsonString(std::string_view text);

} // namespace vantrel::conversion
