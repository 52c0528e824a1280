#include "sample/marg_sample.h"

#include "sample/sample_masters.h"
#include "sample/sample_random.h"
#include "sample/sample_vouchers.h"

#include <fstream>
#include <optional>
#include <system_error>

namespace vantrel::sample {

namespace {

// Every table of an export, in the order the converter reads them.
constexpr const char* kTableFiles[] = {"support.dbf", "acgroup.dbf", "saletype.dbf", "pro.dbf",
                                       "probat.dbf",  "order.dbf",   "pendings.dbf", "mdis.dbf",
                                       "dis.dbf",     "subdis.dbf",  "gledger.dbf",  "pend.dbf"};

// The record count of a dBASE header: four bytes, least significant first, at offset 4.
std::optional<std::size_t> headerRecordCount(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[8] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(header[4]) | static_cast<std::size_t>(header[5]) << 8 |
           static_cast<std::size_t>(header[6]) << 16 | static_cast<std::size_t>(header[7]) << 24;
}

} // namespace

MargSampleResult writeMargSample(const MargSampleOptions& options) {
    MargSampleResult result;
    if (options.vouchers < 1 || options.fromYear <= 1900 || options.fromYear >= 9999) {
        result.error = "the voucher count must be at least 1 and the year between 1901 and 9998";
        return result;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (ec) {
        result.error = "cannot create " + options.outDir.string() + ": " + ec.message();
        return result;
    }
    SampleRandom random(options.seed);
    MasterData masters = buildMasters(random, options.vouchers, options.fromYear,
                                     MasterCounts{options.items, options.parties});
    // Headers carry the year's last day rather than today, so reruns give identical files.
    const Date stamp = masters.yearEnd;
    VoucherCounts counts;
    if (!writeVoucherTables(options.outDir, masters, random, options.vouchers, stamp, counts,
                            result.error)) {
        return result;
    }
    // Masters go after the vouchers only on disk; they were all drawn before the first voucher.
    if (!writeMasterTables(options.outDir, masters, stamp, result.error)) {
        return result;
    }
    result.ok = true;
    result.inventoryVouchers = counts.inventoryVouchers;
    result.accountingVouchers = counts.accountingVouchers;
    // The counts come from the headers just written, so every table is listed, and listed as
    // it stands on disk.
    for (const char* file : kTableFiles) {
        const std::optional<std::size_t> rows = headerRecordCount(options.outDir / file);
        if (!rows) {
            result.ok = false;
            result.error = std::string(file) + " could not be read back";
            return result;
        }
        result.tableRows.emplace_back(file, *rows);
    }
    return result;
}

} // namespace vantrel::sample
