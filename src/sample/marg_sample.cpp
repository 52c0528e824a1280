#include "sample/marg_sample.h"

#include "sample/sample_masters.h"
#include "sample/sample_random.h"
#include "sample/sample_vouchers.h"

#include <system_error>

namespace vantrel::sample {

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
    MasterData masters = buildMasters(random, options.vouchers, options.fromYear);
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
    std::size_t batches = 0;
    std::size_t pendings = 0;
    for (const Item& item : masters.items) {
        batches += item.batches.size();
    }
    for (const Ledger& l : masters.ledgers) {
        pendings += l.pendings.size();
    }
    result.tableRows = {{"pro.dbf", masters.items.size()},
                        {"probat.dbf", batches},
                        {"order.dbf", masters.ledgers.size()},
                        {"acgroup.dbf", masters.groups.size()},
                        {"saletype.dbf", masters.godowns.size() + masters.itemGroups.size() +
                                             masters.salts.size() + masters.categories.size() +
                                             masters.hsnCodes.size()},
                        {"pendings.dbf", pendings},
                        {"mdis.dbf", counts.inventoryVouchers},
                        {"dis.dbf", counts.itemLines},
                        {"gledger.dbf", counts.postings},
                        {"pend.dbf", counts.billReferences}};
    return result;
}

} // namespace vantrel::sample
