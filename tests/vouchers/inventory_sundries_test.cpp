/*
 * Checks that decideSundries turns a voucher header's figures into bill-sundry rows. Each returned
 * row is rendered as a short text and compared, in order, against the expected list for that case.
 * The cases cover the SGST and CGST pair against a single IGST row, a non-GST company, a cash
 * bill, and every charge field with both signs.
 */
#include "rules/value_rules.h"
#include "vouchers/inventory_sundries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::vouchers {
namespace {

// Each sundry as "name amount [percent%] [create] [+]".
std::vector<std::string> described(const std::vector<SundryLine>& lines) {
    std::vector<std::string> out;
    for (const SundryLine& line : lines) {
        // The amount is printed through rules::decimalText, so the expected strings such as "0.4"
        // and "18" are written in that function's form, not in raw double printing.
        std::string text = line.name + " " + rules::decimalText(line.amount);
        // The percent is optional. Rows without one print no percent part, as the cess and
        // round-off expectations show.
        if (line.percent) {
            text += " " + rules::decimalText(*line.percent) + "%";
        }
        if (line.create) {
            text += " create";
        }
        // The + marks additive rows. The sign of the input decides it: a negative voucherDiscount
        // and positive other charges are additive, while the opposite signs are not, though the
        // printed amount is the same.
        if (line.additive) {
            text += " +";
        }
        out.push_back(text);
    }
    return out;
}

TEST(InventorySundryRules, EachHeaderFigureBecomesItsSundry) {
    // A local GST sale billed 118 on credit: 100 of goods, 9 of CGST and 9 of SGST.
    SundriesInput local;
    local.typeName = "Local-MultiRate Consolidated";
    // Trace: 118 less 18 of tax leaves 100 of goods. The 9 of CGST and the remaining 9 of SGST are
    // each 9% of that 100.
    local.cgstamo = 9;
    local.taxamo = 18;
    local.final = 118;

    struct Case {
        const char* name;
        SundriesInput input;
        bool gst;
        std::string packingLedger;
        std::string otherLedger;
        std::vector<std::string> expected;
    };

    std::vector<Case> cases;
    // SGST is expected before CGST, and the comparison is on the ordered vector, so the row order
    // is part of the rule.
    cases.push_back({"local GST pair", local, true, "", "", {"SGST 9 9%", "CGST 9 9%"}});
    SundriesInput central = local;
    central.typeName = "Central-MultiRate Consolidated";
    // Only typeName changes, and the same 18 of tax becomes one IGST row at 18/100 = 18%.
    cases.push_back({"another state: one IGST row", central, true, "", "", {"IGST 18 18%"}});
    cases.push_back({"a VAT company", local, false, "", "", {"VAT 18 18%"}});
    SundriesInput cashBill = central;
    // final is cleared and the 118 moved into cash. The expected 18% shows that the cash figure
    // serves as the bill total here.
    cashBill.final = 0;
    cashBill.cash = 118;
    cases.push_back({"a cash bill", cashBill, true, "", "", {"IGST 18 18%"}});
    SundriesInput charges;
    charges.voucherDiscount = -5;
    charges.packing = 20;
    charges.freight = 10;
    charges.round = -0.4;
    charges.other = 50;
    charges.staxamo = 12;
    // packing 20 and freight 10 merge into one row of 30 under the packing ledger. The negative
    // round-off is labelled (-) and staxamo 12 becomes a cess row with no percent.
    cases.push_back({"every charge",
                     charges,
                     true,
                     "Carriage Inward",
                     "Loading Charges",
                     {"Absolute Discount 5 create +", "Carriage Inward 30 create +",
                      "Rounded Off (-) 0.4", "Loading Charges 50 create +", "Cess on GST 12"}});
    SundriesInput plain;
    plain.voucherDiscount = 5;
    plain.round = 0.4;
    plain.other = -50;
    plain.othun = "OC9";
    // With the signs flipped, the + is dropped and the round-off label becomes (+). With no
    // other-charges ledger, the othun code names the row.
    cases.push_back({"signs the other way, other charges without a ledger",
                     plain,
                     true,
                     "",
                     "",
                     {"Absolute Discount 5 create", "Rounded Off (+) 0.4", "OC9 50 create"}});
    SundriesInput blankOther;
    blankOther.other = 7;
    blankOther.packing = 3;
    // With every ledger and othun blank, packing falls back to Freight & Forwarding Charges and
    // other charges to Other Charges. The packing row is still listed first.
    cases.push_back({"no other-charges code, no packing account",
                     blankOther,
                     true,
                     "",
                     "",
                     {"Freight & Forwarding Charges 3 create +", "Other Charges 7 create +"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(described(decideSundries(c.input, c.gst, c.packingLedger, c.otherLedger)),
                  c.expected);
    }
}

} // namespace
} // namespace vantrel::vouchers
