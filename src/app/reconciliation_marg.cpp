// The Marg side of a reconciliation: the export's books as Pelm would keep them, by the
// importers' own naming and placing rules.
#include "app/reconciliation_books.h"

#include "conversion/name_caches.h"
#include "masters/ledger_opening_bills.h"
#include "masters/ledgers.h"
#include "masters/material_centres.h"
#include "reference_engine/company_file.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "vouchers/bill_references.h"
#include "vouchers/inventory_entries.h"
#include "vouchers/voucher_types.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vantrel::app::reconciliation_books {

namespace {

namespace vt = vouchers::voucher_type;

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
        // The cache learns a ledger's group only with a name it makes itself; codes the run's
        // mapping named still need theirs, which decide where an invoice's postings go and
        // which of them carry its taxable value.
        if (m_options.mapping) {
            conversion::NameCaches own;
            if (conversion::fillVoucherLedgerCache(m_store, own).ok) {
                for (const auto& entry : own.ledgerGroups) {
                    if (!m_names.ledgerGroups.contains(entry.key)) {
                        m_names.ledgerGroups.add(entry.key, entry.value);
                    }
                }
            }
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
                                            headers->text(row, "Pm"), dayNumber(date)};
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
                m_billVouchers[code] = {type, rows->trimmedText("Voucher", row), {}, {},
                                        dayNumber(date)};
            } else if (invoiceType != nullptr) {
                const auto found = m_voucherBook.find(code);
                book = found != m_voucherBook.end() ? found->second : nullptr;
            }
            const bool single = end - row == 1 && invoiceType == nullptr;
            const bool taxable = invoiceType != nullptr && month != kBeforeRange &&
                                 isTaxableInvoice(*invoiceType);
            for (; row < end; ++row) {
                const double debit = numberOf(rows->at(row, debitColumn));
                const double credit = numberOf(rows->at(row, creditColumn));
                if (taxable) {
                    const std::string* group =
                        m_names.ledgerGroups.find(rows->trimmedText("code", row));
                    if (group != nullptr && isTradingGroup(*group)) {
                        books.taxableByMonth[month] += credit - debit;
                    }
                }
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

    static bool isTaxableInvoice(target::VoucherType type) {
        return type == vt::kSale || type == vt::kSaleReturn || type == vt::kPurchase ||
               type == vt::kPurchaseReturn;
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
                    addToBill(books, ledgerName(code), bill.refNo, bill.amount,
                              dayNumber(bill.date));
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
            addToBill(books, party, *written, value, newReference ? voucher->day : 0);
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
            // The item importer values opening stock at the item's purchase rate.
            const double rate = items->fieldExists("pRate") ? numberOf(items->at(row, "pRate")) : 0;
            for (const auto& [column, godown] : openingColumns) {
                const double quantity =
                    numberOf(items->at(row, static_cast<std::size_t>(column))) /
                    (pack > 0 ? pack : 1.0);
                if (quantity != 0) {
                    StockBook& book = stockAt(books, *name, centreName(godown));
                    book.present = true;
                    book.opening += quantity;
                    book.openingValue += quantity * rate;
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
        double day = 0;           // the voucher's date, which a new reference gives its bill
    };
    std::unordered_map<std::string, BillVoucher> m_billVouchers;
    // Codes of the issues and receipts whose lines name another godown than their header, and
    // that header's godown.
    std::unordered_map<std::string, std::string> m_movesGoods;

public:
    // Marg ledger -> the Pelm ledger the importer's rule puts an invoice's postings on.
    std::set<std::pair<std::string, std::string>> m_moved;
};

} // namespace

bool readMargBooks(source::MargStore& store,
                   const ReconcileOptions& options,
                   Reconciliation& result,
                   Books& books,
                   MovedLedgers& moved,
                   std::string& error) {
    MargReader reader(store, options, result);
    if (!reader.read(books, error)) {
        return false;
    }
    moved = reader.m_moved;
    return true;
}

} // namespace vantrel::app::reconciliation_books
