/*
 * Writes the pending-bill section of a voucher document from the `pend` rows of its Marg voucher
 * code, read in rowid order. For an inventory voucher every reference sits under one BillDetail
 * naming input.partyName. For an accounting voucher each row gets its own BillDetail, naming the
 * ledger of its `ord` code. BillReferenceNumbering decides each reference's written number,
 * inventing numbers for blank new references and suffixing repeats. Rows that have no number to
 * write or a zero value are dropped, but each still uses up its serial number.
 */
#include "vouchers/bill_references.h"

#include "conversion/name_caches.h"
#include "rules/value_rules.h"
#include "target/xml_names.h"
#include "vouchers/voucher_document.h"

#include <cmath>
#include <stdexcept>

namespace vantrel::vouchers {

namespace xml = target::xml;
using target::ValueKind;

namespace {

constexpr const char* kReferenceRowsQuery =
    "SELECT ord, Type, Ddate, final, Vcn FROM pend WHERE Voucher = ? ORDER BY rowid";
constexpr std::string_view kNewReference = "N";

// "dd/mm/yyyy", the form the engine reads a due date in; "" for a text that is no date.
std::string dueDate(std::string_view text) {
    // Only the separators change, so a text documentDate cannot read stays "".
    std::string date = documentDate(text);
    for (char& c : date) {
        if (c == '-') {
            c = '/';
        }
    }
    return date;
}

// The party a reference of an accounting voucher belongs to: the ledger the run named for the
// code, else the export's own name for it, else the voucher's party.
std::string referenceParty(conversion::ConversionContext& context,
                           const std::string& code,
                           const std::string& voucherParty) {
    const std::string name = conversion::ledgerNameOfCode(context.names, context.store, code);
    // A blank name falls back to the voucher's party uncut; a found name is cut to the engine's
    // name length.
    if (rules::isBlank(name)) {
        return voucherParty;
    }
    return rules::cutToCharacters(name, target::kMaxNameCharacters);
}

} // namespace

std::optional<std::string> BillReferenceNumbering::next(bool newReference,
                                                        std::string_view number) {
    std::string written(rules::trim(number));
    // A blank number against an existing bill has nothing to match, so the row gets no reference;
    // a blank new reference gets prefix, slash and counter, e.g. "X/1", then "X/2".
    if (written.empty()) {
        if (!newReference) {
            return std::nullopt;
        }
        written = m_prefix + "/" + std::to_string(m_newCounter++);
    }
    // One duplicate counter serves every number: "12" seen twice becomes "12|1", and the next
    // repeat of any number gets "|2".
    if (m_used.contains(written)) {
        written += "|" + std::to_string(m_duplicateCounter++);
    }
    m_used.add(written, written);
    return written;
}

std::string newReferencePrefix(VoucherType type, std::string_view voucherCode) {
    return std::string(isInventoryType(type) ? voucherCode : shortName(type));
}

double referenceValue(double final) {
    // Flips the sign of Marg's balance: -150 gives 150, 200 gives -200, and 0 stays 0.
    return rules::isNotPositive(final) ? std::fabs(final) : rules::negated(final);
}

void appendBillReferences(conversion::ConversionContext& context,
                          pugi::xml_node root,
                          const BillReferenceInput& input) {
    const std::optional<source::QueryResult> rows =
        context.store.query(kReferenceRowsQuery, {input.voucherCode});
    if (!rows) {
        throw std::runtime_error("the bill references cannot be read: " +
                                 std::string(context.store.lastQueryError()));
    }
    if (rows->empty()) {
        return;
    }
    const bool inventory = isInventoryType(input.type);
    pugi::xml_node section = root.append_child(xml::kPendingBillDetails.data());
    pugi::xml_node detail;
    // Inventory references all share this single detail; the loop below only adds to it.
    if (inventory) {
        detail = section.append_child(xml::kBillDetail.data());
        addText(detail, xml::kMasterName1, input.partyName);
    }
    BillReferenceNumbering numbering(newReferencePrefix(input.type, input.voucherCode));
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        if (!inventory) {
            detail = section.append_child(xml::kBillDetail.data());
            addText(detail, xml::kMasterName1,
                    referenceParty(context, rows->trimmedText("ord", row), input.partyName));
        }
        const int srNo = static_cast<int>(row) + 1;
        // Type "N" writes method 1 (new reference); any other type writes method 2.
        const bool newReference =
            rules::compareNames(rows->trimmedText("Type", row), kNewReference, false) == 0;
        std::string finalText = rows->trimmedText("final", row);
        const double value = referenceValue(rules::numberFromText(finalText));
        std::string number = rows->trimmedText("Vcn", row);
        // A purchase takes the supplied bill number in place of every row's `Vcn`.
        if (input.purchaseBillNumber && input.type == voucher_type::kPurchase) {
            number = *input.purchaseBillNumber;
        }
        const std::optional<std::string> written = numbering.next(newReference, number);
        // Numbering runs before the zero check, so a zero-value row still claims its number and a
        // later repeat of it is suffixed.
        if (!written || rules::isZero(value)) {
            continue;
        }
        pugi::xml_node reference = detail.append_child(xml::kBillRefs.data());
        addValue(reference, xml::kMethod, newReference ? 1 : 2, ValueKind::WholeNumber);
        addValue(reference, xml::kSrNo, srNo, ValueKind::WholeNumber);
        addText(reference, xml::kRefNo, *written);
        addValue(reference, xml::kDate, input.date, ValueKind::Date);
        addValue(reference, xml::kDueDate, dueDate(rows->trimmedText("Ddate", row)),
                 ValueKind::Date);
        addValue(reference, xml::kValue1, rules::decimalText(value), ValueKind::Decimal);
    }
}

} // namespace vantrel::vouchers
