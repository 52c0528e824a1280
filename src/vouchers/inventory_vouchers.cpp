/*
 * Imports the inventory vouchers of a Marg export, `mdis` headers with their `dis` item rows, into
 * the engine, with one InventoryRun per call of importInventoryVouchers. InventoryRun::run hands
 * prepare and importKey to walkVouchers. prepare reads the company switches, fills the item and
 * ledger name caches, selects the voucher keys and settles which header columns exist; importKey
 * then reads every header row that matches one key within the date range. importRow retypes
 * challans and stock transfers, builds a VoucherDocument from the header, item section, challan
 * links, bill sundries, accounting entries and bill references, and either sends it through the
 * pipeline or reports it as not sent. Each voucher code that is not saved goes back to the
 * accounting importer through leaveToAccounting.
 */
#include "vouchers/inventory_vouchers.h"

#include "conversion/name_caches.h"
#include "masters/ledgers.h"
#include "masters/material_centres.h"
#include "masters/sale_purchase_types.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "target/state_codes.h"
#include "target/xml_names.h"
#include "vouchers/bill_references.h"
#include "vouchers/challan_links.h"
#include "vouchers/inventory_entries.h"
#include "vouchers/inventory_items.h"
#include "vouchers/inventory_sundries.h"
#include "vouchers/voucher_document.h"
#include "vouchers/voucher_pipeline.h"
#include "vouchers/voucher_selection.h"

#include <algorithm>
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

constexpr std::string_view kMainStore = "MAIN STORE";
constexpr std::string_view kScrapStore = "Scrap Store";
constexpr std::string_view kVatLocal = "VAT MultiRate Local";
constexpr std::string_view kVatExport = "VAT MultiRate Export";
constexpr std::string_view kVatImport = "VAT MultiRate Import";
constexpr std::string_view kOtherState = "OTHER STATE";
// Passed as the `PCode` of the SUPPORT query whose remark holds an account's state.
constexpr int kStateRemark = 15;

// A key brings only the rows of the run's range: an entry number or a challan number recurs in
// every year of a long export, and a bare number would pull the other years' vouchers in.
constexpr const char* kHeaderCondition =
    " FROM mdis WHERE (vcn = ?1 AND [Date] >= ?2 AND [Date] <= ?3) OR "
    "(challan = ?1 AND chdate >= ?2 AND chdate <= ?3) ORDER BY rowid";
// Items are found by the header's `Voucher` code and come back in stored order.
constexpr const char* kItemRowsQuery = "SELECT * FROM dis WHERE Voucher = ? ORDER BY rowid";
constexpr const char* kStateRemarkQuery =
    "SELECT Remark FROM SUPPORT WHERE LCODE = ? AND PCode = ? ORDER BY rowid LIMIT 1";

bool isOrder(VoucherType type) {
    return type == vt::kSaleOrder || type == vt::kPurchaseOrder;
}

// A column the header query did not select reads as 0 here and as "" in textOf, so optional header
// columns need no checks at the call sites.
double numberOf(const source::QueryResult& rows, std::size_t row, std::string_view column) {
    return rows.fieldExists(column) ? source::cellNumber(rows.at(row, column), "mdis", column) : 0;
}

std::string textOf(const source::QueryResult& rows, std::size_t row, std::string_view column) {
    return rows.fieldExists(column) ? rows.trimmedText(column, row) : std::string();
}

std::string isoOf(const target::CalendarDate& date) {
    return source::isoDate(date.year, date.month, date.day);
}

// Removes every occurrence, not just the first. An empty `part` returns at once, because find
// would keep matching it at position 0 and the loop would never end. For example, "ABC 555"
// without "555" gives "ABC ", which the caller trims.
std::string withoutAll(std::string text, std::string_view part) {
    if (part.empty()) {
        return text;
    }
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) {
        text.erase(at, part.size());
    }
    return text;
}

// What one run of the importer keeps between vouchers.
class InventoryRun {
public:
    explicit InventoryRun(ConversionContext& context)
        : m_context(context), m_pipeline(context, RecordKind::InventoryVoucher),
          m_facts(context.store) {}

    void run();

    const conversion::ImportCounts& counts() const { return m_pipeline.counts(); }

private:
    void prepare();
    void buildMaterialCentreCache();
    void findMainStoreGodowns();
    void importKey(const std::string& key, std::size_t index, std::size_t total);
    void importRow(const source::QueryResult& rows, std::size_t row, const std::string& key);
    std::int32_t seriesCode(const std::string& series, VoucherType type);
    std::string ledgerName(const std::string& code);
    std::string partyState(const std::string& code);
    std::string centreOf(const std::string& godown) const;
    std::string requiredCentre(const std::string& godown) const;
    void alertOnce(bool& shown, std::string_view text);
    // A voucher the engine does not keep goes back to the accounting importer, which saves its
    // postings as they stand.
    void leaveToAccounting(const std::string& code);

    ConversionContext& m_context;
    VoucherPipeline m_pipeline;
    ItemFacts m_facts;
    // Company switches read in prepare; they set the run's surcharge and decide whether the return
    // and free-quantity alerts show.
    target::CompanyProperties m_switches;
    SelectionRange m_range;
    // The column list of the header query, fixed by prepare after probing the export.
    std::string m_headerColumns;
    // Keys filled by both selection passes and walked by walkVouchers.
    source::KeyedSet m_keys;
    // Challan numbers of the challans met so far in this run, handed to each voucher's item
    // section.
    source::KeyedSet m_handledChallans;
    // The bill-sundry masters this run has made sure of.
    source::KeyedSet m_ensuredSundries;
    // Series codes per (series name, type) pair, so each series is created in the engine only
    // once.
    std::map<std::pair<std::string, VoucherType>, std::int32_t> m_series;
    // State name per party code, with "" cached as well, so each account is queried at most once.
    std::map<std::string, std::string> m_partyStates;
    // Godowns the export names as its main store: the centre importer leaves them out of the
    // cache so that vouchers naming them land in the main store.
    source::KeyedSet m_mainStoreGodowns;
    // Each flag makes its alert show at most once per run.
    bool m_saleReturnAlerted = false;
    bool m_purchaseReturnAlerted = false;
    bool m_freeQuantityAlerted = false;
};

void InventoryRun::run() {
    walkVouchers(
        m_pipeline, m_context, m_keys, [this] { prepare(); },
        [this](const std::string& key, std::size_t index, std::size_t total) {
            importKey(key, index, total);
        });
}

// The steps must run in this order. The switches set context.surcharge before any voucher is read.
// Both caches must fill before item and ledger names are looked up. The selection needs the range
// and the header count, and it runs before undated and out-of-range rows are counted. Each failing
// step throws out of prepare before any voucher is read.
void InventoryRun::prepare() {
    m_switches = m_context.pelm().companyProperties();
    m_context.surcharge = m_switches.STSurcharge;
    conversion::CacheFillResult items =
        conversion::fillVoucherItemCache(m_context.store, m_context.names);
    if (!items.ok) {
        throw std::runtime_error(items.error);
    }
    conversion::CacheFillResult ledgers =
        conversion::fillVoucherLedgerCache(m_context.store, m_context.names);
    if (!ledgers.ok) {
        throw std::runtime_error(ledgers.error);
    }
    m_range = {m_context.settings.fromDate, m_context.settings.toDate};
    std::string error;
    const std::optional<std::size_t> headers =
        m_context.store.sourceRowCount(source::table::kMdis, &error);
    if (!headers) {
        throw std::runtime_error(error);
    }
    // Challans are selected before entries; both passes add to the same key set and to the
    // context's set of inventory voucher codes.
    for (const SelectionPass pass : {SelectionPass::Challans, SelectionPass::Entries}) {
        if (!selectInventoryVouchers(m_context.store, m_context.ui, m_range, *headers, pass, m_keys,
                                     m_context.inventoryVoucherCodes, error)) {
            throw std::runtime_error(error);
        }
    }
    reportUndated(m_pipeline, source::table::kMdis, undatedInventoryVouchers(m_context.store),
                  [](const std::string& letter) { return inventoryTypeOfLetter(letter); });
    // Rows of other years are read by no key; they are accounted for as left out by rule.
    const std::optional<std::size_t> outside =
        countInventoryRowsOutside(m_context.store, m_range, error);
    if (!outside) {
        throw std::runtime_error(error);
    }
    // Each row outside the range counts as one skip, so the run's totals account for those rows as
    // well.
    for (std::size_t i = 0; i < *outside; ++i) {
        m_pipeline.skipped(std::string(kOutsideRangeRow));
    }
    // A centre cache that the context already holds is kept as it is.
    if (m_context.materialCentres.empty()) {
        buildMaterialCentreCache();
    }
    // This runs after the cache is built, so it records only main-store godowns that the cache
    // does not hold.
    findMainStoreGodowns();
    // The remarks are read only where the export has them.
    m_headerColumns = std::string(source::columns::kInventoryHeader);
    // A query with WHERE 0 returns no rows and only checks that every listed column exists. When
    // the full list fails, a base list is tried, and each remark column is added only if it exists
    // on its own.
    if (!m_context.store.query("SELECT " + m_headerColumns + " FROM mdis WHERE 0")) {
        m_headerColumns = "vcn,Challan,ChDate,Type,Date,Codep,Pm,final,cash,Cgstamo,Packing,"
                          "Freight,Round,Other,Othun,taxamo,Voucher,staxamo,staxun,Godwon,Mr,"
                          "docu,phone,docu2,pacun";
        if (!m_context.store.query("SELECT " + m_headerColumns + " FROM mdis WHERE 0")) {
            throw std::runtime_error(std::string(m_context.store.lastQueryError()));
        }
        for (const char* remark : {"remark1", "remark2", "remark3", "remark4"}) {
            if (m_context.store.query("SELECT " + std::string(remark) + " FROM mdis WHERE 0")) {
                m_headerColumns += std::string(",") + remark;
            }
        }
    }
    m_context.ui.setVoucherDate(longDateForm(documentDate(m_range.first)));
}

// The fixed main and scrap stores go in first under their codes. Godowns named "Main Location" or
// "MAIN STORE" are left out, so vouchers naming them fall to the main store. A repeated code is
// ignored, except that a godown with the main store's code replaces the fixed main store name.
void InventoryRun::buildMaterialCentreCache() {
    source::KeyedCollection<conversion::MaterialCentre>& cache = m_context.materialCentres;
    cache.add(std::string(masters::kMainStoreCode), {std::string(masters::kMainStoreName)});
    cache.add(std::string(masters::kScrapStoreCode), {std::string(masters::kScrapStoreName)});
    const std::optional<source::QueryResult> rows = m_context.store.query(
        "SELECT Parnam, Scode FROM saletype WHERE Sgcode = 'GODWON' ORDER BY rowid");
    if (!rows) {
        throw std::runtime_error(std::string(m_context.store.lastQueryError()));
    }
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        const std::string name =
            rules::bracketsAsParentheses(rules::trim(rows->text(row, "Parnam")));
        if (rules::compareNames(name, "Main Location", false) == 0 ||
            rules::compareNames(name, "MAIN STORE", false) == 0) {
            continue;
        }
        const std::string code = rows->text(row, "Scode");
        if (!cache.contains(code)) {
            cache.add(code, {name});
        } else if (code == masters::kMainStoreCode) {
            cache.assign(code, {name});
        }
    }
}

// Records, once each, the codes of godowns named as the main store that the centre cache lacks, so
// requiredCentre can map them to MAIN STORE instead of throwing.
void InventoryRun::findMainStoreGodowns() {
    const std::optional<source::QueryResult> rows = m_context.store.query(
        "SELECT Parnam, Scode FROM saletype WHERE Sgcode = 'GODWON' ORDER BY rowid");
    if (!rows) {
        throw std::runtime_error(std::string(m_context.store.lastQueryError()));
    }
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        const std::string name = rows->trimmedText("Parnam", row);
        const std::string code = rows->text(row, "Scode");
        if ((rules::compareNames(name, "Main Location", false) == 0 ||
             rules::compareNames(name, "MAIN STORE", false) == 0) &&
            !m_context.materialCentres.contains(code) && !m_mainStoreGodowns.contains(code)) {
            m_mainStoreGodowns.add(code, code);
        }
    }
}

// Each new code is also added once to the context's series list. A failed creation throws, which
// fails the current voucher through importRow's catch.
std::int32_t InventoryRun::seriesCode(const std::string& series, VoucherType type) {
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
    if (std::find(m_context.seriesList.begin(), m_context.seriesList.end(), created.value) ==
        m_context.seriesList.end()) {
        m_context.seriesList.push_back(created.value);
    }
    return created.value;
}

std::string InventoryRun::ledgerName(const std::string& code) {
    return conversion::ledgerNameOfCode(m_context.names, m_context.store, code);
}

// The state comes from the account's first SUPPORT remark with PCode 15, turned into a state code
// and then into a name. With no SUPPORT table, or no matching row, the state is "".
std::string InventoryRun::partyState(const std::string& code) {
    if (const auto found = m_partyStates.find(code); found != m_partyStates.end()) {
        return found->second;
    }
    std::string state;
    if (m_context.store.hasTable(source::table::kSupport)) {
        const std::optional<source::QueryResult> rows =
            m_context.store.query(kStateRemarkQuery, {code, kStateRemark});
        if (!rows) {
            throw std::runtime_error("the state of account " + code + " cannot be read: " +
                                     std::string(m_context.store.lastQueryError()));
        }
        if (!rows->empty()) {
            state = std::string(
                masters::stateNameForCode(masters::stateCodeFromRemark(rows->text(0, "Remark"))));
        }
    }
    m_partyStates.emplace(code, state);
    return state;
}

// A blank godown, or one the cache does not know, falls back to MAIN STORE.
std::string InventoryRun::centreOf(const std::string& godown) const {
    if (!rules::isBlank(godown)) {
        if (const conversion::MaterialCentre* centre = m_context.materialCentres.find(godown)) {
            return centre->name;
        }
    }
    return std::string(kMainStore);
}

// Stock transfers need a known centre at both ends, so an unknown godown throws here unless
// findMainStoreGodowns recorded it.
std::string InventoryRun::requiredCentre(const std::string& godown) const {
    const conversion::MaterialCentre* centre = m_context.materialCentres.find(godown);
    if (centre == nullptr && m_mainStoreGodowns.contains(godown)) {
        return std::string(kMainStore);
    }
    if (centre == nullptr) {
        throw std::runtime_error("the godown '" + godown + "' has no material centre");
    }
    return centre->name;
}

void InventoryRun::alertOnce(bool& shown, std::string_view text) {
    if (shown) {
        return;
    }
    shown = true;
    m_context.ui.showMessage(text, masters::kFeatureAlertTitle,
                             conversion::MessageIcon::Exclamation);
}

// The key may match an entry number or a challan number, each only within the run's dates. A
// failed query records the key as failed and returns, so the walk goes on with the next key. Rows
// stop as soon as the pipeline reports it is stopped.
void InventoryRun::importKey(const std::string& key, std::size_t index, std::size_t total) {
    const std::optional<source::QueryResult> rows =
        m_context.store.query("SELECT " + m_headerColumns + kHeaderCondition,
                              {key, isoOf(m_range.first), isoOf(m_range.last)});
    if (!rows) {
        m_pipeline.failed({std::string(source::table::kMdis), key}, {"", key, ""},
                          m_context.store.lastQueryError());
        return;
    }
    conversion::showRowProgress(m_context.ui, kInventoryCaption, index, total);
    for (std::size_t row = 0; row < rows->rowCount() && !m_pipeline.stopped(); ++row) {
        importRow(*rows, row, key);
    }
}

void InventoryRun::importRow(const source::QueryResult& rows,
                             std::size_t row,
                             const std::string& key) {
    const conversion::ImportPreferences& prefs = m_context.preferences;
    // The `Voucher` code links the header to its item rows and is what is handed back to the
    // accounting importer.
    const std::string code = textOf(rows, row, "Voucher");
    const conversion::SourceRef source{std::string(source::table::kMdis), code};
    const std::string entryNumber = rows.text(row, "vcn");
    const std::string challan = textOf(rows, row, "Challan");
    const std::string letter = textOf(rows, row, "Type");
    const VoucherType typeRead = inventoryTypeOfLetter(letter);
    VoucherType type = typeRead;
    std::string number = entryNumber;
    // A challan may have no entry date, so its challan date is used instead.
    std::string dateRead = textOf(rows, row, "Date");
    if (rules::isBlank(dateRead)) {
        dateRead = textOf(rows, row, "ChDate");
    }
    const std::string date = documentDate(dateRead);
    // This return comes before the try, so a skipped row's code is not handed to accounting.
    if (type == vt::kNone) {
        // A row sharing the key whose letter names no voucher to import.
        m_pipeline.skipped();
        return;
    }
    const auto logRef = [&]() {
        // A challan has no entry number: it is named by the number it would be saved under.
        return conversion::VoucherRef{std::string(displayName(type)),
                                      rules::isBlank(entryNumber) ? number : entryNumber, date};
    };
    // Stays false on every path that does not reach send, a throw included, so the final check
    // hands the code back to accounting.
    bool sent = false;
    try {
        // A row is a challan when it has only a challan number, or when the key matched its
        // challan and not its entry number. With key "C12", vcn "45" and challan "C12" the row is
        // a challan; with vcn also "C12" it is an entry.
        bool isChallan =
            (rules::isBlank(entryNumber) && !rules::isBlank(challan)) ||
            (rules::compareNames(key, challan, false) == 0 &&
             rules::compareNames(key, entryNumber, false) != 0 && !rules::isBlank(challan));
        if (isChallan) {
            number = challan;
            // Orders keep their type. A sale or purchase-return challan becomes a material issue,
            // a purchase or sale-return challan becomes a material receipt, and the challan number
            // is recorded as handled.
            if (!isOrder(type)) {
                if (type == vt::kSale || type == vt::kPurchaseReturn) {
                    type = vt::kMaterialIssue;
                } else if (type == vt::kPurchase || type == vt::kSaleReturn) {
                    type = vt::kMaterialReceipt;
                }
                if (!m_handledChallans.contains(number)) {
                    m_handledChallans.add(number, number);
                }
            }
        }
        const std::string pm = textOf(rows, row, "Pm");
        // `Pm` replaces the voucher number unless the preferences ask for the entry number.
        if (!rules::isBlank(pm) && !prefs.vchNoFromEntryNo) {
            number = pm;
        }
        const std::string headerGodown = textOf(rows, row, "Godwon");
        const std::optional<source::QueryResult> itemResult =
            m_context.store.query(kItemRowsQuery, {code});
        if (!itemResult) {
            throw std::runtime_error(std::string(m_context.store.lastQueryError()));
        }
        const std::vector<ItemRow> items = itemRowsOf(*itemResult);
        std::string destination;
        // A material issue or receipt whose item row names a godown other than the header's
        // becomes a stock transfer to the first such godown, and it no longer counts as a challan.
        if (type == vt::kMaterialIssue || type == vt::kMaterialReceipt) {
            for (const ItemRow& item : items) {
                if (!rules::isBlank(item.godown) &&
                    rules::compareNames(item.godown, headerGodown, false) != 0) {
                    type = vt::kStockTransfer;
                    destination = item.godown;
                    isChallan = false;
                    break;
                }
            }
        }
        if (rules::isBlank(challan)) {
            m_context.ui.setVoucherDate(longDateForm(date));
        }

        // The regular or challan series is still created for a breakage voucher before it moves to
        // the breakage series of the same type.
        std::string series = std::string(isChallan ? challanSeriesName(type) : seriesName(type));
        std::int32_t seriesCodeUsed = seriesCode(series, type);
        const bool breakage = rules::toUpperCase(letter) == "W";
        if (breakage) {
            series = kBreakageSeries;
            seriesCodeUsed = seriesCode(series, type);
        }

        const std::string partyCode = textOf(rows, row, "Codep");
        std::string party =
            rules::cutToCharacters(ledgerName(partyCode), target::kMaxNameCharacters);
        const std::string state = partyState(partyCode);
        std::string centre =
            rules::cutToCharacters(centreOf(headerGodown), target::kMaxNameCharacters);
        // For a transfer, the party is the source centre and the centre is the destination;
        // requiredCentre throws when either is unknown.
        if (type == vt::kStockTransfer) {
            party =
                rules::cutToCharacters(requiredCentre(headerGodown), target::kMaxNameCharacters);
            centre =
                rules::cutToCharacters(requiredCentre(destination), target::kMaxNameCharacters);
        }
        if (breakage) {
            centre = kScrapStore;
        }
        const std::string phone = textOf(rows, row, "phone");
        // Every copy of the phone number is taken out of `docu`: "ABC 555" with phone "555" gives
        // "ABC".
        const std::string billingName =
            std::string(rules::trim(withoutAll(textOf(rows, row, "docu"), phone)));
        const double total = numberOf(rows, row, "final") + numberOf(rows, row, "cash");
        const double roundOff = numberOf(rows, row, "Round");
        const double other = numberOf(rows, row, "Other");
        const double freight = numberOf(rows, row, "Freight");
        const double packing = numberOf(rows, row, "Packing");
        const double surcharge = numberOf(rows, row, "staxamo");
        const double taxamo = numberOf(rows, row, "taxamo");
        const double cgstamo = numberOf(rows, row, "Cgstamo");
        const std::string brokerCode = textOf(rows, row, "Mr");
        const std::string broker =
            rules::isBlank(brokerCode) ? std::string() : ledgerName(brokerCode);
        // The sale type depends on the company's GST setting, the company's and party's states,
        // and which tax amounts the header carries.
        const std::string typeName = saleTypeName(type, m_context.company.isGst(),
                                                  m_context.company.state, state, taxamo, cgstamo);

        VoucherDocument document({type, series, date, number, party, centre, seriesCodeUsed});
        pugi::xml_node root = document.root();
        if (!rules::isBlank(billingName)) {
            pugi::xml_node billing = root.append_child(xml::kBillingDetails.data());
            addText(billing, xml::kPartyName, billingName);
            addText(billing, xml::kMobileNo, phone);
            addText(billing, xml::kAddress1, textOf(rows, row, "docu2"));
        }
        if (!broker.empty()) {
            addValue(root, xml::kBrokerInvolved, true, ValueKind::YesNo);
            addText(root, xml::kBrokerName, broker);
        }
        pugi::xml_node otherInfo = root.append_child(xml::kVchOtherInfoDetails.data());
        // An order takes its order date from the first item row's `cdate`.
        if (isOrder(type) && !items.empty() && !rules::isBlank(items.front().cdate)) {
            pugi::xml_node orderInfo = otherInfo.append_child(xml::kOFInfo.data());
            addValue(orderInfo, xml::kOF1, documentDate(items.front().cdate), ValueKind::Date);
        }
        if (type == vt::kPurchase && !rules::isBlank(pm)) {
            addText(otherInfo, xml::kPurchaseBillNo, pm);
            addValue(otherInfo, xml::kPurchaseBillDate, date, ValueKind::Date);
        }
        const std::string remarks[4] = {textOf(rows, row, "remark1"), textOf(rows, row, "remark2"),
                                        textOf(rows, row, "remark3"), textOf(rows, row, "remark4")};
        // The notes keep their line breaks; only the character of code 2 never reaches the
        // engine.
        std::string notes = voucherNotes(remarks);
        std::erase(notes, '\x02');
        addValue(otherInfo, xml::kVchNotes, notes, ValueKind::Text);
        if (!broker.empty()) {
            pugi::xml_node brokers = root.append_child(xml::kBrokers.data());
            pugi::xml_node entry = brokers.append_child(xml::kBroker.data());
            addText(entry, xml::kName, broker);
            addText(entry, xml::kPrintName, broker);
            addText(entry, xml::kBrokerCreditAccName, party);
        }
        root.append_child(xml::kBillingDetails.data());

        ItemSectionInput input;
        input.type = type;
        input.voucherTotal = total;
        // The charges are every header amount outside the item rows; the item section uses them
        // with the voucher total.
        input.charges = roundOff + other + packing + freight + surcharge + taxamo;
        input.surcharge = surcharge;
        input.roundOff = roundOff;
        input.freightPacking = freight + packing;
        input.other = other;
        input.headerGodown = headerGodown;
        input.breakage = breakage;
        input.saleTypeName = typeName;
        input.handledChallans = &m_handledChallans;
        ItemSectionResult found = appendItemEntries(m_context, m_facts, root, items, input);
        // Challan links are written only for the four invoice and return types, and only when the
        // item section found linked challans.
        if (found.challanLinked && (type == vt::kSale || type == vt::kPurchase ||
                                    type == vt::kSaleReturn || type == vt::kPurchaseReturn)) {
            appendChallanLinks(root, date, party, type, found.challanReferences);
        }

        std::string typeForSundries = typeName;
        // Local multi-rate maps to local tax-included; every other name, "" included, maps to
        // central tax-included.
        if (found.taxInclusive) {
            typeForSundries = std::string(typeName == masters::kLocalMultiRateType
                                              ? masters::kLocalTaxIncludedType
                                              : masters::kCentralTaxIncludedType);
        }
        addText(root, xml::kSTPTName, typeForSundries);
        int tranType = 0;
        // A linked voucher gets 6. A challan read as a sale or purchase gets 3, and one read as a
        // return gets 4. Anything else gets 0. `typeRead` is used because a challan's type has
        // already been changed to a material issue or receipt.
        if (found.challanLinked) {
            tranType = 6;
        } else if (isChallan) {
            if (typeRead == vt::kSale || typeRead == vt::kPurchase) {
                tranType = 3;
            } else if (typeRead == vt::kSaleReturn || typeRead == vt::kPurchaseReturn) {
                tranType = 4;
            }
        }
        addValue(root, xml::kTranType, tranType, ValueKind::WholeNumber);
        // A return line inside a sale or purchase only raises an alert when the company switch
        // that allows returns there is off.
        if (found.returnQuantity) {
            if (type == vt::kSale && !m_switches.EnableSalesReturnInSales) {
                alertOnce(m_saleReturnAlerted, kSaleReturnAlert);
            } else if (type == vt::kPurchase && !m_switches.EnablePurcReturnInPurchase) {
                alertOnce(m_purchaseReturnAlerted, kPurchaseReturnAlert);
            }
        }
        // The total is also below zero when the items plus taxamo are: an item total of -120 with
        // taxamo 10 gives -110.
        if (!found.belowZero && found.itemTotal + taxamo < 0) {
            found.belowZero = true;
        }
        SundriesInput sundries;
        sundries.type = type;
        sundries.number = number;
        sundries.date = date;
        sundries.typeName = typeForSundries;
        sundries.voucherDiscount = found.voucherDiscount;
        sundries.taxInclusive = found.taxInclusive;
        sundries.cgstamo = cgstamo;
        sundries.packing = packing;
        sundries.freight = freight;
        sundries.round = roundOff;
        sundries.other = other;
        sundries.staxamo = surcharge;
        sundries.taxamo = taxamo;
        sundries.final = numberOf(rows, row, "final");
        sundries.cash = numberOf(rows, row, "cash");
        sundries.pacun = textOf(rows, row, "pacun");
        sundries.othun = textOf(rows, row, "Othun");
        appendBillSundries(m_context, root, sundries, m_ensuredSundries,
                           [this](const std::string& ledger) { return ledgerName(ledger); });
        // Accounting entries are written only for a non-zero total; stock transfers, orders and
        // quotations get none.
        if (total != 0 && type != vt::kStockTransfer && !isOrder(type) &&
            type != vt::kSaleQuotation) {
            const EntriesInput entries{code, party, type, date, number, surcharge, broker};
            appendAccountingEntries(m_context, root, entries, [this](const std::string& ledger) {
                return ledgerName(ledger);
            });
        }
        // The free-quantity flag is written even when the company switch is off; in that case the
        // alert shows once.
        if (found.freeQuantity) {
            if (!m_switches.EnableFreeQty) {
                alertOnce(m_freeQuantityAlerted, kFreeQuantityAlert);
            }
            addValue(root, xml::kFreeQtyUsed, true, ValueKind::YesNo);
        }

        // Only the first matching problem is reported. A voucher that is not sent keeps `sent`
        // false and goes back to accounting.
        if (found.moreThan999) {
            m_pipeline.notSent(source, logRef(), conversion::VoucherProblem::TooManyItems);
        } else if (found.belowZero) {
            m_pipeline.notSent(source, logRef(), conversion::VoucherProblem::TotalBelowZero);
        } else if (found.partiallyAdjusted) {
            m_pipeline.notSent(source, logRef(),
                               conversion::VoucherProblem::PartlyAdjustedAgainstChallan);
        } else {
            BillReferenceInput bills{code, party, date, std::nullopt, type};
            if (type == vt::kPurchase) {
                bills.purchaseBillNumber = pm;
            }
            appendBillReferences(m_context, root, bills);
            const conversion::VoucherRef ref{std::string(displayName(type)), number, date};
            // A voucher the engine does not keep is left to the accounting importer; one the
            // company already holds keeps its code in the set: were its postings let through to
            // the accounting selection, they would be booked a second time.
            m_pipeline.send(source, ref, type, document.text(),
                            [this, code = std::string(code)](VoucherOutcome outcome) {
                                // A blank code has nothing to hand back.
                                if (outcome != VoucherOutcome::Saved &&
                                    outcome != VoucherOutcome::AlreadySaved &&
                                    !rules::isBlank(code)) {
                                    leaveToAccounting(code);
                                }
                            });
            sent = true;
        }
    } catch (...) {
        m_pipeline.failed(source, logRef(), conversion::describe(std::current_exception()));
    }
    if (!sent && !rules::isBlank(code)) {
        leaveToAccounting(code);
    }
}

// Only a code still held in inventoryVoucherCodes is moved, and it is added to the
// left-to-accounting set once; a second call finds it already removed and does nothing.
void InventoryRun::leaveToAccounting(const std::string& code) {
    if (m_context.inventoryVoucherCodes.remove(code) &&
        !m_context.invoicesLeftToAccounting.contains(code)) {
        m_context.invoicesLeftToAccounting.add(code, code);
    }
}

} // namespace

// Returns the code of the first table state whose name matches, or "" when none matches; two
// unknown names therefore compare as the same state.
std::string_view taxCodeOfState(std::string_view stateName) {
    for (const target::StateCode& state : target::kStateCodes) {
        if (rules::compareNames(state.name, stateName, false) == 0) {
            return state.code;
        }
    }
    return {};
}

// In a GST company, only the nine listed types get a name. A blank party state, or one with the
// company's tax code, is local. Any tax amount then overrides the state: a non-zero cgstamo means
// local and taxamo alone means central, so a party in another state with cgstamo 90 still gets the
// local type.
std::string saleTypeName(VoucherType type,
                         bool gst,
                         std::string_view companyState,
                         std::string_view partyState,
                         double taxamo,
                         double cgstamo) {
    if (gst) {
        switch (type) {
        case vt::kSale:
        case vt::kSaleOrder:
        case vt::kSaleReturn:
        case vt::kMaterialIssue:
        case vt::kSaleQuotation:
        case vt::kMaterialReceipt:
        case vt::kPurchase:
        case vt::kPurchaseOrder:
        case vt::kPurchaseReturn:
            break;
        default:
            return {};
        }
        const bool local = rules::isBlank(partyState) ||
                           taxCodeOfState(companyState) == taxCodeOfState(partyState);
        std::string_view name =
            local ? masters::kLocalMultiRateType : masters::kCentralMultiRateType;
        if (!rules::isZero(taxamo) || !rules::isZero(cgstamo)) {
            name = rules::isZero(cgstamo) ? masters::kCentralMultiRateType
                                          : masters::kLocalMultiRateType;
        }
        return std::string(name);
    }
    // Without GST, only the literal "OTHER STATE" counts as outside. The sale side maps to export,
    // the purchase side to import, and any other type gets "".
    const bool otherState = rules::compareNames(partyState, kOtherState, false) == 0;
    switch (type) {
    case vt::kSale:
    case vt::kSaleReturn:
    case vt::kMaterialIssue:
        return std::string(otherState ? kVatExport : kVatLocal);
    case vt::kPurchase:
    case vt::kPurchaseReturn:
    case vt::kMaterialReceipt:
        return std::string(otherState ? kVatImport : kVatLocal);
    default:
        return {};
    }
}

// Each non-blank remark becomes "RemarkN - text" followed by CRLF, where N is its position even
// when earlier remarks are blank. Only remark3 set gives a single "Remark3 - ..." line, and all
// blank gives "".
std::string voucherNotes(const std::string (&remarks)[4]) {
    std::string notes;
    for (int i = 0; i < 4; ++i) {
        if (!rules::isBlank(remarks[i])) {
            notes += "Remark" + std::to_string(i + 1) + " - " + remarks[i] + "\r\n";
        }
    }
    return notes;
}

// Caches, series codes and alert flags live in this InventoryRun and end with the call; the counts
// are the pipeline's.
conversion::ImportCounts importInventoryVouchers(ConversionContext& context) {
    InventoryRun run(context);
    run.run();
    return run.counts();
}

} // namespace vantrel::vouchers
