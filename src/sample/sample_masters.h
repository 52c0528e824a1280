// The masters of the made-up trading company behind a sample Marg export: account groups,
// ledgers, godowns, code lists, items with their batches and opening stock, and the bills
// left open from the year before. Built in memory (they grow with the square root of the
// voucher count, so they stay small) and written as the master tables of the export.
#pragma once

#include "sample/sample_random.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::sample {

struct Godown {
    std::string code;
    std::string name;
};

struct AccountGroup {
    std::string code;
    std::string name;
    std::string parent; // code of the parent group, empty for a primary group
};

// What a ledger does in the books; vouchers pick their accounts by role.
enum class LedgerRole {
    Customer,
    Supplier,
    Salesman,
    Cash,
    Bank,
    Wallet,
    Sales,
    SalesReturn,
    Purchase,
    PurchaseReturn,
    OutputCgst,
    OutputSgst,
    OutputIgst,
    InputCgst,
    InputSgst,
    InputIgst,
    Cess,
    RoundOff,
    Freight,
    OtherCharges,
    Expense,
    Capital,
    DiscountAllowed,
    RateDifference
};

// A bill still (partly) unpaid: opening bills from the year before and the credit bills of
// the year. `balance` is signed as Marg signs it: positive for a receivable (debit).
struct OpenBill {
    std::string number;
    Date date;
    Date due;
    std::int64_t balance = 0; // paise
};

struct PendingBill {
    std::string number;
    Date date;
    Date due;
    std::int64_t final = 0;       // paise, signed
    std::int64_t alreadyPaid = 0; // paise, the "itemope" part, same sign as final
};

struct Ledger {
    std::string code;
    std::string name;
    std::string group; // AccountGroup::code
    LedgerRole role = LedgerRole::Customer;
    std::int64_t opening = 0; // paise, positive for a debit balance
    bool blankOpening = false;
    Date since;
    bool billByBill = false;
    std::string drugLicence;
    std::string city, address1, address2, address3, pin;
    std::string tin, gstin, pan, contact, phone, phoneResidence, fax, mobile;
    int dueDays = 0;
    std::string salesman;  // ledger code of the party's salesman
    std::string stateCode; // two digits, empty when the party has no state remark
    std::vector<std::string> emailRemarks;
    std::vector<PendingBill> pendings; // bills before the year's start
    std::vector<OpenBill> openBills;   // mutable while vouchers are generated
};

enum class StockKind { Plain, Batches, MrpLots, Serials, Parameters };

struct Batch {
    std::string batchNo; // for MRP lots the MRP as text
    Date mfd, exp;
    std::int64_t mrp = 0, rate = 0, purchaseRate = 0; // paise per unit
    std::string myCode;                               // serial number or barcode
    std::vector<std::int64_t> opening;                // units per godown
};

struct Item {
    int code = 0;
    std::string billName, shortName, rackNo, rackNo2;
    std::string unit, unit2;
    int pack = 1;                                     // units per pack (the second unit)
    std::int64_t mrp = 0, rate = 0, purchaseRate = 0; // paise per unit
    bool blankRate = false;
    int purchaseDiscount = 0;   // percent
    int gstRate = 0;            // percent
    bool gstAsCgstOnly = false; // the rate is kept as cgst + sgst, Igst left 0
    int cessRate = 0;           // percent
    std::string groupCode, saltCode, categoryCode, hsnCode;
    std::string packing;
    StockKind kind = StockKind::Plain;
    std::vector<std::int64_t> opening; // units per godown
    std::vector<Batch> batches;
};

struct CodeName {
    std::string code;
    std::string name;
    std::string description; // the Parnam of the SaleType row
};

struct MasterData {
    std::string companyName;
    std::string companyState; // two-digit state code of the company
    Date yearStart, yearEnd;
    std::vector<Godown> godowns;
    std::vector<AccountGroup> groups;
    std::vector<Ledger> ledgers;
    std::vector<CodeName> itemGroups, salts, categories, hsnCodes;
    std::vector<Item> items;
    std::vector<std::string> paymentModeRemarks; // subdis REMARK rows: code, blank, words

    // Index of the first ledger of a role; REQUIRES: the role exists.
    std::size_t ledgerOf(LedgerRole role) const;
    std::vector<std::size_t> ledgersOf(LedgerRole role) const;
    std::size_t godownIndex(const std::string& code) const;
};

// Builds the masters for an export of about `vouchers` inventory vouchers whose financial year
// starts on 1 April of `fromYear`.
// How many items and parties to make; 0 leaves the count to the export's size.
struct MasterCounts {
    int items = 0;
    int parties = 0;
};

MasterData buildMasters(SampleRandom& random, int vouchers, int fromYear, MasterCounts counts = {});

// Writes pro, probat, order, acgroup, saletype, support and subdis into `dir`, each file's
// header dated `stamp`. Returns false and sets `error` when a file cannot be written.
bool writeMasterTables(const std::filesystem::path& dir,
                       const MasterData& masters,
                       const Date& stamp,
                       std::string& error);

} // namespace vantrel::sample
