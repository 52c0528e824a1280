/*
 * Turns the `gledger` postings of one inventory voucher into `AccEntries`. Postings are read in
 * rowid order and each code is named through `ledgerNameOf`. `classifiedLedgerName` then folds
 * tax, cash and party ledgers, `sideLedgerName` gives tax and standard ledgers their side's name,
 * and the result is cut to the target's name length. The `marked` flag from classification decides
 * whether a posting whose amount equals the header surcharge may become the side's cess ledger.
 * Only non-zero postings are written, and they are numbered consecutively.
 */
#include "vouchers/inventory_entries.h"

#include "rules/value_rules.h"
#include "source/tables.h"
#include "target/element_builder.h"
#include "target/xml_names.h"
#include "vouchers/accounting_vouchers.h"
#include "vouchers/voucher_document.h"

#include <cmath>
#include <stdexcept>

namespace vantrel::vouchers {

namespace {

namespace vt = voucher_type;
namespace xml = target::xml;
using target::ValueKind;

// Binding the voucher code keeps it out of the SQL text. `ORDER BY rowid` keeps export order,
// which `SrNo` follows.
constexpr const char* kPostingsQuery =
    "SELECT code, DEBIT, CREDIT FROM gledger WHERE Voucher = ? ORDER BY rowid";

// Two names are the same when `rules::compareNames`, with its flag off, returns 0.
bool sameName(std::string_view a, std::string_view b) {
    return rules::compareNames(a, b, false) == 0;
}

// A plain `find`: both arguments must already be upper-cased for the test to ignore case.
bool contains(const std::string& upperText, std::string_view upperPart) {
    return upperText.find(upperPart) != std::string::npos;
}

// An amount column: blank reads 0; a text that is no number abandons the voucher, so a posting
// is never sent with a zero it did not hold.
double amountOf(const source::QueryResult& rows, std::size_t row, std::string_view column) {
    // A column the export lacks reads 0, the same as a blank cell.
    return rows.fieldExists(column) ? source::cellNumber(rows.at(row, column), "gledger", column)
                                    : 0;
}

} // namespace

std::string sideLedgerName(std::string_view name, VoucherType type) {
    const bool sales = type == vt::kSale || type == vt::kSaleReturn;
    const bool purchase = type == vt::kPurchase || type == vt::kPurchaseReturn;
    // A material issue or receipt is on neither side; its postings keep their ledgers' names, so
    // that a challan with postings can still be saved.
    if (!sales && !purchase) {
        return std::string(name);
    }
    const auto sided = [sales](std::string_view base) {
        return std::string(base) + (sales ? " Output" : " Input");
    };
    // Only an exact tax name is sided here: "CGST" becomes "CGST Output" on a sale, while "CGST
    // 9%" passes this loop untouched.
    for (const std::string_view tax : {"CGST", "SGST", "IGST"}) {
        if (sameName(name, tax)) {
            return sided(tax);
        }
    }
    const std::string upper = rules::toUpperCase(name);
    // Any name holding ROUND in any case counts as rounding, so "Round Off" also becomes "Rounded
    // Off".
    if (sameName(name, "Rounded Off (+)") || sameName(name, "Rounded Off (-)") ||
        contains(upper, "ROUND")) {
        return "Rounded Off";
    }
    if (sameName(name, "Other Charges") || sameName(name, "Freight Charges") ||
        sameName(name, "Other Charges (+)")) {
        return "Miscellaneous Expenses";
    }
    if (sameName(name, "Suspense A/c") || sameName(name, "Suspense A/c (+)")) {
        return std::string(kSuspenseLedger);
    }
    if (sameName(name, "cess on gst")) {
        // The mapped name has its own capitalisation: "cess on gst" on a purchase becomes "Cess on
        // gst Input".
        return sided("Cess on gst");
    }
    return std::string(name);
}

// `marked` stays true on the tax and cash returns and is recomputed only on the last path. The tax
// test is a substring match tried in the order SGST, CGST, IGST, so "OUTPUT SGST 9%" returns
// "SGST", which `sideLedgerName` then turns into "SGST Output".
std::string classifiedLedgerName(std::string_view name,
                                 std::string_view group,
                                 std::string_view party,
                                 bool& marked) {
    marked = true;
    const std::string upperName = rules::toUpperCase(name);
    const std::string upperGroup = rules::toUpperCase(group);
    for (const std::string_view tax : {"SGST", "CGST", "IGST"}) {
        if (contains(upperName, tax)) {
            return std::string(tax);
        }
    }
    // Cash needs all three conditions: a group holding CASH, a group without SUNDRY, and a ledger
    // name holding CASH.
    const bool cashGroup = contains(upperGroup, "CASH") || upperGroup == "CASH-N-HAND";
    if (cashGroup && !contains(upperGroup, "SUNDRY") && contains(upperName, "CASH")) {
        return "CASH";
    }
    marked = sameName(name, party);
    return std::string(name);
}

void appendAccountingEntries(conversion::ConversionContext& context,
                             pugi::xml_node root,
                             const EntriesInput& input,
                             const std::function<std::string(const std::string&)>& ledgerNameOf) {
    // A failed query gives no result, so the error text comes from the store's last error.
    const std::optional<source::QueryResult> rows =
        context.store.query(kPostingsQuery, {input.voucherCode});
    if (!rows) {
        throw std::runtime_error("the postings of voucher " + input.voucherCode +
                                 " cannot be read: " + std::string(context.store.lastQueryError()));
    }
    // With no postings the voucher gets no `AccEntries` element at all, not an empty one.
    if (rows->empty()) {
        return;
    }
    pugi::xml_node entries = root.append_child(xml::kAccEntries.data());
    // The cess name is resolved once per voucher. On a voucher of neither side it stays "cess on
    // gst".
    const std::string cess = sideLedgerName("cess on gst", input.type);
    int serial = 0;
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        const std::string code = rows->trimmedText("code", row);
        // A code without a cached group classifies with a blank group, so it can never become
        // CASH.
        const std::string* group = context.names.ledgerGroups.find(code);
        bool marked = false;
        std::string name = classifiedLedgerName(ledgerNameOf(code), group ? *group : std::string(),
                                                input.party, marked);
        // Classification runs first, so a bare tax name reaches `sideLedgerName`; the cut to the
        // name limit comes last.
        name = rules::cutToCharacters(sideLedgerName(name, input.type), target::kMaxNameCharacters);

        const double debit = amountOf(*rows, row, "DEBIT");
        const bool credit = debit == 0;
        // DEBIT wins: when it is non-zero, CREDIT is never read and the amount is the negated
        // debit with `AmountType` 1. Otherwise the credit is written as read with `AmountType` 2.
        // For example, DEBIT 0 and CREDIT 118 give a credit of 118.
        const double amount = credit ? amountOf(*rows, row, "CREDIT") : rules::negated(debit);
        // A surcharge row carries no ledger of its own in Marg: its amount tells it apart.
        if (!marked && context.surcharge && std::fabs(amount) == std::fabs(input.surcharge)) {
            name = cess;
        }
        // Zero rows are dropped after naming and before numbering, so `SrNo` has no gaps.
        if (amount == 0) {
            continue;
        }
        ++serial;
        pugi::xml_node detail = entries.append_child(xml::kAccDetail.data());
        addValue(detail, xml::kDate, input.date, ValueKind::Date);
        addValue(detail, xml::kVchType, static_cast<int>(input.type), ValueKind::WholeNumber);
        addValue(detail, xml::kVchNo, input.number, ValueKind::Text);
        addValue(detail, xml::kSrNo, serial, ValueKind::WholeNumber);
        addValue(detail, xml::kAccountName, name, ValueKind::Text);
        addValue(detail, xml::kAmountType, credit ? 2 : 1, ValueKind::WholeNumber);
        addValue(detail, xml::kAmtMainCur, amount, ValueKind::Decimal);
        // The party test uses the final, sided and cut name, so only the party's own posting
        // carries the broker.
        if (!rules::isBlank(input.broker) && sameName(name, input.party)) {
            addValue(detail, xml::kBrokerAssigned, true, ValueKind::YesNo);
            addValue(detail, xml::kBrokerName, input.broker, ValueKind::Text);
        }
    }
}

} // namespace vantrel::vouchers
