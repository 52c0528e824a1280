// What a new Pelm company holds before anything is imported: the standard account groups,
// ledgers, bill sundries, material centre, GST tax categories, sale and purchase types and
// voucher series, and the engine's country and state tables.
#pragma once

#include "target/engine.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel::reference_engine {

struct SeededMaster {
    target::MasterType type;
    std::string_view name;
    std::string_view parent; // parent account group; empty for a primary group or other kinds
    bool additive = false;   // a bill sundry that adds to the bill (taxes, rounding up)
};

// Every master a new company starts with, parents before children. The GST tax categories are
// listed separately because only a GST company holds them.
std::span<const SeededMaster> standardMasters();
std::span<const SeededMaster> gstTaxCategories();

// The voucher types that have a "Main" series in every company.
std::span<const target::VoucherType> voucherTypesWithMainSeries();

// Root element name of a voucher document of that type; empty for a type the engine does not
// take as a document.
std::string_view voucherElementName(target::VoucherType type);

// True for the voucher types that move stock (their postings need not balance).
bool isInventoryVoucher(target::VoucherType type);

// Root element name of a master record of that type; empty for a type the engine does not save.
std::string_view masterElementName(target::MasterType type);

// Display name of a master type in error texts ("Account Group").
std::string_view masterKindName(target::MasterType type);

// The state table: two-digit code by state name, without regard to case; empty when unknown.
std::string_view stateTaxCode(std::string_view stateName);

// 0 when the country is unknown; India is 1 and Nepal 3.
std::int16_t countryCode(std::string_view countryName);

} // namespace vantrel::reference_engine
