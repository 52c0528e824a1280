#include "app/reconciliation.h"

#include "app/pelm_installation.h"
#include "conversion/name_caches.h"
#include "masters/material_centres.h"
#include "reference_engine/company_file.h"
#include "reference_engine/sqlite_db.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "source/marg_store.h"
#include "target/engine.h"
#include "target/xml_names.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace vantrel::app {

namespace {

using reference_engine::Database;
using reference_engine::Statement;
namespace vt = vouchers::voucher_type;
namespace mt = target::master_type;

constexpr std::string_view kSuspenseLedger = "Suspense Account";
// Rows dated before the range's first day carry this in place of their month, so that one pass
// over the postings gives the opening of the range and the months in it.
constexpr std::string_view kBeforeRange = "before";

std::string isoOf(const target::CalendarDate& date) {
    return source::isoDate(date.year, date.month, date.day);
}

std::string dmyOf(const target::CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.day, date.month, date.year);
    return text;
}

double numberOf(const source::Value& value) {
    if (value.isNumber()) {
        return value.number();
    }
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

bool contains(std::string_view haystack, std::string_view needle) {
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

// How a voucher type is named in the report: its log name, or its document's element for the
// orders and quotations that have none.
std::string typeLabel(target::VoucherType type) {
    const std::string_view shown = vouchers::displayName(type);
    if (!shown.empty()) {
        return std::string(shown);
    }
    const std::string_view element = vouchers::elementName(type);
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

// --- The books of one side, in the terms both sides share --------------------------------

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
    bool present = false;
};

struct Books {
    std::map<std::string, LedgerBook> ledgers;                        // by name key
    std::map<std::pair<std::string, std::string>, VoucherBook> vouchers; // type, month
    std::map<std::pair<std::string, std::string>, StockBook> stock;   // item key, centre key
};

void addPosting(LedgerBook& book, std::string_view month, double debit, double credit) {
    book.netByMonth[std::string(month)] += debit - credit;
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

// --- Marg ---------------------------------------------------------------------------------

class MargReader {
public:
    MargReader(source::MargStore& store, const ReconcileOptions& options, Reconciliation& result)
        : m_store(store), m_options(options), m_result(result) {}

    bool read(Books& books, std::string& error) {
        nameCodes();
        return readLedgers(books, error) && readVouchers(books, error) &&
               readStock(books, error);
    }

private:
    std::optional<source::QueryResult> query(std::string_view sql,
                                             const std::vector<source::Param>& params,
                                             std::string& error) {
        auto rows = m_store.query(sql, params);
        if (!rows) {
            error = "the Marg export could not be read (" + std::string(sql) +
                    "): " + std::string(m_store.lastQueryError());
        }
        return rows;
    }

    void note(std::string text) { m_result.notes.push_back(std::move(text)); }

    void nameCodes() {
        if (m_options.mapping) {
            for (const auto& [code, name] : m_options.mapping->ledgerNames) {
                m_names.ledgerNames.add(code, name);
            }
            for (const auto& [code, name] : m_options.mapping->itemNames) {
                m_names.itemNames.add(code, name);
            }
            for (const auto& [code, name] : m_options.mapping->materialCentres) {
                m_centres[lower(code)] = name;
            }
        }
        // Codes the run did not name (or every code, without its mapping) get the names the
        // importers would give them.
        const conversion::CacheFillResult ledgers =
            conversion::fillVoucherLedgerCache(m_store, m_names);
        if (!ledgers.ok) {
            note("Ledger names could not be made from the export: " + ledgers.error);
        }
        const conversion::CacheFillResult items =
            conversion::fillVoucherItemCache(m_store, m_names);
        if (!items.ok) {
            note("Item names could not be made from the export: " + items.error);
        }
        const auto rows = m_store.query("SELECT Scode, Parnam FROM " +
                                            std::string(source::table::kSaleType) +
                                            " WHERE Sgcode = ?",
                                        {source::name_kind::kMaterialCentre});
        if (rows) {
            for (std::size_t row = 0; row < rows->rowCount(); ++row) {
                const std::string code = lower(rows->trimmedText("Scode", row));
                std::string name = rules::bracketsAsParentheses(rows->trimmedText("Parnam", row));
                // Marg's default godown is the company's own main centre.
                if (rules::compareNames(name, masters::kMainStoreName, false) == 0 ||
                    rules::compareNames(name, "Main Location", false) == 0) {
                    name = "Main Store";
                }
                m_centres.emplace(code, name);
            }
        }
        m_centres.emplace(lower(masters::kMainStoreCode), "Main Store");
        m_centres.emplace(lower(masters::kScrapStoreCode), std::string(masters::kScrapStoreName));
    }

    std::string ledgerName(const std::string& code) {
        if (rules::isBlank(code)) {
            return std::string(kSuspenseLedger);
        }
        if (const std::string* name = m_names.ledgerNames.find(code)) {
            return *name;
        }
        return "(Marg account " + code + ")";
    }

    std::string centreName(const std::string& code) {
        const auto found = m_centres.find(lower(rules::trim(code)));
        return found != m_centres.end() ? found->second : "Main Store";
    }

    bool readLedgers(Books& books, std::string& error) {
        const auto accounts = query("SELECT ordno, OPNING FROM [order]", {}, error);
        if (!accounts) {
            return false;
        }
        for (std::size_t row = 0; row < accounts->rowCount(); ++row) {
            const std::string code = accounts->trimmedText("ordno", row);
            if (rules::isBlank(code)) {
                continue;
            }
            LedgerBook& book = ledgerNamed(books, ledgerName(code));
            book.present = true;
            book.margCodes += (book.margCodes.empty() ? "" : ",") + code;
            book.opening += numberOf(accounts->at(row, "OPNING"));
        }
        const std::string from = isoOf(m_options.from);
        const auto postings = query(
            "SELECT code, CASE WHEN [Date] < ? THEN 'before' ELSE substr([Date], 1, 7) END AS m, "
            "SUM(Debit) AS dr, SUM(Credit) AS cr FROM gledger WHERE [Date] >= ? AND [Date] <= ? "
            "GROUP BY code, m",
            {from, isoOf(target::CalendarDate{m_options.year, 4, 1}), isoOf(m_options.to)},
            error);
        if (!postings) {
            return false;
        }
        for (std::size_t row = 0; row < postings->rowCount(); ++row) {
            LedgerBook& book = ledgerNamed(books, ledgerName(postings->trimmedText("code", row)));
            addPosting(book, postings->trimmedText("m", row), numberOf(postings->at(row, "dr")),
                       numberOf(postings->at(row, "cr")));
        }
        return true;
    }

    bool readVouchers(Books& books, std::string& error) {
        const std::vector<source::Param> range{isoOf(m_options.from), isoOf(m_options.to)};
        const auto debits = query("SELECT Voucher, MIN(Type) AS t, MIN([Date]) AS d, "
                                  "SUM(Debit) AS dr FROM gledger WHERE [Date] >= ? AND "
                                  "[Date] <= ? GROUP BY Voucher",
                                  range, error);
        if (!debits) {
            return false;
        }
        std::unordered_map<std::string, double> debitOf;
        for (std::size_t row = 0; row < debits->rowCount(); ++row) {
            debitOf[lower(debits->trimmedText("Voucher", row))] =
                numberOf(debits->at(row, "dr"));
        }
        const auto headers = query("SELECT Voucher, Type, [Date] AS d FROM mdis WHERE [Date] >= ? "
                                   "AND [Date] <= ? AND vcn <> ''",
                                   range, error);
        if (!headers) {
            return false;
        }
        std::unordered_set<std::string> inventory;
        for (std::size_t row = 0; row < headers->rowCount(); ++row) {
            const std::string code = lower(headers->trimmedText("Voucher", row));
            const target::VoucherType type =
                vouchers::inventoryTypeOfLetter(headers->trimmedText("Type", row));
            if (type == vt::kNone || rules::isBlank(code) || !inventory.insert(code).second) {
                continue;
            }
            VoucherBook& book =
                books.vouchers[{typeLabel(type), headers->trimmedText("d", row).substr(0, 7)}];
            book.count += 1;
            const auto found = debitOf.find(code);
            book.total += found != debitOf.end() ? found->second : 0.0;
        }
        for (std::size_t row = 0; row < debits->rowCount(); ++row) {
            const std::string code = lower(debits->trimmedText("Voucher", row));
            if (rules::isBlank(code) || inventory.contains(code)) {
                continue;
            }
            const target::VoucherType type =
                vouchers::accountingTypeOfLetter(debits->trimmedText("t", row));
            VoucherBook& book =
                books.vouchers[{typeLabel(type), debits->trimmedText("d", row).substr(0, 7)}];
            book.count += 1;
            book.total += numberOf(debits->at(row, "dr"));
        }
        return true;
    }

    bool readStock(Books& books, std::string& error) {
        const auto items = query("SELECT * FROM pro", {}, error);
        if (!items) {
            return false;
        }
        std::vector<std::pair<int, std::string>> openingColumns; // index, godown code
        for (std::size_t c = 0; c < items->columns().size(); ++c) {
            const std::string& column = items->columns()[c];
            if (column.size() > 2 && (column[0] == 'O' || column[0] == 'o') && column[1] == '_') {
                openingColumns.emplace_back(static_cast<int>(c), column.substr(2));
            }
        }
        for (std::size_t row = 0; row < items->rowCount(); ++row) {
            const std::string code = items->trimmedText("code", row);
            const std::string* name = m_names.itemNames.find(code);
            if (name == nullptr) {
                continue;
            }
            for (const auto& [column, godown] : openingColumns) {
                const double quantity =
                    numberOf(items->at(row, static_cast<std::size_t>(column)));
                if (quantity != 0) {
                    StockBook& book = stockAt(books, *name, centreName(godown));
                    book.present = true;
                    book.opening += quantity;
                }
            }
        }
        const auto lines = query(
            "SELECT d.code AS code, d.Godwon AS godown, d.Type AS t, SUM(d.Qty) AS q, "
            "SUM(d.Free) AS f FROM dis d WHERE d.[Date] >= ? AND d.[Date] <= ? "
            "GROUP BY d.code, d.Godwon, d.Type",
            {isoOf(target::CalendarDate{m_options.year, 4, 1}), isoOf(m_options.to)}, error);
        if (!lines) {
            return false;
        }
        for (std::size_t row = 0; row < lines->rowCount(); ++row) {
            const int direction =
                stockDirection(vouchers::inventoryTypeOfLetter(lines->trimmedText("t", row)));
            const std::string* name = m_names.itemNames.find(lines->trimmedText("code", row));
            if (direction == 0 || name == nullptr) {
                continue;
            }
            StockBook& book = stockAt(books, *name, centreName(lines->trimmedText("godown", row)));
            book.movement +=
                direction * (numberOf(lines->at(row, "q")) + numberOf(lines->at(row, "f")));
        }
        return true;
    }

    source::MargStore& m_store;
    const ReconcileOptions& m_options;
    Reconciliation& m_result;
    conversion::NameCaches m_names;
    std::map<std::string, std::string> m_centres; // lower-cased godown code -> Pelm centre
};

// --- Pelm ---------------------------------------------------------------------------------

bool readPelm(Database& db, const ReconcileOptions& options, Books& books, std::string& error) {
    const auto fail = [&](std::string_view what) {
        error = "the Pelm company could not be read (" + std::string(what) + "): " + db.error();
        return false;
    };
    std::unordered_map<std::int64_t, std::string> ledgerKeyOf;
    Statement accounts = db.prepare("SELECT code, name, xml, seeded FROM masters WHERE type = ?1");
    if (!accounts.valid()) {
        return fail("ledgers");
    }
    accounts.bind(1, static_cast<int>(mt::kAccount));
    while (accounts.step() == SQLITE_ROW) {
        const std::string name = accounts.text(1);
        LedgerBook& book = ledgerNamed(books, name);
        book.present = true;
        book.seeded = accounts.integer(3) != 0;
        pugi::xml_document document;
        const std::string xml = accounts.text(2);
        if (document.load_buffer(xml.data(), xml.size())) {
            const std::string opening =
                document.document_element().child(target::xml::kOPBal.data()).text().get();
            // The converter writes Marg's debit-positive opening with its sign turned.
            book.opening -= rules::tryNumberFromText(opening).value_or(0.0);
        }
        ledgerKeyOf[accounts.integer(0)] = reference_engine::nameKey(name);
    }

    Statement postings = db.prepare(
        "SELECT p.account_code, CASE WHEN v.date < ?1 THEN 'before' ELSE substr(v.date, 1, 7) "
        "END AS m, SUM(CASE WHEN p.paise > 0 THEN p.paise ELSE 0 END), "
        "SUM(CASE WHEN p.paise < 0 THEN -p.paise ELSE 0 END) FROM voucher_postings p JOIN "
        "vouchers v ON v.id = p.voucher_id WHERE v.date >= ?2 AND v.date <= ?3 "
        "GROUP BY p.account_code, m");
    if (!postings.valid()) {
        return fail("postings");
    }
    postings.bind(1, isoOf(options.from))
        .bind(2, isoOf(target::CalendarDate{options.year, 4, 1}))
        .bind(3, isoOf(options.to));
    while (postings.step() == SQLITE_ROW) {
        const auto key = ledgerKeyOf.find(postings.integer(0));
        LedgerBook& book = key != ledgerKeyOf.end()
                               ? books.ledgers[key->second]
                               : ledgerNamed(books, "(Pelm account " +
                                                        std::to_string(postings.integer(0)) + ")");
        addPosting(book, postings.text(1), static_cast<double>(postings.integer(2)) / 100.0,
                   static_cast<double>(postings.integer(3)) / 100.0);
    }

    Statement vouchersQuery = db.prepare(
        "SELECT v.type, substr(v.date, 1, 7), COUNT(DISTINCT v.id), SUM(CASE WHEN p.paise > 0 "
        "THEN p.paise ELSE 0 END) FROM vouchers v LEFT JOIN voucher_postings p ON p.voucher_id "
        "= v.id WHERE v.date >= ?1 AND v.date <= ?2 GROUP BY v.type, substr(v.date, 1, 7)");
    if (!vouchersQuery.valid()) {
        return fail("vouchers");
    }
    vouchersQuery.bind(1, isoOf(options.from)).bind(2, isoOf(options.to));
    while (vouchersQuery.step() == SQLITE_ROW) {
        VoucherBook& book = books.vouchers[{
            typeLabel(static_cast<target::VoucherType>(vouchersQuery.integer(0))),
            vouchersQuery.text(1)}];
        book.count += static_cast<double>(vouchersQuery.integer(2));
        book.total += static_cast<double>(vouchersQuery.integer(3)) / 100.0;
    }

    Statement stock = db.prepare(
        "SELECT i.name, c.name, s.main FROM item_stock s JOIN masters i ON i.code = s.item_code "
        "JOIN masters c ON c.code = s.centre_code");
    if (!stock.valid()) {
        return fail("opening stock");
    }
    while (stock.step() == SQLITE_ROW) {
        StockBook& book = stockAt(books, stock.text(0), stock.text(1));
        book.present = true;
        book.opening += stock.real(2);
    }
    Statement lines = db.prepare(
        "SELECT i.name, c.name, v.type, SUM(l.quantity) FROM voucher_items l JOIN vouchers v ON "
        "v.id = l.voucher_id JOIN masters i ON i.code = l.item_code JOIN masters c ON c.code = "
        "l.centre_code WHERE v.date >= ?1 AND v.date <= ?2 GROUP BY i.name, c.name, v.type");
    if (!lines.valid()) {
        return fail("item lines");
    }
    lines.bind(1, isoOf(target::CalendarDate{options.year, 4, 1})).bind(2, isoOf(options.to));
    while (lines.step() == SQLITE_ROW) {
        const int direction = stockDirection(static_cast<target::VoucherType>(lines.integer(2)));
        if (direction != 0) {
            stockAt(books, lines.text(0), lines.text(1)).movement += direction * lines.real(3);
        }
    }
    return true;
}

// --- Comparing ----------------------------------------------------------------------------

bool rowDiffers(const ReconTable& table, const ReconRow& row) {
    for (std::size_t i = 0; i < row.figures.size(); ++i) {
        if (figuresDiffer(table.figureKinds[i], row.figures[i].marg, row.figures[i].pelm)) {
            return true;
        }
    }
    return false;
}

double openingOfRange(const LedgerBook& book) {
    const auto before = book.netByMonth.find(std::string(kBeforeRange));
    return book.opening + (before != book.netByMonth.end() ? before->second : 0.0);
}

std::string ledgerCause(const LedgerBook& marg, const LedgerBook& pelm, const ReconRow& row) {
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
    if (openingDiffers && pelm.seeded) {
        return "The company's own ledger of this name was kept (the Marg ledger's save was "
               "refused as already existing), so the Marg opening balance did not reach it";
    }
    if (openingDiffers && !movementDiffers) {
        return "Opening balance differs: the ledger was saved with another opening balance";
    }
    return "Vouchers posting to this ledger are missing or differ in Pelm: a refused voucher "
           "(see the refusals and the vouchers by month)";
}

ReconTable ledgerTable(const Books& marg, const Books& pelm) {
    ReconTable table{"ledgers",
                     "Ledgers",
                     {"Ledger", "Marg codes"},
                     {"Opening", "Debits", "Credits", "Closing"},
                     {FigureKind::Amount, FigureKind::Amount, FigureKind::Amount,
                      FigureKind::Amount},
                     {}};
    std::set<std::string> keys;
    for (const auto* books : {&marg, &pelm}) {
        for (const auto& [key, book] : books->ledgers) {
            keys.insert(key);
        }
    }
    static const LedgerBook kNone;
    for (const std::string& key : keys) {
        const auto m = marg.ledgers.find(key);
        const auto p = pelm.ledgers.find(key);
        const LedgerBook& mb = m != marg.ledgers.end() ? m->second : kNone;
        const LedgerBook& pb = p != pelm.ledgers.end() ? p->second : kNone;
        const auto figures = [](const LedgerBook& b) {
            const double opening = openingOfRange(b);
            return std::array<double, 4>{opening, b.debit, b.credit,
                                         opening + b.debit - b.credit};
        };
        const auto mf = figures(mb);
        const auto pf = figures(pb);
        ReconRow row;
        row.keys = {pb.present ? pb.name : mb.name, mb.margCodes};
        for (std::size_t i = 0; i < 4; ++i) {
            row.figures.push_back({mf[i], pf[i]});
        }
        // A ledger neither side moves nor opens says nothing.
        bool blank = true;
        for (std::size_t i = 0; i < 4; ++i) {
            blank = blank && mf[i] == 0 && pf[i] == 0;
        }
        if (blank && !(mb.present && !pb.present)) {
            continue;
        }
        row.differs = rowDiffers(table, row);
        if (row.differs) {
            row.cause = ledgerCause(mb, pb, row);
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Ledgers where a run parks what it cannot place: the suspense ledger and the rounding ledgers.
ReconTable parkedTable(const ReconTable& ledgers) {
    ReconTable table{"suspense_rounding",
                     "Suspense and rounding",
                     ledgers.keyColumns,
                     ledgers.figureColumns,
                     ledgers.figureKinds,
                     {}};
    for (const ReconRow& row : ledgers.rows) {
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
        const VoucherBook mb = m != marg.vouchers.end() ? m->second : VoucherBook{};
        const VoucherBook pb = p != pelm.vouchers.end() ? p->second : VoucherBook{};
        ReconRow row{{key.first, key.second}, {{mb.count, pb.count}, {mb.total, pb.total}}, {},
                     false};
        row.differs = rowDiffers(table, row);
        if (row.differs) {
            row.cause = pb.count < mb.count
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
    static constexpr std::array<std::string_view, 4> kTaxes = {"CGST", "SGST", "IGST", "Cess"};
    ReconTable table{"gst",
                     "GST by month",
                     {"Month"},
                     {"CGST", "SGST", "IGST", "Cess"},
                     {FigureKind::Amount, FigureKind::Amount, FigureKind::Amount,
                      FigureKind::Amount},
                     {}};
    const auto byMonth = [](const Books& books) {
        std::map<std::string, std::array<double, 4>> months;
        for (const auto& [key, book] : books.ledgers) {
            for (std::size_t t = 0; t < kTaxes.size(); ++t) {
                if (!contains(book.name, kTaxes[t])) {
                    continue;
                }
                for (const auto& [month, net] : book.netByMonth) {
                    if (month != kBeforeRange) {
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
    std::set<std::string> months;
    for (const auto* side : {&m, &p}) {
        for (const auto& [month, taxes] : *side) {
            months.insert(month);
        }
    }
    for (const std::string& month : months) {
        ReconRow row;
        row.keys = {month};
        const auto mf = m.contains(month) ? m.at(month) : std::array<double, 4>{};
        const auto pf = p.contains(month) ? p.at(month) : std::array<double, 4>{};
        for (std::size_t t = 0; t < kTaxes.size(); ++t) {
            row.figures.push_back({mf[t], pf[t]});
        }
        row.differs = rowDiffers(table, row);
        if (row.differs) {
            row.cause = "Tax postings of this month differ: a refused voucher, or a tax ledger "
                        "named otherwise (see Ledgers)";
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

ReconTable stockTable(const Books& marg, const Books& pelm) {
    ReconTable table{"items",
                     "Items by material centre",
                     {"Item", "Material centre"},
                     {"Opening quantity", "Movement", "Closing quantity"},
                     {FigureKind::Quantity, FigureKind::Quantity, FigureKind::Quantity},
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
        ReconRow row{{named.item, named.centre},
                     {{mb.opening, pb.opening},
                      {mb.movement, pb.movement},
                      {mb.opening + mb.movement, pb.opening + pb.movement}},
                     {},
                     false};
        row.differs = rowDiffers(table, row);
        if (row.differs) {
            row.cause = figuresDiffer(FigureKind::Quantity, mb.opening, pb.opening)
                            ? "Opening stock differs: the item was refused, or its stock went to "
                              "another centre"
                            : "Goods moved by vouchers differ: a refused voucher (see the "
                              "vouchers by month)";
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace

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
        return gap > 0.5;
    }
    return gap != 0;
}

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

std::string Reconciliation::verdict() const {
    if (agrees()) {
        return "The books agree";
    }
    const std::size_t n = differences();
    return "The books differ: " + std::to_string(n) + (n == 1 ? " difference" : " differences");
}

std::optional<Reconciliation> reconcile(const ReconcileOptions& options, std::string& error) {
    Reconciliation result;
    result.period = dmyOf(options.from) + " to " + dmyOf(options.to);
    result.mappingGiven = options.mapping.has_value();

    std::filesystem::path dataFolder = options.pelmData;
    if (dataFolder.empty()) {
        dataFolder = dataFolderOf(withTrailingSeparator(options.pelmHome.string()));
    }
    const std::filesystem::path file =
        reference_engine::companyFile(dataFolder, options.companyCode);
    Database db;
    if (!std::filesystem::exists(file) || !db.open(file, false, true)) {
        error = "no Pelm company " + options.companyCode + " at " + file.string() +
                (db.isOpen() ? "" : ": " + db.error());
        return std::nullopt;
    }
    result.companyName = reference_engine::companyValue(db, "name");

    source::MargStore store;
    if (!store.open(options.margFolder)) {
        error = "the Marg export at " + options.margFolder.string() + " could not be opened";
        for (const source::StoreProblem& problem : store.problems()) {
            error += "; " + problem.description;
        }
        return std::nullopt;
    }

    Books marg;
    Books pelm;
    if (!MargReader(store, options, result).read(marg, error) ||
        !readPelm(db, options, pelm, error)) {
        return std::nullopt;
    }
    ReconTable ledgers = ledgerTable(marg, pelm);
    ReconTable parked = parkedTable(ledgers);
    result.tables.push_back(std::move(ledgers));
    result.tables.push_back(voucherTable(marg, pelm));
    result.tables.push_back(gstTable(marg, pelm));
    result.tables.push_back(stockTable(marg, pelm));
    result.tables.push_back(std::move(parked));
    result.notes.push_back(
        "Not compared yet: the open bills of parties kept bill by bill, stock value, and the "
        "taxable value by month.");
    return result;
}

} // namespace vantrel::app
