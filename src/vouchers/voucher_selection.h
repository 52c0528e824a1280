// Which Marg vouchers of the run's date range are imported, and in which order: the inventory
// key list (challan numbers by challan date, then entry numbers by voucher date, each number
// once without regard to case) with the run's set of inventory voucher codes, and the
// accounting key list of `gledger` voucher codes that leaves those codes out.
//
// Keys and codes are held as read: the store binds values, so no quote is doubled.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversion/user_interface.h"
#include "source/keyed_collection.h"
#include "source/marg_store.h"
#include "target/company_settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::vouchers {

// The summary rows, among the voucher types, of the vouchers the importers leave out by rule.
inline constexpr std::string_view kOutsideRangeRow = "(outside the range)";
inline constexpr std::string_view kTakenByInventoryRow = "(inventory postings)";

struct SelectionRange {
    target::CalendarDate first;
    target::CalendarDate last;
};

enum class SelectionPass { Challans, Entries };

// One pass of the inventory selection over `mdis`. The challan pass reads the rows whose
// `chdate` lies in the range and whose `challan` is not blank, by challan date; the entry pass
// the rows whose `Date` lies in the range and whose `vcn` is not blank, by date. A row with a
// date, a Marg letter of the inventory table and a number adds the number to `keys` and its
// `voucher` code to `codes`, each unless present. The caption "Getting Inv Vch Details.." is
// shown at the start and, with the share of `totalRows` read, every 50 rows.
// Returns false with `error` set when the query fails; nothing is added then.
bool selectInventoryVouchers(source::MargStore& store,
                             conversion::UserInterface& ui,
                             const SelectionRange& range,
                             std::size_t totalRows,
                             SelectionPass pass,
                             source::KeyedSet& keys,
                             source::KeyedSet& codes,
                             std::string& error);

// How many `mdis` rows neither pass of the inventory selection can reach by date: neither their
// date nor their challan date lies in the range. std::nullopt, with `error`, when the query fails.
std::optional<std::size_t> countInventoryRowsOutside(source::MargStore& store,
                                                     const SelectionRange& range,
                                                     std::string& error);

// The `gledger` vouchers the accounting selection leaves out, each counted once by its code.
struct AccountingSkips {
    std::size_t outsideRange = 0;     // no row of the voucher lies in the range
    std::size_t takenByInventory = 0; // the inventory phase saved the voucher
};

// The accounting selection over `gledger` by date and voucher code: each voucher of the range
// is taken once, at its first row, unless `inventoryCodes` holds its code; rows whose date is no
// date and rows without a voucher code are passed over. When `skips` is given it learns how
// many vouchers were left out, so that a run can account for every voucher of the table.
// Caption "Getting Acc Vch Details..". Returns false with `error` set when the query fails.
bool selectAccountingVouchers(source::MargStore& store,
                              conversion::UserInterface& ui,
                              const SelectionRange& range,
                              const source::KeyedSet& inventoryCodes,
                              source::KeyedSet& keys,
                              std::string& error,
                              AccountingSkips* skips = nullptr);

// A voucher no date range can select, because the date of every row of it is blank or not a
// date: its voucher code, its Marg type letter and the number to name it by.
struct UndatedVoucher {
    std::string code;
    std::string letter;
    std::string number;
};

// The inventory vouchers of `mdis` without a date (and without a challan date the challan pass
// could select them by): rows with a number and a letter of the inventory table, each voucher
// code once, in file order. The selection passes them over; the importer reports each, so that
// none is lost without a word. std::nullopt when the query fails.
std::optional<std::vector<UndatedVoucher>> undatedInventoryVouchers(source::MargStore& store);

// The same for `gledger`: voucher codes none of whose rows has a date, each once, in file order.
std::optional<std::vector<UndatedVoucher>> undatedAccountingVouchers(source::MargStore& store);

} // namespace vantrel::vouchers
