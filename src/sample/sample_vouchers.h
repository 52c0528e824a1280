// The vouchers of a sample Marg export: inventory vouchers (mdis headers, dis item lines) with
// their ledger postings (gledger) and bill references (pend), and the accounting vouchers that
// live in gledger alone. Records stream straight to the four tables as they are made.
#pragma once

#include "sample/sample_masters.h"
#include "sample/sample_random.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace vantrel::sample {

struct VoucherCounts {
    std::size_t inventoryVouchers = 0;
    std::size_t accountingVouchers = 0;
    std::size_t itemLines = 0;
    std::size_t postings = 0;
    std::size_t billReferences = 0;
};

// Writes mdis, dis, gledger and pend into `dir`: about `vouchers` inventory vouchers and half
// as many accounting vouchers, dated in the masters' financial year. Updates the open bills of
// the ledgers as bills are raised and settled. Returns false and sets `error` when a table
// cannot be written.
bool writeVoucherTables(const std::filesystem::path& dir,
                        MasterData& masters,
                        SampleRandom& random,
                        int vouchers,
                        const Date& stamp,
                        VoucherCounts& counts,
                        std::string& error);

} // namespace vantrel::sample
