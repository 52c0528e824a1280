// The bill sundries of an inventory voucher: the voucher-level discount, the GST or VAT taxes,
// packing and freight, rounding, other charges and cess of Marg's header row, each as one
// `BSDetail`, with the discount, packing/freight and other-charges sundries created in the
// company the first time a run needs them.
#pragma once

#include "conversion/conversion_context.h"
#include "source/keyed_collection.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::vouchers {

// What the sundries take from the voucher: its header figures as numbers, the ledger codes of
// the packing/freight and other-charges accounts, and what the item section found.
struct SundriesInput {
    VoucherType type = 0;
    std::string number;
    std::string date;     // "dd-mm-yyyy"
    std::string typeName; // the sale/purchase type name, "Local-TaxIncl." when tax-inclusive
    double voucherDiscount = 0;
    bool taxInclusive = false;
    double cgstamo = 0, packing = 0, freight = 0, round = 0, other = 0, staxamo = 0, taxamo = 0;
    double final = 0, cash = 0;
    std::string pacun; // ledger code of the packing and freight account
    std::string othun; // ledger code of the other-charges account
};

// One bill sundry the voucher carries.
struct SundryLine {
    std::string name;
    double amount = 0;
    std::optional<double> percent; // tax rows only
    bool create = false;           // a master this run must make sure of (discount, packing, other)
    bool additive = false;         // created with the "(+)" mark
};

// The sundries of the voucher, in their order, before any master is created. `packingLedger`
// and `otherLedger` are the Pelm names of `pacun` and `othun` ("" when the code names none).
// Pure.
std::vector<SundryLine> decideSundries(const SundriesInput& input,
                                       bool gstCompany,
                                       const std::string& packingLedger,
                                       const std::string& otherLedger);

// Appends `BillSundries` to `root` with a `BSDetail` per sundry (tax and cess rows left out of a
// tax-inclusive voucher), creating the sundries `ensured` does not hold yet (the set belongs to
// the caller's run). A packing/freight account the export does not name falls back to
// "Freight & Forwarding Charges", with one log entry for the voucher. Throws as
// masters::createBillSundry does when the engine raises.
void appendBillSundries(conversion::ConversionContext& context,
                        pugi::xml_node root,
                        const SundriesInput& input,
                        source::KeyedSet& ensured,
                        const std::function<std::string(const std::string&)>& ledgerNameOf);

} // namespace vantrel::vouchers
