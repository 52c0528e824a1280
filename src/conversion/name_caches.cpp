/*
 * Builds the code sets the importers walk and fills the voucher caches with the names and tax
 * rates those importers give, using the same naming functions and the same row order. Every query
 * ends its ORDER BY with rowid, so rows with equal sort keys keep export-file order in every pass.
 * buildCodeSet keeps each code once and reports blank and repeated ones. importOrder pairs each
 * code with its lowest-rowid row. The fill functions pass every row through one OccurrenceCounter
 * before checking the cache, so "#n" suffixes come out as the master importers made them. A failed
 * query returns ok=false with the store's message.
 */
#include "conversion/name_caches.h"

#include "rules/value_rules.h"
#include "source/marg_store.h"
#include "source/tables.h"
#include "target/record_xml.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vantrel::conversion {

using source::QueryResult;
using target::kMaxNameCharacters;
namespace table = source::table;
namespace name_kind = source::name_kind;
using source::nameCharacters;

namespace {

// The code sets decide the order in which the importers take their codes. Rows with the same
// sort key come in export-file order, so the order does not depend on the plan the store picks
// and is the same in every pass that sorts this way.
constexpr std::string_view kItemOrder = " FROM pro ORDER BY code, rowid";
// `order` is bracketed because ORDER is an SQL keyword; sorting by Parnam orders the ledger walk
// by name, not by code.
constexpr std::string_view kLedgerOrder = " FROM [order] ORDER BY Parnam, rowid";

constexpr std::string_view kItemCaption = "Getting Item Details..";
constexpr std::string_view kLedgerCaption = "Getting Account Details..";
// Progress is reported after every 50th row, with no report at the end: a pass of 120 rows reports
// 0, then 42 (50 of 120) and 83 (100 of 120).
constexpr std::size_t kProgressEvery = 50;

// `rowid` is selected under a name no export column is likely to carry.
constexpr std::string_view kPositionColumn = "vantrelRowPosition";

// The description of the store's latest failed query.
std::string lastQueryError(const MargStore& store) {
    // An empty description falls back to a fixed text, so a reported failure never has a blank
    // reason.
    const std::string_view description = store.lastQueryError();
    return description.empty() ? std::string("the export store could not answer")
                               : std::string(description);
}

// One code-set pass: the query, the columns holding the code and the name, and the progress
// caption.
struct CodeSetPass {
    std::string sql;
    std::string_view codeColumn;
    std::string_view nameColumn;
    std::string_view caption;
};

// Walks the rows once. A row goes into exactly one of: the set, repeatedCodes, codesWithoutName or
// namesWithoutCode. The exception is a row whose code and name are both blank, which is listed
// nowhere. Names are trimmed before they are checked and stored; codes are used as read.
CodeSetResult buildCodeSet(MargStore& store,
                           const CodeSetPass& pass,
                           KeyedSet& codes,
                           KeyedSet* names,
                           const ProgressCallback& progress) {
    CodeSetResult result;
    const std::string caption(pass.caption);
    if (progress) {
        progress(0, caption);
    }
    std::optional<QueryResult> rows = store.query(pass.sql);
    if (!rows) {
        result.error = lastQueryError(store);
        return result;
    }
    // Once the query answers, the result is ok even if every row ends up in a report list.
    result.ok = true;
    const std::size_t total = rows->rowCount();
    for (std::size_t row = 0; row < total; ++row) {
        std::string code = rows->text(row, pass.codeColumn);
        std::string name(rules::trim(rows->text(row, pass.nameColumn)));
        const bool blankCode = rules::isBlank(code);
        const bool blankName = rules::isBlank(name);
        if (!blankCode && !blankName) {
            if (codes.add(code, code)) {
                ++result.added;
            } else {
                // The name reported is the later row's name. The set keeps the code from the first
                // row in sort order.
                result.repeatedCodes.emplace_back(std::move(code), name);
            }
        } else if (blankName && !blankCode) {
            result.codesWithoutName.push_back(std::move(code));
        } else if (blankCode && !blankName) {
            result.namesWithoutCode.push_back(name);
        }
        // Names are gathered from every row with a non-blank name, even when its code is blank or
        // repeated.
        if (names != nullptr && !blankName) {
            names->add(name, name);
        }
        if (progress && (row + 1) % kProgressEvery == 0) {
            // `total` cannot be zero here, because the loop runs only while row < total.
            const double done = 100.0 * static_cast<double>(row + 1) / static_cast<double>(total);
            progress(static_cast<int>(std::lround(done)), caption);
        }
    }
    return result;
}

// One code as an importer takes it: the code, and the row its query by code answers with.
struct ImportRow {
    std::string code;
    std::size_t row = 0;
};

// The importers' walk over `rows` (sorted as the code set sorts): every code the code set holds,
// in its order, each with its first row in export-file order. That row is the one a query by
// code answers with, and it may differ from the row that put the code into the set when a code
// appears twice.
std::vector<ImportRow>
importOrder(const QueryResult& rows, std::string_view codeColumn, std::string_view nameColumn) {
    // The smallest rowid seen for a code, and the index in `rows` of the row that holds it.
    struct First {
        std::int64_t position = 0;
        std::size_t row = 0;
    };

    KeyedCollection<First> firstRow;
    firstRow.reserve(rows.rowCount());
    // The first pass keeps, for each non-blank code, the row with the lowest rowid. When rows are
    // sorted by Parnam this can be a later row in the sort. Example: code L1 as "Zeta" with rowid
    // 3 and as "Alpha" with rowid 9. "Alpha" sorts first, but row "Zeta" is kept.
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        std::string code = rows.text(row, codeColumn);
        if (rules::isBlank(code)) {
            continue;
        }
        // rowid is read as a number and compared as a 64-bit integer.
        const auto position = static_cast<std::int64_t>(rows.at(row, kPositionColumn).number());
        if (First* present = firstRow.find(code)) {
            if (position < present->position) {
                *present = First{position, row};
            }
        } else {
            firstRow.add(std::move(code), First{position, row});
        }
    }

    std::vector<ImportRow> order;
    KeyedSet taken;
    // The second pass gives the order. Each code appears once, at the first sorted row with a
    // non-blank code and name, which is the rule buildCodeSet uses to add codes. In the example,
    // L1 takes the place of "Alpha" but carries the row of "Zeta".
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        std::string code = rows.text(row, codeColumn);
        if (rules::isBlank(code) || rules::isBlank(rows.text(row, nameColumn)) ||
            taken.contains(code)) {
            continue;
        }
        // The find cannot fail: the first pass added every non-blank code.
        const std::size_t first = firstRow.find(code)->row;
        taken.add(code, code);
        order.push_back(ImportRow{std::move(code), first});
    }
    return order;
}

// rowid is selected under kPositionColumn so that importOrder can read it back.
std::string positionSelect() {
    return "SELECT rowid AS " + std::string(kPositionColumn);
}

} // namespace

std::string ItemTaxData::text() const {
    return rules::decimalText(gstRate) + "|" + rules::decimalText(cessRate);
}

void NameCaches::releaseRunCaches() {
    itemNames.clear();
    ledgerNames.clear();
}

std::string withOccurrenceSuffix(std::string_view printName, int occurrence) {
    // A blank name stays blank: "#1", "#2" would be masters nobody can recognise.
    if (occurrence <= 0 || rules::isBlank(printName)) {
        return std::string(printName);
    }
    std::string suffix(1, '#');
    suffix += std::to_string(occurrence);
    // Characters, not bytes, are counted for the name. The suffix is ASCII, so its size() equals
    // its character count.
    const std::size_t nameLength = rules::characterCount(printName);
    if (nameLength + suffix.size() <= kMaxNameCharacters) {
        return std::string(printName) + suffix;
    }
    // The name is shortened by the suffix's length from its own length. A 39-character name with
    // occurrence 12 ("#12") exceeds 40 at 42 characters, so it is cut to 36 characters plus "#12",
    // giving 39.
    return rules::cutToCharacters(printName, nameLength - suffix.size()) + suffix;
}

MasterName ledgerName(std::string_view parnam, OccurrenceCounter& counter) {
    MasterName out;
    out.fullName = rules::bracketsAsParentheses(rules::trim(parnam));
    // The cut happens before counting. So two Parnam values that differ only after the 40th
    // character share one print name and one count.
    out.printName = rules::cutToCharacters(target::recordName(out.fullName), kMaxNameCharacters);
    out.name = withOccurrenceSuffix(out.printName, counter.next(out.printName));
    return out;
}

MasterName itemName(std::string_view billName, OccurrenceCounter& counter) {
    MasterName out;
    out.fullName = rules::bracketsAsParentheses(rules::trim(billName));
    std::string cut = rules::cutToCharacters(target::recordName(out.fullName), kMaxNameCharacters);
    // Quotes are removed after the 40-character cut, so an item name with quotes can end up
    // shorter than 40 characters. The counter is keyed on the cleaned name.
    std::erase(cut, '"');
    out.printName = nameCharacters(cut);
    out.name = withOccurrenceSuffix(out.printName, counter.next(out.printName));
    return out;
}

std::string ledgerNameOfCode(const NameCaches& caches, MargStore& store, std::string_view code) {
    // A cached name carries any "#n" suffix. The fallback below gets no suffix and is not cut to
    // 40 characters.
    if (const std::string* cached = caches.ledgerNames.find(code)) {
        return *cached;
    }
    const std::optional<std::string> found = source::partyNameByAccountCode(store, code);
    if (!found) {
        throw std::runtime_error("the account " + std::string(code) +
                                 " cannot be read: " + std::string(store.lastQueryError()));
    }
    return rules::bracketsAsParentheses(*found);
}

ItemTaxData itemTaxRates(std::string_view igst, std::string_view cgst, std::string_view salsc) {
    std::string igstText(igst);
    std::string cgstText(cgst);
    std::string cessText(salsc);
    ItemTaxData data;
    data.gstRate = rules::numberFromText(igstText);
    if (rules::isZero(data.gstRate)) {
        // Example: Igst "0" and cgst "9" give a GST rate of 18. A non-zero Igst is used as it is,
        // and cgst is not read.
        data.gstRate = 2 * rules::numberFromText(cgstText);
    }
    data.cessRate = rules::numberFromText(cessText);
    return data;
}

CodeSetResult buildItemCodeSet(MargStore& store,
                               KeyedSet& codes,
                               KeyedSet& names,
                               const ProgressCallback& progress) {
    const CodeSetPass pass{"SELECT code, billName" + std::string(kItemOrder), "code", "billName",
                           kItemCaption};
    return buildCodeSet(store, pass, codes, &names, progress);
}

CodeSetResult
buildLedgerCodeSet(MargStore& store, KeyedSet& codes, const ProgressCallback& progress) {
    const CodeSetPass pass{"SELECT ordno, Parnam" + std::string(kLedgerOrder), "ordno", "Parnam",
                           kLedgerCaption};
    return buildCodeSet(store, pass, codes, nullptr, progress);
}

CacheFillResult fillVoucherItemCache(MargStore& store, NameCaches& caches) {
    CacheFillResult result;
    std::optional<QueryResult> rows = store.query(
        positionSelect() + ", code, billName, Igst, cgst, salsc" + std::string(kItemOrder));
    if (!rows) {
        result.error = lastQueryError(store);
        return result;
    }
    result.ok = true;
    // The counter sees every code, named already or not: a suffix depends on how many codes
    // before it in import order carry the same print name.
    OccurrenceCounter counter;
    for (const ImportRow& taken : importOrder(*rows, "code", "billName")) {
        const MasterName name = itemName(rows->text(taken.row, "billName"), counter);
        // The name is computed before this check so the counter still advances. An item already
        // named keeps its name and its existing tax data.
        if (caches.itemNames.contains(taken.code)) {
            continue;
        }
        // The name is stored before the rates are parsed, so an item with unreadable rates is
        // still named.
        caches.itemNames.add(taken.code, name.name);
        ++result.added;
        try {
            caches.itemTaxData.assign(taken.code, itemTaxRates(rows->text(taken.row, "Igst"),
                                                               rows->text(taken.row, "cgst"),
                                                               rows->text(taken.row, "salsc")));
        } catch (const rules::ValueError& error) {
            result.problems.push_back(CodeProblem{taken.code, error.what()});
        }
    }
    return result;
}

CacheFillResult fillVoucherLedgerCache(MargStore& store, NameCaches& caches) {
    CacheFillResult result;
    std::optional<QueryResult> rows =
        store.query(positionSelect() + ", ordno, Parnam, scode" + std::string(kLedgerOrder));
    if (!rows) {
        result.error = lastQueryError(store);
        return result;
    }
    result.ok = true;
    OccurrenceCounter counter;
    // Many ledgers share a group: each group code is looked up once, a failure included.
    KeyedCollection<std::optional<std::string>> groupByCode;
    for (const ImportRow& taken : importOrder(*rows, "ordno", "Parnam")) {
        const MasterName name = ledgerName(rows->text(taken.row, "Parnam"), counter);
        if (caches.ledgerNames.contains(taken.code)) {
            continue;
        }
        caches.ledgerNames.add(taken.code, name.name);
        ++result.added;
        // A code that already has a group is not looked up again. Ledger groups survive
        // releaseRunCaches.
        if (caches.ledgerGroups.contains(taken.code)) {
            continue;
        }
        const std::string groupCode = rows->text(taken.row, "scode");
        const std::optional<std::string>* group = groupByCode.find(groupCode);
        // The first code of a group does the lookup and gets the store's error text if it fails.
        // Later codes of that group reuse the cached failure, so their message has no store error.
        if (group == nullptr) {
            std::optional<std::string> found =
                nameByCode(store, name_kind::kAccountGroup, groupCode);
            if (!found) {
                result.problems.push_back(
                    CodeProblem{taken.code, "the group of code '" + groupCode +
                                                "' could not be read: " + lastQueryError(store)});
            }
            // A failure is cached as an empty optional, so the group's code is never queried
            // twice.
            groupByCode.add(groupCode, std::move(found));
            // The pointer is found again after the add, because it was null when the group was not
            // yet cached.
            group = groupByCode.find(groupCode);
        } else if (!group->has_value()) {
            result.problems.push_back(
                CodeProblem{taken.code, "the group of code '" + groupCode + "' could not be read"});
        }
        if (group->has_value()) {
            caches.ledgerGroups.add(taken.code, **group);
        }
    }
    return result;
}

} // namespace vantrel::conversion
