// The opening bills of a ledger: the bills of a Marg party still pending before the start of the
// financial year (table `pendings`), as the bill-by-bill block of its Pelm account record.
#pragma once

#include "source/marg_store.h"
#include "target/company_settings.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::masters {

// One kept bill, as its <BillReference> carries it.
struct OpeningBill {
    int srNo = 0;        // 1, 2, 3 ... over the kept bills of one ledger
    std::string refNo;   // the bill number, or "<number>/<repeat count>" when repeated
    std::string date;    // `ddate` as "dd-mm-yyyy"
    std::string dueDate; // `duedate` as "dd-mm-yyyy"
    double amount = 0;   // signed as the ledger's balance runs in Pelm

    bool operator==(const OpeningBill&) const = default;
};

// The bills of one ledger. `hasPendingBills` false (no pending row before the year's start)
// means the record carries no block at all; true with no bills kept means an empty block.
struct OpeningBillBlock {
    bool hasPendingBills = false;
    std::vector<OpeningBill> bills;
};

// "YYYY-MM-DD" as "dd-mm-yyyy"; the empty text for a blank date. Any other text is returned
// trimmed and unchanged (a date the store could not read as one).
std::string dayMonthYear(std::string_view isoDate);

// Decides the bills from the `pendings` rows of one party (columns vcn, ddate, duedate, final,
// itemope), in the order given:
//   - a bill is kept when `final` is not zero and `vcn` is not blank;
//   - its amount is |final| - |itemope|, its sign reversed when `final` is positive; a zero
//     amount drops it;
//   - its reference is the bill number the first time the number is met in the ledger
//     (without regard to case); afterwards the number, "/" and the count of repeats so far
//     over the whole ledger (12, 12, 15, 15 -> 12, 12/1, 15, 15/2);
//   - serial numbers run 1, 2, 3 over the kept bills only.
// Texts are record values (see recordValue). Throws rules::ValueError when `final` or
// `itemope` is not a number.
OpeningBillBlock decideOpeningBills(const source::QueryResult& rows);

// Reads the party's pending bills dated before `financialYearStart` (in export-file order) and
// decides them. Throws std::runtime_error naming the store's error when the query fails, and
// rules::ValueError as decideOpeningBills.
OpeningBillBlock readOpeningBills(source::MargStore& store,
                                  std::string_view ledgerCode,
                                  const target::CalendarDate& financialYearStart);

// Appends <BillByBillDetail> with one <BillReference> per bill (Method 1, SrNo, RefNo, Date,
// DueDate, Value1) to `account`. Appends nothing when the block has no pending bills.
void appendOpeningBills(pugi::xml_node account, const OpeningBillBlock& block);

} // namespace vantrel::masters
