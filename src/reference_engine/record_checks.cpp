// Saving masters and vouchers: what the reference engine checks before it accepts a record, and
// how an accepted record is stored. Every refusal names the record and what the caller can fix.
#include "reference_engine/company_file.h"
#include "reference_engine/element_checks.h"
#include "reference_engine/engine_records.h"
#include "reference_engine/json_text.h"
#include "reference_engine/reference_engine.h"
#include "reference_engine/standard_chart.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

namespace vantrel::reference_engine {

namespace {

namespace mt = target::master_type;
namespace xml = target::xml;
using target::Status;

// Larger texts are refused unread: no converted record comes near this.
constexpr std::size_t kMaxRecordBytes = 16 * 1024 * 1024;
// One amount beyond this cannot be kept to the paisa with room for a voucher's sums; the sums
// themselves are checked as they grow, since many lines under this limit still overflow.
constexpr double kMaxAmount = 1e13;

// The tax a duty ledger carries; a GST company knows no other.
constexpr std::string_view kTaxTypes[] = {"CGST", "SGST", "IGST"};

// Every element name below is a literal from the catalogue, so data() is NUL-terminated.
pugi::xml_node childOf(const pugi::xml_node& node, std::string_view element) {
    // A missing child comes back as an empty node whose text reads as empty, so callers can read a
    // value without testing first whether the element is there.
    return node.child(element.data());
}

// Blanks around the value are dropped, so "  Cash " and "Cash" read the same, and an element
// holding only spaces reads like an absent one.
std::string childText(const pugi::xml_node& node, std::string_view element) {
    return std::string(trimmedText(childOf(node, element).text().get()));
}

// Wraps a name in single quotes for refusals, so a name with blanks in it, or an empty one, stays
// visible: Cash becomes 'Cash'.
std::string inQuotes(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '\'';
    text += name;
    text += '\'';
    return text;
}

// Path of the position-th entry of a block for refusals, counted from 1: entryPlace("ItemEntries",
// "ItemDetail", 2) gives "ItemEntries/ItemDetail[2]".
std::string entryPlace(std::string_view block, std::string_view entry, int position) {
    return std::string(block) + "/" + std::string(entry) + "[" + std::to_string(position) + "]";
}

// The record parsed, with exactly one root element; a refusal otherwise.
Status parseRecord(const std::string& xml, pugi::xml_document& document, std::string_view what) {
    // The size is checked first, so an oversized text is refused before either the UTF-8 scan or
    // the parser walks it.
    if (xml.size() > kMaxRecordBytes) {
        return Status::refused("The " + std::string(what) + " text is larger than 16 MB");
    }
    // The bytes are validated before parsing, so the parser, which is told the buffer is UTF-8, is
    // only ever handed valid UTF-8.
    if (!isValidUtf8(xml)) {
        return Status::refused("The " + std::string(what) + " text is not valid UTF-8");
    }
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    // The refusal carries pugixml's description and the byte offset of the error, so the caller
    // can find the spot in the text.
    if (!parsed) {
        return Status::refused("The " + std::string(what) + " text is not well-formed XML (" +
                               parsed.description() + " at offset " +
                               std::to_string(parsed.offset) + ")");
    }
    // Only element nodes are counted: a declaration, comment or processing instruction beside the
    // root is allowed, while two root elements, or none, are refused.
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

// The tests run in this order, so an empty name is reported as not given rather than as invalid.
// The length is counted in code points, not bytes, so a name of 10 two-byte characters counts 10.
Status checkName(std::string_view kind, const std::string& name) {
    if (name.empty()) {
        return Status::refused(std::string(kind) + " name not given");
    }
    if (utf8Length(name) > target::kMaxNameCharacters) {
        return Status::refused(std::string(kind) + " name " + inQuotes(name) + " is longer than " +
                               std::to_string(target::kMaxNameCharacters) + " characters");
    }
    if (!std::all_of(name.begin(), name.end(), target::isNameCharacter)) {
        return Status::refused(std::string(kind) + " name " + inQuotes(name) +
                               " holds a control character (a TAB or a line break, say)");
    }
    return Status::success();
}

// A required whole number of `node` that must be one of `allowed`; `expected` says which values
// those are, for the refusal.
Status requireChoice(const pugi::xml_node& node,
                     std::string_view element,
                     std::string_view place,
                     std::string_view record,
                     std::initializer_list<int> allowed,
                     std::string_view expected,
                     int& value) {
    // at is place/element, or just the element when place is empty (the root), and it names the
    // value in either refusal.
    const std::string at = (place.empty() ? "" : std::string(place) + "/") + std::string(element);
    const std::string text(trimmedText(childOf(node, element).text().get()));
    // A blank value is refused as not given, with the expected values listed, before any parse is
    // tried.
    if (text.empty()) {
        return Status::refused(at + " not given (" + std::string(expected) + ")" +
                               std::string(record));
    }
    // wholeNumberText reads "2" and "2.00" alike, so both pass {1, 2}, while "3", "1.5" and "x"
    // are refused as not valid.
    const std::optional<int> number = wholeNumberText(text);
    if (number && std::find(allowed.begin(), allowed.end(), *number) != allowed.end()) {
        value = *number;
        return Status::success();
    }
    return Status::refused(at + " " + inQuotes(text) + " is not valid (" + std::string(expected) +
                           ")" + std::string(record));
}

// The amount of a required number element in paise; a refusal when it is missing or beyond what
// the engine keeps.
Status requirePaise(const pugi::xml_node& node,
                    std::string_view element,
                    std::string_view place,
                    std::string_view record,
                    std::int64_t& paise) {
    std::string text;
    // requireValue refuses a missing or blank element, so the amount below is always read from a
    // non-blank text.
    if (Status given = requireValue(node, element, place, record, text); !given.ok) {
        return given;
    }
    // The element check has already refused a value that is not a number.
    const double amount = numberText(text).value_or(0.0);
    if (std::fabs(amount) > kMaxAmount) {
        return Status::refused(std::string(place) + "/" + std::string(element) + " " +
                               inQuotes(text) + " is larger than the engine keeps" +
                               std::string(record));
    }
    // Rounds to the nearest paisa, with halves going away from zero: "12.5" gives 1250 and
    // "-0.333" gives -33.
    paise = std::llround(amount * 100.0);
    return Status::success();
}

// `sum` += `paise`; false when the sum would leave 64 bits.
[[nodiscard]] bool addPaise(std::int64_t& sum, std::int64_t paise) {
    // On overflow the builtin still stores the wrapped result in sum. Every caller refuses the
    // record when this returns false, so that wrapped value never reaches a stored record.
    return !__builtin_add_overflow(sum, paise, &sum);
}

// Formats paise as rupees with two decimals. Both parts truncate toward zero and the sign is
// written once in front: -1505 gives "-15.05" and 7 gives "0.07".
std::string rupees(std::int64_t paise) {
    char text[48];
    const std::int64_t whole = paise / 100;
    const std::int64_t fraction = paise % 100;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", paise < 0 ? "-" : "",
                  static_cast<long long>(whole < 0 ? -whole : whole),
                  static_cast<long long>(fraction < 0 ? -fraction : fraction));
    return text;
}

// Builds the record of a master made on an item's behalf: the element with only its name child,
// printed raw without indentation or line breaks. storeMaster keeps this text as that master's
// XML.
std::string elementXml(std::string_view element, std::string_view name) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(std::string(element).c_str());
    root.append_child(xml::kName.data()).text().set(std::string(name).c_str());
    std::ostringstream text;
    root.print(text, "", pugi::format_raw);
    return text.str();
}

// The journalled arguments of a save besides its XML text, which is kept apart.
std::string argumentList(std::int16_t type) {
    // The type as a one-element JSON array, so type 3 gives "[3]".
    std::string text = std::to_string(type);
    text.insert(text.begin(), '[');
    text += ']';
    return text;
}

// The bill references of a ledger's opening balance or of a voucher's pending bills: each says
// how it settles (1 a new bill, 2 against an earlier one), which bill, and how much.
// What the reference says, for the caller that keeps it, is written into `bill` (all but the
// account).
Status checkBillReference(const pugi::xml_node& reference,
                          const std::string& place,
                          std::string_view record,
                          ReferenceEngine::VoucherRecord::BillRef* bill = nullptr) {
    // Method, reference number and Value1 are checked in that order, and the first failure is
    // returned. When bill is null the reference is only checked, not kept, as for an account's
    // opening balance.
    int method = 0;
    if (Status s = requireChoice(reference, xml::kMethod, place, record, {1, 2},
                                 "1 new bill or 2 against a bill expected", method);
        !s.ok) {
        return s;
    }
    std::string text;
    if (Status s = requireValue(reference, xml::kRefNo, place, record, text); !s.ok) {
        return s;
    }
    std::int64_t paise = 0;
    if (Status s = requirePaise(reference, xml::kValue1, place, record, paise); !s.ok) {
        return s;
    }
    // SrNo and DueDate are optional. A missing or non-whole SrNo reads 0, and a DueDate that
    // dateText cannot read leaves dueIsoDate empty instead of refusing the reference.
    if (bill != nullptr) {
        bill->method = method;
        bill->refNo = text;
        bill->paise = paise;
        bill->srNo = wholeNumberText(childText(reference, xml::kSrNo)).value_or(0);
        if (const std::optional<CalendarDay> due = dateText(childText(reference, xml::kDueDate))) {
            char iso[48];
            // The due date is kept as yyyy-mm-dd, so 5-7-2024 becomes 2024-07-05.
            std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", due->year, due->month, due->day);
            bill->dueIsoDate = iso;
        }
    }
    return Status::success();
}

} // namespace

// --- Masters ------------------------------------------------------------------------------------

Status ReferenceEngine::checkMaster(target::MasterType type,
                                    const std::string& xml,
                                    MasterRecord& record) const {
    // Both the element name and its shape in the catalogue must exist; a type with either one
    // missing is refused before any text is parsed.
    const std::string_view element = masterElementName(type);
    const target::ElementShape* shape = target::masterRecordShape(element);
    if (element.empty() || shape == nullptr) {
        return Status::refused("Unknown master type " + std::to_string(type));
    }
    const std::string kind(masterKindName(type));
    pugi::xml_document document;
    if (Status parsed = parseRecord(xml, document, kind); !parsed.ok) {
        return parsed;
    }
    const pugi::xml_node root = document.document_element();
    // The root must be the type's own element, so a record of one type cannot be saved as a master
    // of another.
    if (element != root.name()) {
        return Status::refused("A " + kind + " record must have the root element <" +
                               std::string(element) + ">, not <" + root.name() + ">");
    }
    record.type = type;
    // The name is read and checked before the element checks, so that label, which every later
    // refusal ends with, can quote it.
    record.name = childText(root, xml::kName);
    if (Status named = checkName(kind, record.name); !named.ok) {
        return named;
    }
    const std::string label = " in " + kind + " " + inQuotes(record.name);
    if (Status elements = checkElements(root, shape->children, label); !elements.ok) {
        return elements;
    }
    // findMaster gives 0 when no master of that type and name is held and the master's code
    // otherwise, so a nonzero result here means the name is taken.
    if (findMaster(type, record.name) != 0) {
        return Status::refused(kind + " " + inQuotes(record.name) + " already exists");
    }
    // Refuses when no master of the wanted type goes by that name, and appends label so the
    // refusal names the record being saved.
    const auto requireMaster = [&](target::MasterType wanted, const std::string& name,
                                   const std::string& what) -> Status {
        if (findMaster(wanted, name) == 0) {
            return Status::refused(what + " " + inQuotes(name) + " not found" + label);
        }
        return Status::success();
    };
    switch (type) {
    case mt::kAccountGroup: {
        record.parent = childText(root, xml::kParentGroupName);
        // A primary group drops any parent it names and needs no further check. A blank or
        // unreadable PrimaryGroup reads false here, so the group is then treated as non-primary.
        if (yesNoText(childText(root, xml::kPrimaryGroup)).value_or(false)) {
            record.parent.clear();
            break;
        }
        // A non-primary group must name a parent group that is already held. The group itself is
        // not stored yet, so a group naming itself as parent is refused as not found.
        if (record.parent.empty()) {
            return Status::refused("Account Group " + inQuotes(record.name) +
                                   " is not primary and names no parent group");
        }
        return requireMaster(mt::kAccountGroup, record.parent, "Parent group");
    }
    case mt::kAccount: {
        record.parent = childText(root, xml::kParentGroup);
        if (record.parent.empty()) {
            return Status::refused("Account " + inQuotes(record.name) + " names no parent group");
        }
        if (Status s = requireMaster(mt::kAccountGroup, record.parent, "Parent group"); !s.ok) {
            return s;
        }
        // A broker is optional, but a broker that is named must already be held.
        const std::string broker = childText(root, xml::kBrokerName);
        if (!broker.empty()) {
            if (Status s = requireMaster(mt::kBroker, broker, "Broker"); !s.ok) {
                return s;
            }
        }
        // Each credit-days value below zero is refused; a blank or non-whole value reads 0 and
        // passes this test.
        for (const std::string_view days : {xml::kCreditDaysForSale, xml::kCreditDaysForPurc}) {
            if (wholeNumberText(childText(root, days)).value_or(0) < 0) {
                return Status::refused(std::string(days) + " " + inQuotes(childText(root, days)) +
                                       " is below zero: credit days count forward" + label);
            }
        }
        // A blank tax type passes, and any other must match one of kTaxTypes exactly, case
        // included, so "cgst" is refused.
        const std::string taxType = childText(root, xml::kTaxType);
        if (!taxType.empty() &&
            std::find(std::begin(kTaxTypes), std::end(kTaxTypes), taxType) == std::end(kTaxTypes)) {
            return Status::refused("Tax type " + inQuotes(taxType) +
                                   " is not known (CGST, SGST or IGST)" + label);
        }
        // Opening-balance bill references are checked but not kept, since checkBillReference is
        // given no BillRef to fill; position counts from 1 for the path in a refusal.
        int position = 0;
        for (const pugi::xml_node& bill :
             childOf(root, xml::kBillByBillDetail).children(xml::kBillReference.data())) {
            const std::string place =
                entryPlace(xml::kBillByBillDetail, xml::kBillReference, ++position);
            if (Status s = checkBillReference(bill, place, label); !s.ok) {
                return s;
            }
        }
        break;
    }
    case mt::kItem: {
        // A real company would hold the item groups and units the export names; the converter
        // creates neither, so an item brings in the ones the company does not know yet.
        std::set<std::string> implied;
        // imply skips a blank name or one that is already held. Any other name is checked and
        // queued once per lookupKey, so an item whose main and alternate unit are the same creates
        // that unit only once.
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
        // The parent group, the main unit and the alternate unit are the masters an item may
        // imply, and they are checked in that order.
        record.parent = childText(root, xml::kParentGroup);
        if (Status s = imply(mt::kItemGroup, record.parent, "Item group"); !s.ok) {
            return s;
        }
        if (Status s = imply(mt::kUnit, childText(root, xml::kMainUnit), "Unit"); !s.ok) {
            return s;
        }
        if (Status s = imply(mt::kUnit, childText(root, xml::kAltUnit), "Unit"); !s.ok) {
            return s;
        }
        // A tax category is never implied: when one is named it must already be held.
        const std::string category = childText(root, xml::kTaxCategory);
        if (!category.empty()) {
            if (Status s = requireMaster(mt::kTaxCategory, category, "Tax category"); !s.ok) {
                return s;
            }
        }
        // The element checks above have refused every quantity and amount that is not a number.
        const auto numberOf = [](const pugi::xml_node& node, std::string_view field) {
            return numberText(childText(node, field)).value_or(0.0);
        };
        double placed = 0;
        for (const pugi::xml_node& centre :
             childOf(root, xml::kOPStockDetails).children(xml::kOPMCStockDetail.data())) {
            const std::string name = childText(centre, xml::kMCName);
            // Each opening-stock entry must name a material centre that is held; its main
            // quantity, alternate quantity and amount are kept together with the centre's code.
            if (name.empty()) {
                return Status::refused("Opening stock of item " + inQuotes(record.name) +
                                       " names no material centre");
            }
            if (Status s = requireMaster(mt::kMaterialCentre, name, "Material centre"); !s.ok) {
                return s;
            }
            const double main = numberOf(centre, xml::kOPStockMainUnit);
            record.stock.push_back({findMaster(mt::kMaterialCentre, name), main,
                                    numberOf(centre, xml::kOPStockAltUnit),
                                    numberOf(centre, xml::kAmount)});
            // Only main-unit quantities are summed for the comparison below; alternate quantities
            // and amounts are not checked against the item.
            placed += main;
        }
        // The stock at the centres is the item's opening stock told apart by centre; centres that
        // add up to another quantity would leave the company's stock at odds with its books.
        // Quantities are kept to three decimals.
        const double opening = numberOf(root, xml::kOPStockInMainUnit);
        // Compared in thousandths, so a gap smaller than half a thousandth passes: centres of 2.5
        // and 7.4996 sum to 9.9996, llround(9999.6) is 10000, and an opening of 10 also gives
        // 10000. An item with no centre entries is not checked against its opening quantity.
        if (!record.stock.empty() && std::llround(placed * 1000) != std::llround(opening * 1000)) {
            return Status::refused("Opening stock of item " + inQuotes(record.name) +
                                   " at its material centres adds up to " + jsonNumber(placed) +
                                   ", not to its opening quantity " + jsonNumber(opening) +
                                   " (OPStockInMainUnit)");
        }
        break;
    }
    case mt::kSaleType:
    case mt::kPurchaseType: {
        // A sale type names its sale account and a purchase type its purchase account. A blank one
        // passes; any other must be held.
        const std::string account =
            childText(root, type == mt::kSaleType ? xml::kSaleAccount : xml::kPurchaseAccount);
        if (!account.empty()) {
            return requireMaster(mt::kAccount, account, "Account");
        }
        break;
    }
    case mt::kBroker:
        // The ledger importer saves a broker before the ledger it names as its credit account,
        // so the account need not exist yet.
        record.parent = childText(root, xml::kBrokerCreditAccName);
        break;
    case mt::kBillSundry: {
        // A sundry adds to the bill (Type 1) or takes from it (no Type, or 0): a discount is
        // subtractive, freight additive. Its account need not exist: the bill-sundry creator
        // names the account the voucher's charge was booked to in the export.
        const std::string nature = childText(root, xml::kType);
        // Type must read as the whole number 0 or 1. A blank Type reads 0, so a sundry without a
        // Type is subtractive, and "1.00" counts as additive.
        const std::optional<int> value = wholeNumberText(nature);
        if (!value || (*value != 0 && *value != 1)) {
            return Status::refused("Type " + inQuotes(nature) +
                                   " is not 1 (additive) or 0 (subtractive)" + label);
        }
        record.additive = *value == 1;
        break;
    }
    // Other master types need nothing beyond the element checks and an unused name.
    default:
        break;
    }
    return Status::success();
}

bool ReferenceEngine::storeMaster(const MasterRecord& record,
                                  const std::string& xml,
                                  std::vector<std::pair<std::string, MasterEntry>>& added) {
    Statement& insert = m_statements->insertMaster;
    const auto store = [&](target::MasterType type, const std::string& name,
                           const std::string& parent, const std::string& text, bool additive) {
        insert.bind(1, static_cast<int>(type))
            .bind(2, name)
            .bind(3, nameKey(name))
            .bind(4, parent)
            .bind(5, text);
        if (!insert.run()) {
            return false;
        }
        // The new row's id becomes the master's code. The entry is only collected in added, and
        // the caller publishes it after the commit.
        added.emplace_back(
            lookupKey(type, name),
            MasterEntry{static_cast<std::int32_t>(sqlite3_last_insert_rowid(m_db.handle())),
                        additive});
        return true;
    };
    // A group or unit made for an item keeps the item's name as its parent, so the company shows
    // which item brought it in.
    for (const auto& [type, name] : record.implied) {
        const std::string_view element = type == mt::kItemGroup ? xml::kItemGroup : xml::kUnit;
        if (!store(type, name, record.name, elementXml(element, name), false)) {
            return false;
        }
    }
    // After this store, added.back() is the record itself, so itemCode is the code of the master
    // just stored. For masters other than items record.stock is empty, and the loop below writes
    // nothing.
    if (!store(record.type, record.name, record.parent, xml, record.additive)) {
        return false;
    }
    const std::int32_t itemCode = added.back().second.code;
    Statement& stock = m_statements->insertStock;
    // The first failed insert returns false, and rows already written are left for the caller's
    // rollback.
    for (const MasterRecord::CentreStock& centre : record.stock) {
        stock.bind(1, itemCode)
            .bind(2, centre.centreCode)
            .bind(3, centre.main)
            .bind(4, centre.alt)
            .bind(5, centre.amount);
        if (!stock.run()) {
            return false;
        }
    }
    return true;
}

Status ReferenceEngine::savemasterfromxml(target::MasterType type, const std::string& xml) {
    // Each outcome is journalled with op, the type as arguments and the XML, except when the
    // transaction cannot begin or the company file cannot be written.
    const std::string arguments = argumentList(type);
    const std::string op = "savemasterfromxml";
    // Without prepared statements there is no open company: the call is journalled with result
    // "null" and returned as an error, not as a refusal.
    if (!m_statements) {
        journal(op, arguments, &xml, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    MasterRecord record;
    Status status = checkMaster(type, xml, record);
    // A refused record is journalled through journalAlone before any transaction is opened, and
    // nothing else is written.
    if (!status.ok) {
        journalAlone(op, arguments, &xml, "false", status.message);
        return status;
    }
    std::vector<std::pair<std::string, MasterEntry>> added;
    if (!begin()) {
        // A failed begin() is not journalled; writeFailed decides whether it is returned as
        // companyUnwritable or as a plain error.
        const bool cannotWrite = writeFailed();
        const std::string why = "The company file cannot be written: " + takeLostGroup();
        return cannotWrite ? Status::companyUnwritable(why) : Status::error(why);
    }
    // The master rows, the journal row and the commit run in order and stop at the first failure.
    // The journal row is written in the same transaction as the master.
    const bool stored =
        storeMaster(record, xml, added) && journal(op, arguments, &xml, "true", "") && commit();
    if (!stored) {
        // The failure is read and the message built before rollback() runs. After the rollback an
        // unwritable file is returned without a journal entry, and any other failure is journalled
        // separately and returned as a refusal.
        const bool cannotWrite = writeFailed();
        const std::string why = "The " + std::string(masterKindName(type)) + " " +
                                inQuotes(record.name) + " could not be stored: " + takeLostGroup();
        rollback();
        if (cannotWrite) {
            return Status::companyUnwritable("The company file cannot be written: " + why);
        }
        journalAlone(op, arguments, &xml, "false", why);
        return Status::refused(why);
    }
    // The lookup table changes only after the commit, so a save that was rolled back leaves
    // m_masters as it was.
    for (const auto& [key, entry] : added) {
        m_masters[key] = entry;
    }
    return Status::success();
}

// --- Vouchers -----------------------------------------------------------------------------------

Status ReferenceEngine::checkVoucher(target::VoucherType type,
                                     const std::string& xml,
                                     VoucherRecord& record) const {
    pugi::xml_document document;
    // Unlike a master's, the voucher's element is not known in advance: it follows from the
    // VchType read under whatever root the text has.
    if (Status parsed = parseRecord(xml, document, "voucher"); !parsed.ok) {
        return parsed;
    }
    const pugi::xml_node root = document.document_element();
    const std::string typeText = childText(root, xml::kVchType);
    if (typeText.empty()) {
        return Status::refused("Voucher type (VchType) not given in the <" +
                               std::string(root.name()) + "> document");
    }
    // VchType must be a whole number: "9.00" reads 9, while "9.5" or "nine" are refused.
    const std::optional<int> declared = wholeNumberText(typeText);
    if (!declared) {
        return Status::refused("Voucher type (VchType) " + inQuotes(typeText) +
                               " is not a whole number in the <" + std::string(root.name()) +
                               "> document");
    }
    // The range test comes first, so only values in 0..32767 reach the cast; voucherElementName
    // then turns away a value with no element.
    if (*declared < 0 || *declared > 32767 ||
        voucherElementName(static_cast<target::VoucherType>(*declared)).empty()) {
        return Status::refused("Unknown voucher type " + std::to_string(*declared));
    }
    record.type = static_cast<target::VoucherType>(*declared);
    const std::string_view element = voucherElementName(record.type);
    // The root must be the element of the declared type, and the type the caller passed must equal
    // the declared one; either mismatch is refused.
    if (element != root.name()) {
        return Status::refused("Voucher type " + std::to_string(record.type) + " is a <" +
                               std::string(element) + "> document, not <" + root.name() + ">");
    }
    if (type != record.type) {
        return Status::refused("Voucher type " + std::to_string(type) +
                               " given for a document of type " + std::to_string(record.type));
    }
    const std::string seriesName = childText(root, xml::kVchSeriesName);
    record.number = childText(root, xml::kVchNo);
    // label is built from the raw series and number before either one is checked, so a voucher
    // with neither of them reads " in voucher /".
    const std::string label = " in voucher " + seriesName + "/" + record.number;
    if (Status elements = checkElements(root, target::voucherDocumentChildren(), label);
        !elements.ok) {
        return elements;
    }
    // The element checks run first, so a malformed element is reported before a missing series is.
    if (seriesName.empty()) {
        return Status::refused("Series (VchSeriesName) not given" + label);
    }
    const SeriesEntry* series = findSeries(record.type, seriesName);
    if (series == nullptr) {
        return Status::refused("Series " + inQuotes(seriesName) + " not found for " +
                               std::string(element) + " vouchers" + label);
    }
    record.seriesCode = series->code;
    const std::string seriesCodeText = childText(root, xml::kTmpVchSeriesCode);
    // TmpVchSeriesCode is optional. When it is given it must read as the series' code, and an
    // unreadable value gives nullopt, which never equals the code, so it is refused too.
    if (!seriesCodeText.empty() && wholeNumberText(seriesCodeText) != series->code) {
        return Status::refused("Series code " + seriesCodeText + " is not the code of series " +
                               inQuotes(seriesName) + label);
    }
    const std::string dateValue = childText(root, xml::kDate);
    const std::optional<CalendarDay> date = dateText(dateValue);
    if (!date) {
        return Status::refused("Date " + inQuotes(dateValue) + " is not a date (dd-mm-yyyy)" +
                               label);
    }
    // The financial year runs from April of m_finYear to March of the year after: with m_finYear
    // 2024, 15-03-2025 is accepted and 15-03-2024 is refused. dateText has already refused days
    // that do not exist.
    const bool inYear = (date->year == m_finYear && date->month >= 4) ||
                        (date->year == m_finYear + 1 && date->month <= 3);
    if (!inYear) {
        return Status::refused("Date " + dateValue + " lies outside the financial year 01-04-" +
                               std::to_string(m_finYear) + " to 31-03-" +
                               std::to_string(m_finYear + 1) + label);
    }
    char iso[48];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", date->year, date->month, date->day);
    record.isoDate = iso;

    // require refuses a name that no held master of the wanted type carries; requireIfGiven lets a
    // blank name pass and otherwise applies require.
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
    // The refusal for a sum that would leave 64 bits; what names that sum in the message.
    const auto tooLarge = [&](const char* what) {
        return Status::refused("The " + std::string(what) +
                               " add up to more than the engine can hold" + label);
    };
    // Type 5 is treated as a stock transfer, and its MasterName1 is then a material centre instead
    // of the party account.
    const bool transfer = record.type == 5;
    const std::string party = childText(root, xml::kMasterName1);
    if (Status s = requireIfGiven(transfer ? mt::kMaterialCentre : mt::kAccount, party,
                                  transfer ? "Material centre" : "Account");
        !s.ok) {
        return s;
    }
    const std::string centre = childText(root, xml::kMasterName2);
    if (Status s = requireIfGiven(mt::kMaterialCentre, centre, "Material centre"); !s.ok) {
        return s;
    }
    // A transfer moves stock from one centre to another: without both, or between a centre and
    // itself, it would move nothing and its lines would land in the wrong place.
    if (transfer) {
        if (party.empty() || centre.empty()) {
            return Status::refused("A stock transfer names its source (MasterName1) and its "
                                   "destination (MasterName2) material centre" +
                                   label);
        }
        // Both centres are known to be held at this point, and they are compared by code.
        if (findMaster(mt::kMaterialCentre, party) == findMaster(mt::kMaterialCentre, centre)) {
            return Status::refused("A stock transfer from " + inQuotes(party) +
                                   " to the same material centre moves nothing" + label);
        }
    }
    if (Status s = requireIfGiven(mt::kBroker, childText(root, xml::kBrokerName), "Broker");
        !s.ok) {
        return s;
    }
    for (const pugi::xml_node& broker :
         childOf(root, xml::kBrokers).children(xml::kBroker.data())) {
        if (Status s = requireIfGiven(mt::kBroker, childText(broker, xml::kName), "Broker");
            !s.ok) {
            return s;
        }
    }
    // STPTName may name either a sale type or a purchase type; it is refused only when neither one
    // is held.
    const std::string saleType = childText(root, xml::kSTPTName);
    if (!saleType.empty() && findMaster(mt::kSaleType, saleType) == 0 &&
        findMaster(mt::kPurchaseType, saleType) == 0) {
        return Status::refused("Sale/purchase type " + inQuotes(saleType) + " not found" + label);
    }

    // Item lines without a centre of their own go to MasterName2, or to the centre called "Main
    // Store" when MasterName2 is blank; findMaster gives 0 when that centre is not held.
    const std::int32_t defaultCentre =
        findMaster(mt::kMaterialCentre, centre.empty() ? std::string("Main Store") : centre);
    // What the goods and sundries come to, against which the party's posting is reconciled.
    std::int64_t goodsPaise = 0;
    // Lines are numbered from 1 within each block. The number appears in refusals, and for items
    // and postings it is also the stored srNo.
    int entry = 0;
    for (const pugi::xml_node& line :
         childOf(root, xml::kItemEntries).children(xml::kItemDetail.data())) {
        ++entry;
        const std::string place = entryPlace(xml::kItemEntries, xml::kItemDetail, entry);
        const std::string item = childText(line, xml::kItemName);
        if (item.empty()) {
            return Status::refused("Item entry " + std::to_string(entry) + " names no item" +
                                   label);
        }
        if (Status s = require(mt::kItem, item, "Item"); !s.ok) {
            return s;
        }
        const std::string lineCentre = childText(line, xml::kMC);
        if (Status s = requireIfGiven(mt::kMaterialCentre, lineCentre, "Material centre"); !s.ok) {
            return s;
        }
        // Quantity and amount may be left out (a free line, a line of no quantity): they read 0.
        const double quantity = numberText(childText(line, xml::kQty)).value_or(0.0);
        const double amount = numberText(childText(line, xml::kAmt)).value_or(0.0);
        // Each item amount is bounded before it joins goodsPaise, and the running sum is tested at
        // every addition.
        if (std::fabs(amount) > kMaxAmount) {
            return Status::refused(place + "/" + std::string(xml::kAmt) + " " +
                                   inQuotes(childText(line, xml::kAmt)) +
                                   " is larger than the engine keeps" + label);
        }
        if (!addPaise(goodsPaise, std::llround(amount * 100.0))) {
            return tooLarge("item amounts");
        }
        // The item's code comes from findMaster, which require has just shown to be nonzero.
        record.items.push_back(
            {entry, findMaster(mt::kItem, item),
             lineCentre.empty() ? defaultCentre : findMaster(mt::kMaterialCentre, lineCentre),
             quantity, amount});
    }
    entry = 0;
    for (const pugi::xml_node& line :
         childOf(root, xml::kBillSundries).children(xml::kBSDetail.data())) {
        ++entry;
        const std::string place = entryPlace(xml::kBillSundries, xml::kBSDetail, entry);
        const std::string sundry = childText(line, xml::kBSName);
        if (sundry.empty()) {
            return Status::refused("Bill sundry entry " + std::to_string(entry) +
                                   " names no bill sundry" + label);
        }
        if (Status s = require(mt::kBillSundry, sundry, "Bill sundry"); !s.ok) {
            return s;
        }
        std::int64_t paise = 0;
        // Unlike an item's amount, a sundry's amount is required. It joins goodsPaise as written
        // for an additive sundry and negated for a subtractive one: freight of 50.00 adds 5000, a
        // discount of 20.00 subtracts 2000.
        if (Status s = requirePaise(line, xml::kAmt, place, label, paise); !s.ok) {
            return s;
        }
        if (!isAdditiveSundry(sundry)) {
            paise = -paise;
        }
        if (!addPaise(goodsPaise, paise)) {
            return tooLarge("item and bill sundry amounts");
        }
    }
    // partyCode is the account the reconciliation below follows; for a transfer it is 0, because
    // its MasterName1 is a centre.
    const bool inventory = isInventoryVoucher(record.type);
    const std::int32_t partyCode = transfer ? 0 : findMaster(mt::kAccount, party);
    std::int64_t partyPaise = 0;
    std::int64_t debits = 0;
    std::int64_t credits = 0;
    entry = 0;
    for (const pugi::xml_node& line :
         childOf(root, xml::kAccEntries).children(xml::kAccDetail.data())) {
        ++entry;
        const std::string place = entryPlace(xml::kAccEntries, xml::kAccDetail, entry);
        const std::string account = childText(line, xml::kAccountName);
        if (account.empty()) {
            return Status::refused("Account entry " + std::to_string(entry) + " names no account" +
                                   label);
        }
        if (Status s = require(mt::kAccount, account, "Account"); !s.ok) {
            return s;
        }
        for (const std::string_view broker : {xml::kBroker, xml::kBrokerName}) {
            if (Status s = requireIfGiven(mt::kBroker, childText(line, broker), "Broker"); !s.ok) {
                return s;
            }
        }
        int side = 0;
        if (Status s = requireChoice(line, xml::kAmountType, place, label, {1, 2},
                                     "1 debit or 2 credit expected", side);
            !s.ok) {
            return s;
        }
        std::int64_t paise = 0;
        if (Status s = requirePaise(line, xml::kAmtMainCur, place, label, paise); !s.ok) {
            return s;
        }
        // Inventory vouchers carry the side in the sign (debits negated); accounting vouchers
        // write both sides positive and tell them apart by the amount type.
        const std::int64_t debitPositive = inventory ? -paise : (side == 1 ? paise : -paise);
        // Debits and credits are summed separately, both as non-negative totals. An inventory
        // AmtMainCur of -500.00 is a debit of 50000 paise, and an accounting line with AmountType
        // 2 and 500.00 is a credit, kept as -50000.
        const bool summed = debitPositive >= 0 ? addPaise(debits, debitPositive)
                                               : addPaise(credits, -debitPositive);
        // partyPaise sums only postings to the party's account, signed with debits positive, for
        // the reconciliation at the end.
        const std::int32_t accountCode = findMaster(mt::kAccount, account);
        if (!summed || (accountCode == partyCode && !addPaise(partyPaise, debitPositive))) {
            return tooLarge("debits or credits");
        }
        record.postings.push_back({entry, accountCode, debitPositive});
    }
    // Each BillDetail's references belong to the account it names, or to partyCode when it names
    // none. detail keeps the BillDetail's position, and references are counted from 1 within it
    // for refusals.
    int billDetail = 0;
    for (const pugi::xml_node& bills :
         childOf(root, xml::kPendingBillDetails).children(xml::kBillDetail.data())) {
        ++billDetail;
        const std::string billParty = childText(bills, xml::kMasterName1);
        if (Status s = requireIfGiven(mt::kAccount, billParty, "Account"); !s.ok) {
            return s;
        }
        // A detail that names no party is the voucher party's.
        const std::int32_t billAccount =
            billParty.empty() ? partyCode : findMaster(mt::kAccount, billParty);
        const std::string detailPlace =
            entryPlace(xml::kPendingBillDetails, xml::kBillDetail, billDetail);
        int position = 0;
        for (const pugi::xml_node& bill : bills.children(xml::kBillRefs.data())) {
            const std::string place = detailPlace + "/" + std::string(xml::kBillRefs) + "[" +
                                      std::to_string(++position) + "]";
            VoucherRecord::BillRef kept;
            if (Status s = checkBillReference(bill, place, label, &kept); !s.ok) {
                return s;
            }
            kept.detail = billDetail;
            kept.accountCode = billAccount;
            record.bills.push_back(std::move(kept));
        }
    }
    int challanDetail = 0;
    for (const pugi::xml_node& challan :
         childOf(root, xml::kPendingChallans).children(xml::kChallanDetail.data())) {
        ++challanDetail;
        // The challan's item and account are checked when named; only the item's code is kept, and
        // it is 0 when no item is named.
        if (Status s = requireIfGiven(mt::kItem, childText(challan, xml::kMasterName1), "Item");
            !s.ok) {
            return s;
        }
        if (Status s =
                requireIfGiven(mt::kAccount, childText(challan, xml::kMasterName2), "Account");
            !s.ok) {
            return s;
        }
        const std::string detailPlace =
            entryPlace(xml::kPendingChallans, xml::kChallanDetail, challanDetail);
        int position = 0;
        for (const pugi::xml_node& reference : challan.children(xml::kChallanRefs.data())) {
            const std::string place = detailPlace + "/" + std::string(xml::kChallanRefs) + "[" +
                                      std::to_string(++position) + "]";
            // Each ChallanRefs entry must give method 1 or 2, but the method is not kept in the
            // ChallanLink.
            int method = 0;
            if (Status s = requireChoice(reference, xml::kMethod, place, label, {1, 2},
                                         "1 new or 2 against a challan expected", method);
                !s.ok) {
                return s;
            }
            // The element checks above have refused every quantity that is not a number.
            const auto number = [&reference](std::string_view field) {
                return numberText(childText(reference, field)).value_or(0.0);
            };
            const std::string item = childText(challan, xml::kMasterName1);
            // Value1, Value2 and MainTranPrice are kept as the challan's quantity, alternate
            // quantity and amount; any of them that is missing reads 0.
            record.challans.push_back({challanDetail,
                                       item.empty() ? 0 : findMaster(mt::kItem, item),
                                       childText(reference, xml::kRefNo), number(xml::kValue1),
                                       number(xml::kValue2), number(xml::kMainTranPrice)});
        }
    }
    // An accounting voucher needs at least one posting, while an inventory voucher may have none.
    if (!inventory && record.postings.empty()) {
        return Status::refused("No accounting entries" + label);
    }
    // Debits and credits must agree to the paisa: 50000 against 49900 is refused as "Debits
    // (500.00) and credits (499.00) do not agree".
    if (debits != credits) {
        return Status::refused("Debits (" + rupees(debits) + ") and credits (" + rupees(credits) +
                               ") do not agree" + label);
    }
    // An inventory voucher whose goods and sundries do not come to what the party is charged is
    // kept, as the books show it, and the gap is kept with it for reconciliation.
    if (inventory && !record.postings.empty()) {
        // Only the size of the party's balance counts, whichever side it is on. Items of 1000.00
        // plus freight of 50.00 give goodsPaise 105000: a party charged 1050.00 leaves a
        // difference of 0, a party charged 1040.00 a difference of 1000.
        const std::int64_t charged = partyPaise < 0 ? -partyPaise : partyPaise;
        if (__builtin_sub_overflow(goodsPaise, charged, &record.differencePaise)) {
            return tooLarge("item and bill sundry amounts");
        }
    }
    return Status::success();
}

// A sundry that is not in the table reads as subtractive; checkVoucher calls this only after
// require has found the sundry.
bool ReferenceEngine::isAdditiveSundry(std::string_view name) const {
    const auto found = m_masters.find(lookupKey(mt::kBillSundry, name));
    return found != m_masters.end() && found->second.additive;
}

// A second save of a voucher would count it twice in the books. A voucher is the same when its
// type, series, number and date are; one without a number is the same only when its whole text
// is, since two such vouchers of a day may well be different ones.
Status ReferenceEngine::checkRepeat(const VoucherRecord& record, const std::string& xml) const {
    // Numbered vouchers match on type, series, date and number, with the number compared
    // regardless of case. Unnumbered ones also need an empty stored number and the same XML as the
    // journal row their voucher points to.
    Statement& find =
        record.number.empty() ? m_statements->findSameVoucher : m_statements->findVoucher;
    find.bind(1, static_cast<int>(record.type)).bind(2, record.seriesCode).bind(3, record.isoDate);
    if (record.number.empty()) {
        find.bindBlob(4, xml);
    } else {
        find.bind(4, record.number);
    }
    // One step answers the question, and the statement is reset before any return so it can be
    // bound again for the next save.
    const int found = find.step();
    find.reset();
    // Any result other than a row or the end of rows is a read failure, and the save is refused.
    if (found != SQLITE_ROW && found != SQLITE_DONE) {
        return Status::refused("The company file cannot be read: " + m_db.error());
    }
    if (found == SQLITE_DONE) {
        return Status::success();
    }
    // The series' name for the message, left blank when the code is not in m_seriesKeyByCode.
    const auto series = m_seriesKeyByCode.find(record.seriesCode);
    const std::string seriesName =
        series == m_seriesKeyByCode.end() ? std::string() : m_series.at(series->second).name;
    // isoDate is turned back from yyyy-mm-dd into dd-mm-yyyy, so 2024-07-05 gives 05-07-2024.
    const std::string date = record.isoDate.substr(8, 2) + "-" + record.isoDate.substr(5, 2) + "-" +
                             record.isoDate.substr(0, 4);
    const std::string what = std::string(voucherElementName(record.type)) + " voucher " +
                             (record.number.empty() ? std::string("without a number, identical,")
                                                    : inQuotes(record.number)) +
                             " of series " + inQuotes(seriesName) + " dated " + date;
    // A repeat is refused with its own status kind, so callers can tell a voucher that is already
    // saved from other refusals.
    return Status::refusedAsAlreadySaved("A " + what +
                                         " is already saved: saving it again would count it twice");
}

bool ReferenceEngine::storeVoucher(const VoucherRecord& record, std::int64_t journalSeq) {
    Statement& voucher = m_statements->insertVoucher;
    // The header row comes first, because its rowid is the voucher_id that every row below points
    // to.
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
    // Postings, bills, challans and item lines are inserted in that order. The first failed insert
    // returns false, and the caller rolls back the whole transaction.
    for (const VoucherRecord::Posting& p : record.postings) {
        posting.bind(1, id).bind(2, p.srNo).bind(3, p.accountCode).bind(4, p.paise);
        if (!posting.run()) {
            return false;
        }
    }
    Statement& bill = m_statements->insertBill;
    for (const VoucherRecord::BillRef& b : record.bills) {
        bill.bind(1, id)
            .bind(2, b.detail)
            .bind(3, b.srNo)
            .bind(4, b.accountCode)
            .bind(5, b.method)
            .bind(6, b.refNo)
            .bind(7, b.dueIsoDate)
            .bind(8, b.paise);
        if (!bill.run()) {
            return false;
        }
    }
    Statement& challan = m_statements->insertChallan;
    for (const VoucherRecord::ChallanLink& c : record.challans) {
        challan.bind(1, id)
            .bind(2, c.detail)
            .bind(3, c.itemCode)
            .bind(4, c.refNo)
            .bind(5, c.quantity)
            .bind(6, c.alt)
            .bind(7, c.amount);
        if (!challan.run()) {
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
    // With no open company the call is journalled with result "null" and returned as an error.
    if (!m_statements) {
        journal(op, arguments, &xml, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    VoucherRecord record;
    // All checks except the repeat check run before begin(), so a refused voucher opens no
    // transaction.
    Status status = checkVoucher(type, xml, record);
    if (!status.ok) {
        journalAlone(op, arguments, &xml, "false", status.message);
        return status;
    }
    if (!begin()) {
        const bool cannotWrite = writeFailed();
        const std::string why = "The company file cannot be written: " + takeLostGroup();
        return cannotWrite ? Status::companyUnwritable(why) : Status::error(why);
    }
    // Looked for inside the write transaction, so another engine on the same company cannot
    // store the same voucher in between.
    status = checkRepeat(record, xml);
    if (!status.ok) {
        // The transaction is rolled back before the refusal is journalled, since nothing has been
        // written in it yet.
        rollback();
        journalAlone(op, arguments, &xml, "false", status.message);
        return status;
    }
    // The journal row is written first. The rowid of that insert then becomes the voucher's
    // journal_seq, which findSameVoucher joins on when it compares texts.
    bool stored = journal(op, arguments, &xml, "true", "");
    stored = stored && storeVoucher(record, sqlite3_last_insert_rowid(m_db.handle())) && commit();
    if (!stored) {
        // As for masters, the failure is read before rollback(): an unwritable file is returned
        // without a journal entry, and any other failure is journalled separately as a refusal.
        const bool cannotWrite = writeFailed();
        const std::string why =
            "The voucher " + record.number + " could not be stored: " + takeLostGroup();
        rollback();
        if (cannotWrite) {
            return Status::companyUnwritable("The company file cannot be written: " + why);
        }
        journalAlone(op, arguments, &xml, "false", why);
        return Status::refused(why);
    }
    return Status::success();
}

} // namespace vantrel::reference_engine
