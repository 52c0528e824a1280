// Writes a complete, made-up Marg export folder: the twelve dBASE tables the converter reads,
// for one trading company and one financial year, at any size. Demos, tests and benchmarks
// use it in place of real exports, which cannot be shipped. The books are consistent: every
// voucher's postings balance to the paisa and bill totals follow from their lines, charges
// and taxes, so a conversion can be proved by comparing the books before and after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::sample {

struct MargSampleOptions {
    std::filesystem::path outDir; // created when missing; existing tables are overwritten
    int vouchers = 200;           // about this many inventory vouchers, half as many accounting
    std::uint64_t seed = 1;       // the same seed and options give the same bytes
    int fromYear = 2024;          // the financial year runs 1 April fromYear - 31 March
    int items = 0;                // 0: as many as an export of this size usually holds
    int parties = 0;              // customers and suppliers; 0: as the export's size gives
};

struct MargSampleResult {
    bool ok = false;
    std::string error; // what failed and on which file, when !ok
    std::size_t inventoryVouchers = 0;
    std::size_t accountingVouchers = 0;
    std::vector<std::pair<std::string, std::size_t>> tableRows; // file name, records
};

// Writes the export. REQUIRES: vouchers >= 1, 1900 < fromYear < 9999. A failure (the folder
// cannot be made, a file cannot be written) comes back as !ok with the reason; nothing throws.
MargSampleResult writeMargSample(const MargSampleOptions& options);

} // namespace vantrel::sample
