// Voucher benchmark: a generated export of N inventory vouchers (about ten item lines each) and
// N/2 accounting vouchers, its masters imported into a fresh reference company, then the
// inventory voucher phase and the accounting voucher phase after it, each timed.
//
//   inventory_vouchers_bench [VOUCHERS] [EXPORT_FOLDER]
//
// Writes the export into EXPORT_FOLDER unless it already holds one (default: a fresh folder
// under the temporary folder, removed at the end). Prints the vouchers saved, refused and failed,
// the phase's seconds and pace with the share the engine's saves took, and the process's peak
// resident memory.
#include "bench_support.h"
#include "conversion/conversion_context.h"
#include "masters/account_groups.h"
#include "masters/items.h"
#include "masters/ledgers.h"
#include "masters/material_centres.h"
#include "masters/sale_purchase_types.h"
#include "reference_engine/admin.h"
#include "reference_engine/reference_engine.h"
#include "sample/marg_sample.h"
#include "target/company_settings.h"
#include "vouchers/accounting_vouchers.h"
#include "vouchers/inventory_vouchers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using vantrel::bench::BenchRun;
using vantrel::bench::Clock;
using vantrel::bench::peakResidentMegabytes;
using vantrel::bench::TimedPort;

namespace fs = std::filesystem;

} // namespace

int main(int argc, char** argv) {
    using namespace vantrel;
    // Used only when the export is written. An export already in the folder keeps its own voucher
    // count, whatever this argument says.
    const int vouchers = argc > 1 ? std::atoi(argv[1]) : 100'000;
    // Only the folder the program picked itself is removed at the end.
    const bool ownFolder = argc <= 2;
    const fs::path folder =
        ownFolder ? fs::temp_directory_path() / ("inventory_bench_" + std::to_string(getpid()))
                  : fs::path(argv[2]);
    const fs::path exportFolder = folder / "marg";
    // The presence of mdis.dbf alone is taken to mean a complete export, and generation is
    // skipped.
    if (!fs::exists(exportFolder / "mdis.dbf")) {
        sample::MargSampleOptions options;
        options.outDir = exportFolder;
        options.vouchers = vouchers;
        // A fixed seed, so every run that writes the export generates it from the same seed.
        options.seed = 7;
        const sample::MargSampleResult written = sample::writeMargSample(options);
        if (!written.ok) {
            std::fprintf(stderr, "%s\n", written.error.c_str());
            return 1;
        }
    }
    // The company folder is named after the process id and cleared first. It is removed at the end
    // even when EXPORT_FOLDER was given.
    const fs::path home = folder / ("pelm_" + std::to_string(getpid()));
    fs::remove_all(home);
    BenchRun run(exportFolder, home, "Maharashtra");
    if (!run.ok) {
        return 1;
    }
    conversion::ConversionContext& context = run.context;
    TimedPort& port = run.port;
    // Matches the financial year from April 2024 in which BenchRun creates the company.
    context.settings.fromDate = {2024, 4, 1};
    context.settings.toDate = {2025, 3, 31};
    // The mastersSeconds figure covers all five master steps in this order: material centres,
    // account groups, items, ledgers, then sale and purchase types.
    const Clock::time_point mastersStart = Clock::now();
    masters::importMaterialCentres(context);
    masters::importAccountGroups(context);
    masters::importItems(context);
    masters::importLedgers(context);
    masters::createSaleAndPurchaseTypes(context);
    const double mastersSeconds =
        std::chrono::duration<double>(Clock::now() - mastersStart).count();
    // Clearing the log and zeroing the port's totals keeps master saves out of the voucher
    // figures.
    context.log.clear();
    port.saveSeconds = 0;
    port.bytes = 0;

    const Clock::time_point start = Clock::now();
    const conversion::ImportCounts counts = vouchers::importInventoryVouchers(context);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("masters in %.3f s; %zu inventory vouchers read, %zu saved, %zu refused, %zu "
                "failed\n",
                mastersSeconds, counts.read, counts.saved, counts.refused, counts.failed);
    // The pace divides vouchers read, not saved, so refused and failed vouchers count toward it.
    std::printf("inventory phase %.3f s (%.0f vouchers/s), of which the engine's saves %.3f s "
                "(%.1f MB of XML); peak RSS %.1f MB\n",
                seconds, static_cast<double>(counts.read) / seconds, port.saveSeconds,
                static_cast<double>(port.bytes) / 1e6, peakResidentMegabytes());
    // Zeroed again so the accounting figures stand alone. The log is not cleared, so it covers
    // both voucher phases.
    port.saveSeconds = 0;
    port.bytes = 0;
    const Clock::time_point accountingStart = Clock::now();
    const conversion::ImportCounts accounting = vouchers::importAccountingVouchers(context);
    const double accountingSeconds =
        std::chrono::duration<double>(Clock::now() - accountingStart).count();
    std::printf("%zu accounting vouchers read, %zu saved, %zu refused, %zu failed\n",
                accounting.read, accounting.saved, accounting.refused, accounting.failed);
    std::printf("accounting phase %.3f s (%.0f vouchers/s), of which the engine's saves %.3f s "
                "(%.1f MB of XML); whole voucher phase %.3f s; peak RSS %.1f MB\n",
                accountingSeconds, static_cast<double>(accounting.read) / accountingSeconds,
                port.saveSeconds, static_cast<double>(port.bytes) / 1e6,
                seconds + accountingSeconds, peakResidentMegabytes());
    // The count goes to stdout and the entries to stderr, so they can be separated.
    std::printf("%zu log entries\n", context.log.entries().size());
    for (const conversion::LogEntry& entry : context.log.entries()) {
        std::fprintf(stderr, "%s\n", entry.text.c_str());
    }
    // Detached before the engine closes, so the context does not refer to a port whose engine is
    // closed.
    context.engine = nullptr;
    run.engine.CloseDB();
    fs::remove_all(home);
    if (ownFolder) {
        fs::remove_all(folder);
    }
    // Exit status 1 if either voucher phase refused or failed any voucher.
    return counts.refused + counts.failed + accounting.refused + accounting.failed == 0 ? 0 : 1;
}
