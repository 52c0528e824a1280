// Saving masters and vouchers: what the reference engine checks before it accepts a record, and
// how an accepted record is stored. Every refusal names the record and what the caller can fix.
#include "reference_engine/company_file.h"
#include "reference_engine/engine_records.h"
#include "reference_engine/json_text.h"
#include "reference_engine/reference_engine.h"
#include "reference_engine/standard_chart.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

namespace vantrel::reference_engine {

namespace {

namespace mt = target::master_type;
using target::Status;

// Larger texts are refused unread: no converted record comes near this.
constexpr std::size_t kMaxRecordBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxNameCharacters = 40;
// Amounts beyond this cannot be kept to the paisa in 64 bits with room for sums.
constexpr double kMaxAmount = 1e13;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string childText(const pugi::xml_node& node, const char* tag) {
    return std::string(trimmed(node.child(tag).text().get()));
}

bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

std::string inQuotes(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '\'';
    text += name;
    text += '\'';
    return text;
}

// The record parsed, with exactly one root element; a refusal otherwise.
Status parseRecord(const std::string& xml, pugi::xml_document& document, std::string_view what) {
    if (xml.size() > kMaxRecordBytes) {
        return Status::refused("The " + std::string(what) + " text is larger than 16 MB");
    }
    if (!isValidUtf8(xml)) {
        return Status::refused("The " + std::string(what) + " text is not valid UTF-8");
    }
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        return Status::refused("The " + std::string(what) + " text is not well-formed XML (" +
                               parsed.description() + " at offset " +
                               std::to_string(parsed.offset) + ")");
    }
    int roots = 0;
    for (const pugi::xml_node& node : document.children()) {
        roots += node.type() == pugi::node_element ? 1 : 0;
    }
    if (roots != 1) {
        return Status::refused("The " + std::string(what) +
                               " text must hold exactly one root element");
    }
    return Status::success();
}

Status checkName(std::string_view kind, const std::string& name) {
    if (name.empty()) {
        return Status::refused(std::string(kind) + " name not given");
    }
    if (utf8Length(name) > kMaxNameCharacters) {
        return Status::refused(std::string(kind) + " name " + inQuotes(name) +
                               " is longer than 40 characters");
    }
    if (hasControlCharacter(name)) {
        return Status::refused(std::string(kind) + " name " + inQuotes(name) +
                               " holds a control character");
    }
    return Status::success();
}

bool isTrue(std::string_view text) {
    return text == "True" || text == "true" || text == "TRUE" || text == "T" || text == "-1" ||
           text == "1";
}

// A number element: absent or blank reads 0; anything but a finite decimal number is nullopt.
std::optional<double> numberIn(const pugi::xml_node& node, const char* tag) {
    std::string_view text = trimmed(node.child(tag).text().get());
    if (text.empty()) {
        return 0.0;
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> wholeIn(std::string_view text) {
    text = trimmed(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct DayMonthYear {
    int day = 0;
    int month = 0;
    int year = 0;
};

// "dd-mm-yyyy", the form every voucher date is written in.
std::optional<DayMonthYear> voucherDate(std::string_view text) {
    const auto first = text.find('-');
    const auto second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos || text.find('-', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto day = wholeIn(text.substr(0, first));
    const auto month = wholeIn(text.substr(first + 1, second - first - 1));
    const auto year = wholeIn(text.substr(second + 1));
    if (!day || !month || !year || text.size() - second - 1 != 4 || *month < 1 || *month > 12 ||
        *day < 1) {
        return std::nullopt;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    const int last = *month == 2 && leap ? 29 : kDays[*month - 1];
    if (*day > last) {
        return std::nullopt;
    }
    return DayMonthYear{*day, *month, *year};
}

std::string rupees(std::int64_t paise) {
    char text[48];
    const std::int64_t whole = paise / 100;
    const std::int64_t fraction = paise % 100;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", paise < 0 ? "-" : "",
                  static_cast<long long>(whole < 0 ? -whole : whole),
                  static_cast<long long>(fraction < 0 ? -fraction : fraction));
    return text;
}

std::string elementXml(std::string_view element, std::string_view name) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(std::string(element).c_str());
    root.append_child("Name").text().set(std::string(name).c_str());
    std::ostringstream text;
    root.print(text, "", pugi::format_raw);
    return text.str();
}

// The journalled arguments of a save besides its XML text, which is kept apart.
std::string argumentList(std::int16_t type) {
    std::string text = std::to_string(type);
    text.insert(text.begin(), '[');
    text += ']';
    return text;
}

} // namespace

// --- Masters ------------------------------------------------------------------------------------

Status ReferenceEngine::checkMaster(target::MasterType type,
                                    const std::string& xml,
                                    MasterRecord& record) const {
    const std::string_view element = masterElementName(type);
    if (element.empty()) {
        return Status::refused("Unknown master type " + std::to_string(type));
    }
    const std::string kind(masterKindName(type));
    pugi::xml_document document;
    if (Status parsed = parseRecord(xml, document, kind); !parsed.ok) {
        return parsed;
    }
    const pugi::xml_node root = document.document_element();
    if (element != root.name()) {
        return Status::refused("A " + kind + " record must have the root element <" +
                               std::string(element) + ">, not <" + root.name() + ">");
    }
    record.type = type;
    record.name = childText(root, "Name");
    if (Status named = checkName(kind, record.name); !named.ok) {
        return named;
    }
    if (findMaster(type, record.name) != 0) {
        return Status::refused(kind + " " + inQuotes(record.name) + " already exists");
    }
    const auto requireMaster = [&](target::MasterType wanted, const std::string& name,
                                   const std::string& what) -> Status {
        if (findMaster(wanted, name) == 0) {
            return Status::refused(what + " " + inQuotes(name) + " not found");
        }
        return Status::success();
    };
    switch (type) {
    case mt::kAccountGroup: {
        const std::string primary = childText(root, "PrimaryGroup");
        record.parent = childText(root, "ParentGroupName");
        if (isTrue(primary)) {
            record.parent.clear();
            break;
        }
        if (record.parent.empty()) {
            return Status::refused("Account Group " + inQuotes(record.name) +
                                   " is not primary and names no parent group");
        }
        return requireMaster(mt::kAccountGroup, record.parent, "Parent group");
    }
    case mt::kAccount: {
        record.parent = childText(root, "ParentGroup");
        if (record.parent.empty()) {
            return Status::refused("Account " + inQuotes(record.name) + " names no parent group");
        }
        if (Status s = requireMaster(mt::kAccountGroup, record.parent, "Parent group"); !s.ok) {
            return s;
        }
        const std::string broker = childText(root, "BrokerName");
        if (!broker.empty()) {
            return requireMaster(mt::kBroker, broker, "Broker");
        }
        break;
    }
    case mt::kItem: {
        // A real company would hold the item groups and units the export names; the converter
        // creates neither, so an item brings in the ones the company does not know yet.
        std::set<std::string> implied;
        const auto imply = [&](target::MasterType impliedType, const std::string& name,
                               const char* what) -> Status {
            if (name.empty() || findMaster(impliedType, name) != 0) {
                return Status::success();
            }
            if (Status s = checkName(what, name); !s.ok) {
                return s;
            }
            if (implied.insert(lookupKey(impliedType, name)).second) {
                record.implied.emplace_back(impliedType, name);
            }
            return Status::success();
        };
        record.parent = childText(root, "ParentGroup");
        if (Status s = imply(mt::kItemGroup, record.parent, "Item group"); !s.ok) {
            return s;
        }
        if (Status s = imply(mt::kUnit, childText(root, "MainUnit"), "Unit"); !s.ok) {
            return s;
        }
        if (Status s = imply(mt::kUnit, childText(root, "AltUnit"), "Unit"); !s.ok) {
            return s;
        }
        const std::string category = childText(root, "TaxCategory");
        if (!category.empty()) {
            if (Status s = requireMaster(mt::kTaxCategory, category, "Tax category"); !s.ok) {
                return s;
            }
        }
        for (const pugi::xml_node& centre :
             root.child("OPStockDetails").children("OPMCStockDetail")) {
            const std::string name = childText(centre, "MCName");
            if (name.empty()) {
                return Status::refused("Opening stock of item " + inQuotes(record.name) +
                                       " names no material centre");
            }
            if (Status s = requireMaster(mt::kMaterialCentre, name, "Material centre"); !s.ok) {
                return s;
            }
        }
        break;
    }
    case mt::kSaleType:
    case mt::kPurchaseType: {
        const char* accountTag = type == mt::kSaleType ? "SaleAccount" : "PurchaseAccount";
        const std::string account = childText(root, accountTag);
        if (!account.empty()) {
            return requireMaster(mt::kAccount, account, "Account");
        }
        break;
    }
    case mt::kBroker:
        // The ledger importer saves a broker before the ledger it names as its credit account,
        // so the account need not exist yet.
        record.parent = childText(root, "BrokerCreditAccName");
        break;
    default:
        break;
    }
    return Status::success();
}

bool ReferenceEngine::storeMaster(const MasterRecord& record,
                                  const std::string& xml,
                                  std::vector<std::pair<std::string, std::int32_t>>& added) {
    Statement& insert = m_statements->insertMaster;
    const auto store = [&](target::MasterType type, const std::string& name,
                           const std::string& parent, const std::string& text) {
        insert.bind(1, static_cast<int>(type))
            .bind(2, name)
            .bind(3, nameKey(name))
            .bind(4, parent)
            .bind(5, text);
        if (!insert.run()) {
            return false;
        }
        added.emplace_back(lookupKey(type, name),
                           static_cast<std::int32_t>(sqlite3_last_insert_rowid(m_db.handle())));
        return true;
    };
    for (const auto& [type, name] : record.implied) {
        const char* element = type == mt::kItemGroup ? "ItemGroup" : "Unit";
        if (!store(type, name, "", elementXml(element, name))) {
            return false;
        }
    }
    return store(record.type, record.name, record.parent, xml);
}

Status ReferenceEngine::savemasterfromxml(target::MasterType type, const std::string& xml) {
    const std::string arguments = argumentList(type);
    const std::string op = "savemasterfromxml";
    if (!m_statements) {
        journal(op, arguments, &xml, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    MasterRecord record;
    Status status = checkMaster(type, xml, record);
    if (!status.ok) {
        journalAlone(op, arguments, &xml, "false", status.message);
        return status;
    }
    std::vector<std::pair<std::string, std::int32_t>> added;
    if (!begin()) {
        return Status::error("The company file cannot be written: " + m_db.error());
    }
    const bool stored =
        storeMaster(record, xml, added) && journal(op, arguments, &xml, "true", "") && commit();
    if (!stored) {
        const std::string why = "The " + std::string(masterKindName(type)) + " " +
                                inQuotes(record.name) + " could not be stored: " + m_db.error();
        rollback();
        journalAlone(op, arguments, &xml, "false", why);
        return Status::refused(why);
    }
    for (const auto& [key, code] : added) {
        m_masters[key] = {code};
    }
    return Status::success();
}

// --- Vouchers -----------------------------------------------------------------------------------

Status ReferenceEngine::checkVoucher(target::VoucherType type,
                                     const std::string& xml,
                                     VoucherRecord& record) const {
    pugi::xml_document document;
    if (Status parsed = parseRecord(xml, document, "voucher"); !parsed.ok) {
        return parsed;
    }
    const pugi::xml_node root = document.document_element();
    const std::optional<int> declared = wholeIn(root.child("VchType").text().get());
    if (!declared) {
        return Status::refused("Voucher type (VchType) not given in the <" +
                               std::string(root.name()) + "> document");
    }
    if (*declared < 0 || *declared > 32767 ||
        voucherElementName(static_cast<target::VoucherType>(*declared)).empty()) {
        return Status::refused("Unknown voucher type " + std::to_string(*declared));
    }
    record.type = static_cast<target::VoucherType>(*declared);
    const std::string_view element = voucherElementName(record.type);
    if (element != root.name()) {
        return Status::refused("Voucher type " + std::to_string(record.type) + " is a <" +
                               std::string(element) + "> document, not <" + root.name() + ">");
    }
    if (type != record.type) {
        return Status::refused("Voucher type " + std::to_string(type) +
                               " given for a document of type " + std::to_string(record.type));
    }
    const std::string seriesName = childText(root, "VchSeriesName");
    record.number = childText(root, "VchNo");
    const std::string label = " in voucher " + seriesName + "/" + record.number;
    if (seriesName.empty()) {
        return Status::refused("Series (VchSeriesName) not given" + label);
    }
    const SeriesEntry* series = findSeries(record.type, seriesName);
    if (series == nullptr) {
        return Status::refused("Series " + inQuotes(seriesName) + " not found for " +
                               std::string(element) + " vouchers" + label);
    }
    record.seriesCode = series->code;
    const std::string seriesCodeText = childText(root, "tmpVchSeriesCode");
    if (!seriesCodeText.empty() && wholeIn(seriesCodeText) != series->code) {
        return Status::refused("Series code " + seriesCodeText + " is not the code of series " +
                               inQuotes(seriesName) + label);
    }
    const std::string dateText = childText(root, "Date");
    const std::optional<DayMonthYear> date = voucherDate(dateText);
    if (!date) {
        return Status::refused("Date " + inQuotes(dateText) + " is not a date (dd-mm-yyyy)" +
                               label);
    }
    const bool inYear = (date->year == m_finYear && date->month >= 4) ||
                        (date->year == m_finYear + 1 && date->month <= 3);
    if (!inYear) {
        return Status::refused("Date " + dateText + " lies outside the financial year 01-04-" +
                               std::to_string(m_finYear) + " to 31-03-" +
                               std::to_string(m_finYear + 1) + label);
    }
    char iso[48];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", date->year, date->month, date->day);
    record.isoDate = iso;

    const auto require = [&](target::MasterType wanted, const std::string& name,
                             const char* what) -> Status {
        if (findMaster(wanted, name) == 0) {
            return Status::refused(std::string(what) + " " + inQuotes(name) + " not found" + label);
        }
        return Status::success();
    };
    const auto requireIfGiven = [&](target::MasterType wanted, const std::string& name,
                                    const char* what) -> Status {
        return name.empty() ? Status::success() : require(wanted, name, what);
    };
    const bool transfer = record.type == 5;
    const std::string party = childText(root, "MasterName1");
    if (Status s = requireIfGiven(transfer ? mt::kMaterialCentre : mt::kAccount, party,
                                  transfer ? "Material centre" : "Account");
        !s.ok) {
        return s;
    }
    const std::string centre = childText(root, "MasterName2");
    if (Status s = requireIfGiven(mt::kMaterialCentre, centre, "Material centre"); !s.ok) {
        return s;
    }
    if (Status s = requireIfGiven(mt::kBroker, childText(root, "BrokerName"), "Broker"); !s.ok) {
        return s;
    }
    for (const pugi::xml_node& broker : root.child("Brokers").children("Broker")) {
        if (Status s = requireIfGiven(mt::kBroker, childText(broker, "Name"), "Broker"); !s.ok) {
            return s;
        }
    }
    const std::string saleType = childText(root, "STPTName");
    if (!saleType.empty() && findMaster(mt::kSaleType, saleType) == 0 &&
        findMaster(mt::kPurchaseType, saleType) == 0) {
        return Status::refused("Sale/purchase type " + inQuotes(saleType) + " not found" + label);
    }

    const std::int32_t defaultCentre =
        findMaster(mt::kMaterialCentre, centre.empty() ? std::string("Main Store") : centre);
    int entry = 0;
    for (const pugi::xml_node& line : root.child("ItemEntries").children("ItemDetail")) {
        ++entry;
        const std::string item = childText(line, "ItemName");
        if (item.empty()) {
            return Status::refused("Item entry " + std::to_string(entry) + " names no item" +
                                   label);
        }
        if (Status s = require(mt::kItem, item, "Item"); !s.ok) {
            return s;
        }
        const std::string lineCentre = childText(line, "MC");
        if (Status s = requireIfGiven(mt::kMaterialCentre, lineCentre, "Material centre"); !s.ok) {
            return s;
        }
        const std::optional<double> quantity = numberIn(line, "Qty");
        const std::optional<double> amount = numberIn(line, "Amt");
        if (!quantity || !amount) {
            return Status::refused("Item entry " + std::to_string(entry) + " of " + inQuotes(item) +
                                   " has a quantity or amount that is not a number" + label);
        }
        record.items.push_back(
            {entry, findMaster(mt::kItem, item),
             lineCentre.empty() ? defaultCentre : findMaster(mt::kMaterialCentre, lineCentre),
             *quantity, *amount});
    }
    entry = 0;
    for (const pugi::xml_node& line : root.child("BillSundries").children("BSDetail")) {
        ++entry;
        const std::string sundry = childText(line, "BSName");
        if (sundry.empty()) {
            return Status::refused("Bill sundry entry " + std::to_string(entry) +
                                   " names no bill sundry" + label);
        }
        if (Status s = require(mt::kBillSundry, sundry, "Bill sundry"); !s.ok) {
            return s;
        }
        if (!numberIn(line, "Amt")) {
            return Status::refused("Bill sundry entry " + std::to_string(entry) +
                                   " has an amount that is not a number" + label);
        }
    }
    const bool inventory = isInventoryVoucher(record.type);
    const pugi::xml_node accounts = root.child("AccEntries");
    entry = 0;
    std::int64_t debits = 0;
    std::int64_t credits = 0;
    for (const pugi::xml_node& line : accounts.children("AccDetail")) {
        ++entry;
        const std::string account = childText(line, "AccountName");
        if (account.empty()) {
            return Status::refused("Account entry " + std::to_string(entry) + " names no account" +
                                   label);
        }
        if (Status s = require(mt::kAccount, account, "Account"); !s.ok) {
            return s;
        }
        for (const char* tag : {"Broker", "BrokerName"}) {
            if (Status s = requireIfGiven(mt::kBroker, childText(line, tag), "Broker"); !s.ok) {
                return s;
            }
        }
        const std::string side = childText(line, "AmountType");
        if (side != "1" && side != "2") {
            return Status::refused("Account entry " + std::to_string(entry) + " of " +
                                   inQuotes(account) + " has amount type " + inQuotes(side) +
                                   " (1 debit or 2 credit expected)" + label);
        }
        const std::optional<double> amount = numberIn(line, "AmtMainCur");
        if (!amount || std::fabs(*amount) > kMaxAmount) {
            return Status::refused("Account entry " + std::to_string(entry) + " of " +
                                   inQuotes(account) + " has an amount that is not a number" +
                                   label);
        }
        const std::int64_t paise = std::llround(*amount * 100.0);
        // Inventory vouchers carry the side in the sign (debits negated); accounting vouchers
        // write both sides positive and tell them apart by the amount type.
        const std::int64_t debitPositive = inventory ? -paise : (side == "1" ? paise : -paise);
        (debitPositive >= 0 ? debits : credits) +=
            debitPositive >= 0 ? debitPositive : -debitPositive;
        record.postings.push_back({entry, findMaster(mt::kAccount, account), debitPositive});
    }
    for (const pugi::xml_node& bill : root.child("PendingBillDetails").children("BillDetail")) {
        if (Status s = requireIfGiven(mt::kAccount, childText(bill, "MasterName1"), "Account");
            !s.ok) {
            return s;
        }
    }
    for (const pugi::xml_node& challan : root.child("PendingChallans").children("ChallanDetail")) {
        if (Status s = requireIfGiven(mt::kItem, childText(challan, "MasterName1"), "Item");
            !s.ok) {
            return s;
        }
        if (Status s = requireIfGiven(mt::kAccount, childText(challan, "MasterName2"), "Account");
            !s.ok) {
            return s;
        }
    }
    record.differencePaise = debits - credits;
    if (!inventory) {
        if (record.postings.empty()) {
            return Status::refused("No accounting entries" + label);
        }
        if (record.differencePaise != 0) {
            return Status::refused("Debits (" + rupees(debits) + ") and credits (" +
                                   rupees(credits) + ") do not agree" + label);
        }
    }
    return Status::success();
}

bool ReferenceEngine::storeVoucher(const VoucherRecord& record, std::int64_t journalSeq) {
    Statement& voucher = m_statements->insertVoucher;
    voucher.bind(1, static_cast<int>(record.type))
        .bind(2, record.seriesCode)
        .bind(3, record.isoDate)
        .bind(4, record.number)
        .bind(5, journalSeq)
        .bind(6, record.differencePaise);
    if (!voucher.run()) {
        return false;
    }
    const std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    Statement& posting = m_statements->insertPosting;
    for (const VoucherRecord::Posting& p : record.postings) {
        posting.bind(1, id).bind(2, p.srNo).bind(3, p.accountCode).bind(4, p.paise);
        if (!posting.run()) {
            return false;
        }
    }
    Statement& item = m_statements->insertItem;
    for (const VoucherRecord::ItemLine& line : record.items) {
        item.bind(1, id)
            .bind(2, line.srNo)
            .bind(3, line.itemCode)
            .bind(4, line.centreCode)
            .bind(5, line.quantity)
            .bind(6, line.amount);
        if (!item.run()) {
            return false;
        }
    }
    return true;
}

Status ReferenceEngine::SaveVchFromXML(target::VoucherType& type, const std::string& xml) {
    const std::string arguments = argumentList(type);
    const std::string op = "SaveVchFromXML";
    if (!m_statements) {
        journal(op, arguments, &xml, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    VoucherRecord record;
    Status status = checkVoucher(type, xml, record);
    if (!status.ok) {
        journalAlone(op, arguments, &xml, "false", status.message);
        return status;
    }
    if (!begin()) {
        return Status::error("The company file cannot be written: " + m_db.error());
    }
    bool stored = journal(op, arguments, &xml, "true", "");
    stored = stored && storeVoucher(record, sqlite3_last_insert_rowid(m_db.handle())) && commit();
    if (!stored) {
        const std::string why =
            "The voucher " + record.number + " could not be stored: " + m_db.error();
        rollback();
        journalAlone(op, arguments, &xml, "false", why);
        return Status::refused(why);
    }
    return Status::success();
}

} // namespace vantrel::reference_engine
