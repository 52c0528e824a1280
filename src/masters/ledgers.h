// The ledger importer: one Pelm account (master type 2) per Marg party of `[order]`, with its
// print name, parent group, opening balance, broker, address block, tax numbers, state, drug
// licence, contact numbers, credit days, opening bills and, for duty ledgers, tax type. As it
// goes it records each code's Pelm ledger name and Marg parent group for the voucher importers.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/record_pipeline.h"
#include "masters/ledger_opening_bills.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::masters {

enum class LedgerMode {
    // Every code of the ledger code set, with progress, filling the ledger names cache.
    Full,
    // Only the given codes (the payment-mode ledgers the configuration step needs first),
    // without progress and without touching the ledger names cache.
    Selected,
};

inline constexpr std::string_view kLedgerAlertTitle = "Feature Alert!";
inline constexpr std::string_view kAccountNotesAlert =
    "Kindly enable maintain notes with master from Accounts configurations in Pelm in order to "
    "view complete ledger name in notes in accounts master";
inline constexpr std::string_view kDrugLicenceAlert =
    "Kindly enable maintain drug license from Inventory configurations in Pelm in order to "
    "import drug lic no in accounts master";
inline constexpr std::string_view kLedgerProgressPrefix = "Importing Ledgers(";

// Imports the ledgers. In full mode the codes are the ledger code set of `[order]` (built here;
// a party with a code and a blank name is logged "Error: Blank Ledger Name found " by it), in
// selected mode `selectedCodes` in their order (codes as read, each once).
//
// Each code: its first `[order]` row in export-file order is read, decided, built and handed to
// the engine. Repeated names get "#" suffixes counted over this call's codes in their order,
// exactly as the voucher ledger cache names them. The ledger groups cache gains each code's
// Marg group (first entry kept), and in full mode the ledger names cache each code's name,
// whether or not the engine accepts the ledger. Each salesman named by `Mr` becomes a broker
// once per call.
//
// Alerts (title kLedgerAlertTitle, exclamation icon, each at most once per call): the notes
// alert at the start when the company keeps no notes with account masters, the drug-licence
// alert at the first licence number when the company keeps none. Both records are still sent
// in full.
//
// Log entries: a refused ledger "Ledger Name : <name> - <engine's message>_"; a refused broker
// "Salesman Name : ..." (the ledger is still sent naming it); an error inside one code (a
// failed query, a value that is not a number, a code `[order]` lacks, an engine that raises)
// "RTE error while importing  <full name>[ledger]: <description>_", and the next code follows;
// an error before the loop (the code set cannot be read) "RTE while importing ledgers
// <description>_", ending the call.
//
// REQUIRES: ctx.store open and ctx.engine connected to the company (its company object loaded).
// Never throws.
conversion::ImportCounts importLedgers(conversion::ConversionContext& ctx,
                                       LedgerMode mode = LedgerMode::Full,
                                       const std::vector<std::string>& selectedCodes = {});

// --- The decisions over one row, pure ----------------------------------------------------------

// The state of a two-digit Indian state code ("27" -> "MAHARASHTRA"); "" for any other code.
std::string_view stateNameForCode(std::string_view code);

// The state code in a `SUPPORT` state remark (PCode 15): the remark trimmed, its last five
// characters trimmed again, and of those the last two.
std::string stateCodeFromRemark(std::string_view remark);

// The e-mail among `SUPPORT` remarks (PCode 0), in order: the first trimmed remark holding "@",
// up to its first blank; "" when none holds one.
std::string emailFromRemarks(const std::vector<std::string>& remarks);

// The text of <OPBal> for `OPNING` as read: a non-zero number with its sign reversed, in decimal
// text (Marg 1500 -> "-1500", -250.5 -> "250.5"); a zero as read ("0", "0.00"); a blank as "0",
// so a party without a balance is still imported. Throws rules::ValueError for a text that is
// not a number.
std::string openingBalanceText(std::string_view opning);

// The tax type of a ledger under `parentGroup` (after the mapping): only under exactly "Duties &
// Taxes", the first of "CGST", "SGST", "IGST" the name holds, in capitals; otherwise "".
std::string taxTypeFor(std::string_view parentGroup, std::string_view ledgerName);

// True when `rate` is "Y" once trimmed, in either case.
bool keepsBillByBill(std::string_view rate);

// The record as the engine receives it. Texts are record values (brokers.h recordValue).
struct LedgerRecord {
    std::string name;
    std::string printName;
    std::string parentGroup;
    std::string openingBalance;
    std::string brokerName; // "" for no broker
    std::string notes;
    std::string address1, address2, address3;
    std::string pinCode;
    std::string email;
    std::string tinNo;
    std::string gstNo;
    std::string itPan;
    std::string stateName;
    std::string dlNo;
    std::string date; // "dd-mm-yyyy" or ""
    std::string city;
    std::string contact;
    std::string telNo;
    std::string telNoRes;
    std::string fax;
    std::string mobile;
    bool billByBill = false;
    OpeningBillBlock openingBills; // used only with billByBill
    std::string creditDays;
    std::string taxType; // "" for none
};

// The <Account> record, element by element in the engine's order, as one line of XML.
std::string ledgerXml(const LedgerRecord& record);

} // namespace vantrel::masters
