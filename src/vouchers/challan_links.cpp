/*
 * Builds the `PendingChallans` section of an invoice from the challan references gathered for its
 * items. Each entry's value is split on "|", and one `ChallanDetail` is written for it, holding a
 * single `ChallanRefs` link: field 0 names the item, fields 1 and 2 give the quantities, field 3
 * the amount and field 4 the challan. Both of the link's dates are the voucher date. The
 * quantities take the sign of the voucher's direction, while the amount is written as read.
 */
#include "vouchers/challan_links.h"

#include "rules/value_rules.h"
#include "target/element_builder.h"
#include "target/xml_names.h"
#include "vouchers/voucher_document.h"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vantrel::vouchers {

namespace {

namespace vt = voucher_type;
namespace xml = target::xml;
using target::ValueKind;

// Splits at every "|" and keeps empty fields: "A|2||50|C1" gives five fields, a text without "|"
// gives one, and an empty text gives one empty field.
std::vector<std::string> fieldsOf(std::string_view text) {
    std::vector<std::string> fields;
    for (std::size_t at; (at = text.find('|')) != std::string_view::npos;) {
        fields.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    fields.emplace_back(text);
    return fields;
}

} // namespace

void appendChallanLinks(pugi::xml_node root,
                        const std::string& date,
                        const std::string& party,
                        VoucherType type,
                        const source::KeyedCollection<std::string>& references) {
    pugi::xml_node challans = root.append_child(xml::kPendingChallans.data());
    // Goods come in on a purchase and a sale return: the challans they settle go the other way.
    const bool inward = type == vt::kPurchase || type == vt::kSaleReturn;
    // A field that is not a number counts as 0. An inward voucher takes `rules::negated` of the
    // value. Any other type takes its magnitude, so "2" and "-2" both write 2 on a sale.
    const auto signed_ = [inward](const std::string& text) {
        const double value = rules::tryNumberFromText(text).value_or(0);
        return inward ? rules::negated(value) : std::fabs(value);
    };
    for (const auto& entry : references) {
        const std::vector<std::string> fields = fieldsOf(entry.value);
        // The challan number is field 4, so an entry needs at least five fields before any of them
        // is read.
        if (fields.size() < 5) {
            throw std::runtime_error("the challan reference of item '" + entry.key +
                                     "' cannot be read: '" + entry.value + "'");
        }
        pugi::xml_node detail = challans.append_child(xml::kChallanDetail.data());
        addValue(detail, xml::kMasterName1, fields[0], ValueKind::Text);
        addValue(detail, xml::kMasterName2, party, ValueKind::Text);
        pugi::xml_node link = detail.append_child(xml::kChallanRefs.data());
        // Each detail carries exactly one link, so its `SrNo` is always 1.
        addValue(link, xml::kMethod, 2, ValueKind::WholeNumber);
        addValue(link, xml::kSrNo, 1, ValueKind::WholeNumber);
        addValue(link, xml::kRefNo, fields[4], ValueKind::Text);
        addValue(link, xml::kDate, date, ValueKind::Date);
        // A challan reference has no due date of its own; the voucher date fills both.
        addValue(link, xml::kDueDate, date, ValueKind::Date);
        addValue(link, xml::kValue1, signed_(fields[1]), ValueKind::Decimal);
        addValue(link, xml::kValue2, signed_(fields[2]), ValueKind::Decimal);
        // The amount is not signed by direction, and a field that is not a number writes 0.
        addValue(link, xml::kMainTranPrice, rules::tryNumberFromText(fields[3]).value_or(0),
                 ValueKind::Decimal);
        addValue(link, xml::kTranType, 6, ValueKind::WholeNumber);
    }
}

} // namespace vantrel::vouchers
