// The rows of the end-of-run summary: one per kind of record the run met, saying how many were
// read and what became of them. Plain C++, built from the run's per-kind counts, so the dialog
// does not care where the numbers come from.
#pragma once

#include "conversion/conversion_log.h"
#include "conversion/import_counts.h"
#include "conversion/run_summary.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vantrel::gui {

struct SummaryRow {
    std::string kind;
    std::size_t read = 0;
    std::size_t saved = 0;
    std::size_t refusedByEngine = 0;
    std::size_t refusedBeforeSaving = 0; // not handed over: a rule or an error stopped it
    std::size_t skipped = 0;             // left out by rule (a mapped group, the main store)

    bool operator==(const SummaryRow&) const = default;
};

// One row per kind with anything read, in the order the run imports them.
std::vector<SummaryRow>
summaryRows(const std::map<conversion::RecordKind, conversion::ImportCounts>& counts);

// The run's summary as the window shows it: the kinds, then each voucher type indented under
// them; what was not sent counts both the rules' checks and the errors.
std::vector<SummaryRow> summaryRows(const conversion::RunSummary& summary);

} // namespace vantrel::gui
