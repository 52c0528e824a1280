// The four fixed tax types the inventory vouchers name: a local and a central sale type and a
// local and a central purchase type, each for GST with several rates on one voucher, the tax
// carried by bill sundries.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/record_pipeline.h"
#include "target/engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::masters {

inline constexpr std::string_view kLocalMultiRateType = "Local-MultiRate Consolidated";
inline constexpr std::string_view kCentralMultiRateType = "Central-MultiRate Consolidated";
// The types a company holds of its own for vouchers whose rates include the tax.
inline constexpr std::string_view kLocalTaxIncludedType = "Local-TaxIncl.";
inline constexpr std::string_view kCentralTaxIncludedType = "Central-TaxIncl.";

struct FixedTypeRecord {
    target::MasterType type; // sale type (13) or purchase type (14)
    std::string name;
    std::string xml; // exactly as the engine receives it
};

// The records in the order they are sent: sale types 1221 and 1232, purchase types 1244 and
// 1254. The records do not depend on the export or the company.
const std::vector<FixedTypeRecord>& fixedTypeRecords();

// Sends the four records without asking whether the company has them, so a company that has
// them (a second run) refuses each. A refusal is logged as "ST Name : <name> - <message>" or
// "PT Name : <name> - <message>", ending in CR LF instead of the entry separator.
// REQUIRES: context.engine connected to the target company.
// Throws std::runtime_error when there is no engine or the engine raises an error: the run's
// catch around the importer logs it (this creator traps nothing itself).
conversion::ImportCounts createSaleAndPurchaseTypes(conversion::ConversionContext& context);

} // namespace vantrel::masters
