/*
 * Helpers the two book readers share for filling `Books`: they turn dates and cells into
 * comparable values, name voucher types for the report, and find or create entries in the `Books`
 * maps. Each lookup keys on `reference_engine::nameKey`, creates a blank entry on first use
 * through `operator[]`, and keeps the first spelling seen for display. Postings feed a ledger's
 * month nets and its range totals, and only in-range months reach the totals.
 */
#include "app/reconciliation_books.h"

#include "reference_engine/company_file.h"
#include "rules/value_rules.h"
#include "vouchers/voucher_types.h"

namespace vantrel::app::reconciliation_books {

namespace vt = vouchers::voucher_type;

std::string isoOf(const target::CalendarDate& date) {
    return source::isoDate(date.year, date.month, date.day);
}

double numberOf(const source::Value& value) {
    if (value.isNumber()) {
        return value.number();
    }
    // A text that is not a number reads 0 instead of failing, so a bad cell adds nothing to a sum.
    return rules::tryNumberFromText(value.textValue()).value_or(0.0);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// How a voucher type is named in the report: its log name, or its document's element for the
// orders and quotations that have none.
std::string typeLabel(target::VoucherType type) {
    const std::string_view shown = vouchers::displayName(type);
    if (!shown.empty()) {
        return std::string(shown);
    }
    const std::string_view element = vouchers::elementName(type);
    // Without a log name or an element, the label falls back to "type " and the number.
    return element.empty() ? "type " + std::to_string(type) : std::string(element);
}

// Which way a voucher type moves stock: +1 in, -1 out, 0 none (orders, quotations, stock
// transfers, whose two lines cancel out in the company's total and are signed by the lines).
int stockDirection(target::VoucherType type) {
    switch (type) {
    case vt::kPurchase:
    case vt::kSaleReturn:
    case vt::kMaterialReceipt:
        return 1;
    case vt::kSale:
    case vt::kPurchaseReturn:
    case vt::kMaterialIssue:
        return -1;
    default:
        return 0;
    }
}

void addToBill(Books& books,
               const std::string& party,
               const std::string& number,
               double value,
               double day) {
    // Names that `nameKey` makes equal share one bill, shown under the first spelling that reached
    // it.
    BillBook& bill = books.bills[{reference_engine::nameKey(party), number}];
    if (bill.party.empty()) {
        bill.party = party;
        bill.number = number;
    }
    bill.open += value;
    // With days 19800 and then 19790 the bill keeps 19790; a settling reference (day 0) never
    // changes it.
    if (day > 0 && (bill.day == 0 || day < bill.day)) {
        bill.day = day;
    }
}

bool isTradingGroup(std::string_view groupName) {
    const std::string name = lower(groupName);
    // A substring test on the lowered name, so "Sales Accounts" and "PURCHASE ACCOUNTS" both
    // count.
    return name.find("sale") != std::string::npos || name.find("purchase") != std::string::npos;
}

void addPosting(LedgerBook& book, std::string_view month, double debit, double credit) {
    book.netByMonth[std::string(month)] += debit - credit;
    // A posting before the range still adds to the `kBeforeRange` net, which gives the opening,
    // but stays out of the range's debit and credit: debit 100, credit 40 adds only 60 to
    // "before".
    if (month != kBeforeRange) {
        book.debit += debit;
        book.credit += credit;
    }
}

LedgerBook& ledgerNamed(Books& books, const std::string& name) {
    LedgerBook& book = books.ledgers[reference_engine::nameKey(name)];
    if (book.name.empty()) {
        book.name = name;
    }
    return book;
}

StockBook& stockAt(Books& books, const std::string& item, const std::string& centre) {
    StockBook& book =
        books.stock[{reference_engine::nameKey(item), reference_engine::nameKey(centre)}];
    if (book.item.empty()) {
        book.item = item;
        book.centre = centre;
    }
    return book;
}

} // namespace vantrel::app::reconciliation_books
