// The names under which Marg items and accounts exist (or will exist) in the Pelm company, keyed
// by Marg code, and the one rule per kind that makes those names: at most 40 characters, and a
// repeated name told apart by "#" and a counter.
//
// Design decision: one naming for masters and vouchers. The item and ledger importers name each
// code as they send it; when vouchers are imported, the codes the importers did not name (all of
// them in a vouchers-only run, since the run releases the names at its end) are named here. Both
// paths use the same functions below, take the rows in the same order (the code set's order, and
// for each code its first row in export-file order) and count repeated names over all of those
// rows, whether or not a code already has its name. So a vouchers-only run after a masters run
// gives every code the name of the master that run created, and an item's tax data is the rate
// the item importer computes (the GST rate, or twice the CGST rate when it is zero), not the raw
// `Igst` column.
//
// Codes and names are held as read (no SQL quoting; the store binds values).
#pragma once

#include "source/keyed_collection.h"
#include "source/lookups.h"
#include "source/marg_store.h"
#include "target/xml_names.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::conversion {

using source::KeyedCollection;
using source::KeyedSet;
using source::MargStore;
using source::OccurrenceCounter;

// The GST and cess rates of an item, in percent.
struct ItemTaxData {
    double gstRate = 0;
    double cessRate = 0;

    // "<gst>|<cess>" in decimal text, as the voucher importers split it ("18|0", "28|12").
    std::string text() const;

    bool operator==(const ItemTaxData&) const = default;
};

// The program-wide caches, keyed by Marg code. The run's context owns one instance for the life
// of the program.
struct NameCaches {
    KeyedCollection<std::string> itemNames;    // item code -> Pelm item name
    KeyedCollection<ItemTaxData> itemTaxData;  // item code -> rates
    KeyedCollection<std::string> ledgerNames;  // account code (ordno) -> Pelm ledger name
    KeyedCollection<std::string> ledgerGroups; // account code -> Marg group name, before mapping

    // Clears what an import run releases at its end: the item and ledger names, which the next
    // run rebuilds from its own export. Tax data and ledger groups stay until the program ends.
    void releaseRunCaches();
};

// --- Names ----------------------------------------------------------------------------------

// One Pelm name as an importer sends it.
struct MasterName {
    std::string fullName;  // trimmed, "<" ">" made "(" ")", never cut: for notes and the log
    std::string printName; // the name before any suffix, at most 40 characters
    std::string name;      // the unique name: printName, or printName with "#n"
};

// `printName` with the suffix of its `occurrence`-th repetition: unchanged for 0 or a blank
// print name, else "#" and
// the number; when the two together would exceed 40 characters, the print name is first
// shortened by the suffix's length ("<40 characters>" and 1 -> first 38 + "#1").
std::string withOccurrenceSuffix(std::string_view printName, int occurrence);

// A ledger's name from its `Parnam`: trimmed, "<" ">" made "(" ")", cut to 40 characters, then
// the suffix for the next occurrence of that print name in `counter`.
MasterName ledgerName(std::string_view parnam, OccurrenceCounter& counter);

// An item's name from its `billName`: as for ledgers, and after the cut every double quote is
// removed and nameCharacters applied, before the suffix.
MasterName itemName(std::string_view billName, OccurrenceCounter& counter);

// The Pelm name a voucher gives the Marg ledger of `code`: the name the ledger importer gave it
// (the ledger names cache), else the party's own `Parnam`, trimmed, with "<" and ">" made "(" and
// ")"; "" when no party has the code. Throws std::runtime_error naming the code when the export
// cannot be read.
std::string ledgerNameOfCode(const NameCaches& caches, MargStore& store, std::string_view code);

// The item importer's rate rule over the texts of `Igst`, `cgst` and `salsc`: the GST rate is
// Igst, or twice cgst when Igst is zero; the cess rate is salsc. Blank reads as 0. Throws
// rules::ValueError naming the text when one is not a number.
ItemTaxData itemTaxRates(std::string_view igst, std::string_view cgst, std::string_view salsc);

// --- Code sets ------------------------------------------------------------------------------

// Progress of a long pass: the whole percentage done and the status caption. May be empty. The
// window's implementation also lets pending events run.
using ProgressCallback = std::function<void(int percent, const std::string& caption)>;

struct CodeSetResult {
    bool ok = false;       // false: the rows could not be read (`error` says why)
    std::size_t added = 0; // codes added to the set
    std::string error;     // the store's description of the failed query
    // Rows with a name but a blank code: no master can be made of them, and nothing refers to
    // them. The caller reports them.
    std::vector<std::string> namesWithoutCode;
    // Codes of rows with a blank name: no master is sent without a name. The caller reports
    // each.
    std::vector<std::string> codesWithoutName;
    // Rows whose code an earlier row already has: code and name. The master is made of the
    // first row only, so the caller reports each of these rather than let it vanish.
    std::vector<std::pair<std::string, std::string>> repeatedCodes;
};

// The codes of `pro` in order of code: each code with a non-blank `billName`, once (key and value
// the code). A row whose code is set and whose name is blank is left out and its code listed in
// codesWithoutName. Every non-blank name goes into `names` once. Progress: "Getting Item Details.."
// at the start and every 50 rows.
CodeSetResult buildItemCodeSet(MargStore& store,
                               KeyedSet& codes,
                               KeyedSet& names,
                               const ProgressCallback& progress = {});

// The same over `[order]` (`ordno`, `Parnam`) in order of `Parnam` (rows with the same name in
// export-file order), caption "Getting Account Details.."; no name set.
CodeSetResult
buildLedgerCodeSet(MargStore& store, KeyedSet& codes, const ProgressCallback& progress = {});

// --- Voucher caches -------------------------------------------------------------------------

// A code that was named but whose other data could not be read.
struct CodeProblem {
    std::string code;
    std::string description;
};

struct CacheFillResult {
    bool ok = false;       // false: the rows could not be read; nothing was added
    std::size_t added = 0; // codes given a name here
    std::string error;     // the store's description of the failed query
    std::vector<CodeProblem> problems;
};

// Names every item code of the code set that `caches.itemNames` lacks, exactly as the item
// importer names it, and records its tax data (replacing tax data of an earlier run). An item
// whose rates are not numbers is named without tax data and listed in `problems`. Blank names
// are skipped without an entry: the item code set reports them.
CacheFillResult fillVoucherItemCache(MargStore& store, NameCaches& caches);

// Names every account code of the code set that `caches.ledgerNames` lacks, exactly as the
// ledger importer names it, and adds its Marg group (the `ACGROUP` name of its `scode`) to
// `caches.ledgerGroups` unless the code has one. A group lookup that fails leaves the code
// without a group and is listed in `problems`.
CacheFillResult fillVoucherLedgerCache(MargStore& store, NameCaches& caches);

} // namespace vantrel::conversion
