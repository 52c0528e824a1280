/*
 * Turns the header figures of a Marg inventory voucher into bill-sundry rows and writes them as
 * `BSDetail` children of one `BillSundries` node. decideSundries works out the rows, their names,
 * amounts, tax percentages and creation flags with no side effects. appendBillSundries first looks
 * up the packing and other-charges ledger names and passes them in, then creates each flagged
 * sundry master through masters::createBillSundry and numbers the rows it writes. The `ensured`
 * set belongs to the caller and carries across vouchers, so each master is made sure of once per
 * run.
 */
#include "vouchers/inventory_sundries.h"

#include "masters/bill_sundries.h"
#include "masters/sale_purchase_types.h"
#include "rules/value_rules.h"
#include "target/element_builder.h"
#include "target/xml_names.h"
#include "vouchers/voucher_document.h"

#include <cmath>

namespace vantrel::vouchers {

namespace {

namespace xml = target::xml;
using target::ValueKind;

// Tax as a percentage of the bill before tax, to one decimal.
double taxPercent(double tax, const SundriesInput& input) {
    // The bill is `final` alone, `cash` alone when `final` is zero, or their sum when both are
    // set; taxamo is then taken off. For final 1180, cash 0, taxamo 180 and a tax of 90, the
    // taxable base is 1000 and the result is 9.0.
    double bill = input.final;
    if (input.final == 0) {
        bill = input.cash;
    } else if (input.cash != 0) {
        bill = input.final + input.cash;
    }
    const double taxable = bill - input.taxamo;
    // A bill made wholly of tax leaves nothing to divide by, so the percent is 0 instead of an
    // infinity.
    if (taxable == 0) {
        return 0;
    }
    return rules::roundHalfEven(tax / taxable * 100, 1);
}

} // namespace

std::vector<SundryLine> decideSundries(const SundriesInput& input,
                                       bool gstCompany,
                                       const std::string& packingLedger,
                                       const std::string& otherLedger) {
    std::vector<SundryLine> lines;
    // The discount is written unsigned; a negative discount is created with the "(+)" mark, a
    // positive one without it.
    if (input.voucherDiscount != 0) {
        lines.push_back({"Absolute Discount", std::fabs(input.voucherDiscount), std::nullopt, true,
                         rules::isNotPositive(input.voucherDiscount)});
    }
    // Only a GST company whose sale type is one of the two local types splits the tax into halves;
    // any other taxed voucher gets a single IGST or VAT row from taxamo.
    const bool localGst = gstCompany && input.cgstamo != 0 &&
                          (input.typeName == masters::kLocalMultiRateType ||
                           input.typeName == masters::kLocalTaxIncludedType);
    if (localGst) {
        const double percent = taxPercent(input.cgstamo, input);
        // Both halves carry `cgstamo` and the same percent: with cgstamo 90, final 1180 and taxamo
        // 180, the voucher shows SGST 90 at 9.0 and CGST 90 at 9.0.
        lines.push_back({"SGST", input.cgstamo, percent, false, false});
        lines.push_back({"CGST", input.cgstamo, percent, false, false});
    } else if (input.taxamo != 0) {
        lines.push_back({gstCompany ? "IGST" : "VAT", input.taxamo, taxPercent(input.taxamo, input),
                         false, false});
    }
    const double packingAndFreight = input.packing + input.freight;
    // Packing and freight share one sundry under the packing account's name, always created as
    // additive; when the two cancel to zero, no row is written.
    if (packingAndFreight != 0) {
        lines.push_back(
            {packingLedger.empty() ? std::string(masters::kFreightAndForwarding) : packingLedger,
             std::fabs(packingAndFreight), std::nullopt, true, true});
    }
    if (input.round != 0) {
        // The sign picks the sundry's name and the amount is written unsigned, so -0.4 becomes
        // "Rounded Off (-)" with 0.4.
        lines.push_back({input.round < 0 ? "Rounded Off (-)" : "Rounded Off (+)",
                         std::fabs(input.round), std::nullopt, false, false});
    }
    if (input.other != 0) {
        // The name falls back from the other-charges ledger name to the raw `othun` code, then to
        // a fixed text, and is cut to the engine's name length.
        std::string name = otherLedger;
        if (rules::isBlank(name)) {
            name = input.othun;
        }
        if (rules::isBlank(name)) {
            name = "Other Charges";
        }
        lines.push_back({rules::cutToCharacters(name, target::kMaxNameCharacters),
                         std::fabs(input.other), std::nullopt, true,
                         !rules::isNotPositive(input.other)});
    }
    if (input.staxamo != 0) {
        lines.push_back({"Cess on GST", std::fabs(input.staxamo), std::nullopt, false, false});
    }
    return lines;
}

void appendBillSundries(conversion::ConversionContext& context,
                        pugi::xml_node root,
                        const SundriesInput& input,
                        source::KeyedSet& ensured,
                        const std::function<std::string(const std::string&)>& ledgerNameOf) {
    pugi::xml_node sundries = root.append_child(xml::kBillSundries.data());
    // Most bills carry neither charge: their accounts are looked up only when they are used.
    const bool packed = input.packing + input.freight != 0;
    const std::string packingLedger =
        !packed || rules::isBlank(input.pacun) ? std::string() : ledgerNameOf(input.pacun);
    const std::string otherLedger =
        input.other == 0 || rules::isBlank(input.othun) ? std::string() : ledgerNameOf(input.othun);
    const std::vector<SundryLine> lines =
        decideSundries(input, context.company.isGst(), packingLedger, otherLedger);
    if (packed && rules::isBlank(packingLedger)) {
        // Without an account the sundry would reach the engine as a bare " (+)".
        context.log.add("Bill sundry of voucher " + input.number + " on " + input.date +
                        ": the packing and freight account '" + input.pacun +
                        "' names no ledger, so \"" + std::string(masters::kFreightAndForwarding) +
                        "\" is used");
    }
    int serial = 0;
    for (const SundryLine& line : lines) {
        // SGST, CGST, IGST/VAT and cess are the tax rows; a tax-inclusive voucher has its tax
        // inside the item rates, so writing these rows too would count it twice.
        const bool taxRow = line.percent.has_value() || line.name == "Cess on GST";
        if (input.taxInclusive && taxRow) {
            continue;
        }
        std::string name = line.name;
        if (line.create) {
            // The name the master was created or found under replaces the decided one.
            name = masters::createBillSundry(context, ensured, line.name, line.additive);
        }
        pugi::xml_node detail = sundries.append_child(xml::kBSDetail.data());
        // The serial counts only the rows actually written, so it stays consecutive when tax rows
        // are skipped.
        addValue(detail, xml::kSrNo, ++serial, ValueKind::WholeNumber);
        addValue(detail, xml::kBSName, name, ValueKind::Text);
        if (line.percent) {
            addValue(detail, xml::kPercentVal, *line.percent, ValueKind::Decimal);
        }
        addValue(detail, xml::kAmt, line.amount, ValueKind::Decimal);
        addValue(detail, xml::kVchType, static_cast<int>(input.type), ValueKind::WholeNumber);
        addValue(detail, xml::kVchNo, input.number, ValueKind::Text);
        addValue(detail, xml::kDate, input.date, ValueKind::Date);
    }
}

} // namespace vantrel::vouchers
