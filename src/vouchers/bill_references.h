// The pending-bill references of a voucher: Marg's `pend` rows of one voucher become the
// `PendingBillDetails` section, each reference saying which bill (new, or one met before), of
// which party, due when, and how much it moves.
#pragma once

#include "conversion/conversion_context.h"
#include "vouchers/voucher_types.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::vouchers {

// How the references of one voucher are numbered. A new reference without a number of its own
// is numbered from `newPrefix` ("Rcpt/1", "Rcpt/2", ...); a reference against a bill without a
// number cannot say which bill it settles and is passed over. A number used twice in the
// voucher gets "|" and a counter that runs over the whole voucher ("B", "B|1", "B|2").
class BillReferenceNumbering {
public:
    explicit BillReferenceNumbering(std::string newPrefix) : m_prefix(std::move(newPrefix)) {}

    // The number the reference is written under, or std::nullopt when it is passed over.
    std::optional<std::string> next(bool newReference, std::string_view number);

private:
    std::string m_prefix;
    int m_newCounter = 1;
    int m_duplicateCounter = 1;
    source::KeyedSet m_used;
};

// The prefix new references of a voucher are numbered from: the Marg voucher code for a voucher
// of an inventory type, the type's short name for any other ("Rcpt", "Pymt", "Jrnl", ...).
std::string newReferencePrefix(VoucherType type, std::string_view voucherCode);

// The signed amount a reference moves, from `pend.final`: its sign reversed (500 -> -500,
// -500 -> 500).
double referenceValue(double final);

struct BillReferenceInput {
    std::string voucherCode; // Marg `voucher` code, as read
    std::string partyName;   // the voucher's party; "" for accounting vouchers
    std::string date;        // the voucher date, "dd-mm-yyyy"
    // A purchase's own bill number (`pm`), which numbers its references instead of `Vcn`, also
    // when blank. Unset for every other voucher.
    std::optional<std::string> purchaseBillNumber;
    VoucherType type = 0;
};

// Appends `PendingBillDetails` to `root` when the export holds `pend` rows for the voucher, in
// export-file order; nothing otherwise. A voucher of an inventory type gets one `BillDetail` for
// its party; any other voucher one per row, for the row's own party (`ord`, by the ledger name
// cache, else its Marg name), also for a row that is then passed over. A reference of amount 0
// is left out but still counts for `SrNo`.
// Throws std::runtime_error when the rows or a party's name cannot be read, and
// rules::ValueError when `final` is not a number.
void appendBillReferences(conversion::ConversionContext& context,
                          pugi::xml_node root,
                          const BillReferenceInput& input);

} // namespace vantrel::vouchers
