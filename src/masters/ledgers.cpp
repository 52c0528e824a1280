#include "masters/ledgers.h"

#include "masters/brokers.h"
#include "masters/master_text.h"
#include "source/lookups.h"
#include "source/name_caches.h"
#include "source/tables.h"
#include "source/value_rules.h"
#include "target/state_codes.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace vantrel::masters {

namespace {

using source::trim;

constexpr std::string_view kDutiesAndTaxes = "Duties & Taxes";
constexpr std::string_view kRemarkQuery =
    "SELECT Remark FROM SUPPORT WHERE LCODE = ? AND PCode = ? ORDER BY rowid";
constexpr int kEmailRemark = 0;
constexpr int kStateRemark = 15;

std::string lastCharacters(std::string_view text, std::size_t count) {
    const std::size_t length = source::characterCount(text);
    if (length <= count) {
        return std::string(text);
    }
    // Drop the leading characters one whole UTF-8 sequence at a time.
    const std::string head = source::cutToCharacters(text, length - count);
    return std::string(text.substr(head.size()));
}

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

void appendText(pugi::xml_node parent, const char* element, const std::string& text) {
    parent.append_child(element).text().set(text.c_str());
}

// One call of the importer: what it keeps from code to code.
class LedgerImport {
public:
    LedgerImport(app::ConversionContext& ctx, LedgerMode mode)
        : m_ctx(ctx), m_mode(mode), m_company(ctx.pelm().companyProperties()),
          m_brokers(ctx.pelm(), ctx.log) {}

    void run(const std::vector<std::string>& selectedCodes);

    const app::ImportCounts& counts() const { return m_counts; }

private:
    void importCode(const std::string& code, std::size_t row, std::size_t total);
    LedgerRecord
    decide(const std::string& code, const source::QueryResult& rows, std::string& fullName);
    void alert(std::string_view text);

    app::ConversionContext& m_ctx;
    LedgerMode m_mode;
    target::CompanyProperties m_company;
    source::OccurrenceCounter m_counter;
    BrokerCreator m_brokers;
    bool m_drugLicenceAlerted = false;
    app::ImportCounts m_counts;
};

void LedgerImport::alert(std::string_view text) {
    m_ctx.ui.showMessage(text, kLedgerAlertTitle, app::MessageIcon::Exclamation);
}

void LedgerImport::run(const std::vector<std::string>& selectedCodes) {
    if (!m_company.EnableAccMastNotes) {
        alert(kAccountNotesAlert);
    }
    std::vector<std::string> codes;
    if (m_mode == LedgerMode::Selected) {
        codes = selectedCodes;
    } else {
        source::KeyedSet codeSet;
        app::UserInterface& ui = m_ctx.ui;
        const source::CodeSetResult built = source::buildLedgerCodeSet(
            m_ctx.store, codeSet, m_ctx.log, [&ui](int percent, const std::string& caption) {
                ui.setProgress(percent);
                ui.setStatus(caption);
                ui.pumpEvents();
            });
        if (!built.ok) {
            m_ctx.log.importerFailed(app::RecordKind::Ledger, built.error,
                                     app::SourceRef{std::string(source::table::kOrder), {}});
            return;
        }
        // A party without a code cannot become a ledger, and nothing can refer to it; it is
        // reported rather than dropped unseen.
        for (const std::string& name : built.namesWithoutCode) {
            ++m_counts.read;
            ++m_counts.failed;
            m_ctx.log.recordFailed(app::RecordKind::Ledger,
                                   app::SourceRef{std::string(source::table::kOrder), {}},
                                   recordValue(name),
                                   "the party has no code (ordno is blank), so no ledger is made "
                                   "of it; give it a code in Marg and export again");
        }
        codes.reserve(codeSet.size());
        for (const auto& entry : codeSet) {
            codes.push_back(entry.key);
        }
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        importCode(codes[i], i + 1, codes.size());
    }
}

void LedgerImport::importCode(const std::string& code, std::size_t row, std::size_t total) {
    ++m_counts.read;
    if (m_mode == LedgerMode::Full) {
        app::showRowProgress(m_ctx.ui, kLedgerProgressPrefix, row, total);
    }
    const app::SourceRef source{std::string(source::table::kOrder), code};
    std::string fullName;
    try {
        const std::optional<source::QueryResult> rows = m_ctx.store.query(
            "SELECT " + source::columnList(2) + " FROM [order] WHERE ordno = ? ORDER BY rowid",
            {code});
        if (!rows) {
            throw std::runtime_error("the party of code '" + code +
                                     "' could not be read: " + lastStoreError(m_ctx.store));
        }
        if (rows->empty()) {
            throw std::runtime_error("no party of [order] has the code '" + code + "'");
        }
        const LedgerRecord record = decide(code, *rows, fullName);
        const target::Status saved =
            m_ctx.pelm().savemasterfromxml(target::master_type::kAccount, ledgerXml(record));
        if (saved.ok) {
            ++m_counts.saved;
        } else if (saved.raised) {
            throw std::runtime_error("the engine failed while saving the ledger: " + saved.message);
        } else {
            ++m_counts.refused;
            m_ctx.log.refused(app::RecordKind::Ledger, source, record.name, saved.message);
        }
    } catch (const std::exception& error) {
        ++m_counts.failed;
        m_ctx.log.recordFailed(app::RecordKind::Ledger, source, fullName, error.what());
    }
}

LedgerRecord LedgerImport::decide(const std::string& code,
                                  const source::QueryResult& rows,
                                  std::string& fullName) {
    source::MargStore& store = m_ctx.store;
    const auto column = [&rows](std::string_view name) {
        return recordValue(rows.trimmedText(name));
    };
    LedgerRecord record;

    const source::MasterName name = source::ledgerName(rows.text(0, "Parnam"), m_counter);
    fullName = recordValue(name.fullName);
    record.name = recordValue(name.name);
    record.printName = recordValue(name.printName);
    record.notes = fullName;
    if (m_mode == LedgerMode::Full) {
        m_ctx.names.ledgerNames.add(code, record.name);
    }

    const std::string salesman = rows.trimmedText("Mr");
    if (!source::isBlank(salesman)) {
        const std::optional<std::string> party = source::partyNameByAccountCode(store, salesman);
        if (!party) {
            throw std::runtime_error("the salesman of code '" + salesman + "' could not be read");
        }
        record.brokerName = brokerNameFor(*party);
        if (!source::isBlank(record.brokerName)) {
            m_brokers.create(record.brokerName, record.name,
                             app::SourceRef{std::string(source::table::kOrder), salesman});
        }
    }

    record.openingBalance = openingBalanceText(rows.trimmedText("OPNING"));

    const std::string groupCode = rows.trimmedText("scode");
    const std::optional<std::string> group =
        source::nameByCode(store, source::name_kind::kAccountGroup, groupCode);
    if (!group) {
        throw std::runtime_error("the account group of code '" + groupCode + "' could not be read");
    }
    m_ctx.names.ledgerGroups.add(code, *group);
    const std::string_view groupName = trim(*group);
    if (const std::optional<std::string> mapped =
            app::mappedPelmGroup(m_ctx.groupMapping, groupName)) {
        record.parentGroup = recordValue(*mapped);
    } else {
        // The account-group importer sends a group's name cut to 40 characters; a ledger
        // names its group the same way so that it finds it.
        record.parentGroup =
            recordValue(source::cutToCharacters(groupName, source::kMaxNameCharacters));
    }

    record.dlNo = column("dLNo");
    if (!record.dlNo.empty() && !m_company.DLNoEnabled && !m_drugLicenceAlerted) {
        alert(kDrugLicenceAlert);
        m_drugLicenceAlerted = true;
    }

    record.taxType = taxTypeFor(record.parentGroup, record.name);

    record.billByBill = keepsBillByBill(rows.trimmedText("rate"));
    if (record.billByBill) {
        record.openingBills = readOpeningBills(store, code, m_ctx.company.financialYearStart);
    }

    const auto address = [&rows](std::string_view line) {
        return recordValue(
            source::sanitise(rows.trimmedText(line), source::SanitiseMode::AddressLine));
    };
    record.address1 = address("ParAdd");
    record.address2 = address("ParAdd1");
    record.address3 = address("ParAdd2");
    record.pinCode = column("Dsm");
    record.email = recordValue(emailFromRemarks(remarks(store, code, kEmailRemark)));
    record.tinNo = column("CSTNo");
    record.gstNo = column("GSTNo");
    record.itPan = column("ItNo");
    const std::vector<std::string> stateRemarks = remarks(store, code, kStateRemark);
    if (!stateRemarks.empty()) {
        record.stateName = std::string(stateNameForCode(stateCodeFromRemark(stateRemarks[0])));
    }
    record.date = dayMonthYear(rows.trimmedText("Date"));
    record.city = column("City");
    record.contact = column("CONFIR");
    record.telNo = column("PHONE1");
    record.telNoRes = column("PHONE3");
    record.fax = column("Fax1");
    record.mobile = column("PHONE4");
    record.creditDays = column("DueDays");
    return record;
}

} // namespace

std::string_view stateNameForCode(std::string_view code) {
    return target::stateNameOfCode(code);
}

std::string stateCodeFromRemark(std::string_view remark) {
    const std::string lastFive = lastCharacters(trim(remark), 5);
    return lastCharacters(trim(lastFive), 2);
}

std::string emailFromRemarks(const std::vector<std::string>& remarks) {
    for (const std::string& remark : remarks) {
        const std::string_view text = trim(remark);
        if (text.find('@') == std::string_view::npos) {
            continue;
        }
        return std::string(text.substr(0, text.find(' ')));
    }
    return {};
}

std::string openingBalanceText(std::string_view opning) {
    const std::string_view read = trim(opning);
    if (read.empty()) {
        return "0";
    }
    std::string text(read);
    const double balance = source::numberFromText(text);
    if (source::isZero(balance)) {
        return std::string(read);
    }
    return source::decimalText(-balance);
}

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
    const std::string_view text = trim(rate);
    return text == "Y" || text == "y";
}

std::string ledgerXml(const LedgerRecord& record) {
    pugi::xml_document document;
    pugi::xml_node account = document.append_child("Account");
    appendText(account, "Name", record.name);
    appendText(account, "PrintName", record.printName);
    appendText(account, "ParentGroup", record.parentGroup);
    appendText(account, "OPBal", record.openingBalance);
    if (!source::isBlank(record.brokerName)) {
        account.append_child("BrokerAssigned").text().set("True");
        appendText(account, "BrokerName", record.brokerName);
    }
    appendText(account, "MasterNotes", record.notes);
    pugi::xml_node address = account.append_child("Address");
    appendText(address, "Address1", record.address1);
    appendText(address, "Address2", record.address2);
    appendText(address, "Address3", record.address3);
    address.append_child("Address4").text().set(" ");
    appendText(address, "PINCode", record.pinCode);
    appendText(address, "Email", record.email);
    appendText(address, "TINNo", record.tinNo);
    appendText(address, "GSTNo", record.gstNo);
    appendText(address, "ITPAN", record.itPan);
    address.append_child("CountryName").text().set(" ");
    appendText(address, "StateName", record.stateName);
    appendText(address, "DLNo", record.dlNo);
    pugi::xml_node optional = address.append_child("OF");
    appendText(optional, "OF0", record.date);
    appendText(optional, "OF1", record.city);
    appendText(address, "Contact", record.contact);
    appendText(address, "TelNo", record.telNo);
    appendText(address, "TelNoRes", record.telNoRes);
    appendText(address, "Fax", record.fax);
    appendText(address, "Mobile", record.mobile);
    if (record.billByBill) {
        account.append_child("BillByBillBalancing").text().set("True");
        appendOpeningBills(account, record.openingBills);
    }
    appendText(account, "CreditDaysForSale", record.creditDays);
    appendText(account, "CreditDaysForPurc", record.creditDays);
    if (!record.taxType.empty()) {
        appendText(account, "TaxType", record.taxType);
    }
    return recordXml(account);
}

app::ImportCounts importLedgers(app::ConversionContext& ctx,
                                LedgerMode mode,
                                const std::vector<std::string>& selectedCodes) {
    if (!ctx.engine) {
        ctx.log.importerFailed(app::RecordKind::Ledger, "no Pelm company is connected");
        return {};
    }
    std::optional<LedgerImport> import;
    try {
        import.emplace(ctx, mode);
        import->run(selectedCodes);
    } catch (const std::exception& error) {
        ctx.log.importerFailed(app::RecordKind::Ledger, error.what());
    }
    return import ? import->counts() : app::ImportCounts{};
}

} // namespace vantrel::masters
