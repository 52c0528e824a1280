/*
 * Turns a run's counts into the display rows of the summary dialog, in two ways. The first reads a
 * per-kind map of raw counts and orders it by a fixed import order. The second reads a finished
 * run summary, listing its kinds followed by its voucher types, indented. Both leave out any kind
 * with nothing read.
 */
#include "app/gui/run_summary_rows.h"

namespace vantrel::gui {

std::vector<SummaryRow>
summaryRows(const std::map<conversion::RecordKind, conversion::ImportCounts>& counts) {
    using conversion::RecordKind;
    // Rows follow this list, not the map's enum order. A kind missing from the list never gets a
    // row.
    static constexpr RecordKind kRunOrder[] = {
        RecordKind::MaterialCentre, RecordKind::AccountGroup,     RecordKind::Item,
        RecordKind::Ledger,         RecordKind::Broker,           RecordKind::SaleType,
        RecordKind::PurchaseType,   RecordKind::BillSundry,       RecordKind::InventoryVoucher,
        RecordKind::AccountingVoucher,
    };
    std::vector<SummaryRow> rows;
    for (RecordKind kind : kRunOrder) {
        const auto found = counts.find(kind);
        if (found == counts.end() || found->second.read == 0) {
            continue;
        }
        const conversion::ImportCounts& c = found->second;
        // The raw failed count fills the not-sent column, since these counts carry no separate
        // figure for refusals before saving.
        rows.push_back({std::string(conversion::kindName(kind)), c.read, c.saved, c.refused,
                        c.failed, c.skipped});
    }
    return rows;
}

std::vector<SummaryRow> summaryRows(const conversion::RunSummary& summary) {
    std::vector<SummaryRow> rows;
    const auto add = [&rows](const conversion::SummaryRow& row, std::string_view indent) {
        if (row.read == 0) {
            return;
        }
        // Four spaces of indent mark a voucher type. Refusals before saving and failures are added
        // into one not-sent count: for example, 2 and 3 show as 5.
        rows.push_back({std::string(indent) + row.kind, row.read, row.saved, row.refusedByEngine,
                        row.refusedBeforeSaving + row.failed, row.skipped});
    };
    for (const conversion::SummaryRow& row : summary.kinds) {
        add(row, "");
    }
    for (const conversion::SummaryRow& row : summary.voucherTypes) {
        add(row, "    ");
    }
    return rows;
}

} // namespace vantrel::gui
