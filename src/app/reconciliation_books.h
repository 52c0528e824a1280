// What each side of a reconciliation holds, in the terms both sides share, and the two readers
// that fill it: the Marg export through the store, the Pelm company through its file. Shared by
// the reconciliation's source files only.
#pragma once

#include "app/reconciliation.h"
#include "reference_engine/sqlite_db.h"
#include "source/marg_store.h"
#include "target/engine.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::app::reconciliation_books {

inline constexpr std::string_view kSuspenseLedger = "Suspense Account";
// Rows dated before the range's first day carry this in place of their month, so that one pass
// over the postings gives the opening of the range and the months in it.
inline constexpr std::string_view kBeforeRange = "before";

std::string isoOf(const target::CalendarDate& date);
// A cell's number; a text that is not one reads 0.
double numberOf(const source::Value& value);
// ASCII letters made small.
std::string lower(std::string_view text);
// How a voucher type is named in the report: its log name, or its document's element for the
// orders and quotations that have none.
std::string typeLabel(target::VoucherType type);
// Which way a voucher type moves stock: +1 in, -1 out, 0 none (orders, quotations, stock
// transfers, which take and give at once and are read line by line).
int stockDirection(target::VoucherType type);

struct LedgerBook {
    std::string name;
    std::string margCodes; // the Marg codes paired with it, comma-separated
    bool present = false;
    bool seeded = false; // a ledger of the company's own chart
    double opening = 0;  // debit positive, at the start of the financial year
    // Net of each month's postings (debit positive), and the range's debits and credits.
    std::map<std::string, double> netByMonth;
    double debit = 0;
    double credit = 0;
};

struct VoucherBook {
    double count = 0;
    double total = 0; // the sum of the debit side of each voucher
};

struct StockBook {
    std::string item;
    std::string centre;
    double opening = 0;
    double movement = 0;
    double openingValue = 0; // what the opening stock is worth, at the item's purchase rate
    bool present = false;
};

struct BillBook {
    std::string party;
    std::string number;
    double open = 0; // what the bill's references come to, as Pelm keeps Value1
    double day = 0;  // the date the bill was made (its earliest new reference), a dayNumber
};

struct Books {
    // Party name key and bill number -> the bill.
    std::map<std::pair<std::string, std::string>, BillBook> bills;
    std::map<std::string, LedgerBook> ledgers;                           // by name key
    std::map<std::pair<std::string, std::string>, VoucherBook> vouchers; // type, month
    std::map<std::pair<std::string, std::string>, StockBook> stock;      // item key, centre key
    // Month -> the taxable value of the month's invoices: the net credit their postings leave on
    // sales and purchase accounts (sales positive, purchases negative, as the tax columns run).
    std::map<std::string, double> taxableByMonth;
};

// Whether an account group's name is that of a sales or a purchase account, the accounts that
// carry an invoice's taxable value on either side.
bool isTradingGroup(std::string_view groupName);

// `day`: the date of a reference that makes the bill (0 for one that settles it); the bill keeps
// the earliest.
void addToBill(Books& books,
               const std::string& party,
               const std::string& number,
               double value,
               double day = 0);
void addPosting(LedgerBook& book, std::string_view month, double debit, double credit);
LedgerBook& ledgerNamed(Books& books, const std::string& name);
StockBook& stockAt(Books& books, const std::string& item, const std::string& centre);

// Marg ledger -> the Pelm ledger the importer's rule puts an invoice's postings on.
using MovedLedgers = std::set<std::pair<std::string, std::string>>;

// Reads the Marg books of the range; notes what it could not read into `result`. False, with
// `error`, when a table cannot be read.
bool readMargBooks(source::MargStore& store,
                   const ReconcileOptions& options,
                   Reconciliation& result,
                   Books& books,
                   MovedLedgers& moved,
                   std::string& error);

// Reads what the Pelm company file holds for the range.
bool readPelmBooks(reference_engine::Database& db,
                   const ReconcileOptions& options,
                   Books& books,
                   std::string& error);

} // namespace vantrel::app::reconciliation_books
