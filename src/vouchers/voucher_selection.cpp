/*
 * Builds the run's voucher key lists from the Marg store by running SQL over `mdis` and `Gledger`.
 * It also counts the rows and vouchers those lists leave out, and lists the vouchers that have no
 * date at all. The caller owns the `KeyedSet` objects: the two inventory passes fill `keys` and
 * `codes`, and that `codes` set is what the accounting selection receives as `inventoryCodes`. The
 * range bounds are always bound as ISO date text, and progress is reported to the caller's user
 * interface as rows are read.
 */
#include "vouchers/voucher_selection.h"

#include "rules/value_rules.h"
#include "source/marg_store.h"
#include "vouchers/voucher_document.h"
#include "vouchers/voucher_types.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace vantrel::vouchers {

namespace {

constexpr std::string_view kInventoryCaption = "Getting Inv Vch Details..";
constexpr std::string_view kAccountingCaption = "Getting Acc Vch Details..";
// The status and progress are refreshed after every 50th row read, not after every row.
constexpr std::size_t kProgressEvery = 50;

// Ordering by the date and then `rowid` keeps rows that share a date in file order, so the keys
// come out in that order.
constexpr const char* kChallanQuery =
    "SELECT type,chdate,voucher,challan FROM mdis WHERE chdate >= ? AND chdate <= ? AND "
    "challan <> '' ORDER BY chdate, rowid";
constexpr const char* kEntryQuery =
    "SELECT type,date,voucher,vcn FROM mdis WHERE [Date] >= ? AND [Date] <= ? AND vcn <> '' "
    "ORDER BY [Date], rowid";
// Every voucher code with whether any of its rows lies in the range; only counted, never
// imported, so the order does not matter.
// A voucher none of whose rows has a date is reported as undated, not counted as outside.
constexpr const char* kCodeRangeQuery =
    "SELECT Voucher, MAX([Date] >= ?1 AND [Date] <= ?2) AS inside FROM Gledger GROUP BY Voucher "
    "HAVING MAX([Date] IS NOT NULL) = 1";
// An inventory row without a date that no challan date stands in for: reported as undated, so
// the count of rows outside the range leaves it out.
constexpr std::string_view kUndatedInventoryRow =
    "([Date] IS NULL AND vcn <> '' AND (chdate IS NULL OR challan = ''))";
// Ordering by date, then voucher, then `rowid` makes the first row met for a code its earliest row
// in the range.
constexpr const char* kPostingQuery =
    "SELECT Voucher, [Date] FROM Gledger WHERE [Date] >= ? AND [Date] <= ? ORDER BY [Date], "
    "Voucher, rowid";

std::string isoOf(const target::CalendarDate& date) {
    return source::isoDate(date.year, date.month, date.day);
}

void showProgress(conversion::UserInterface& ui,
                  std::string_view caption,
                  std::size_t read,
                  std::size_t total) {
    ui.setStatus(caption);
    // A zero total would divide by zero, so only the caption is updated then. For example, 150 of
    // 400 rows gives a share of 37.5 before rounding.
    if (total > 0) {
        const double share = static_cast<double>(read) / static_cast<double>(total) * 100.0;
        ui.setProgress(static_cast<int>(rules::roundHalfEven(share, 0)));
    }
    ui.pumpEvents();
}

} // namespace

bool selectInventoryVouchers(source::MargStore& store,
                             conversion::UserInterface& ui,
                             const SelectionRange& range,
                             std::size_t totalRows,
                             SelectionPass pass,
                             source::KeyedSet& keys,
                             source::KeyedSet& codes,
                             std::string& error) {
    ui.setStatus(kInventoryCaption);
    ui.pumpEvents();
    const bool challans = pass == SelectionPass::Challans;
    const std::optional<source::QueryResult> rows = store.query(
        challans ? kChallanQuery : kEntryQuery, {isoOf(range.first), isoOf(range.last)});
    if (!rows) {
        error = std::string(store.lastQueryError());
        return false;
    }
    // The entry pass reads `date`, and its `vcn` number is taken without trimming, while the
    // challan pass trims its `challan` number.
    const std::string_view dateColumn = challans ? "chdate" : "date";
    const std::string_view numberColumn = challans ? "challan" : "vcn";
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        const VoucherType type = inventoryTypeOfLetter(rows->trimmedText("type", row));
        const std::string date = rows->trimmedText(dateColumn, row);
        std::string number =
            challans ? rows->trimmedText(numberColumn, row) : rows->text(row, numberColumn);
        // The number is added to `keys` even when the row's `voucher` code is blank; such a row
        // only adds nothing to `codes`.
        if (!rules::isBlank(date) && type != voucher_type::kNone && !rules::isBlank(number)) {
            // A number met again in a later row is not added a second time.
            if (!keys.contains(number)) {
                keys.add(number, number);
            }
            std::string code = rows->trimmedText("voucher", row);
            if (!rules::isBlank(code) && !codes.contains(code)) {
                codes.add(code, code);
            }
        }
        // The share is measured against the caller's `totalRows`, not against this query's row
        // count.
        if ((row + 1) % kProgressEvery == 0) {
            showProgress(ui, kInventoryCaption, row + 1, totalRows);
        }
    }
    return true;
}

std::optional<std::size_t> countInventoryRowsOutside(source::MargStore& store,
                                                     const SelectionRange& range,
                                                     std::string& error) {
    // IFNULL turns a comparison against a NULL date into 0, which counts as outside. For example,
    // a row with no `Date`, a `chdate` past the range and a non-blank challan fails both tests and
    // is not undated, so it is counted.
    const std::optional<source::QueryResult> rows = store.query(
        "SELECT COUNT(*) AS n FROM mdis WHERE NOT (IFNULL([Date] >= ?1 AND [Date] <= ?2, 0) OR "
        "IFNULL(chdate >= ?1 AND chdate <= ?2, 0)) AND NOT " +
            std::string(kUndatedInventoryRow),
        {isoOf(range.first), isoOf(range.last)});
    // Any answer other than exactly one row is treated as a failed query.
    if (!rows || rows->rowCount() != 1) {
        error = std::string(store.lastQueryError());
        return std::nullopt;
    }
    // A count that does not parse as a number is reported as 0.
    const std::optional<double> count = rules::tryNumberFromText(rows->text(0, "n"));
    return static_cast<std::size_t>(count.value_or(0));
}

bool selectAccountingVouchers(source::MargStore& store,
                              conversion::UserInterface& ui,
                              const SelectionRange& range,
                              const source::KeyedSet& inventoryCodes,
                              source::KeyedSet& keys,
                              std::string& error,
                              AccountingSkips* skips) {
    ui.setStatus(kAccountingCaption);
    ui.pumpEvents();
    const std::optional<source::QueryResult> rows =
        store.query(kPostingQuery, {isoOf(range.first), isoOf(range.last)});
    if (!rows) {
        error = std::string(store.lastQueryError());
        return false;
    }
    // This holds the codes of in-range postings that the inventory phase already covers, each code
    // once.
    source::KeyedSet taken;
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        const std::string date = rows->trimmedText("date", row);
        const std::optional<target::CalendarDate> day = calendarDateOf(date);
        // A voucher is taken at its first row: Marg writes a receipt or payment against one
        // counter ledger as a single row, and waiting for a second row would lose it.
        const std::string code = rows->trimmedText("voucher", row);
        // The query has already bounded the date text, but a row is only taken when that text also
        // parses to a calendar date on or before the range's end.
        if (day && !rules::isBlank(code) && onOrBefore(*day, range.last)) {
            if (inventoryCodes.contains(code)) {
                if (!taken.contains(code)) {
                    taken.add(code, code);
                }
            } else if (!keys.contains(code)) {
                keys.add(code, code);
            }
        }
        if ((row + 1) % kProgressEvery == 0) {
            showProgress(ui, kAccountingCaption, row + 1, rows->rowCount());
        }
    }
    // Without `skips`, the second query is never run.
    if (skips == nullptr) {
        return true;
    }
    skips->takenByInventory = taken.size();
    const std::optional<source::QueryResult> codes =
        store.query(kCodeRangeQuery, {isoOf(range.first), isoOf(range.last)});
    if (!codes) {
        error = std::string(store.lastQueryError());
        return false;
    }
    // The store groups codes as it compares them; a code that differs only by case or spaces
    // from one already met is the same voucher.
    source::KeyedSet outside;
    for (std::size_t row = 0; row < codes->rowCount(); ++row) {
        const std::string code = codes->trimmedText("Voucher", row);
        // `inside` is the MAX of a comparison, so it is nonzero when any row of the code lies in
        // the range. A value that does not parse counts as 0, which means outside. Codes already
        // taken as keys, held by inventory, or already counted are skipped, so each code is
        // counted once.
        if (rules::isBlank(code) || rules::tryNumberFromText(codes->text(row, "inside")).value_or(0) != 0 || keys.contains(code) ||
            taken.contains(code) || outside.contains(code)) {
            continue;
        }
        outside.add(code, code);
    }
    skips->outsideRange = outside.size();
    return true;
}

namespace {

// Runs `sql` without parameters. Each row's letter is mapped through the inventory or the
// accounting table, and rows whose letter maps to no type are dropped.
std::optional<std::vector<UndatedVoucher>> undated(source::MargStore& store,
                                                   std::string_view sql,
                                                   bool inventory) {
    const std::optional<source::QueryResult> rows = store.query(sql);
    if (!rows) {
        return std::nullopt;
    }
    std::vector<UndatedVoucher> out;
    source::KeyedSet seen;
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        UndatedVoucher voucher{rows->trimmedText("voucher", row), rows->trimmedText("type", row),
                               rows->trimmedText("number", row)};
        const VoucherType type = inventory ? inventoryTypeOfLetter(voucher.letter)
                                           : accountingTypeOfLetter(voucher.letter);
        // A code already seen is skipped, so the first row of each code keeps its place in file
        // order.
        if (type == voucher_type::kNone || rules::isBlank(voucher.code) || seen.contains(voucher.code)) {
            continue;
        }
        seen.add(voucher.code, voucher.code);
        out.push_back(std::move(voucher));
    }
    return out;
}

} // namespace

// This uses the same row condition that `countInventoryRowsOutside` subtracts. A row is therefore
// either reported here or counted as outside, never both.
std::optional<std::vector<UndatedVoucher>> undatedInventoryVouchers(source::MargStore& store) {
    return undated(store,
                   "SELECT voucher, type, vcn AS number FROM mdis WHERE " +
                       std::string(kUndatedInventoryRow) + " ORDER BY rowid",
                   true);
}

// NOT EXISTS excludes any code that has at least one dated row. These are exactly the codes that
// `kCodeRangeQuery` drops with its HAVING clause.
std::optional<std::vector<UndatedVoucher>> undatedAccountingVouchers(source::MargStore& store) {
    return undated(store,
                   "SELECT g.Voucher AS voucher, g.Type AS type, g.Voucher AS number FROM "
                   "Gledger g WHERE g.[Date] IS NULL AND g.Voucher IS NOT NULL AND NOT EXISTS "
                   "(SELECT 1 FROM Gledger d WHERE d.Voucher = g.Voucher AND d.[Date] IS NOT "
                   "NULL) ORDER BY g.rowid",
                   false);
}

} // namespace vantrel::vouchers
