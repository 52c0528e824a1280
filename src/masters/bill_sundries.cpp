/*
 * Decides the name a bill sundry is saved under, builds its engine record, and saves each sundry
 * at most once per caller-owned name set. createBillSundry calls billSundryFinalName and then
 * billSundryRecord. The record's accounting elements depend on the final name: some sundries post
 * to Miscellaneous Expenses, an absolute discount adjusts the sale and purchase amounts, and any
 * other sundry posts to an account named after itself. Errors the engine raises are thrown for the
 * voucher importer to handle, while plain refusals are only logged.
 */
#include "masters/bill_sundries.h"

#include "rules/value_rules.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <stdexcept>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

using target::appendText;
using target::kMaxNameCharacters;

constexpr std::string_view kAdditiveSuffix = " (+)";
constexpr std::string_view kMiscellaneousExpenses = "Miscellaneous Expenses";

bool sameName(std::string_view a, std::string_view b) {
    return rules::compareNames(a, b, false) == 0;
}

void appendAccounts(pugi::xml_node root, std::string_view account) {
    appendText(root, xml::kSalesAccName, account);
    appendText(root, xml::kPurcAccName, account);
}

// How the sundry posts: other charges go to the company's miscellaneous expenses, an absolute
// discount adjusts the sale or purchase amount itself, every other sundry posts to an account
// of its own name.
void appendAccountingBlock(pugi::xml_node root,
                           std::string_view finalName,
                           std::string_view givenName,
                           bool additive) {
    // An additive final name carries " (+)", so the additive names are matched with that suffix.
    // For example, an additive "Other Charges" becomes "Other Charges (+)" and posts to
    // Miscellaneous Expenses.
    const bool miscellaneous = additive ? sameName(finalName, "Other Charges (+)") ||
                                              sameName(finalName, "Freight Charges")
                                        : sameName(finalName, "Other Charges");
    const bool absoluteDiscount = additive ? sameName(finalName, "Absolute Discount (+)")
                                           : sameName(finalName, "Absolute Discount");
    // Exactly one branch runs. The absolute-discount branch names no account here.
    if (miscellaneous) {
        appendAccounts(root, kMiscellaneousExpenses);
    } else if (absoluteDiscount) {
        appendText(root, xml::kAffactSale, "True");
        appendText(root, xml::kAffactPurc, "True");
        appendText(root, xml::kAdjustInSaleAmt, "True");
        appendText(root, xml::kAdjustInPurcAmt, "True");
    } else {
        appendAccounts(root, givenName);
    }
}

} // namespace

std::string billSundryFinalName(std::string_view name, bool additive) {
    std::string given = rules::cutToCharacters(name, kMaxNameCharacters);
    // A reducing sundry, and the freight sundry, are returned cut to 40 characters and get no
    // suffix.
    if (!additive || sameName(given, kFreightAndForwarding)) {
        return given;
    }
    const std::size_t length = rules::characterCount(given);
    // The name is cut by the suffix's length, not to 36. A 38-character name: 38 + 4 = 42 > 40, so
    // it is cut to 34, and the result is 38 characters. A 40-character name ends at 36 + 4 = 40.
    if (length + kAdditiveSuffix.size() > kMaxNameCharacters) {
        given = rules::cutToCharacters(given, length - kAdditiveSuffix.size());
    }
    return given + std::string(kAdditiveSuffix);
}

std::string
billSundryRecord(std::string_view finalName, std::string_view givenName, bool additive) {
    const std::string name = target::recordName(finalName);
    const std::string account = target::recordValue(givenName);
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(xml::kBillSundry.data());
    appendText(root, xml::kName, name);
    appendText(root, xml::kPrintName, name);
    // Only additive sundries get a Type element. Reducing ones leave it out.
    if (additive) {
        appendText(root, xml::kType, "1");
    }
    appendText(root, xml::kRoundOffNearestVal, "1");
    appendText(root, xml::kPercentOfAmount, "100");
    appendText(root, xml::kIncludeListAmt, "True");
    appendText(root, xml::kTmpAffectBillAmtInPurc, "True");
    appendText(root, xml::kTmpAffectBillAmtInSale, "True");
    appendText(root, xml::kNoOfPBS, "1");
    appendText(root, xml::kIncludeTaxAmt, "True");
    appendText(root, xml::kIncludeSTAmt, "True");
    appendText(root, xml::kAffectAccountingInSale, "True");
    appendText(root, xml::kAffectAccountingInPurc, "True");
    appendText(root, xml::kAdjustSaleInPartyAmt, "True");
    appendText(root, xml::kAdjustPurcInPartyAmt, "True");
    // The block gets the escaped final name. Its name comparisons therefore see the text as it
    // will be sent.
    appendAccountingBlock(root, name, account, additive);
    // An additive sundry always names its own account as well, after the block.
    if (additive) {
        // An additive sundry that went to Miscellaneous Expenses ends with two pairs of account
        // elements: that account first, then its own name.
        appendAccounts(root, account);
    }
    return target::rawText(root);
}

std::string createBillSundry(conversion::ConversionContext& context,
                             source::KeyedSet& createdNames,
                             std::string_view name,
                             bool additive) {
    const std::string given = rules::cutToCharacters(name, kMaxNameCharacters);
    if (rules::isBlank(given)) {
        // A blank name is neither added to the set nor saved.
        return given;
    }
    std::string finalName = billSundryFinalName(given, additive);
    const std::string key(rules::trim(finalName));
    // The name enters the set before the save is tried. A refused sundry therefore stays recorded,
    // and later calls only return its name.
    if (!createdNames.add(key, key)) {
        return finalName;
    }
    if (!context.engine) {
        throw std::runtime_error("no Pelm company is connected");
    }
    const target::Status saved = context.pelm().savemasterfromxml(
        target::master_type::kBillSundry, billSundryRecord(finalName, given, additive));
    if (!saved.ok) {
        // A raised error is thrown. A refusal is logged, and the final name is still returned so
        // the voucher can name the sundry.
        if (saved.raised) {
            throw std::runtime_error(saved.message);
        }
        context.log.refused(conversion::RecordKind::BillSundry, {}, finalName, saved.message);
    }
    return finalName;
}

} // namespace vantrel::masters
