// The Pelm side of a reconciliation, read from the reference engine's company file.
#include "app/reconciliation_books.h"

#include "reference_engine/company_file.h"
#include "rules/value_rules.h"
#include "target/xml_names.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <unordered_map>

namespace vantrel::app::reconciliation_books {

using reference_engine::Database;
using reference_engine::Statement;
namespace vt = vouchers::voucher_type;
namespace mt = target::master_type;

// Fills the Pelm half of the comparison in the order ledgers, postings, voucher counts and totals,
// taxable value, stock and bills; each step prepares its statement first and stops at the first
// that cannot be prepared, leaving `books` filled only up to that step.
bool readPelmBooks(Database& db,
                   const ReconcileOptions& options,
                   Books& books,
                   std::string& error) {
    // Puts the step's name and the database's own message into `error` and returns false, so every
    // step can end with `return fail(...)`.
    const auto fail = [&](std::string_view what) {
        error = "the Pelm company could not be read (" + std::string(what) + "): " + db.error();
        return false;
    };
    // Account code to name key, filled here and used by the posting and bill-reference steps below
    // to find the ledger's book, so ledgers must be read before either.
    std::unordered_map<std::int64_t, std::string> ledgerKeyOf;
    Statement accounts = db.prepare("SELECT code, name, xml, seeded FROM masters WHERE type = ?1");
    if (!accounts.valid()) {
        return fail("ledgers");
    }
    // Only account masters are read here; groups, items and centres are read by later steps.
    accounts.bind(1, static_cast<int>(mt::kAccount));
    while (accounts.step() == SQLITE_ROW) {
        const std::string name = accounts.text(1);
        LedgerBook& book = ledgerNamed(books, name);
        book.present = true;
        // Any nonzero `seeded` value marks the ledger as seeded.
        book.seeded = accounts.integer(3) != 0;
        pugi::xml_document document;
        const std::string xml = accounts.text(2);
        // A document that fails to parse leaves the opening unchanged rather than failing the
        // read.
        if (document.load_buffer(xml.data(), xml.size())) {
            const std::string opening =
                document.document_element().child(target::xml::kOPBal.data()).text().get();
            // The converter writes Marg's debit-positive opening with its sign turned.
            book.opening -= rules::tryNumberFromText(opening).value_or(0.0);
        }
        // Later steps index `books.ledgers` directly with this key.
        ledgerKeyOf[accounts.integer(0)] = reference_engine::nameKey(name);
    }

    // Reads from the financial year's start (1 April of `options.year`) so that postings before
    // the range still count, put in a single 'before' bucket; positive paise are summed as debits
    // and negative ones as credits. For example, with `from` on 1 June, a posting on 10 May goes
    // to 'before'.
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
        // An account with no master still gets a book, named by its code, so its postings are not
        // lost from the comparison.
        LedgerBook& book = key != ledgerKeyOf.end()
                               ? books.ledgers[key->second]
                               : ledgerNamed(books, "(Pelm account " +
                                                        std::to_string(postings.integer(0)) + ")");
        // Paise become rupees: 12345 paise is 123.45.
        addPosting(book, postings.text(1), static_cast<double>(postings.integer(2)) / 100.0,
                   static_cast<double>(postings.integer(3)) / 100.0);
    }

    // The company file keeps no index from an entry to its voucher: each query below walks the
    // entries once and finds their voucher by its key, never the other way round.
    Statement counts = db.prepare(
        "SELECT type, substr(date, 1, 7) AS m, COUNT(*) FROM vouchers WHERE date >= ?1 AND "
        "date <= ?2 GROUP BY type, m");
    // Only positive paise are summed, so a voucher's total is its debit side, as the Marg side
    // adds only debits to a voucher's total.
    Statement totals = db.prepare(
        "SELECT v.type, substr(v.date, 1, 7) AS m, SUM(p.paise) FROM voucher_postings p CROSS "
        "JOIN vouchers v ON v.id = p.voucher_id WHERE p.paise > 0 AND v.date >= ?1 AND v.date "
        "<= ?2 GROUP BY v.type, m");
    if (!counts.valid() || !totals.valid()) {
        return fail("vouchers");
    }
    // Both statements share one loop and cover only `from` to `to`: a count adds its raw integer,
    // a total is divided by 100 to turn paise into rupees.
    for (Statement* query : {&counts, &totals}) {
        query->bind(1, isoOf(options.from)).bind(2, isoOf(options.to));
        while (query->step() == SQLITE_ROW) {
            VoucherBook& book = books.vouchers[{
                typeLabel(static_cast<target::VoucherType>(query->integer(0))), query->text(1)}];
            (query == &counts ? book.count : book.total) +=
                static_cast<double>(query->integer(2)) / (query == &counts ? 1.0 : 100.0);
        }
    }

    // Taxable value: what the invoices post on accounts under a sales or purchase group, the
    // group found by walking up from the account's own.
    std::unordered_map<std::string, std::string> parentOfGroup; // name key -> parent name
    // Account code to the name of the group it sits under, as the `parent` column gives it.
    std::unordered_map<std::int64_t, std::string> groupOfAccount;
    Statement groups = db.prepare("SELECT type, code, name, parent FROM masters WHERE type IN "
                                  "(?1, ?2)");
    Statement taxable = db.prepare(
        "SELECT substr(v.date, 1, 7) AS m, p.account_code, SUM(p.paise) FROM voucher_postings p "
        "CROSS JOIN vouchers v ON v.id = p.voucher_id WHERE v.type IN (?1, ?2, ?3, ?4) AND "
        "v.date >= ?5 AND v.date <= ?6 GROUP BY m, p.account_code");
    if (!groups.valid() || !taxable.valid()) {
        return fail("taxable value");
    }
    groups.bind(1, static_cast<int>(mt::kAccountGroup)).bind(2, static_cast<int>(mt::kAccount));
    // One query returns both kinds of master; the type column decides which map the row fills.
    while (groups.step() == SQLITE_ROW) {
        if (groups.integer(0) == mt::kAccountGroup) {
            parentOfGroup[reference_engine::nameKey(groups.text(2))] = groups.text(3);
        } else {
            groupOfAccount[groups.integer(1)] = groups.text(3);
        }
    }
    // Returns true at the first group on the way up that is a trading group; the walk stops when a
    // group has no known parent, since the lookup then yields an empty name.
    const auto trading = [&parentOfGroup](std::string group) {
        // A chart that loops is read no further than it has groups.
        for (std::size_t step = 0; step <= parentOfGroup.size() && !group.empty(); ++step) {
            if (isTradingGroup(group)) {
                return true;
            }
            const auto parent = parentOfGroup.find(reference_engine::nameKey(group));
            group = parent != parentOfGroup.end() ? parent->second : std::string();
        }
        return false;
    };
    taxable.bind(1, static_cast<int>(vt::kSale))
        .bind(2, static_cast<int>(vt::kSaleReturn))
        .bind(3, static_cast<int>(vt::kPurchase))
        .bind(4, static_cast<int>(vt::kPurchaseReturn))
        .bind(5, isoOf(options.from))
        .bind(6, isoOf(options.to));
    // Accounts with no recorded group are left out of the taxable value.
    while (taxable.step() == SQLITE_ROW) {
        const auto group = groupOfAccount.find(taxable.integer(1));
        // A credit of 500.00 is stored as -50000 paise, and subtracting -500.00 adds 500 to the
        // month.
        if (group != groupOfAccount.end() && trading(group->second)) {
            // Pelm keeps debits positive; the table runs credits positive.
            books.taxableByMonth[taxable.text(0)] -=
                static_cast<double>(taxable.integer(2)) / 100.0;
        }
    }

    // Item and centre code to name; `named` gives a placeholder built from the code for a code
    // with no master.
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

    // The inner joins drop stock rows whose item or centre has no master; several rows for one
    // item and centre add up.
    Statement stock = db.prepare(
        "SELECT i.name, c.name, s.main, s.amount FROM item_stock s JOIN masters i ON i.code = s.item_code "
        "JOIN masters c ON c.code = s.centre_code");
    if (!stock.valid()) {
        return fail("opening stock");
    }
    while (stock.step() == SQLITE_ROW) {
        StockBook& book = stockAt(books, stock.text(0), stock.text(1));
        book.present = true;
        book.opening += stock.real(2);
        book.openingValue += stock.real(3);
    }
    Statement lines = db.prepare(
        "SELECT l.item_code, l.centre_code, v.type, SUM(l.quantity) FROM voucher_items l CROSS "
        "JOIN vouchers v ON v.id = l.voucher_id WHERE v.date >= ?1 AND v.date <= ?2 GROUP BY "
        "l.item_code, l.centre_code, v.type");
    if (!lines.valid()) {
        return fail("item lines");
    }
    // Movements start at the financial year's start, as the Marg side's stock lines do, so the
    // movement includes what happened before the range; types with no stock direction are skipped.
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
    // Lines come ordered by voucher, so the source centre is parsed once per run of lines sharing
    // the same journal document.
    std::string lastXml;
    std::string source;
    while (transfers.step() == SQLITE_ROW) {
        const std::string xml = transfers.text(0);
        if (xml != lastXml) {
            lastXml = xml;
            pugi::xml_document document;
            // If the document fails to parse, its element has no child, and `source` becomes empty
            // for these lines.
            document.load_buffer(xml.data(), xml.size());
            source = document.document_element()
                         .child(target::xml::kMasterName1.data())
                         .text()
                         .get();
        }
        const double quantity = transfers.real(3);
        const std::string item = named(transfers.integer(1));
        // The quantity leaves the source centre and enters the line's centre, so a transfer leaves
        // the item's total across centres unchanged.
        stockAt(books, item, source).movement -= quantity;
        stockAt(books, item, named(transfers.integer(2))).movement += quantity;
    }
    // Open bills: the opening bills each ledger was saved with, and every voucher reference.
    Statement opening = db.prepare("SELECT name, xml FROM masters WHERE type = ?1 AND xml LIKE "
                                   "'%<BillByBillDetail>%'");
    // Sums each account's reference per bill number; the MIN over method 1 rows gives the date of
    // the voucher that made the bill, and it is NULL when the range holds only settlements.
    Statement references = db.prepare(
        "SELECT b.account_code, b.ref_no, SUM(b.paise), MIN(CASE WHEN b.method = 1 THEN v.date "
        "END) FROM voucher_bills b CROSS JOIN vouchers "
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
        // A document that fails to parse has no children, so that ledger adds no opening bills.
        document.load_buffer(xml.data(), xml.size());
        for (const pugi::xml_node bill :
             document.document_element()
                 .child(target::xml::kBillByBillDetail.data())
                 .children(target::xml::kBillReference.data())) {
            // A bill with no readable value is added as zero.
            addToBill(books, party, bill.child(target::xml::kRefNo.data()).text().get(),
                      rules::tryNumberFromText(
                          bill.child(target::xml::kValue1.data()).text().get())
                          .value_or(0.0),
                      dayNumber(bill.child(target::xml::kDate.data()).text().get()));
        }
    }
    // Only references dated within `from` to `to` are read; bills from before the range come only
    // from the opening bills above.
    references.bind(1, isoOf(options.from)).bind(2, isoOf(options.to));
    while (references.step() == SQLITE_ROW) {
        const auto key = ledgerKeyOf.find(references.integer(0));
        // The party is named with the book's stored name; an account with no master gets the same
        // placeholder form the posting step used.
        const std::string party =
            key != ledgerKeyOf.end() ? books.ledgers[key->second].name
                                     : "(Pelm account " + std::to_string(references.integer(0)) + ")";
        // A bill is made by its new reference (method 1); the others settle it.
        addToBill(books, party, references.text(1),
                  static_cast<double>(references.integer(2)) / 100.0,
                  dayNumber(references.text(3)));
    }
    // Reached only when every statement was prepared; per-row parse problems never fail the read.
    return true;
}

} // namespace vantrel::app::reconciliation_books
