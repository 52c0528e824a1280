// The challans an invoice settles: for every item the invoice took from earlier challans, one
// `ChallanDetail` saying which challan and how much of it the invoice takes.
#pragma once

#include "source/keyed_collection.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <string>

namespace vantrel::vouchers {

// Appends `PendingChallans` to `root`, one `ChallanDetail` per entry of `references` in their
// order (item name -> "item|quantity|alternate quantity|amount|challan|..."). Quantities are
// negative for a purchase or a sale return, positive otherwise. Throws std::runtime_error naming
// the entry when one has fewer than five fields.
void appendChallanLinks(pugi::xml_node root,
                        const std::string& date,
                        const std::string& party,
                        VoucherType type,
                        const source::KeyedCollection<std::string>& references);

} // namespace vantrel::vouchers
