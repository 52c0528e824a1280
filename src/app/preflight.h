// The check before an import: reads a Marg export and says, before anything is written into a
// Pelm company, what the conversion would refuse or change, each finding with the Marg table and
// key of the row to fix. It writes nothing: not into the export folder, not into any company.
//
// The check asks the importers' own functions wherever they decide something (the voucher
// selections, the naming of items and ledgers, the item section of an inventory voucher with its
// three refusals, the state of a party), so a finding is what the run itself would meet.
#pragma once

#include "conversion/name_caches.h"
#include "target/company_settings.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

// In the order the report lists them.
enum class FindingKind {
    Missing,        // a table or column the conversion reads is not in the export
    Unreadable,     // a table's file, or a value in it, cannot be read
    UnknownCode,    // a row names an item, party, godown or group no master has
    NameCollision,  // an item or ledger name repeats within 40 characters: it gets "#n"
    TooManyItems,   // an inventory voucher of more than 999 lines
    TotalBelowZero, // an inventory voucher whose total is below zero
    PartlyAdjusted, // an invoice only partly adjusted against challans
    Unbalanced,     // an accounting voucher whose debits and credits differ
    OutsideYear,    // a voucher dated outside the financial year
    GstinForm,      // a GSTIN that is not two digits, a PAN and three characters
    GstinState,     // a GSTIN whose state digits are not the party's state
    CodePage,       // text holding characters the table's code page does not define
};

inline constexpr std::size_t kFindingKindCount = 12;

// "missing", "unknown-code", ...: the name the JSON report uses.
std::string_view findingKindName(FindingKind kind);
// A heading for people: "Codes no master has", ...
std::string_view findingKindTitle(FindingKind kind);

struct Finding {
    FindingKind kind = FindingKind::Missing;
    std::string table;  // the Marg table as the export names it ("mdis", "order", ...)
    std::string key;    // the row: a voucher code, a party or item code, a column name
    std::string detail; // what is wrong with it, in words a user acts on
    // The run would refuse the record (or could not read it); false for what converts but
    // changes or is left out (a "#" suffix, a voucher of another year, a doubtful GSTIN).
    bool refused = false;
};

struct PreflightOptions {
    std::filesystem::path margFolder;
    // The financial year starting 1 April of this year; without it every voucher is looked at
    // and no voucher is outside the year.
    std::optional<int> year;
    std::optional<target::CalendarDate> from; // default: the financial year's first day
    std::optional<target::CalendarDate> to;   // default: its last day
};

struct PreflightReport {
    bool opened = false; // false: the folder is no export (`error` says why); nothing checked
    std::string error;
    std::string folder;
    std::vector<Finding> findings; // by kind, then in the order met; each (kind, table, key) once

    std::size_t count(FindingKind kind) const;
    std::size_t refusedCount() const;
};

// Runs every check over the export. `progress`, when set, hears the phase and its share done.
PreflightReport checkMargExport(const PreflightOptions& options,
                                const conversion::ProgressCallback& progress = {});

// The report for people: one block per kind that has findings, its count and its rows, then one
// closing line. "Nothing to resolve" when there are no findings.
std::string preflightText(const PreflightReport& report);
// The report as JSON: {"folder", "refused", "counts": {kind: n}, "findings": [...]}.
std::string preflightJson(const PreflightReport& report);

// The finding's GSTIN rule on its own: two digits, five letters, four digits, a letter, then
// three letters or digits.
bool isGstinForm(std::string_view gstin);

// Whether the UTF-8 text holds a character that reads from a byte the code page leaves
// undefined (those read as C1 control characters), a replacement character, or a control
// character the conversion does not remove itself.
bool hasUnrepresentableText(std::string_view utf8);

} // namespace vantrel::app
