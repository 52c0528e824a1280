/*
 * Turns a party's `pendings` rows into the opening bills of its account record. readOpeningBills
 * queries the party's rows dated before the year's start, decideOpeningBills filters them, numbers
 * them and sets each amount's sign, and appendOpeningBills writes the finished block under an
 * account node that the ledger importer builds.
 */
#include "masters/ledger_opening_bills.h"

#include "masters/brokers.h"
#include "masters/master_text.h"
#include "rules/value_rules.h"
#include "source/keyed_collection.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <cmath>
#include <stdexcept>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

// Bound values keep the party code as read; the date compares as the store keeps dates.
constexpr std::string_view kPendingBillsQuery =
    "SELECT ord, ddate, vcn, duedate, final, itemope FROM pendings "
    "WHERE ddate < ? AND ord = ? ORDER BY rowid";

// Reads a column as a number; a text that is not one fails inside rules::numberFromText, so one
// bad row throws out of decideOpeningBills and no bill of that ledger is kept.
double numberColumn(const source::QueryResult& rows, std::size_t row, std::string_view column) {
    std::string text = rows.text(row, column);
    return rules::numberFromText(text);
}

} // namespace

std::string dayMonthYear(std::string_view isoDate) {
    const std::string_view text = rules::trim(isoDate);
    // Only the length and the two dashes are checked, not the digits: a ten-character text with
    // '-' at positions 4 and 7 is cut into day, month and year, and anything else comes back
    // trimmed but unchanged.
    const bool iso = text.size() == 10 && text[4] == '-' && text[7] == '-';
    if (!iso) {
        return std::string(text);
    }
    std::string out;
    out.reserve(10);
    out.append(text.substr(8, 2)).append("-").append(text.substr(5, 2)).append("-");
    out.append(text.substr(0, 4));
    return out;
}

OpeningBillBlock decideOpeningBills(const source::QueryResult& rows) {
    OpeningBillBlock block;
    // Set from the raw rows before any of them is dropped, so a party whose rows all drop still
    // gets an empty block rather than none.
    block.hasPendingBills = !rows.empty();
    source::KeyedSet usedNumbers;
    // One count for the whole ledger rather than one per number, so the numbers 7, 7, 9, 7 give
    // the references 7, 7/1, 9 and 7/2.
    int repeats = 0;
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        const double final = numberColumn(rows, row, "final");
        const std::string number = target::recordValue(rules::trim(rows.text(row, "vcn")));
        if (rules::isZero(final) || rules::isBlank(number)) {
            continue;
        }
        const double itemope = numberColumn(rows, row, "itemope");
        // Worked example: final 500 with itemope 200 gives 300, which becomes -300 because final
        // is positive; final -500 with itemope 200 stays at 300.
        double amount = std::fabs(final) - std::fabs(itemope);
        if (final > 0) {
            amount = -amount;
        }
        if (rules::isZero(amount)) {
            continue;
        }
        OpeningBill bill;
        if (usedNumbers.add(number, number)) {
            bill.refNo = number;
        } else {
            ++repeats;
            bill.refNo = number + "/" + std::to_string(repeats);
        }
        // Taken after the skips above, so the serial numbers leave no gaps for dropped rows.
        bill.srNo = static_cast<int>(block.bills.size()) + 1;
        bill.date = dayMonthYear(rows.text(row, "ddate"));
        bill.dueDate = dayMonthYear(rows.text(row, "duedate"));
        bill.amount = amount;
        block.bills.push_back(std::move(bill));
    }
    return block;
}

OpeningBillBlock readOpeningBills(source::MargStore& store,
                                  std::string_view ledgerCode,
                                  const target::CalendarDate& financialYearStart) {
    const std::string start =
        source::isoDate(financialYearStart.year, financialYearStart.month, financialYearStart.day);
    const std::optional<source::QueryResult> rows =
        store.query(kPendingBillsQuery, {start, std::string(ledgerCode)});
    // A failed query throws; a query that succeeds with no rows is not an error and yields a block
    // without pending bills.
    if (!rows) {
        throw std::runtime_error("the opening bills could not be read: " + lastStoreError(store));
    }
    return decideOpeningBills(*rows);
}

void appendOpeningBills(pugi::xml_node account, const OpeningBillBlock& block) {
    if (!block.hasPendingBills) {
        return;
    }
    pugi::xml_node detail = account.append_child(xml::kBillByBillDetail.data());
    for (const OpeningBill& bill : block.bills) {
        pugi::xml_node reference = detail.append_child(xml::kBillReference.data());
        reference.append_child(xml::kMethod.data()).text().set("1");
        reference.append_child(xml::kSrNo.data()).text().set(bill.srNo);
        reference.append_child(xml::kRefNo.data()).text().set(bill.refNo.c_str());
        reference.append_child(xml::kDate.data()).text().set(bill.date.c_str());
        reference.append_child(xml::kDueDate.data()).text().set(bill.dueDate.c_str());
        reference.append_child(xml::kValue1.data())
            .text()
            .set(rules::decimalText(bill.amount).c_str());
    }
}

} // namespace vantrel::masters
