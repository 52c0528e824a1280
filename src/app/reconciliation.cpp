// The comparison of the two sides' books, table by table, and the likely cause of each
// difference.
#include "app/reconciliation.h"

#include "app/pelm_installation.h"
#include "app/reconciliation_books.h"
#include "reference_engine/company_file.h"
#include "reference_engine/sqlite_db.h"
#include "rules/value_rules.h"
#include "vouchers/voucher_types.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>

namespace vantrel::app {

using namespace reconciliation_books;

namespace {

using reference_engine::Database;
namespace vt = vouchers::voucher_type;

// Zero-padded day-month-year: 1 April 2024 gives "01-04-2024".
std::string dmyOf(const target::CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.day, date.month, date.year);
    return text;
}

// A case-insensitive substring test, done by lowering both sides. An empty needle always matches.
bool contains(std::string_view haystack, std::string_view needle) {
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

bool rowDiffers(const ReconTable& table, const ReconRow& row) {
    for (std::size_t i = 0; i < row.figures.size(); ++i) {
        if (figuresDiffer(table.figureKinds[i], row.figures[i].marg, row.figures[i].pelm)) {
            return true;
        }
    }
    return false;
}

// Gives the balance at the start of the range: the saved opening plus whatever the month key
// kBeforeRange netted before the range. For example, an opening of 1000 plus 250 netted before the
// range gives 1250.
double openingOfRange(const LedgerBook& book) {
    const auto before = book.netByMonth.find(std::string(kBeforeRange));
    return book.opening + (before != book.netByMonth.end() ? before->second : 0.0);
}

// `movedAway`: the ledger is one whose invoice postings the importer's rule puts elsewhere.
std::string ledgerCause(const LedgerBook& marg,
                        const LedgerBook& pelm,
                        const ReconRow& row,
                        bool movedAway) {
    // Absence on either side is checked first, because the figure comparisons below only explain
    // ledgers that exist on both sides. figures[0] is the opening, [1] the debits and [2] the
    // credits, as ledgerTable builds them.
    if (!pelm.present) {
        return "No Pelm ledger of this name: the ledger was refused or not imported (see the "
               "refusals)";
    }
    if (!marg.present) {
        return "Postings on a Pelm ledger no Marg account names: the vouchers post tax, rounding, "
               "freight and unnamed accounts to fixed ledgers by rule";
    }
    const bool openingDiffers =
        figuresDiffer(FigureKind::Amount, row.figures[0].marg, row.figures[0].pelm);
    const bool movementDiffers =
        figuresDiffer(FigureKind::Amount, row.figures[1].marg, row.figures[1].pelm) ||
        figuresDiffer(FigureKind::Amount, row.figures[2].marg, row.figures[2].pelm);
    // Checked before the plain opening case, so a ledger the company already held is explained
    // this way even when its movements also differ.
    if (openingDiffers && pelm.seeded) {
        return "The company's own ledger of this name was kept (the Marg ledger's save was "
               "refused as already existing), so the Marg opening balance did not reach it";
    }
    // Only the opening differs while the debits and credits agree, so the vouchers came through
    // and the saved opening balance is the cause.
    if (openingDiffers && !movementDiffers) {
        return "Opening balance differs: the ledger was saved with another opening balance";
    }
    // This explanation applies only to a ledger in movedAway that has more debits or more credits
    // in Pelm than in Marg.
    if (movedAway && (row.figures[1].pelm > row.figures[1].marg ||
                      row.figures[2].pelm > row.figures[2].marg)) {
        return "More postings in Pelm than in Marg on a ledger whose invoice postings the "
               "importer moves: an invoice that was not saved had its postings imported as a "
               "journal, by rule, which keeps the Marg ledgers";
    }
    // The fallback for every other ledger whose movements differ.
    return "Vouchers posting to this ledger are missing or differ in Pelm: a refused voucher "
           "(see the refusals and the vouchers by month)";
}

ReconTable ledgerTable(const Books& marg,
                       const Books& pelm,
                       const std::set<std::string>& movedAway) {
    // One row per ledger key, with four amount columns compared to the paisa.
    ReconTable table{"ledgers",
                     "Ledgers",
                     {"Ledger", "Marg codes"},
                     {"Opening", "Debits", "Credits", "Closing"},
                     {FigureKind::Amount, FigureKind::Amount, FigureKind::Amount,
                      FigureKind::Amount},
                     {}};
    // The keys are the union of both sides. A ledger on only one side still gets a row, and the
    // other side reads as kNone.
    std::set<std::string> keys;
    for (const auto* books : {&marg, &pelm}) {
        for (const auto& [key, book] : books->ledgers) {
            keys.insert(key);
        }
    }
    // A default-built LedgerBook stands for the side that lacks the key. It is shared by every
    // row, so it must stay unchanged.
    static const LedgerBook kNone;
    for (const std::string& key : keys) {
        const auto m = marg.ledgers.find(key);
        const auto p = pelm.ledgers.find(key);
        const LedgerBook& mb = m != marg.ledgers.end() ? m->second : kNone;
        const LedgerBook& pb = p != pelm.ledgers.end() ? p->second : kNone;
        // Gives the opening at the range start, the debits, the credits, and the closing as
        // opening + debits - credits. For example, 1250 + 300 - 100 gives a closing of 1450.
        const auto figures = [](const LedgerBook& b) {
            const double opening = openingOfRange(b);
            return std::array<double, 4>{opening, b.debit, b.credit,
                                         opening + b.debit - b.credit};
        };
        const auto mf = figures(mb);
        const auto pf = figures(pb);
        ReconRow row;
        // The Pelm name is shown when Pelm has the ledger, and the Marg name otherwise. The Marg
        // codes always come from the Marg side.
        row.keys = {pb.present ? pb.name : mb.name, mb.margCodes};
        for (std::size_t i = 0; i < 4; ++i) {
            row.figures.push_back({mf[i], pf[i]});
        }
        // A ledger neither side moves nor opens says nothing.
        bool blank = true;
        for (std::size_t i = 0; i < 4; ++i) {
            blank = blank && mf[i] == 0 && pf[i] == 0;
        }
        // An all-zero row is skipped, except when Marg has the ledger and Pelm does not. A refused
        // or unimported ledger is therefore still listed even with no balance.
        if (blank && !(mb.present && !pb.present)) {
            continue;
        }
        row.differs = rowDiffers(table, row);
        if (row.differs) {
            // movedAway holds the reference_engine::nameKey form of each moved Marg ledger. The
            // lookup only finds a ledger if the ledgers maps use the same form as their key.
            row.cause = ledgerCause(mb, pb, row, movedAway.contains(key));
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Ledgers where a run parks what it cannot place: the suspense ledger and the rounding ledgers.
ReconTable parkedTable(const ReconTable& ledgers) {
    // Reuses the ledger table's columns and kinds, so these rows can be copied as they are.
    ReconTable table{"suspense_rounding",
                     "Suspense and rounding",
                     ledgers.keyColumns,
                     ledgers.figureColumns,
                     ledgers.figureKinds,
                     {}};
    for (const ReconRow& row : ledgers.rows) {
        // Matches on the first key, the ledger name, case-insensitively. Any name containing the
        // suspense ledger's name, or "round" anywhere (such as "Round Off"), is listed here.
        if (contains(row.keys[0], kSuspenseLedger) || contains(row.keys[0], "round")) {
            table.rows.push_back(row);
            // Listed again for its own sake; the difference is counted in the ledgers.
            table.rows.back().differs = false;
            if (row.differs) {
                table.rows.back().cause = row.cause + " (counted in Ledgers)";
            }
        }
    }
    return table;
}

// One row per (type label, month) pair found on either side. Count is compared to within one half
// and Total to the paisa.
ReconTable voucherTable(const Books& marg, const Books& pelm) {
    ReconTable table{"vouchers",
                     "Vouchers by type and month",
                     {"Type", "Month"},
                     {"Count", "Total"},
                     {FigureKind::Count, FigureKind::Amount},
                     {}};
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto* books : {&marg, &pelm}) {
        for (const auto& [key, book] : books->vouchers) {
            keys.insert(key);
        }
    }
    for (const auto& key : keys) {
        const auto m = marg.vouchers.find(key);
        const auto p = pelm.vouchers.find(key);
        // A side without the pair reads as a default-built VoucherBook.
        const VoucherBook mb = m != marg.vouchers.end() ? m->second : VoucherBook{};
        const VoucherBook pb = p != pelm.vouchers.end() ? p->second : VoucherBook{};
        ReconRow row{{key.first, key.second}, {{mb.count, pb.count}, {mb.total, pb.total}}, {},
                     false};
        row.differs = rowDiffers(table, row);
        if (row.differs) {
            // The journal case is tested first, and only for the journal type when Pelm has more.
            // Then come fewer in Pelm, more in Pelm, and equal counts. For example, 10 sales in a
            // month in Marg and 8 in Pelm gives the "missing in Pelm" cause.
            row.cause = key.first == typeLabel(vt::kJournal) && pb.count > mb.count
                            ? "More journals in Pelm than in Marg: an invoice refused before "
                              "saving has its postings imported as a journal, by rule"
                        : pb.count < mb.count
                            ? "Vouchers of this month missing in Pelm: refused or not imported "
                              "(see the refusals)"
                        : pb.count > mb.count
                            ? "More vouchers in Pelm than in Marg: the company held vouchers "
                              "before the run, or a voucher changed type"
                            : "Same number of vouchers but other amounts: a voucher's postings "
                              "changed on the way";
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Tax by month: the net credit on the ledgers each side names after the tax.
ReconTable gstTable(const Books& marg, const Books& pelm) {
    // A ledger counts under the first tax in this order whose name it contains,
    // case-insensitively. The break below keeps it from counting under two taxes.
    static constexpr std::array<std::string_view, 4> kTaxes = {"CGST", "SGST", "IGST", "Cess"};
    ReconTable table{"gst",
                     "GST by month",
                     {"Month"},
                     {"CGST", "SGST", "IGST", "Cess", "Taxable value"},
                     {FigureKind::Amount, FigureKind::Amount, FigureKind::Amount,
                      FigureKind::Amount, FigureKind::Amount},
                     {}};
    const auto byMonth = [](const Books& books) {
        std::map<std::string, std::array<double, 4>> months;
        for (const auto& [key, book] : books.ledgers) {
            for (std::size_t t = 0; t < kTaxes.size(); ++t) {
                if (!contains(book.name, kTaxes[t])) {
                    continue;
                }
                for (const auto& [month, net] : book.netByMonth) {
                    // Months before the range are left out, because this table only compares the
                    // range's own months.
                    if (month != kBeforeRange) {
                        // The month's net is negated, so a tax ledger whose net for a month is
                        // -500 adds 500 to that tax.
                        months[month][t] -= net;
                    }
                }
                break;
            }
        }
        return months;
    };
    const auto m = byMonth(marg);
    const auto p = byMonth(pelm);
    // Months come from the tax ledgers and from the taxable values on both sides. A month with
    // only taxable value still gets a row.
    std::set<std::string> months;
    for (const auto* side : {&m, &p}) {
        for (const auto& [month, taxes] : *side) {
            months.insert(month);
        }
    }
    for (const auto* books : {&marg, &pelm}) {
        for (const auto& [month, value] : books->taxableByMonth) {
            months.insert(month);
        }
    }
    const auto taxableOf = [](const Books& books, const std::string& month) {
        const auto found = books.taxableByMonth.find(month);
        return found != books.taxableByMonth.end() ? found->second : 0.0;
    };
    for (const std::string& month : months) {
        ReconRow row;
        row.keys = {month};
        // A month one side lacks reads as zero tax for all four taxes.
        const auto mf = m.contains(month) ? m.at(month) : std::array<double, 4>{};
        const auto pf = p.contains(month) ? p.at(month) : std::array<double, 4>{};
        for (std::size_t t = 0; t < kTaxes.size(); ++t) {
            row.figures.push_back({mf[t], pf[t]});
        }
        row.figures.push_back({taxableOf(marg, month), taxableOf(pelm, month)});
        row.differs = rowDiffers(table, row);
        // Only the four tax columns count here. When the row differs but these agree, the fifth
        // column, the taxable value, must be the one that differs.
        bool taxDiffers = false;
        for (std::size_t t = 0; t < kTaxes.size(); ++t) {
            taxDiffers = taxDiffers || figuresDiffer(FigureKind::Amount, mf[t], pf[t]);
        }
        if (row.differs && taxDiffers) {
            row.cause = "Tax postings of this month differ: a refused voucher, or a tax ledger "
                        "named otherwise (see Ledgers)";
        } else if (row.differs) {
            row.cause = "Taxable value differs while the tax agrees: an invoice that was not "
                        "saved had its postings imported as a journal, by rule, which is no "
                        "invoice; or a sales or purchase account sits under another group on one "
                        "side (see Ledgers and Vouchers)";
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// One row per (party, bill) pair found on either side. The open amount is compared to the paisa
// and the bill date to within one half day.
ReconTable billTable(const Books& marg, const Books& pelm) {
    ReconTable table{"bills",
                     "Open bills of parties kept bill by bill",
                     {"Party", "Bill"},
                     {"Open amount", "Bill date"},
                     {FigureKind::Amount, FigureKind::Day},
                     {}};
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto* books : {&marg, &pelm}) {
        for (const auto& [key, bill] : books->bills) {
            keys.insert(key);
        }
    }
    for (const auto& key : keys) {
        const auto m = marg.bills.find(key);
        const auto p = pelm.bills.find(key);
        const BillBook mb = m != marg.bills.end() ? m->second : BillBook{};
        const BillBook pb = p != pelm.bills.end() ? p->second : BillBook{};
        // A settled bill is not open on either side.
        if (!figuresDiffer(FigureKind::Amount, mb.open, 0) &&
            !figuresDiffer(FigureKind::Amount, pb.open, 0)) {
            continue;
        }
        // The party and number are shown from Pelm when its side names a party, and from Marg
        // otherwise.
        const BillBook& named = pb.party.empty() ? mb : pb;
        ReconRow row{{named.party, named.number}, {{mb.open, pb.open}, {mb.day, pb.day}}, {},
                     false};
        row.differs = rowDiffers(table, row);
        // Both sides hold the bill and the amounts agree, so any difference lies in the date
        // column.
        const bool onlyTheDate =
            p != pelm.bills.end() && m != marg.bills.end() &&
            !figuresDiffer(FigureKind::Amount, mb.open, pb.open);
        if (row.differs && onlyTheDate) {
            // A day of 0 means no date: dayNumber returns 0 for text it cannot read, and dayText
            // shows 0 as empty.
            row.cause = mb.day == 0 || pb.day == 0
                            ? "One side does not say when the bill was made: its opening bill "
                              "has no date, or the voucher that made it lies outside the range"
                            : "The bill was made on another date: the opening bill's date, or the "
                              "date of the voucher that made it, changed on the way";
        } else if (row.differs) {
            // Otherwise the cause depends on which side lacks the bill. When both sides hold it,
            // the amounts differ.
            row.cause = p == pelm.bills.end()
                            ? "No such bill in Pelm: the voucher or the ledger that opened it was "
                              "refused (see the refusals)"
                        : m == marg.bills.end()
                            ? "A bill Pelm holds that Marg does not: numbered otherwise, or left "
                              "by a voucher Marg does not show in the range"
                            : "The bill's references differ: a voucher settling it was refused";
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// One row per (item, centre) pair on either side. Quantities are compared to 0.001 and the opening
// value to the paisa.
ReconTable stockTable(const Books& marg, const Books& pelm) {
    ReconTable table{"items",
                     "Items by material centre",
                     {"Item", "Material centre"},
                     {"Opening quantity", "Moved to the range's end", "Closing quantity",
                      "Opening value"},
                     {FigureKind::Quantity, FigureKind::Quantity, FigureKind::Quantity,
                      FigureKind::Amount},
                     {}};
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto* books : {&marg, &pelm}) {
        for (const auto& [key, book] : books->stock) {
            keys.insert(key);
        }
    }
    static const StockBook kNone;
    for (const auto& key : keys) {
        const auto m = marg.stock.find(key);
        const auto p = pelm.stock.find(key);
        const StockBook& mb = m != marg.stock.end() ? m->second : kNone;
        const StockBook& pb = p != pelm.stock.end() ? p->second : kNone;
        const StockBook& named = pb.item.empty() ? mb : pb;
        // The closing quantity is worked out as opening + movement on each side: an opening of 10
        // with a movement of -4 closes at 6.
        ReconRow row{{named.item, named.centre},
                     {{mb.opening, pb.opening},
                      {mb.movement, pb.movement},
                      {mb.opening + mb.movement, pb.opening + pb.movement},
                      {mb.openingValue, pb.openingValue}},
                     {},
                     false};
        row.differs = rowDiffers(table, row);
        if (row.differs) {
            // The cause is chosen in this order: opening quantity, then opening value, otherwise
            // movement. A row whose only difference is the closing quantity falls to the movement
            // cause.
            const bool quantityDiffers =
                figuresDiffer(FigureKind::Quantity, mb.opening, pb.opening);
            row.cause = quantityDiffers
                            ? "Opening stock differs: the item was refused, or its stock went to "
                              "another centre"
                        : figuresDiffer(FigureKind::Amount, mb.openingValue, pb.openingValue)
                            ? "Opening stock is valued otherwise: the item's purchase rate "
                              "(Marg's pRate) is not the rate the stock was saved at"
                            : "Goods moved by vouchers differ: a refused voucher (see the "
                              "vouchers by month)";
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace

// After trimming, accepts "YYYY-MM-DD", "DD-MM-YYYY" or "DD/MM/YYYY". Anything else, or an
// out-of-range part, gives 0. The result counts days from 1 January 1970: 2024-04-01 gives 19814.
double dayNumber(std::string_view text) {
    const std::string_view t = rules::trim(text);
    // Returns -1 for a non-digit, which the range check below then rejects for any of the three
    // parts.
    const auto digits = [&t](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (t[i] < '0' || t[i] > '9') {
                return -1;
            }
            value = value * 10 + (t[i] - '0');
        }
        return value;
    };
    // Any length other than 10 after trimming returns 0 before the indexing below can run.
    if (t.size() != 10) {
        return 0;
    }
    int y = 0;
    int m = 0;
    int d = 0;
    if (t[4] == '-' && t[7] == '-') {
        y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    } else if ((t[2] == '-' || t[2] == '/') && t[5] == t[2]) {
        d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
    }
    if (y <= 0 || m < 1 || m > 12 || d < 1 || d > 31) {
        return 0;
    }
    // Days from the civil calendar, counted from 1 March of year 0 so that February comes last.
    y -= m <= 2 ? 1 : 0;
    // The Gregorian calendar repeats every 400 years of 146097 days, so counting within an era
    // keeps the numbers small. Dividing a negative year would round toward zero, so the arithmetic
    // relies on years from 1 upward.
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<double>(era * 146097 + dayOfEra - 719468);
}

// The inverse of dayNumber, giving "DD-MM-YYYY". 0 gives an empty string, and 19814 gives
// "01-04-2024".
std::string dayText(double day) {
    if (day == 0) {
        return {};
    }
    // The day is rounded to a whole day, then shifted back to the count from 1 March of year 0
    // that the era arithmetic uses.
    const long z = std::lround(day) + 719468;
    const long era = z / 146097;
    const long dayOfEra = z - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    const long d = dayOfYear - (153 * mp + 2) / 5 + 1;
    // Months are counted from March here (mp 0 is March), so 10 and 11 become January and February
    // of the next year.
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yearOfEra + era * 400 + (m <= 2 ? 1 : 0);
    char text[72];
    std::snprintf(text, sizeof text, "%02ld-%02ld-%04ld", d, m, y);
    return text;
}

// Each kind has its own tolerance. Amounts are rounded to paise and differ only when more than one
// paisa apart: 100.00 against 100.01 agree, and against 100.02 they differ. Quantities differ
// above 0.001. Counts and days differ above one half.
bool figuresDiffer(FigureKind kind, double a, double b) {
    const double gap = std::fabs(a - b);
    switch (kind) {
    case FigureKind::Amount:
        // Amounts are compared in whole paise, so that a sum of many two-place numbers does not
        // differ by the binary error of adding them.
        return std::llabs(std::llround(a * 100.0) - std::llround(b * 100.0)) > 1;
    case FigureKind::Quantity:
        return gap > 0.001 + 1e-9;
    case FigureKind::Count:
    case FigureKind::Day:
        return gap > 0.5;
    }
    // Reached only for a value outside the four named kinds, which is compared exactly.
    return gap != 0;
}

// Counts the flagged rows. Rows in the suspense and rounding table are unflagged, so they are not
// counted twice.
std::size_t ReconTable::differences() const {
    std::size_t n = 0;
    for (const ReconRow& row : rows) {
        n += row.differs ? 1 : 0;
    }
    return n;
}

std::size_t Reconciliation::differences() const {
    std::size_t n = 0;
    for (const ReconTable& table : tables) {
        n += table.differences();
    }
    return n;
}

// Uses the singular for exactly one difference: "The books differ: 1 difference".
std::string Reconciliation::verdict() const {
    if (agrees()) {
        return "The books agree";
    }
    const std::size_t n = differences();
    return "The books differ: " + std::to_string(n) + (n == 1 ? " difference" : " differences");
}

// Opens the Pelm company, then the Marg export, then reads both sides' books; the first failure
// fills error and returns nullopt. The tables are added in the order ledgers, vouchers, GST,
// items, bills, then suspense and rounding.
std::optional<Reconciliation> reconcile(const ReconcileOptions& options, std::string& error) {
    Reconciliation result;
    result.period = dmyOf(options.from) + " to " + dmyOf(options.to);
    result.mappingGiven = options.mapping.has_value();

    std::filesystem::path dataFolder = options.pelmData;
    // Without an explicit data folder, it is derived from the Pelm home folder with a trailing
    // separator.
    if (dataFolder.empty()) {
        dataFolder = dataFolderOf(withTrailingSeparator(options.pelmHome.string()));
    }
    const std::filesystem::path file =
        reference_engine::companyFile(dataFolder, options.companyCode);
    Database db;
    // A missing file is reported without calling open.
    if (!std::filesystem::exists(file) || !db.open(file, false, true)) {
        error = "no Pelm company " + options.companyCode + " at " + file.string() +
                (db.isOpen() ? "" : ": " + db.error());
        return std::nullopt;
    }
    // The company's name is read from the company database for the report.
    result.companyName = reference_engine::companyValue(db, "name");

    source::MargStore store;
    // The store's own problems are added to the error, each after a semicolon.
    if (!store.open(options.margFolder)) {
        error = "the Marg export at " + options.margFolder.string() + " could not be opened";
        for (const source::StoreProblem& problem : store.problems()) {
            error += "; " + problem.description;
        }
        return std::nullopt;
    }

    Books marg;
    Books pelm;
    MovedLedgers moved;
    // Either reader returning false ends the run; the error text is whatever that reader wrote.
    if (!readMargBooks(store, options, result, marg, moved, error) ||
        !readPelmBooks(db, options, pelm, error)) {
        return std::nullopt;
    }
    // Each moved pair gets a note, so that a ledger compared on another name is explained.
    for (const auto& [margLedger, pelmLedger] : moved) {
        result.notes.push_back("By the importer's rule, what sales and purchases post on the "
                               "Marg ledger " + margLedger + " is kept on the Pelm ledger " +
                               pelmLedger + "; it is compared there.");
    }
    std::set<std::string> movedAway;
    for (const auto& [margLedger, pelmLedger] : moved) {
        movedAway.insert(reference_engine::nameKey(margLedger));
    }
    ReconTable ledgers = ledgerTable(marg, pelm, movedAway);
    // The suspense and rounding table is built before the ledger table is moved into the result,
    // because it copies that table's rows.
    ReconTable parked = parkedTable(ledgers);
    result.tables.push_back(std::move(ledgers));
    result.tables.push_back(voucherTable(marg, pelm));
    result.tables.push_back(gstTable(marg, pelm));
    result.tables.push_back(stockTable(marg, pelm));
    result.tables.push_back(billTable(marg, pelm));
    result.tables.push_back(std::move(parked));
    // Added in every successful run, whatever the tables hold.
    result.notes.push_back(
        "Stock value is compared for the opening stock, valued at each item's purchase rate; "
        "what goods moved by vouchers are worth depends on Pelm's valuation method and is not "
        "compared.");
    return result;
}

} // namespace vantrel::app
