#include "vouchers/accounting_vouchers.h"

#include "conversion/name_caches.h"
#include "conversion/record_pipeline.h"
#include "masters/brokers.h"
#include "rules/value_rules.h"
#include "source/keyed_collection.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "target/xml_names.h"
#include "vouchers/bill_references.h"
#include "vouchers/voucher_document.h"
#include "vouchers/voucher_pipeline.h"
#include "vouchers/voucher_selection.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vantrel::vouchers {

namespace xml = target::xml;
namespace vt = voucher_type;
using conversion::ConversionContext;
using conversion::RecordKind;
using target::ValueKind;

namespace {

// The columns every export's `gledger` has; the broker and the counter ledger are read where the
// export has them.
constexpr std::string_view kRequiredColumns = "Voucher,Type,Date,code,CREDIT,DEBIT,vcsno";
constexpr std::string_view kOptionalColumns[] = {"Mr", "code1"};
constexpr const char* kPostingCondition =
    " FROM Gledger WHERE [Date] >= ? AND [Date] <= ? AND Voucher = ? ORDER BY rowid";

std::string isoOf(const target::CalendarDate& date) {
    return source::isoDate(date.year, date.month, date.day);
}

std::string textOf(const source::QueryResult& rows, std::size_t row, std::string_view column) {
    return rows.fieldExists(column) ? rows.trimmedText(column, row) : std::string();
}

// One side of a posting as Marg keeps it: the credit when there is one, else the debit. The
// text is the amount as the export wrote it, cleaned only as far as reading it as a number
// needs; a blank amount is written 0.
struct PostingAmount {
    std::string text;
    double value = 0;
    int amountType = 1; // 1 debit, 2 credit
};

PostingAmount amountOf(const source::QueryResult& rows, std::size_t row) {
    PostingAmount amount;
    std::string credit = rows.trimmedText("CREDIT", row);
    const double creditValue = rules::numberFromText(credit);
    if (creditValue != 0) {
        amount = {credit, creditValue, 2};
    } else {
        std::string debit = rows.trimmedText("DEBIT", row);
        const double debitValue = rules::numberFromText(debit);
        amount = {debit, debitValue, 1};
    }
    if (rules::isBlank(amount.text)) {
        amount.text = "0";
    }
    return amount;
}

// One `AccDetail` of an accounting voucher.
struct Entry {
    std::string account;
    std::string amountText;
    int amountType = 1;
    std::string broker;
};

void appendEntry(pugi::xml_node entries,
                 const std::string& date,
                 VoucherType type,
                 const std::string& number,
                 int srNo,
                 const Entry& entry) {
    pugi::xml_node detail = entries.append_child(xml::kAccDetail.data());
    addValue(detail, xml::kDate, date, ValueKind::Date);
    addValue(detail, xml::kVchType, static_cast<int>(type), ValueKind::WholeNumber);
    addText(detail, xml::kVchNo, number);
    addValue(detail, xml::kSrNo, srNo, ValueKind::WholeNumber);
    addText(detail, xml::kAccountName, entry.account);
    addValue(detail, xml::kAmtMainCur, entry.amountText, ValueKind::Decimal);
    addValue(detail, xml::kAmountType, entry.amountType, ValueKind::WholeNumber);
    if (!entry.broker.empty()) {
        addText(detail, xml::kBroker, entry.broker);
        addText(detail, xml::kBrokerInvolved, "True");
    }
}

// What one run of the importer keeps between vouchers.
class AccountingRun {
public:
    explicit AccountingRun(ConversionContext& context)
        : m_context(context), m_pipeline(context, RecordKind::AccountingVoucher) {}

    void run();

    const conversion::ImportCounts& counts() const { return m_pipeline.counts(); }

private:
    void prepare();
    void importKey(const std::string& key, std::size_t index, std::size_t total);
    void importVoucher(const source::QueryResult& rows);
    std::int32_t seriesCode(const std::string& series, VoucherType type);
    // The Pelm ledger of a Marg code, "" when the export names none.
    std::string ledgerName(const std::string& code);
    std::string brokerName(const std::string& code);

    ConversionContext& m_context;
    VoucherPipeline m_pipeline;
    SelectionRange m_range;
    std::string m_columns;
    source::KeyedSet m_keys;
    std::map<std::pair<std::string, VoucherType>, std::int32_t> m_series;
    // Marg salesman code -> the broker's name ("" when the export names nobody by the code).
    source::KeyedCollection<std::string> m_brokers;
};

void AccountingRun::run() {
    walkVouchers(
        m_pipeline, m_context, m_keys, [this] { prepare(); },
        [this](const std::string& key, std::size_t index, std::size_t total) {
            importKey(key, index, total);
        });
    m_context.ui.pumpEvents();
}

void AccountingRun::prepare() {
    conversion::CacheFillResult ledgers =
        conversion::fillVoucherLedgerCache(m_context.store, m_context.names);
    if (!ledgers.ok) {
        throw std::runtime_error(ledgers.error);
    }
    m_range = {m_context.settings.fromDate, m_context.settings.toDate};
    m_columns = std::string(kRequiredColumns);
    if (!m_context.store.query("SELECT " + m_columns + " FROM Gledger WHERE 0")) {
        throw std::runtime_error(std::string(m_context.store.lastQueryError()));
    }
    for (const std::string_view column : kOptionalColumns) {
        if (m_context.store.query("SELECT " + std::string(column) + " FROM Gledger WHERE 0")) {
            m_columns += "," + std::string(column);
        }
    }
    std::string error;
    AccountingSkips skips;
    if (!selectAccountingVouchers(m_context.store, m_context.ui, m_range,
                                  m_context.inventoryVoucherCodes, m_keys, error, &skips)) {
        throw std::runtime_error(error);
    }
    reportUndated(m_pipeline, source::table::kGledger, undatedAccountingVouchers(m_context.store),
                  [](const std::string& letter) { return accountingTypeOfLetter(letter); });
    // Every voucher of `gledger` is accounted for, those the rules leave to other years or to
    // the inventory phase as skipped, each under a row of its own among the voucher types: the
    // inventory phase's vouchers are already counted under their types.
    for (std::size_t i = 0; i < skips.outsideRange; ++i) {
        m_pipeline.skipped(std::string(kOutsideRangeRow));
    }
    for (std::size_t i = 0; i < skips.takenByInventory; ++i) {
        m_pipeline.skipped(std::string(kTakenByInventoryRow));
    }
}

std::int32_t AccountingRun::seriesCode(const std::string& series, VoucherType type) {
    const auto key = std::make_pair(series, type);
    if (const auto found = m_series.find(key); found != m_series.end()) {
        return found->second;
    }
    const target::Result<std::int32_t> created =
        m_context.pelm().SaveVchSeriesForMultiSeriesCreation(series, type);
    if (!created.ok) {
        throw std::runtime_error("the series " + series + " cannot be made: " + created.message);
    }
    m_series.emplace(key, created.value);
    return created.value;
}

std::string AccountingRun::ledgerName(const std::string& code) {
    return rules::cutToCharacters(
        conversion::ledgerNameOfCode(m_context.names, m_context.store, code),
        target::kMaxNameCharacters);
}

// Named as the ledger importer names the broker it creates for the same salesman.
std::string AccountingRun::brokerName(const std::string& code) {
    if (rules::isBlank(code)) {
        return {};
    }
    // A receipt names its party's salesman on every row: one look-up per salesman will do.
    if (const std::string* known = m_brokers.find(code)) {
        return *known;
    }
    const std::optional<std::string> found = source::partyNameByAccountCode(m_context.store, code);
    if (!found) {
        throw std::runtime_error("the broker " + code + " cannot be read: " +
                                 std::string(m_context.store.lastQueryError()));
    }
    std::string name = rules::isBlank(*found) ? std::string() : masters::brokerNameFor(*found);
    m_brokers.add(code, name);
    return name;
}

void AccountingRun::importKey(const std::string& key, std::size_t index, std::size_t total) {
    const std::optional<source::QueryResult> rows =
        m_context.store.query("SELECT " + m_columns + kPostingCondition,
                              {isoOf(m_range.first), isoOf(m_range.last), key});
    if (!rows) {
        m_pipeline.failed({std::string(source::table::kGledger), key}, {"", key, ""},
                          m_context.store.lastQueryError());
        return;
    }
    if (rows->empty()) {
        return;
    }
    conversion::showRowProgress(m_context.ui, kAccountingCaption, index, total);
    importVoucher(*rows);
}

void AccountingRun::importVoucher(const source::QueryResult& rows) {
    const std::string code = rows.trimmedText("Voucher", 0);
    const std::string number = rows.trimmedText("vcsno", 0);
    VoucherType type = accountingTypeOfLetter(rows.trimmedText("Type", 0));
    if (type == vt::kNone) {
        type = vt::kJournal;
    }
    const std::string date = documentDate(rows.trimmedText("Date", 0));
    const conversion::SourceRef source{std::string(source::table::kGledger), code};
    const conversion::VoucherRef ref{std::string(displayName(type)), code, date};
    m_context.ui.setVoucherDate(longDateForm(date));
    try {
        const std::string series(seriesName(type));
        VoucherDocument document({type, series, date, number, "", "", seriesCode(series, type)});
        pugi::xml_node root = document.root();
        pugi::xml_node entries = root.append_child(xml::kAccEntries.data());
        if (rows.rowCount() == 1) {
            // Marg keeps a voucher against one counter ledger as one row: the row's debit or
            // credit is its own ledger's (`code`), and the counter ledger (`code1`) takes the
            // other side, so that both ledgers' balances come out as Marg's books show them.
            const PostingAmount amount = amountOf(rows, 0);
            const std::string broker = brokerName(textOf(rows, 0, "Mr"));
            appendEntry(entries, date, vt::kJournal, "", 1,
                        {ledgerName(textOf(rows, 0, "code1")), amount.text,
                         amount.amountType == 2 ? 1 : 2, broker});
            appendEntry(
                entries, date, vt::kJournal, "", 2,
                {ledgerName(rows.trimmedText("code", 0)), amount.text, amount.amountType, broker});
        } else {
            int srNo = 0;
            for (std::size_t row = 0; row < rows.rowCount(); ++row) {
                std::string account = ledgerName(rows.trimmedText("code", row));
                if (rules::isBlank(account)) {
                    account = kSuspenseLedger;
                }
                const std::string broker = brokerName(textOf(rows, row, "Mr"));
                const PostingAmount amount = amountOf(rows, row);
                // Marg keeps journal rows of no amount; Pelm has no use for them.
                if (type == vt::kJournal && rules::isZero(amount.value)) {
                    continue;
                }
                appendEntry(entries, date, type, number, ++srNo,
                            {account, amount.text, amount.amountType, broker});
            }
        }
        appendBillReferences(m_context, root, {code, "", date, std::nullopt, type});
        if (!m_context.invoicesLeftToAccounting.contains(code)) {
            m_pipeline.send(source, ref, type, document.text());
            return;
        }
        // The postings of an invoice the inventory phase could not save: the summary says how
        // many of the saved vouchers stand in for an invoice.
        m_pipeline.send(source, ref, type, document.text(),
                        [this, typeName = ref.typeName](VoucherOutcome outcome) {
                            if (outcome == VoucherOutcome::Saved) {
                                ++m_context.counts[RecordKind::AccountingVoucher]
                                      .savedFromRefusedInvoices;
                                ++m_context.voucherTypeCounts[typeName].savedFromRefusedInvoices;
                            }
                        });
    } catch (...) {
        m_pipeline.failed(source, ref, conversion::describe(std::current_exception()));
    }
}

} // namespace

conversion::ImportCounts importAccountingVouchers(ConversionContext& context) {
    AccountingRun run(context);
    run.run();
    return run.counts();
}

} // namespace vantrel::vouchers
