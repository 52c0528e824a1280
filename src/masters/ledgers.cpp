/*
 * Imports Marg parties from `[order]` as Pelm account ledgers, one code at a time through a
 * RecordPipeline. For each code LedgerImport reads the party row, names the ledger and records
 * that name in ctx.names before anything else can fail. gather then collects the salesman's party,
 * the group name, the SUPPORT remarks and, when `rate` asks for it, the opening bills.
 * decideLedger turns these facts into a LedgerRecord without queries, and ledgerXml writes that
 * record as the account's XML. A salesman becomes a broker through the separate broker pipeline,
 * and the helpers below the class are the pure rules both steps share.
 */
#include "masters/ledgers.h"

#include "conversion/name_caches.h"
#include "masters/brokers.h"
#include "masters/master_text.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "target/record_xml.h"
#include "target/state_codes.h"
#include "target/xml_names.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

using rules::trim;

// taxTypeFor compares the parent group with this text exactly, letter case included, after any
// group mapping has been applied.
constexpr std::string_view kDutiesAndTaxes = "Duties & Taxes";
// Rows come back in export order, so the first state remark is the one stored first for that
// party.
constexpr std::string_view kRemarkQuery =
    "SELECT Remark FROM SUPPORT WHERE LCODE = ? AND PCode = ? ORDER BY rowid";
// The PCode values passed to remarks(): the first picks the rows searched for an e-mail address,
// the second the rows whose first entry gives the state code.
constexpr int kEmailRemark = 0;
constexpr int kStateRemark = 15;

// Counts characters rather than bytes. Worked example: "abcdef" with count 2 has length 6, the
// head cut to 4 characters is "abcd", and the bytes after it give "ef".
std::string lastCharacters(std::string_view text, std::size_t count) {
    const std::size_t length = rules::characterCount(text);
    if (length <= count) {
        return std::string(text);
    }
    // Drop the leading characters one whole UTF-8 sequence at a time.
    const std::string head = rules::cutToCharacters(text, length - count);
    return std::string(text.substr(head.size()));
}

// Throws when the query fails; a party without remarks of that kind gives an empty vector.
std::vector<std::string> remarks(source::MargStore& store, std::string_view code, int pcode) {
    const std::optional<source::QueryResult> rows =
        store.query(kRemarkQuery, {std::string(code), pcode});
    if (!rows) {
        throw std::runtime_error("the supporting remarks could not be read: " +
                                 lastStoreError(store));
    }
    std::vector<std::string> out;
    out.reserve(rows->rowCount());
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        out.push_back(rows->text(row, "Remark"));
    }
    return out;
}

using target::appendText;

// What the export holds about one party, read before anything is decided.
struct LedgerFacts {
    // The party's `[order]` rows; the ledger's name is taken from row 0.
    source::QueryResult rows;
    std::optional<std::string> salesmanParty; // the salesman's party name; none without `Mr`
    std::string groupName;                    // the Marg group of `scode`, as read
    std::vector<std::string> emailRemarks;
    std::vector<std::string> stateRemarks;
    // Present exactly when `rate` keeps bill by bill, and its presence alone switches bill-by-bill
    // balancing on, even for a block with no pending bills.
    std::optional<OpeningBillBlock> openingBills; // read when the party keeps bill by bill
};

// The record of one party from its facts and its name; no query, no engine, no message.
LedgerRecord decideLedger(const LedgerFacts& facts,
                          const conversion::MasterName& name,
                          const conversion::AccountGroupMapping& mapping) {
    const source::QueryResult& rows = facts.rows;
    const auto column = [&rows](std::string_view field) {
        return target::recordValue(rows.trimmedText(field));
    };
    LedgerRecord record;
    record.name = target::recordValue(name.name);
    record.printName = target::recordValue(name.printName);
    record.notes = target::recordValue(name.fullName);
    if (facts.salesmanParty) {
        record.brokerName = brokerNameFor(*facts.salesmanParty);
    }
    record.openingBalance = openingBalanceText(rows.trimmedText("OPNING"));

    // A mapping from the context wins; otherwise the Marg group name itself is used as the parent.
    const std::string_view groupName = rules::trim(facts.groupName);
    if (const std::optional<std::string> mapped = conversion::mappedPelmGroup(mapping, groupName)) {
        record.parentGroup = target::recordName(*mapped);
    } else {
        // The account-group importer sends a group's name cut to 40 characters; a ledger
        // names its group the same way so that it finds it.
        record.parentGroup =
            rules::cutToCharacters(target::recordName(groupName), target::kMaxNameCharacters);
    }
    record.dlNo = column("dLNo");
    // Computed from the parent group after mapping, so only a ledger whose final parent is "Duties
    // & Taxes" can get a tax type.
    record.taxType = taxTypeFor(record.parentGroup, record.name);
    record.billByBill = facts.openingBills.has_value();
    if (facts.openingBills) {
        record.openingBills = *facts.openingBills;
    }
    const auto address = [&rows](std::string_view line) {
        return target::recordValue(rules::withoutAddressFiller(rows.trimmedText(line)));
    };
    record.address1 = address("ParAdd");
    record.address2 = address("ParAdd1");
    record.address3 = address("ParAdd2");
    record.pinCode = column("Dsm");
    record.email = target::recordValue(emailFromRemarks(facts.emailRemarks));
    record.tinNo = column("CSTNo");
    record.gstNo = column("GSTNo");
    record.itPan = column("ItNo");
    // Only the first state remark counts; with none the state name stays empty.
    if (!facts.stateRemarks.empty()) {
        record.stateName =
            std::string(stateNameForCode(stateCodeFromRemark(facts.stateRemarks[0])));
    }
    record.date = dayMonthYear(rows.trimmedText("Date"));
    record.city = column("City");
    record.contact = column("CONFIR");
    record.telNo = column("PHONE1");
    record.telNoRes = column("PHONE3");
    record.fax = column("Fax1");
    record.mobile = column("PHONE4");
    // The same value later fills both the sale and the purchase credit days.
    record.creditDays = column("DueDays");
    return record;
}

// One call of the importer: what it keeps from code to code.
class LedgerImport {
public:
    // The company's properties are copied once here, so both alerts judge every code of the run by
    // that one snapshot.
    LedgerImport(conversion::ConversionContext& ctx,
                 LedgerMode mode,
                 conversion::RecordPipeline& ledgers,
                 conversion::RecordPipeline& brokers)
        : m_ctx(ctx), m_mode(mode), m_company(ctx.pelm().companyProperties()), m_ledgers(ledgers),
          m_brokers(brokers) {}

    void run(const std::vector<std::string>& selectedCodes);

private:
    std::optional<conversion::MasterRecord> importCode(const std::string& code, std::string& name);
    source::QueryResult partyRows(const std::string& code);
    LedgerFacts gather(const std::string& code, source::QueryResult rows);
    void alert(std::string_view text);

    conversion::ConversionContext& m_ctx;
    LedgerMode m_mode;
    target::CompanyProperties m_company;
    conversion::RecordPipeline& m_ledgers;
    // Lives as long as the run and is handed to every ledgerName call, so the naming of each code
    // sees what the codes before it left.
    source::OccurrenceCounter m_counter;
    BrokerCreator m_brokers;
    // Keeps the drug-licence alert to at most one showing per run.
    bool m_drugLicenceAlerted = false;
};

void LedgerImport::alert(std::string_view text) {
    m_ctx.ui.showMessage(text, kLedgerAlertTitle, conversion::MessageIcon::Exclamation);
}

void LedgerImport::run(const std::vector<std::string>& selectedCodes) {
    if (!m_company.EnableAccMastNotes) {
        alert(kAccountNotesAlert);
    }
    const std::string table(source::table::kOrder);
    std::vector<std::string> codes;
    // Selected codes are taken as given: no code set is built, blank, missing or repeated codes
    // are not reported, and no progress is shown.
    if (m_mode == LedgerMode::Selected) {
        codes = selectedCodes;
    } else {
        source::KeyedSet codeSet;
        conversion::UserInterface& ui = m_ctx.ui;
        const conversion::CodeSetResult built = conversion::buildLedgerCodeSet(
            m_ctx.store, codeSet, [&ui](int percent, const std::string& caption) {
                ui.setProgress(percent);
                ui.setStatus(caption);
                ui.pumpEvents();
            });
        // When the code set cannot be built, one importer failure is logged and no party is
        // imported.
        if (!built.ok) {
            m_ledgers.importerFailed(built.error, {table, {}});
            return;
        }
        // A party without a name is never sent; each is reported on its own.
        for (const std::string& code : built.codesWithoutName) {
            m_ledgers.blankName({table, code});
        }
        // A party without a code cannot become a ledger, and nothing can refer to it; it is
        // reported rather than dropped unseen.
        for (const std::string& name : built.namesWithoutCode) {
            m_ledgers.failed({table, {}}, target::recordValue(name),
                             "the party has no code (ordno is blank), so no ledger is made "
                             "of it; give it a code in Marg and export again");
        }
        for (const auto& [code, name] : built.repeatedCodes) {
            m_ledgers.failed({table, code}, target::recordValue(name),
                             "another party before it has the same code (ordno), and only the "
                             "first party of a code becomes a ledger; give each party its own "
                             "code in Marg and export again");
        }
        codes.reserve(codeSet.size());
        for (const auto& entry : codeSet) {
            codes.push_back(entry.key);
        }
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Checked before each code, so a stop takes effect between parties and never inside one.
        if (m_ledgers.stopped()) {
            break;
        }
        if (m_mode == LedgerMode::Full) {
            conversion::showRowProgress(m_ctx.ui, kLedgerProgressPrefix, i + 1, codes.size());
        }
        const std::string& code = codes[i];
        // importCode fills `name` before any later read, so the pipeline can name the party when a
        // later step throws.
        m_ledgers.convert({table, code}, [&](std::string& name) { return importCode(code, name); });
    }
}

source::QueryResult LedgerImport::partyRows(const std::string& code) {
    source::MargStore& store = m_ctx.store;
    std::optional<source::QueryResult> rows =
        store.query("SELECT " + std::string(source::columns::kParty) +
                        " FROM [order] WHERE ordno = ? ORDER BY rowid",
                    {code});
    // Throws both when the query fails and when no row carries the code; either way the pipeline
    // logs that code as failed.
    if (!rows) {
        throw std::runtime_error("the party of code '" + code +
                                 "' could not be read: " + lastStoreError(store));
    }
    if (rows->empty()) {
        throw std::runtime_error("no party of [order] has the code '" + code + "'");
    }
    return std::move(*rows);
}

LedgerFacts LedgerImport::gather(const std::string& code, source::QueryResult rows) {
    source::MargStore& store = m_ctx.store;
    // Takes over the rows so that decideLedger reads the same row set that importCode named the
    // ledger from.
    LedgerFacts facts{std::move(rows), {}, {}, {}, {}, {}};
    const std::string salesman = facts.rows.trimmedText("Mr");
    // A blank `Mr` means no salesman; a salesman code that resolves to no party fails the whole
    // ledger rather than leaving the broker out.
    if (!rules::isBlank(salesman)) {
        facts.salesmanParty = source::partyNameByAccountCode(store, salesman);
        if (!facts.salesmanParty) {
            throw std::runtime_error("the salesman of code '" + salesman + "' could not be read");
        }
    }
    const std::string groupCode = facts.rows.trimmedText("scode");
    const std::optional<std::string> group =
        source::nameByCode(store, source::name_kind::kAccountGroup, groupCode);
    // A group code that cannot be resolved fails the whole ledger.
    if (!group) {
        throw std::runtime_error("the account group of code '" + groupCode + "' could not be read");
    }
    facts.groupName = *group;
    facts.emailRemarks = remarks(store, code, kEmailRemark);
    facts.stateRemarks = remarks(store, code, kStateRemark);
    // The pending bills are queried only for parties that keep bill by bill, using the
    // financial-year start taken from the context.
    if (keepsBillByBill(facts.rows.trimmedText("rate"))) {
        facts.openingBills = readOpeningBills(store, code, m_ctx.company.financialYearStart);
    }
    return facts;
}

std::optional<conversion::MasterRecord> LedgerImport::importCode(const std::string& code,
                                                                 std::string& logName) {
    source::QueryResult rows = partyRows(code);
    // The name is given before anything else is read, so that the voucher importers find the
    // ledger's name even when a later read fails.
    const conversion::MasterName name = conversion::ledgerName(rows.text(0, "Parnam"), m_counter);
    logName = target::recordValue(name.fullName);
    // Only a full run records ledger names here; a run over selected codes leaves ledgerNames
    // unchanged.
    if (m_mode == LedgerMode::Full) {
        m_ctx.names.ledgerNames.add(code, target::recordValue(name.name));
    }
    const LedgerFacts facts = gather(code, std::move(rows));
    // Recorded only after gather succeeds, so a party whose reads fail has a name but no group in
    // the caches.
    m_ctx.names.ledgerGroups.add(code, facts.groupName);

    const LedgerRecord record = decideLedger(facts, name, m_ctx.groupMapping);
    // The broker is created before the ledger is returned to the pipeline, and it carries the
    // salesman's code as its source key.
    if (!rules::isBlank(record.brokerName)) {
        m_brokers.create(record.brokerName, record.name,
                         {std::string(source::table::kOrder), facts.rows.trimmedText("Mr")});
    }
    // A drug-licence number on a company without drug-licence numbers raises the alert once, but
    // the ledger is sent all the same.
    if (!record.dlNo.empty() && !m_company.DLNoEnabled && !m_drugLicenceAlerted) {
        alert(kDrugLicenceAlert);
        m_drugLicenceAlerted = true;
    }
    return conversion::MasterRecord{target::master_type::kAccount, record.name, ledgerXml(record)};
}

} // namespace

std::string_view stateNameForCode(std::string_view code) {
    return target::stateNameOfCode(code);
}

// Worked example: "GSTIN STATE 24" ends with "TE 24", and the last two characters of that give
// "24".
std::string stateCodeFromRemark(std::string_view remark) {
    const std::string lastFive = lastCharacters(rules::trim(remark), 5);
    return lastCharacters(rules::trim(lastFive), 2);
}

std::string emailFromRemarks(const std::vector<std::string>& remarks) {
    for (const std::string& remark : remarks) {
        const std::string_view text = rules::trim(remark);
        if (text.find('@') == std::string_view::npos) {
            continue;
        }
        return std::string(text.substr(0, text.find(' ')));
    }
    return {};
}

// A blank balance gives "0", a zero one is returned as read (so "0.00" stays "0.00"), and any
// other is written with its sign reversed, so "1500" becomes the decimal text of -1500.
std::string openingBalanceText(std::string_view opning) {
    const std::string_view read = rules::trim(opning);
    if (read.empty()) {
        return "0";
    }
    std::string text(read);
    const double balance = rules::numberFromText(text);
    if (rules::isZero(balance)) {
        return std::string(read);
    }
    return rules::decimalText(-balance);
}

// Searched in the order CGST, SGST, IGST with letter case kept, so a name holding both "CGST" and
// "SGST" gets CGST, and a lower-case "cgst" gets nothing.
std::string taxTypeFor(std::string_view parentGroup, std::string_view ledgerName) {
    if (parentGroup != kDutiesAndTaxes) {
        return {};
    }
    for (const std::string_view tax : {"CGST", "SGST", "IGST"}) {
        if (ledgerName.find(tax) != std::string_view::npos) {
            return std::string(tax);
        }
    }
    return {};
}

bool keepsBillByBill(std::string_view rate) {
    const std::string_view text = rules::trim(rate);
    // Only "Y" or "y" after trimming turns bill by bill on; any other text, blank included, leaves
    // it off.
    return text == "Y" || text == "y";
}

std::string ledgerXml(const LedgerRecord& record) {
    pugi::xml_document document;
    pugi::xml_node account = document.append_child(xml::kAccount.data());
    appendText(account, xml::kName, record.name);
    appendText(account, xml::kPrintName, record.printName);
    appendText(account, xml::kParentGroup, record.parentGroup);
    appendText(account, xml::kOPBal, record.openingBalance);
    // The broker elements appear only when the record names a broker.
    if (!rules::isBlank(record.brokerName)) {
        account.append_child(xml::kBrokerAssigned.data()).text().set("True");
        appendText(account, xml::kBrokerName, record.brokerName);
    }
    appendText(account, xml::kMasterNotes, record.notes);
    pugi::xml_node address = account.append_child(xml::kAddress.data());
    appendText(address, xml::kAddress1, record.address1);
    appendText(address, xml::kAddress2, record.address2);
    appendText(address, xml::kAddress3, record.address3);
    // Address4 and CountryName are always written as a single space rather than taken from the
    // record.
    address.append_child(xml::kAddress4.data()).text().set(" ");
    appendText(address, xml::kPINCode, record.pinCode);
    appendText(address, xml::kEmail, record.email);
    appendText(address, xml::kTINNo, record.tinNo);
    appendText(address, xml::kGSTNo, record.gstNo);
    appendText(address, xml::kITPAN, record.itPan);
    address.append_child(xml::kCountryName.data()).text().set(" ");
    appendText(address, xml::kStateName, record.stateName);
    appendText(address, xml::kDLNo, record.dlNo);
    pugi::xml_node optional = address.append_child(xml::kOF.data());
    appendText(optional, xml::kOF0, record.date);
    appendText(optional, xml::kOF1, record.city);
    appendText(address, xml::kContact, record.contact);
    appendText(address, xml::kTelNo, record.telNo);
    appendText(address, xml::kTelNoRes, record.telNoRes);
    appendText(address, xml::kFax, record.fax);
    appendText(address, xml::kMobile, record.mobile);
    // The balancing switch and the bill block go together; appendOpeningBills then writes no
    // detail element when the block has no pending bills.
    if (record.billByBill) {
        account.append_child(xml::kBillByBillBalancing.data()).text().set("True");
        appendOpeningBills(account, record.openingBills);
    }
    appendText(account, xml::kCreditDaysForSale, record.creditDays);
    appendText(account, xml::kCreditDaysForPurc, record.creditDays);
    // TaxType is written only for a ledger that taxTypeFor matched.
    if (!record.taxType.empty()) {
        appendText(account, xml::kTaxType, record.taxType);
    }
    return target::rawText(account);
}

conversion::ImportCounts importLedgers(conversion::ConversionContext& ctx,
                                       LedgerMode mode,
                                       const std::vector<std::string>& selectedCodes) {
    conversion::RecordPipeline ledgers(ctx, conversion::RecordKind::Ledger);
    conversion::RecordPipeline brokers(ctx, conversion::RecordKind::Broker);
    // Without a ready engine nothing is imported and the counts stay at zero.
    if (!ledgers.engineReady()) {
        return {};
    }
    // The broker pipeline is shared by every code of the run, so each broker goes through the same
    // pipeline as the ledgers that name it.
    ledgers.run([&] {
        LedgerImport import(ctx, mode, ledgers, brokers);
        import.run(selectedCodes);
    });
    // Brokers are counted under their own kind in the run's counts.
    return ledgers.counts();
}

} // namespace vantrel::masters
