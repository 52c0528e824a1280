/*
 * Checks a Marg export before an import without writing anything. A Checker opens the store
 * through a scratch ConversionContext driven by a QuietInterface, works out the date range, then
 * runs its checks in a fixed order. Each check adds findings, and only the first finding for a
 * given kind, table and key is kept. Later checks rely on state filled by earlier ones:
 * checkTables decides which tables are readable, readMasterCodes fills the code sets, and the
 * voucher selections record codes that checkBillReferences reads. Store problems raised during the
 * checks become Unreadable findings, and the findings are stably sorted by kind.
 */
#include "app/preflight.h"

#include "conversion/conversion_context.h"
#include "masters/ledgers.h"
#include "masters/material_centres.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/marg_store.h"
#include "source/tables.h"
#include "vouchers/inventory_items.h"
#include "vouchers/voucher_selection.h"
#include "vouchers/voucher_types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace vantrel::app {

namespace {

namespace vt = vouchers::voucher_type;
using source::QueryResult;

// Half a paisa: postings are kept to the paisa, so a larger difference is a real one.
constexpr double kBalanceTolerance = 0.005;

// The columns each check and importer cannot do without. Columns an importer reads only when
// present (older exports lack them) are not listed.
struct NeededColumns {
    std::string_view table;
    std::vector<std::string_view> columns;
};

// Built once on first call and shared afterwards. A table counts as readable only when every
// column listed here for it exists.
const std::vector<NeededColumns>& neededColumns() {
    static const std::vector<NeededColumns> needed = {
        {source::table::kSupport, {"LCODE", "PCode", "Aliase", "Remark"}},
        {source::table::kAcGroup, {"ORDNO", "Parnam", "Group"}},
        {source::table::kOrder, {"ordno", "Parnam", "OPNING", "scode", "GSTNo"}},
        {source::table::kSaleType, {"Scode", "Sgcode", "Sname", "Parnam"}},
        {source::table::kPro, {"code", "billName", "Igst"}},
        {source::table::kProBat, {"BatchNo", "code"}},
        {source::table::kMdis,
         {"Voucher", "Type", "vcn", "Date", "Challan", "ChDate", "Codep", "final", "Godwon"}},
        {source::table::kDis, {"Voucher", "code", "Qty", "rate", "godwon", "challan"}},
        {source::table::kPend, {"Voucher", "ord", "Type", "Ddate", "final", "Vcn"}},
        {source::table::kPendings, {"ord", "ddate", "vcn", "duedate", "final", "itemope"}},
        {source::table::kGledger, {"Voucher", "Type", "Date", "code", "DEBIT", "CREDIT", "code1"}},
        {source::table::kSubdis, {"dsm", "rtqt"}},
    };
    return needed;
}

// "order" is an SQL keyword, so that table's name is bracketed in statements; every other name
// passes through unchanged.
std::string sqlTable(std::string_view table) {
    return table == source::table::kOrder ? "[order]" : std::string(table);
}

// Dates become ISO text, which the checks compare with the store's date columns as plain strings.
std::string isoOf(const target::CalendarDate& date) {
    return source::isoDate(date.year, date.month, date.day);
}

// A missing column reads as "", so an older export lacking it passes the checks that read that
// column.
std::string textOf(const QueryResult& rows, std::size_t row, std::string_view column) {
    return rows.fieldExists(column) ? rows.trimmedText(column, row) : std::string();
}

// A missing column reads as 0, so a charge absent from the export adds nothing to a voucher's
// totals.
double numberOf(const QueryResult& rows,
                std::size_t row,
                std::string_view table,
                std::string_view column) {
    return rows.fieldExists(column) ? source::cellNumber(rows.at(row, column), table, column) : 0;
}

// A run's scratch interface: the check shows no messages and answers no questions; only the
// progress goes on to the caller.
class QuietInterface final : public conversion::UserInterface {
public:
    // Only a reference to the callback is held. The Checker that owns this interface holds the
    // same reference, and checkMargExport keeps the callback alive for the whole check.
    explicit QuietInterface(const conversion::ProgressCallback& progress) : m_progress(progress) {}

    void showMessage(std::string_view, std::string_view, conversion::MessageIcon) override {}

    // Every question is answered no, so any code that asks the user takes its "no" branch during a
    // check.
    bool askYesNo(std::string_view, std::string_view, conversion::MessageIcon) override {
        return false;
    }

    // The percent is only stored here. It reaches the callback with the next status caption.
    void setProgress(int percent) override { m_percent = percent; }

    void setStatus(std::string_view caption) override {
        if (m_progress) {
            m_progress(m_percent, std::string(caption));
        }
    }

    void setVoucherDate(std::string_view) override {}

    void pumpEvents() override {}

private:
    const conversion::ProgressCallback& m_progress;
    int m_percent = 0;
};

// One check of one export. run opens the store and fills the code sets and the set of findings
// already seen, so each Checker serves a single run, which is how checkMargExport uses it.
class Checker {
public:
    // Members are initialized in declaration order, so m_ui exists before m_context is built on
    // it.
    Checker(const PreflightOptions& options, const conversion::ProgressCallback& progress)
        : m_options(options), m_ui(progress), m_context(m_ui), m_progress(progress) {}

    PreflightReport run();

private:
    void add(FindingKind kind,
             std::string_view table,
             std::string key,
             std::string detail,
             bool refused);
    void phase(const char* caption);

    // A table is readable only when checkTables found it with every needed column. Checks test
    // this before they query the table.
    bool readable(std::string_view table) const { return m_readable.count(std::string(table)); }

    void checkTables();
    void readMasterCodes();
    void checkNames();
    void checkParties();
    void checkText();
    void checkInventoryVouchers();
    void checkInventoryRow(const QueryResult& rows, std::size_t row, const std::string& key);
    void checkAccountingVouchers();
    void checkBillReferences();
    void checkYear();
    void checkParty(std::string_view table, const std::string& key, const std::string& code);

    const PreflightOptions& m_options;
    QuietInterface m_ui;
    conversion::ConversionContext m_context;
    const conversion::ProgressCallback& m_progress;
    PreflightReport m_report;
    // The kind, table and key of each finding already added.
    std::set<std::tuple<FindingKind, std::string, std::string>> m_seen;
    std::set<std::string> m_readable; // tables with every needed column
    // The dates the run would import, set in run before any check reads them.
    vouchers::SelectionRange m_range;
    // Codes found in the master tables. m_godowns also holds the two centres that every run makes
    // itself.
    source::KeyedSet m_items, m_parties, m_godowns, m_groups;
    // Voucher codes chosen by the two selections. checkBillReferences tests pend rows against
    // them.
    source::KeyedSet m_inventoryCodes, m_accountingCodes;
};

void Checker::add(
    FindingKind kind, std::string_view table, std::string key, std::string detail, bool refused) {
    // A second finding with the same kind, table and key is dropped even when its detail differs.
    // For example, a second unknown item in one voucher gives no finding of its own.
    if (!m_seen.emplace(kind, std::string(table), key).second) {
        return;
    }
    m_report.findings.push_back(
        {kind, std::string(table), std::move(key), std::move(detail), refused});
}

void Checker::phase(const char* caption) {
    if (m_progress) {
        // Phase captions always report 0 percent. The percent rises only through the inventory
        // loop and through progress the selection code sends via m_ui.
        m_progress(0, caption);
    }
}

PreflightReport Checker::run() {
    m_report.folder = m_options.margFolder.string();
    // When the store cannot be opened, the report carries only the folder and an error, with
    // opened left false. The last recorded store problem gives the message when there is one.
    if (!m_context.store.open(m_options.margFolder)) {
        m_report.error = m_context.store.problems().empty()
                             ? "the folder cannot be read as a Marg export"
                             : m_context.store.problems().back().description;
        return m_report;
    }
    m_report.opened = true;
    // With a year, the range defaults to 1 April through 31 March, so year 2023 gives 2023-04-01
    // to 2024-03-31. An explicit from or to replaces either end. Without a year the open ends are
    // 0001-01-01 and 9999-12-31, so every date falls inside.
    if (m_options.year) {
        m_range.first = m_options.from.value_or(target::CalendarDate{*m_options.year, 4, 1});
        m_range.last = m_options.to.value_or(target::CalendarDate{*m_options.year + 1, 3, 31});
    } else {
        m_range.first = m_options.from.value_or(target::CalendarDate{1, 1, 1});
        m_range.last = m_options.to.value_or(target::CalendarDate{9999, 12, 31});
    }
    // Problems the store recorded while opening are not turned into findings; only those recorded
    // from here on are.
    const std::size_t problemsBefore = m_context.store.problems().size();
    // The order matters. checkTables decides readability, readMasterCodes fills the sets that
    // later checks test codes against, and the inventory check fills m_inventoryCodes before the
    // accounting selection and checkBillReferences read it.
    checkTables();
    readMasterCodes();
    checkNames();
    checkParties();
    checkText();
    checkInventoryVouchers();
    checkAccountingVouchers();
    checkBillReferences();
    checkYear();
    const std::vector<source::StoreProblem>& problems = m_context.store.problems();
    for (std::size_t i = problemsBefore; i < problems.size(); ++i) {
        const source::StoreProblem& problem = problems[i];
        // Only table and value problems are reported, each under the key "file". Because findings
        // with the same kind, table and key are dropped, at most one is kept per table.
        if (problem.kind == source::StoreProblem::Kind::Table ||
            problem.kind == source::StoreProblem::Kind::Value) {
            add(FindingKind::Unreadable, problem.table, "file", problem.description, true);
        }
    }
    // A stable sort groups the findings by kind while keeping, within each kind, the order in
    // which they were found.
    std::stable_sort(m_report.findings.begin(), m_report.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.kind < b.kind; });
    return m_report;
}

void Checker::checkTables() {
    phase("Checking tables..");
    for (const NeededColumns& needed : neededColumns()) {
        // A missing table, and each missing column, gives a refused finding. The table then stays
        // unreadable, and every check that needs it is skipped.
        if (!m_context.store.hasTable(needed.table)) {
            add(FindingKind::Missing, needed.table, "table", "the export has no such table", true);
            continue;
        }
        // LIMIT 0 returns only the column list, so testing a large table reads none of its rows.
        const auto rows =
            m_context.store.query("SELECT * FROM " + sqlTable(needed.table) + " LIMIT 0");
        if (!rows) {
            add(FindingKind::Unreadable, needed.table, "table",
                "the table cannot be read: " + std::string(m_context.store.lastQueryError()), true);
            continue;
        }
        bool complete = true;
        for (std::string_view column : needed.columns) {
            if (!rows->fieldExists(column)) {
                add(FindingKind::Missing, needed.table, std::string(column),
                    "the table has no column " + std::string(column), true);
                complete = false;
            }
        }
        if (complete) {
            m_readable.insert(std::string(needed.table));
        }
    }
}

void Checker::readMasterCodes() {
    phase("Reading master codes..");
    // Fills a code set from a query that returns a column named code. An unreadable table or a
    // failed query leaves the set empty, and blank codes are skipped.
    const auto fill = [this](source::KeyedSet& set, std::string_view table, const std::string& sql,
                             const std::vector<source::Param>& params = {}) {
        if (!readable(table)) {
            return;
        }
        if (const auto rows = m_context.store.query(sql, params)) {
            for (std::size_t row = 0; row < rows->rowCount(); ++row) {
                const std::string code = rows->trimmedText("code", row);
                if (!code.empty()) {
                    set.add(code, code);
                }
            }
        }
    };
    // Item codes come from pro, party codes from [order] and account group codes from ACGROUP.
    fill(m_items, source::table::kPro, "SELECT code FROM pro");
    fill(m_parties, source::table::kOrder, "SELECT ordno AS code FROM [order]");
    fill(m_groups, source::table::kAcGroup, "SELECT ORDNO AS code FROM ACGROUP");
    // Only SaleType rows whose Sgcode is the material-centre kind count as godowns.
    fill(m_godowns, source::table::kSaleType, "SELECT Scode AS code FROM SaleType WHERE Sgcode = ?",
         {std::string(source::name_kind::kMaterialCentre)});
    // The two centres every run makes itself.
    m_godowns.add(std::string(masters::kMainStoreCode), std::string(masters::kMainStoreCode));
    m_godowns.add(std::string(masters::kScrapStoreCode), std::string(masters::kScrapStoreCode));
    // Registers each godown code in the scratch context as a material centre, keyed and named by
    // its code.
    for (const auto& godown : m_godowns) {
        m_context.materialCentres.add(godown.key, conversion::MaterialCentre{godown.key});
    }
}

// A name that gets a suffix is one the importer's own naming (the same rows in the same order)
// names differently from what the row alone would give.
void Checker::checkNames() {
    phase("Checking names..");

    struct Kind {
        std::string_view table;
        const char* sql;
        const char* codeColumn;
        const char* nameColumn;
        bool items;
    };

    // The caches hold the name the importer would give each code, built over all rows in order.
    // The loop below compares these names with what each row would get alone.
    if (readable(source::table::kPro)) {
        conversion::fillVoucherItemCache(m_context.store, m_context.names);
    }
    if (readable(source::table::kOrder)) {
        conversion::fillVoucherLedgerCache(m_context.store, m_context.names);
    }
    // Items and parties are judged the same way; only the naming function and the cache differ.
    for (const Kind& kind :
         {Kind{source::table::kPro, "SELECT code, billName FROM pro ORDER BY rowid", "code",
               "billName", true},
          Kind{source::table::kOrder, "SELECT ordno, Parnam FROM [order] ORDER BY rowid", "ordno",
               "Parnam", false}}) {
        if (!readable(kind.table)) {
            continue;
        }
        const auto rows = m_context.store.query(kind.sql);
        if (!rows) {
            continue;
        }
        const source::KeyedCollection<std::string>& names =
            kind.items ? m_context.names.itemNames : m_context.names.ledgerNames;
        // Print name -> the code that keeps it plain, and that code's full name.
        source::KeyedCollection<std::pair<std::string, std::string>> firstOfName;
        std::vector<std::pair<std::string, conversion::MasterName>> suffixed;
        source::KeyedSet done;
        for (std::size_t row = 0; row < rows->rowCount(); ++row) {
            const std::string code = rows->trimmedText(kind.codeColumn, row);
            // Only the first row of a code is judged; blank codes and repeated codes are skipped.
            if (code.empty() || !done.add(code, code)) {
                continue;
            }
            // A code the cache gives no name to is not judged.
            const std::string* given = names.find(code);
            if (given == nullptr) {
                continue;
            }
            // A fresh counter gives the name this row would get with no earlier occurrences
            // counted.
            source::OccurrenceCounter alone;
            const std::string text = rows->text(row, kind.nameColumn);
            const conversion::MasterName plain = kind.items ? conversion::itemName(text, alone)
                                                            : conversion::ledgerName(text, alone);
            // When the names are equal, the code kept its plain name and owns that print name.
            // Otherwise the cache added a suffix, and the row is kept, with the cached name, for
            // the loop below.
            if (*given == plain.name) {
                firstOfName.add(plain.printName, {code, plain.fullName});
            } else {
                suffixed.push_back({code, plain});
                suffixed.back().second.name = *given;
            }
        }
        // Two parties of one name are two masters of one name either way; only names that
        // differ in full and meet once cut (or cleaned) lose what told them apart.
        for (const auto& [code, name] : suffixed) {
            const auto* other = firstOfName.find(name.printName);
            // Nothing is reported when no plain code holds the print name, or when the two full
            // names compare equal. For example, two full names that differ only after the 40th
            // character share a print name, so the suffixed one is reported against the plain
            // one's code.
            if (other == nullptr || rules::compareNames(other->second, name.fullName, false) == 0) {
                continue;
            }
            add(FindingKind::NameCollision, kind.table, code,
                "\"" + name.fullName + "\" becomes \"" + name.name +
                    "\": cut to 40 characters it is "
                    "the name of code " +
                    other->first + " (\"" + other->second + "\")",
                false);
        }
    }
}

void Checker::checkParties() {
    phase("Checking parties..");
    if (!readable(source::table::kOrder)) {
        return;
    }
    std::unordered_map<std::string, std::string> stateCodes; // ordno -> two-digit state code
    if (readable(source::table::kSupport)) {
        // SUPPORT rows with PCode 15 carry each party's state in Remark. Codes are upper-cased
        // here and at the lookup so that case does not matter, and emplace keeps the first row for
        // a code.
        if (const auto rows = m_context.store.query(
                "SELECT LCODE, Remark FROM SUPPORT WHERE PCode = 15 ORDER BY rowid")) {
            for (std::size_t row = 0; row < rows->rowCount(); ++row) {
                stateCodes.emplace(rules::toUpperCase(rows->trimmedText("LCODE", row)),
                                   masters::stateCodeFromRemark(rows->text(row, "Remark")));
            }
        }
    }
    const auto rows =
        m_context.store.query("SELECT ordno, scode, GSTNo FROM [order] ORDER BY rowid");
    if (!rows) {
        return;
    }
    // Without a readable ACGROUP, m_groups is empty, so the group test is skipped rather than
    // flagging every party.
    const bool groupsKnown = readable(source::table::kAcGroup);
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        const std::string code = rows->trimmedText("ordno", row);
        const std::string group = rows->trimmedText("scode", row);
        if (groupsKnown && !group.empty() && !m_groups.contains(group)) {
            add(FindingKind::UnknownCode, source::table::kOrder, code,
                "account group " + group + " is not in ACGROUP", true);
        }
        // The GSTIN is upper-cased first, so a lower-case one is judged by its form and not
        // refused because of its case.
        const std::string gstin = rules::toUpperCase(rows->trimmedText("GSTNo", row));
        if (gstin.empty()) {
            continue;
        }
        // A malformed GSTIN gets one finding that does not refuse the party, and the state test is
        // skipped because its first two characters mean nothing.
        if (!isGstinForm(gstin)) {
            add(FindingKind::GstinForm, source::table::kOrder, code,
                "GSTIN \"" + gstin + "\" is not of the form 27ABCDE1234F1Z5", false);
            continue;
        }
        const auto state = stateCodes.find(rules::toUpperCase(code));
        // The state test runs only when SUPPORT gives the party a state code that has a state
        // name. For example, a party with state code "27" and a GSTIN beginning "29" is reported.
        if (state != stateCodes.end() && !masters::stateNameForCode(state->second).empty() &&
            gstin.compare(0, 2, state->second) != 0) {
            add(FindingKind::GstinState, source::table::kOrder, code,
                "GSTIN " + gstin + " begins with state " + gstin.substr(0, 2) +
                    ", the party's state is " + state->second + " (" +
                    std::string(masters::stateNameForCode(state->second)) + ")",
                false);
        }
    }
}

void Checker::checkText() {
    phase("Checking text..");

    struct Texts {
        std::string_view table;
        const char* sql;
        const char* key;
    };

    for (const Texts& texts :
         {Texts{source::table::kPro, "SELECT code, billName, packing FROM pro", "code"},
          Texts{source::table::kOrder,
                "SELECT ordno, Parnam, ParAdd, ParAdd1, ParAdd2, City FROM [order]", "ordno"},
          Texts{source::table::kAcGroup, "SELECT ORDNO, Parnam FROM ACGROUP", "ORDNO"},
          Texts{source::table::kSaleType, "SELECT Scode, Sname, Parnam FROM SaleType", "Scode"}}) {
        if (!readable(texts.table)) {
            continue;
        }
        // Columns an older export lacks are simply not looked at.
        auto rows = m_context.store.query(texts.sql);
        if (!rows) {
            // If the named columns cannot be selected, the whole table is read instead, so every
            // text column in it is scanned.
            rows = m_context.store.query("SELECT * FROM " + sqlTable(texts.table));
        }
        if (!rows) {
            continue;
        }
        for (std::size_t row = 0; row < rows->rowCount(); ++row) {
            for (std::size_t column = 0; column < rows->columns().size(); ++column) {
                const source::Value& value = rows->at(row, column);
                // Every text cell is tested. A row with several bad cells keeps only its first
                // finding, because the key is the row's code.
                if (value.kind() == source::Value::Kind::Text &&
                    hasUnrepresentableText(value.textValue())) {
                    add(FindingKind::CodePage, texts.table, rows->trimmedText(texts.key, row),
                        rows->columns()[column] +
                            " holds a character the code page does not "
                            "define: \"" +
                            std::string(rules::trim(value.textValue())) + "\"",
                        false);
                }
            }
        }
    }
}

// A blank code is allowed. Nothing is reported when [order] is unreadable, since m_parties would
// then be empty.
void Checker::checkParty(std::string_view table, const std::string& key, const std::string& code) {
    if (!code.empty() && readable(source::table::kOrder) && !m_parties.contains(code)) {
        add(FindingKind::UnknownCode, table, key, "party " + code + " is not in [order]", true);
    }
}

void Checker::checkInventoryVouchers() {
    phase("Checking inventory vouchers..");
    if (!readable(source::table::kMdis) || !readable(source::table::kDis)) {
        return;
    }
    // Both selection passes, challans first and then entries, add to one set of keys and to
    // m_inventoryCodes. A failed pass ends the inventory check with a single refused finding.
    source::KeyedSet keys;
    std::string error;
    const std::size_t total = m_context.store.sourceRowCount(source::table::kMdis).value_or(0);
    for (vouchers::SelectionPass pass :
         {vouchers::SelectionPass::Challans, vouchers::SelectionPass::Entries}) {
        if (!vouchers::selectInventoryVouchers(m_context.store, m_ui, m_range, total, pass, keys,
                                               m_inventoryCodes, error)) {
            add(FindingKind::Unreadable, source::table::kMdis, "selection", error, true);
            return;
        }
    }
    phase("Reading inventory vouchers..");
    // The importer reads a key's header rows so: a number recurs in every year of a long
    // export, and only the run's range is the voucher.
    const std::string condition =
        " FROM mdis WHERE (vcn = ?1 AND [Date] >= ?2 AND [Date] <= ?3) OR "
        "(challan = ?1 AND chdate >= ?2 AND chdate <= ?3) ORDER BY rowid";
    // Only the columns the checks read: a hundred thousand headers are read one by one. An
    // export lacking one of the charge columns is read whole instead.
    std::string headerSql = "SELECT Voucher,Type,vcn,Date,Challan,ChDate,Codep,Godwon,Mr,final,"
                            "cash,Round,Other,staxamo,taxamo,Freight,Packing" +
                            condition;
    // A probe with blank parameters tests whether the narrow column list is valid. If it fails,
    // SELECT * is used, and textOf and numberOf cope with any column that is missing.
    if (!m_context.store.query(headerSql, {std::string(), std::string(), std::string()})) {
        headerSql = "SELECT *" + condition;
    }
    const std::string first = isoOf(m_range.first);
    const std::string last = isoOf(m_range.last);
    std::size_t index = 0;
    for (const auto& key : keys) {
        // Progress is sent every 5000 keys; for example, the 10000th key of 40000 reports 25
        // percent.
        if (m_progress && ++index % 5000 == 0) {
            m_progress(static_cast<int>(index * 100 / keys.size()),
                       "Checking inventory vouchers..");
        }
        // Parameters ?1 to ?3 are each used twice, so the key matches either the entry number or
        // the challan number, each within the range by its own date column.
        const auto rows = m_context.store.query(headerSql, {key.key, first, last});
        if (!rows) {
            add(FindingKind::Unreadable, source::table::kMdis, key.key,
                std::string(m_context.store.lastQueryError()), true);
            continue;
        }
        for (std::size_t row = 0; row < rows->rowCount(); ++row) {
            checkInventoryRow(*rows, row, key.key);
        }
    }
}

bool isOrder(vouchers::VoucherType type) {
    return type == vt::kSaleOrder || type == vt::kPurchaseOrder;
}

// The importer's limit on the lines of one voucher.
constexpr std::size_t kMostItems = 999;

// Returns and challans do not count against a bill: their lines are the goods themselves.
bool countsAgainstBill(vouchers::VoucherType type) {
    return type != vt::kSaleReturn && type != vt::kPurchaseReturn && type != vt::kMaterialIssue &&
           type != vt::kMaterialReceipt;
}

bool isChallanVoucher(vouchers::VoucherType type) {
    return type == vt::kSale || type == vt::kPurchase || type == vt::kSaleReturn ||
           type == vt::kPurchaseReturn;
}

// The figures for one voucher's items. When moreThan999 is set the other fields are left at their
// defaults; itemTotal is the signed sum that the below-zero test reads.
struct ItemFlags {
    bool moreThan999 = false;
    bool partiallyAdjusted = false;
    bool belowZero = false;
    double itemTotal = 0;
};

// The three flags of the item section without building it: the same rows kept, the importer's
// own billing-basis detection and row figures, the same total. Building the section's XML for
// every voucher would double the check's time and decide nothing more.
ItemFlags itemFlags(const std::vector<vouchers::ItemRow>& rows,
                    const vouchers::ItemSectionInput& input,
                    const conversion::ImportPreferences& preferences) {
    ItemFlags flags;
    // A voucher over the line limit is not evaluated further; the caller reports only its line
    // count.
    if (rows.size() > kMostItems) {
        flags.moreThan999 = true;
        return flags;
    }
    if (rows.empty()) {
        return flags;
    }
    std::vector<const vouchers::ItemRow*> written;
    for (const vouchers::ItemRow& row : rows) {
        // Stock-transfer lines in the header's own godown are not written, so they count toward
        // neither the billing basis nor the total.
        if (input.type == vt::kStockTransfer &&
            rules::compareNames(row.godown, input.headerGodown, false) == 0) {
            continue;
        }
        written.push_back(&row);
    }
    // Partial adjustment counts all rows, not only the written ones. For example, 3 rows of which
    // 1 names a challan set the flag, while 0 or 3 such rows do not.
    if (isChallanVoucher(input.type)) {
        std::size_t withChallan = 0;
        for (const vouchers::ItemRow& row : rows) {
            withChallan += rules::isBlank(row.challan) ? 0 : 1;
        }
        flags.partiallyAdjusted = withChallan > 0 && withChallan < rows.size();
    }
    const vouchers::BillingBasis basis = vouchers::detectBasis(written, input);
    for (const vouchers::ItemRow* row : written) {
        // The amount does not depend on the unit factor, only the quantities do.
        const vouchers::RowFigures f =
            vouchers::rowFigures(*row, input.type, basis, preferences, 0);
        // A return line subtracts its amount only on a type that counts against the bill, and
        // every line's discount is subtracted. For example, a line of 100 with discount 5 and a
        // return line of 30 give 100 - 5 - 30 = 65.
        const bool returned = vouchers::isReturnLine(*row) && countsAgainstBill(input.type);
        flags.itemTotal += (returned ? -1.0 : 1.0) * std::fabs(f.amount) - f.discount;
    }
    flags.belowZero = flags.itemTotal < 0;
    return flags;
}

// The voucher's type and item section as the inventory importer works them out, so that the
// three checks that keep a voucher from the engine judge the same figures.
void Checker::checkInventoryRow(const QueryResult& rows, std::size_t row, const std::string& key) {
    const std::string code = textOf(rows, row, "Voucher");
    const std::string entryNumber = textOf(rows, row, "vcn");
    const std::string challan = textOf(rows, row, "Challan");
    const std::string letter = textOf(rows, row, "Type");
    vouchers::VoucherType type = vouchers::inventoryTypeOfLetter(letter);
    // Rows whose type letter maps to no inventory type are not checked at all.
    if (type == vt::kNone) {
        return;
    }
    const std::string table(source::table::kMdis);
    checkParty(table, code, textOf(rows, row, "Codep"));
    const std::string headerGodown = textOf(rows, row, "Godwon");
    if (!headerGodown.empty() && !m_godowns.contains(headerGodown)) {
        add(FindingKind::UnknownCode, table, code,
            "godown " + headerGodown + " is not a godown of SaleType", true);
    }
    const std::string broker = textOf(rows, row, "Mr");
    if (!broker.empty() && readable(source::table::kOrder) && !m_parties.contains(broker)) {
        add(FindingKind::UnknownCode, table, code, "broker " + broker + " is not in [order]", true);
    }
    // Any exception while working out the voucher, including a failed item query, becomes one
    // refused Unreadable finding under the voucher code.
    try {
        // The row is a challan when it has only a challan number, or when it was selected by a
        // challan number that differs from its entry number. For example, key "C12" with Challan
        // "C12" and vcn "45" is a challan.
        const bool isChallan =
            (rules::isBlank(entryNumber) && !rules::isBlank(challan)) ||
            (rules::compareNames(key, challan, false) == 0 &&
             rules::compareNames(key, entryNumber, false) != 0 && !rules::isBlank(challan));
        // A sale or purchase challan becomes the material issue or receipt it stands for, while
        // orders keep their type.
        if (isChallan && !isOrder(type)) {
            if (type == vt::kSale || type == vt::kPurchaseReturn) {
                type = vt::kMaterialIssue;
            } else if (type == vt::kPurchase || type == vt::kSaleReturn) {
                type = vt::kMaterialReceipt;
            }
        }
        const auto itemResult =
            m_context.store.query("SELECT * FROM dis WHERE Voucher = ? ORDER BY rowid", {code});
        if (!itemResult) {
            throw std::runtime_error(std::string(m_context.store.lastQueryError()));
        }
        const std::vector<vouchers::ItemRow> items = vouchers::itemRowsOf(*itemResult);
        for (const vouchers::ItemRow& item : items) {
            if (!item.code.empty() && readable(source::table::kPro) &&
                !m_items.contains(item.code)) {
                add(FindingKind::UnknownCode, source::table::kDis, code,
                    "item " + item.code + " is not in pro", true);
            }
            if (!item.godown.empty() && !m_godowns.contains(item.godown)) {
                add(FindingKind::UnknownCode, source::table::kDis, code,
                    "godown " + item.godown + " is not a godown of SaleType", true);
            }
        }
        // A challan with any line whose godown differs from the header's is treated as a stock
        // transfer from here on.
        if (type == vt::kMaterialIssue || type == vt::kMaterialReceipt) {
            for (const vouchers::ItemRow& item : items) {
                if (!rules::isBlank(item.godown) &&
                    rules::compareNames(item.godown, headerGodown, false) != 0) {
                    type = vt::kStockTransfer;
                    break;
                }
            }
        }
        vouchers::ItemSectionInput input;
        input.type = type;
        // The voucher total is final plus cash. The charges add round-off, other, packing,
        // freight, surcharge and taxamo; for example, freight 50 and packing 20 give
        // freightPacking 70.
        input.voucherTotal =
            numberOf(rows, row, table, "final") + numberOf(rows, row, table, "cash");
        input.roundOff = numberOf(rows, row, table, "Round");
        input.other = numberOf(rows, row, table, "Other");
        input.surcharge = numberOf(rows, row, table, "staxamo");
        const double taxamo = numberOf(rows, row, table, "taxamo");
        const double freight = numberOf(rows, row, table, "Freight");
        const double packing = numberOf(rows, row, table, "Packing");
        input.charges = input.roundOff + input.other + packing + freight + input.surcharge + taxamo;
        input.freightPacking = freight + packing;
        input.headerGodown = headerGodown;
        // The type letter W marks breakage.
        input.breakage = rules::toUpperCase(letter) == "W";
        const ItemFlags found = itemFlags(items, input, m_context.preferences);
        const std::string name(vouchers::displayName(type).empty() ? std::string_view("Voucher")
                                                                   : vouchers::displayName(type));
        const std::string what = name + " " + (isChallan ? challan : entryNumber);
        // At most one of the three refusals is reported, in this order. Items totalling -10 with
        // taxamo 15 are still refused, because belowZero rests on the item total alone; the
        // message then shows 5.00.
        if (found.moreThan999) {
            add(FindingKind::TooManyItems, table, code,
                what + " has " + std::to_string(items.size()) + " lines", true);
        } else if (found.belowZero || found.itemTotal + taxamo < 0) {
            char amount[64];
            std::snprintf(amount, sizeof amount, "%.2f", found.itemTotal + taxamo);
            add(FindingKind::TotalBelowZero, table, code, what + " totals " + amount, true);
        } else if (found.partiallyAdjusted) {
            add(FindingKind::PartlyAdjusted, table, code,
                what + ": some of its lines name a challan, others none", true);
        }
    } catch (const std::exception& e) {
        add(FindingKind::Unreadable, table, code, e.what(), true);
    }
}

void Checker::checkAccountingVouchers() {
    phase("Checking accounting vouchers..");
    if (!readable(source::table::kGledger)) {
        return;
    }
    source::KeyedSet keys;
    std::string error;
    // m_inventoryCodes, filled by the inventory check, is passed to the accounting selection, so
    // that check must run first. A failed selection ends this check with a single refused finding.
    if (!vouchers::selectAccountingVouchers(m_context.store, m_ui, m_range, m_inventoryCodes, keys,
                                            error)) {
        add(FindingKind::Unreadable, source::table::kGledger, "selection", error, true);
        return;
    }
    const std::string table(source::table::kGledger);
    const std::string sql = "SELECT " + std::string(source::columns::kPosting) +
                            " FROM gledger WHERE Date >= ? AND Date <= ? AND Voucher = ?";
    const std::string first = isoOf(m_range.first);
    const std::string last = isoOf(m_range.last);
    phase("Reading accounting vouchers..");
    for (const auto& key : keys) {
        // Every selected code is recorded, even one whose rows then fail to read, so that
        // checkBillReferences covers it.
        m_accountingCodes.add(key.key, key.key);
        const auto rows = m_context.store.query(sql, {first, last, key.key});
        if (!rows) {
            add(FindingKind::Unreadable, table, key.key,
                std::string(m_context.store.lastQueryError()), true);
            continue;
        }
        try {
            double balance = 0;
            for (std::size_t row = 0; row < rows->rowCount(); ++row) {
                checkParty(table, key.key, rows->trimmedText("code", row));
                checkParty(table, key.key, rows->trimmedText("Mr", row));
                // code1 is checked as a party only on a voucher with a single row.
                if (rows->rowCount() == 1) {
                    checkParty(table, key.key, rows->trimmedText("code1", row));
                }
                const double credit = source::cellNumber(rows->at(row, "CREDIT"), table, "CREDIT");
                const double debit = source::cellNumber(rows->at(row, "DEBIT"), table, "DEBIT");
                // One amount per posting, as the importer reads it: the credit when there is
                // one, else the debit.
                balance += credit != 0 ? credit : -debit;
            }
            // A voucher of one row posts its counter ledger on the other side: it balances.
            if (rows->rowCount() > 1 && std::fabs(balance) > kBalanceTolerance) {
                // For example, credits of 100 and 50 against a debit of 149.99 leave 0.01, which
                // is above the tolerance and gives "credits exceed debits by 0.01".
                char amount[64];
                std::snprintf(amount, sizeof amount, "%.2f", std::fabs(balance));
                add(FindingKind::Unbalanced, table, key.key,
                    std::string(balance > 0 ? "credits exceed debits by "
                                            : "debits exceed credits by ") +
                        amount,
                    true);
            }
        } catch (const std::exception& e) {
            add(FindingKind::Unreadable, table, key.key, e.what(), true);
        }
    }
}

void Checker::checkBillReferences() {
    phase("Checking bill references..");
    if (!readable(source::table::kPend) || !readable(source::table::kOrder)) {
        return;
    }
    const auto rows = m_context.store.query("SELECT Voucher, ord FROM pend ORDER BY rowid");
    if (!rows) {
        return;
    }
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        const std::string voucher = rows->trimmedText("Voucher", row);
        // pend rows are checked only for vouchers the two selections chose; rows of vouchers
        // outside the run's selection are skipped.
        if (m_inventoryCodes.contains(voucher) || m_accountingCodes.contains(voucher)) {
            checkParty(source::table::kPend, voucher, rows->trimmedText("ord", row));
        }
    }
}

// A voucher of another year is not read by this run: nothing refuses it, but it does not move
// either. One inside the run's range (a range reaching past the year) the engine refuses.
void Checker::checkYear() {
    if (!m_options.year) {
        return;
    }
    phase("Checking voucher dates..");
    // The financial year runs from 1 April to 31 March. For example, year 2023 with a range ending
    // 2024-06-30 refuses a voucher dated 2024-05-10, because it lies outside the year but inside
    // the range.
    const target::CalendarDate yearFirst{*m_options.year, 4, 1};
    const target::CalendarDate yearLast{*m_options.year + 1, 3, 31};
    const std::string first = isoOf(yearFirst);
    const std::string last = isoOf(yearLast);
    const std::string rangeFirst = isoOf(m_range.first);
    const std::string rangeLast = isoOf(m_range.last);

    struct Dated {
        std::string_view table;
        const char* sql;
    };

    for (const Dated& dated :
         {Dated{source::table::kMdis,
                "SELECT Voucher, Type, [Date] AS d FROM mdis WHERE [Date] < ? OR [Date] > ? "
                "ORDER BY rowid"},
          Dated{source::table::kGledger,
                "SELECT Voucher, Type, [Date] AS d FROM gledger WHERE [Date] < ? OR [Date] > ? "
                "ORDER BY rowid"}}) {
        if (!readable(dated.table)) {
            continue;
        }
        // Only rows dated outside the year are read; rows inside it need no finding.
        const auto rows = m_context.store.query(dated.sql, {first, last});
        if (!rows) {
            continue;
        }
        const bool inventory = dated.table == source::table::kMdis;
        for (std::size_t row = 0; row < rows->rowCount(); ++row) {
            const std::string letter = rows->trimmedText("Type", row);
            // gledger rows are not filtered by their type letter. mdis rows with no inventory type
            // are skipped, as the inventory check skips them.
            if (inventory && vouchers::inventoryTypeOfLetter(letter) == vt::kNone) {
                continue;
            }
            const std::string date = rows->text(row, "d");
            // ISO dates order correctly as text, so plain string comparison tests the range.
            const bool inRange = date >= rangeFirst && date <= rangeLast;
            add(FindingKind::OutsideYear, dated.table, rows->trimmedText("Voucher", row),
                "dated " + date + ", outside " + first + " to " + last +
                    (inRange ? ": the company refuses it" : ": this run leaves it out"),
                inRange);
        }
    }
}

} // namespace

// A new Checker per call, so no state carries over from one check to the next.
PreflightReport checkMargExport(const PreflightOptions& options,
                                const conversion::ProgressCallback& progress) {
    return Checker(options, progress).run();
}

// Checks only the shape, in upper case: two digits, five letters, four digits, one letter, then
// three digits or letters. "27ABCDE1234F1Z5" passes and its lower-case form does not; no check
// character is verified.
bool isGstinForm(std::string_view gstin) {
    if (gstin.size() != 15) {
        return false;
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    for (std::size_t i = 0; i < gstin.size(); ++i) {
        const char c = gstin[i];
        const bool ok = i < 2     ? digit(c)
                        : i < 7   ? letter(c)
                        : i < 11  ? digit(c)
                        : i == 11 ? letter(c)
                                  : digit(c) || letter(c);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Scans the UTF-8 bytes for control characters, DEL, C1 controls and U+FFFD. Other bytes,
// including invalid sequences, are not judged.
bool hasUnrepresentableText(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Tab, line feed and carriage return belong in text; the character of code 2 the
        // conversion removes itself.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x02) {
            return true;
        }
        if (c == 0x7f) {
            return true;
        }
        // U+0080-U+009F: what a byte the code page leaves undefined reads as.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
        // U+FFFD, the replacement character.
        if (c == 0xEF && utf8.substr(i, 3) == "\xEF\xBF\xBD") {
            return true;
        }
    }
    return false;
}

} // namespace vantrel::app
