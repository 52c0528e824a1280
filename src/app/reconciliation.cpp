#include "app/reconciliation.h"

#include "app/pelm_installation.h"
#include "conversion/name_caches.h"
#include "masters/ledger_opening_bills.h"
#include "masters/ledgers.h"
#include "masters/material_centres.h"
#include "reference_engine/company_file.h"
#include "reference_engine/sqlite_db.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "source/marg_store.h"
#include "target/engine.h"
#include "target/xml_names.h"
#include "vouchers/bill_references.h"
#include "vouchers/inventory_entries.h"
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

struct BillBook {
    std::string party;
    std::string number;
    double open = 0; // what the bill's references come to, as Pelm keeps Value1
};

struct Books {
    // Party name key and bill number -> the bill.
    std::map<std::pair<std::string, std::string>, BillBook> bills;
    std::map<std::string, LedgerBook> ledgers;                        // by name key
    std::map<std::pair<std::string, std::string>, VoucherBook> vouchers; // type, month
    std::map<std::pair<std::string, std::string>, StockBook> stock;   // item key, centre key
};

void addToBill(Books& books, const std::string& party, const std::string& number, double value) {
    BillBook& bill = books.bills[{reference_engine::nameKey(party), number}];
    if (bill.party.empty()) {
        bill.party = party;
        bill.number = number;
    }
    bill.open += value;
}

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
               readStock(books, error) && readBills(books, error);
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
        return true;
    }

    // The inventory vouchers of the range as the importer takes them: invoices by entry date,
    // challans by challan date; a challan is a delivery (Material Issue) or a receipt of goods
    // (Material Receipt), and an issue or receipt whose lines name another godown than its
    // header moves goods between godowns (Stock Transfer).
    bool readInventoryHeaders(Books& books,
                              std::unordered_map<std::string, target::VoucherType>& typeOf,
                              std::string& error) {
        // Only issues, receipts and challans can become transfers: their lines are found by
        // voucher, so the other million lines are never read here.
        const auto moving = query(
            "SELECT DISTINCT d.Voucher AS v, m.Godwon AS hg FROM mdis m CROSS JOIN dis d ON "
            "d.Voucher = m.Voucher WHERE (m.Type IN ('D', 'L') OR m.Challan <> '') AND "
            "d.Godwon <> '' AND d.Godwon <> m.Godwon",
            {}, error);
        const auto headers = query(
            "SELECT Voucher, Type, vcn, [Date] AS d, Challan, ChDate AS cd, Codep, Pm FROM mdis "
            "WHERE "
            "([Date] >= ?1 AND [Date] <= ?2 AND vcn <> '') OR (ChDate >= ?1 AND ChDate <= ?2 "
            "AND Challan <> '') ORDER BY rowid",
            {isoOf(target::CalendarDate{m_options.year, 4, 1}), isoOf(m_options.to)}, error);
        if (!moving || !headers) {
            return false;
        }
        for (std::size_t row = 0; row < moving->rowCount(); ++row) {
            m_movesGoods.emplace(lower(moving->trimmedText("v", row)),
                                 moving->trimmedText("hg", row));
        }
        const std::string first = isoOf(m_options.from);
        const std::string last = isoOf(m_options.to);
        std::set<std::pair<std::string, std::string>> taken; // voucher, number
        for (std::size_t row = 0; row < headers->rowCount(); ++row) {
            const std::string code = lower(headers->trimmedText("Voucher", row));
            const target::VoucherType letterType =
                vouchers::inventoryTypeOfLetter(headers->trimmedText("Type", row));
            if (letterType == vt::kNone || rules::isBlank(code)) {
                continue;
            }
            const std::string number = headers->trimmedText("vcn", row);
            const std::string date = headers->trimmedText("d", row);
            // Invoices before the range are read for what they post before it.
            if (!rules::isBlank(number) && date <= last && taken.insert({code, number}).second) {
                typeOf[code] = letterType;
                if (date >= first) {
                    m_billVouchers[code] = {letterType, headers->trimmedText("Voucher", row),
                                            headers->trimmedText("Codep", row),
                                            headers->text(row, "Pm")};
                    countVoucher(books, transferOr(letterType, code), date, code);
                }
            }
            const std::string challan = headers->trimmedText("Challan", row);
            const std::string challanDate = headers->trimmedText("cd", row);
            if (rules::isBlank(challan) || challanDate < first || challanDate > last ||
                rules::compareNames(challan, number, false) == 0 ||
                !taken.insert({code, "challan " + challan}).second) {
                continue;
            }
            target::VoucherType type = letterType;
            if (type == vt::kSale || type == vt::kPurchaseReturn) {
                type = vt::kMaterialIssue;
            } else if (type == vt::kPurchase || type == vt::kSaleReturn) {
                type = vt::kMaterialReceipt;
            }
            // A challan's goods are booked by it; its postings belong to the invoice.
            books.vouchers[{typeLabel(transferOr(type, code)),
                            challanDate.substr(0, 7)}]
                .count += 1;
        }
        return true;
    }

    target::VoucherType transferOr(target::VoucherType type, const std::string& code) const {
        return (type == vt::kMaterialIssue || type == vt::kMaterialReceipt) &&
                       m_movesGoods.contains(code)
                   ? vt::kStockTransfer
                   : type;
    }

    void countVoucher(Books& books,
                      target::VoucherType type,
                      const std::string& date,
                      const std::string& code) {
        VoucherBook& book = books.vouchers[{typeLabel(type), date.substr(0, 7)}];
        book.count += 1;
        m_voucherBook[code] = &book;
    }

    // The postings of every voucher from the financial year's start to the range's end, in the
    // ledgers Pelm keeps them in: an invoice's tax, rounding and freight postings go to the
    // company's own ledgers by the importer's rule (and the report lists each such move), and a
    // one-row voucher posts its counter ledger (`code1`) on the other side.
    bool readVouchers(Books& books, std::string& error) {
        std::unordered_map<std::string, target::VoucherType> inventoryType;
        if (!readInventoryHeaders(books, inventoryType, error)) {
            return false;
        }
        const auto rows = query(
            "SELECT Voucher, code, code1, [Date] AS d, Debit AS dr, Credit AS cr, Type AS t FROM "
            "gledger WHERE [Date] >= ? AND [Date] <= ? ORDER BY Voucher, rowid",
            {isoOf(target::CalendarDate{m_options.year, 4, 1}), isoOf(m_options.to)}, error);
        if (!rows) {
            return false;
        }
        const std::string first = isoOf(m_options.from);
        const auto column = [&rows](std::string_view name) {
            return static_cast<std::size_t>(rows->columnIndex(name));
        };
        const std::size_t voucherColumn = column("Voucher");
        const std::size_t debitColumn = column("dr");
        const std::size_t creditColumn = column("cr");
        // A ledger's book by its Marg code, and by its code and the invoice type that may move
        // it: a million postings name a few thousand ledgers.
        std::unordered_map<std::string, LedgerBook*> bookOfCode;
        const auto ledgerOf = [&](const std::string& account, const target::VoucherType* type) {
            const std::string key = type ? account + '\x1f' + std::to_string(*type) : account;
            LedgerBook*& found = bookOfCode[key];
            if (found == nullptr) {
                const std::string name = ledgerName(account);
                found = &ledgerNamed(books, type ? pelmLedgerOfInvoice(account, name, *type) : name);
            }
            return found;
        };
        std::size_t row = 0;
        while (row < rows->rowCount()) {
            const source::Value& voucherCode = rows->at(row, voucherColumn);
            std::size_t end = row + 1;
            while (end < rows->rowCount() && sameValue(rows->at(end, voucherColumn), voucherCode)) {
                ++end;
            }
            const std::string code = lower(rows->trimmedText("Voucher", row));
            const std::string date = rows->trimmedText("d", row);
            const std::string month = date < first ? std::string(kBeforeRange) : date.substr(0, 7);
            const auto inventory = inventoryType.find(code);
            const target::VoucherType* invoiceType =
                inventory != inventoryType.end() ? &inventory->second : nullptr;
            VoucherBook* book = nullptr;
            if (invoiceType == nullptr && date >= first && !rules::isBlank(code)) {
                target::VoucherType type =
                    vouchers::accountingTypeOfLetter(rows->trimmedText("t", row));
                type = type == vt::kNone ? vt::kJournal : type;
                book = &books.vouchers[{typeLabel(type), date.substr(0, 7)}];
                book->count += 1;
                m_billVouchers[code] = {type, rows->trimmedText("Voucher", row), {}, {}};
            } else if (invoiceType != nullptr) {
                const auto found = m_voucherBook.find(code);
                book = found != m_voucherBook.end() ? found->second : nullptr;
            }
            const bool single = end - row == 1 && invoiceType == nullptr;
            for (; row < end; ++row) {
                const double debit = numberOf(rows->at(row, debitColumn));
                const double credit = numberOf(rows->at(row, creditColumn));
                post(*ledgerOf(rows->trimmedText("code", row), invoiceType), month, debit, credit,
                     book);
                if (single) {
                    post(*ledgerOf(rows->trimmedText("code1", row), nullptr), month, credit,
                         debit, book);
                }
            }
        }
        return true;
    }

    // Two cells of the same column hold the same value (texts without regard to case, as the
    // store compares them).
    static bool sameValue(const source::Value& a, const source::Value& b) {
        if (a.isNumber() || b.isNumber()) {
            return a.isNumber() && b.isNumber() && a.number() == b.number();
        }
        return rules::compareNames(a.textValue(), b.textValue(), false) == 0;
    }

    // The ledger an invoice's posting lands on in Pelm, by the importer's own rule; a move is
    // remembered for the report.
    std::string pelmLedgerOfInvoice(const std::string& code,
                                    const std::string& name,
                                    target::VoucherType type) {
        const std::string* group = m_names.ledgerGroups.find(code);
        bool marked = false;
        const std::string pelm = vouchers::sideLedgerName(
            vouchers::classifiedLedgerName(name, group ? *group : std::string(), "", marked),
            type);
        if (reference_engine::nameKey(pelm) != reference_engine::nameKey(name)) {
            m_moved.insert({name, pelm});
        }
        return pelm;
    }

    static void post(LedgerBook& ledger,
                     const std::string& month,
                     double debit,
                     double credit,
                     VoucherBook* voucher) {
        addPosting(ledger, month, debit, credit);
        if (voucher != nullptr && month != kBeforeRange) {
            voucher->total += debit;
        }
    }

    // The open bills of the parties kept bill by bill: their opening bills and the references of
    // every voucher of the range, numbered as the importers number them, summed by bill.
    bool readBills(Books& books, std::string& error) {
        const auto parties = query("SELECT ordno, Rate FROM [order]", {}, error);
        if (!parties) {
            return false;
        }
        for (std::size_t row = 0; row < parties->rowCount(); ++row) {
            const std::string code = parties->trimmedText("ordno", row);
            if (rules::isBlank(code) || !masters::keepsBillByBill(parties->text(row, "Rate"))) {
                continue;
            }
            try {
                const masters::OpeningBillBlock block = masters::readOpeningBills(
                    m_store, code, target::CalendarDate{m_options.year, 4, 1});
                for (const masters::OpeningBill& bill : block.bills) {
                    addToBill(books, ledgerName(code), bill.refNo, bill.amount);
                }
            } catch (const std::exception& e) {
                m_result.notes.push_back("The opening bills of " + code +
                                         " could not be read: " + e.what());
            }
        }
        const auto references = query(
            "SELECT Voucher, ord, Type, final, Vcn FROM pend ORDER BY Voucher, rowid", {}, error);
        if (!references) {
            return false;
        }
        std::string current;
        std::optional<vouchers::BillReferenceNumbering> numbering;
        const BillVoucher* voucher = nullptr;
        for (std::size_t row = 0; row < references->rowCount(); ++row) {
            const std::string code = lower(references->trimmedText("Voucher", row));
            if (code != current || row == 0) {
                current = code;
                const auto found = m_billVouchers.find(code);
                voucher = found != m_billVouchers.end() ? &found->second : nullptr;
                if (voucher != nullptr) {
                    numbering.emplace(vouchers::newReferencePrefix(voucher->type, voucher->code));
                }
            }
            if (voucher == nullptr) {
                continue;
            }
            const bool newReference =
                rules::compareNames(references->trimmedText("Type", row), "N", false) == 0;
            const double value =
                vouchers::referenceValue(numberOf(references->at(row, "final")));
            const std::string number = voucher->type == vt::kPurchase
                                           ? voucher->purchaseBill
                                           : references->trimmedText("Vcn", row);
            const std::optional<std::string> written = numbering->next(newReference, number);
            if (!written || rules::isZero(value)) {
                continue;
            }
            const std::string party =
                vouchers::isInventoryType(voucher->type)
                    ? ledgerName(voucher->partyCode)
                    : ledgerName(references->trimmedText("ord", row));
            addToBill(books, party, *written, value);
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
            // Marg counts opening stock in loose units and voucher lines in packs.
            const double pack = items->fieldExists("Pack") ? numberOf(items->at(row, "Pack")) : 0;
            for (const auto& [column, godown] : openingColumns) {
                const double quantity =
                    numberOf(items->at(row, static_cast<std::size_t>(column))) /
                    (pack > 0 ? pack : 1.0);
                if (quantity != 0) {
                    StockBook& book = stockAt(books, *name, centreName(godown));
                    book.present = true;
                    book.opening += quantity;
                }
            }
        }
        // A line's goods leave or enter the godown it names (the company's main centre when it
        // names none); an issue or receipt whose lines name another godown than its header takes
        // the goods from the header's godown to the line's; a breakage return's goods go to the
        // scrap store, where the importer puts them.
        // Every line carries its voucher's letter and date. Only issues and receipts can move
        // goods between godowns: their lines are kept apart by voucher, every other line is
        // summed.
        const auto lines = query(
            "SELECT code, Godwon AS lg, Type AS t, CASE WHEN Type IN ('D', 'L') THEN Voucher "
            "ELSE '' END AS v, SUM(Qty) AS q, SUM(Free) AS f FROM dis WHERE [Date] >= ? AND "
            "[Date] <= ? GROUP BY code, lg, t, v",
            {isoOf(target::CalendarDate{m_options.year, 4, 1}), isoOf(m_options.to)}, error);
        if (!lines) {
            return false;
        }
        bool breakage = false;
        for (std::size_t row = 0; row < lines->rowCount(); ++row) {
            const std::string letter = lines->trimmedText("t", row);
            const target::VoucherType type = vouchers::inventoryTypeOfLetter(letter);
            const std::string* name = m_names.itemNames.find(lines->trimmedText("code", row));
            if (name == nullptr) {
                continue;
            }
            const double quantity = numberOf(lines->at(row, "q")) + numberOf(lines->at(row, "f"));
            const std::string lineCentre = centreName(lines->trimmedText("lg", row));
            const bool moving = m_movesGoods.contains(lower(lines->trimmedText("v", row)));
            if ((type == vt::kMaterialIssue || type == vt::kMaterialReceipt) && moving) {
                const auto header = m_movesGoods.find(lower(lines->trimmedText("v", row)));
                stockAt(books, *name, centreName(header->second)).movement -= quantity;
                stockAt(books, *name, lineCentre).movement += quantity;
                continue;
            }
            const int direction = stockDirection(type);
            if (direction == 0) {
                continue;
            }
            if (rules::toUpperCase(letter) == "W") {
                breakage = true;
                stockAt(books, *name, std::string(masters::kScrapStoreName)).movement +=
                    direction * quantity;
                continue;
            }
            stockAt(books, *name, lineCentre).movement += direction * quantity;
        }
        if (breakage) {
            m_result.notes.push_back("Breakage returns bring their goods into the " +
                                     std::string(masters::kScrapStoreName) +
                                     ", where the importer puts them; they are compared there.");
        }
        return true;
    }

    source::MargStore& m_store;
    const ReconcileOptions& m_options;
    Reconciliation& m_result;
    conversion::NameCaches m_names;
    std::map<std::string, std::string> m_centres; // lower-cased godown code -> Pelm centre
    // The Marg voucher code of each inventory voucher counted, and where it was counted.
    std::unordered_map<std::string, VoucherBook*> m_voucherBook;
    // What numbers and owns the bill references of each voucher of the range, by its code.
    struct BillVoucher {
        target::VoucherType type = 0;
        std::string code;         // as read
        std::string partyCode;    // inventory vouchers
        std::string purchaseBill; // `Pm`, which numbers a purchase's references
    };
    std::unordered_map<std::string, BillVoucher> m_billVouchers;
    // Codes of the issues and receipts whose lines name another godown than their header, and
    // that header's godown.
    std::unordered_map<std::string, std::string> m_movesGoods;

public:
    // Marg ledger -> the Pelm ledger the importer's rule puts an invoice's postings on.
    std::set<std::pair<std::string, std::string>> m_moved;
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

    // The company file keeps no index from an entry to its voucher: each query below walks the
    // entries once and finds their voucher by its key, never the other way round.
    Statement counts = db.prepare(
        "SELECT type, substr(date, 1, 7) AS m, COUNT(*) FROM vouchers WHERE date >= ?1 AND "
        "date <= ?2 GROUP BY type, m");
    Statement totals = db.prepare(
        "SELECT v.type, substr(v.date, 1, 7) AS m, SUM(p.paise) FROM voucher_postings p CROSS "
        "JOIN vouchers v ON v.id = p.voucher_id WHERE p.paise > 0 AND v.date >= ?1 AND v.date "
        "<= ?2 GROUP BY v.type, m");
    if (!counts.valid() || !totals.valid()) {
        return fail("vouchers");
    }
    for (Statement* query : {&counts, &totals}) {
        query->bind(1, isoOf(options.from)).bind(2, isoOf(options.to));
        while (query->step() == SQLITE_ROW) {
            VoucherBook& book = books.vouchers[{
                typeLabel(static_cast<target::VoucherType>(query->integer(0))), query->text(1)}];
            (query == &counts ? book.count : book.total) +=
                static_cast<double>(query->integer(2)) / (query == &counts ? 1.0 : 100.0);
        }
    }

    std::unordered_map<std::int64_t, std::string> nameOf;
    Statement names = db.prepare("SELECT code, name FROM masters WHERE type IN (?1, ?2)");
    if (!names.valid()) {
        return fail("items and material centres");
    }
    names.bind(1, static_cast<int>(mt::kItem)).bind(2, static_cast<int>(mt::kMaterialCentre));
    while (names.step() == SQLITE_ROW) {
        nameOf[names.integer(0)] = names.text(1);
    }
    const auto named = [&nameOf](std::int64_t code) {
        const auto found = nameOf.find(code);
        return found != nameOf.end() ? found->second : "(Pelm master " + std::to_string(code) + ")";
    };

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
        "SELECT l.item_code, l.centre_code, v.type, SUM(l.quantity) FROM voucher_items l CROSS "
        "JOIN vouchers v ON v.id = l.voucher_id WHERE v.date >= ?1 AND v.date <= ?2 GROUP BY "
        "l.item_code, l.centre_code, v.type");
    if (!lines.valid()) {
        return fail("item lines");
    }
    lines.bind(1, isoOf(target::CalendarDate{options.year, 4, 1})).bind(2, isoOf(options.to));
    while (lines.step() == SQLITE_ROW) {
        const int direction = stockDirection(static_cast<target::VoucherType>(lines.integer(2)));
        if (direction != 0) {
            stockAt(books, named(lines.integer(0)), named(lines.integer(1))).movement +=
                direction * lines.real(3);
        }
    }
    // A stock transfer keeps only the receiving centre on its lines; the centre it takes the
    // goods from is the transfer's party, in the document the engine kept.
    Statement transfers = db.prepare(
        "SELECT j.xml, l.item_code, l.centre_code, l.quantity FROM voucher_items l CROSS JOIN "
        "vouchers v ON v.id = l.voucher_id CROSS JOIN journal j ON j.seq = v.journal_seq WHERE "
        "v.type = ?1 AND v.date >= ?2 AND v.date <= ?3 ORDER BY v.id");
    if (!transfers.valid()) {
        return fail("stock transfers");
    }
    transfers.bind(1, static_cast<int>(vt::kStockTransfer))
        .bind(2, isoOf(target::CalendarDate{options.year, 4, 1}))
        .bind(3, isoOf(options.to));
    std::string lastXml;
    std::string source;
    while (transfers.step() == SQLITE_ROW) {
        const std::string xml = transfers.text(0);
        if (xml != lastXml) {
            lastXml = xml;
            pugi::xml_document document;
            document.load_buffer(xml.data(), xml.size());
            source = document.document_element()
                         .child(target::xml::kMasterName1.data())
                         .text()
                         .get();
        }
        const double quantity = transfers.real(3);
        const std::string item = named(transfers.integer(1));
        stockAt(books, item, source).movement -= quantity;
        stockAt(books, item, named(transfers.integer(2))).movement += quantity;
    }
    // Open bills: the opening bills each ledger was saved with, and every voucher reference.
    Statement opening = db.prepare("SELECT name, xml FROM masters WHERE type = ?1 AND xml LIKE "
                                   "'%<BillByBillDetail>%'");
    Statement references = db.prepare(
        "SELECT b.account_code, b.ref_no, SUM(b.paise) FROM voucher_bills b CROSS JOIN vouchers "
        "v ON v.id = b.voucher_id WHERE v.date >= ?1 AND v.date <= ?2 GROUP BY b.account_code, "
        "b.ref_no");
    if (!opening.valid() || !references.valid()) {
        return fail("bills");
    }
    opening.bind(1, static_cast<int>(mt::kAccount));
    while (opening.step() == SQLITE_ROW) {
        const std::string party = opening.text(0);
        const std::string xml = opening.text(1);
        pugi::xml_document document;
        document.load_buffer(xml.data(), xml.size());
        for (const pugi::xml_node bill :
             document.document_element()
                 .child(target::xml::kBillByBillDetail.data())
                 .children(target::xml::kBillReference.data())) {
            addToBill(books, party, bill.child(target::xml::kRefNo.data()).text().get(),
                      rules::tryNumberFromText(
                          bill.child(target::xml::kValue1.data()).text().get())
                          .value_or(0.0));
        }
    }
    references.bind(1, isoOf(options.from)).bind(2, isoOf(options.to));
    while (references.step() == SQLITE_ROW) {
        const auto key = ledgerKeyOf.find(references.integer(0));
        const std::string party =
            key != ledgerKeyOf.end() ? books.ledgers[key->second].name
                                     : "(Pelm account " + std::to_string(references.integer(0)) + ")";
        addToBill(books, party, references.text(1),
                  static_cast<double>(references.integer(2)) / 100.0);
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

// `movedAway`: the ledger is one whose invoice postings the importer's rule puts elsewhere.
std::string ledgerCause(const LedgerBook& marg,
                        const LedgerBook& pelm,
                        const ReconRow& row,
                        bool movedAway) {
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
    if (movedAway && (row.figures[1].pelm > row.figures[1].marg ||
                      row.figures[2].pelm > row.figures[2].marg)) {
        return "More postings in Pelm than in Marg on a ledger whose invoice postings the "
               "importer moves: an invoice that was not saved had its postings imported as a "
               "journal, by rule, which keeps the Marg ledgers";
    }
    return "Vouchers posting to this ledger are missing or differ in Pelm: a refused voucher "
           "(see the refusals and the vouchers by month)";
}

ReconTable ledgerTable(const Books& marg,
                       const Books& pelm,
                       const std::set<std::string>& movedAway) {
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
            row.cause = ledgerCause(mb, pb, row, movedAway.contains(key));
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

ReconTable billTable(const Books& marg, const Books& pelm) {
    ReconTable table{"bills",
                     "Open bills of parties kept bill by bill",
                     {"Party", "Bill"},
                     {"Open amount"},
                     {FigureKind::Amount},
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
        const BillBook& named = pb.party.empty() ? mb : pb;
        ReconRow row{{named.party, named.number}, {{mb.open, pb.open}}, {}, false};
        row.differs = rowDiffers(table, row);
        if (row.differs) {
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

ReconTable stockTable(const Books& marg, const Books& pelm) {
    ReconTable table{"items",
                     "Items by material centre",
                     {"Item", "Material centre"},
                     {"Opening quantity", "Moved to the range's end", "Closing quantity"},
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
    MargReader reader(store, options, result);
    if (!reader.read(marg, error) || !readPelm(db, options, pelm, error)) {
        return std::nullopt;
    }
    for (const auto& [margLedger, pelmLedger] : reader.m_moved) {
        result.notes.push_back("By the importer's rule, what sales and purchases post on the "
                               "Marg ledger " + margLedger + " is kept on the Pelm ledger " +
                               pelmLedger + "; it is compared there.");
    }
    std::set<std::string> movedAway;
    for (const auto& [margLedger, pelmLedger] : reader.m_moved) {
        movedAway.insert(reference_engine::nameKey(margLedger));
    }
    ReconTable ledgers = ledgerTable(marg, pelm, movedAway);
    ReconTable parked = parkedTable(ledgers);
    result.tables.push_back(std::move(ledgers));
    result.tables.push_back(voucherTable(marg, pelm));
    result.tables.push_back(gstTable(marg, pelm));
    result.tables.push_back(stockTable(marg, pelm));
    result.tables.push_back(billTable(marg, pelm));
    result.tables.push_back(std::move(parked));
    result.notes.push_back(
        "Not compared yet: stock value and the taxable value by month; bills are compared by "
        "number and open amount, not by date.");
    return result;
}

} // namespace vantrel::app
