/*
 * Registers `vantrel sample-export`, which writes a generated Marg export folder from a seed and
 * reports what it wrote. The options are copied field by field into sample::MargSampleOptions and
 * writeMargSample does the work. The console then gets the voucher counts, the time taken and one
 * record count per table file.
 */
#include "app/cli/commands.h"
#include "sample/marg_sample.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

namespace vantrel::cli {

namespace {

struct SampleExportOptions {
    std::string outDir;
    int vouchers = 200;
    std::uint64_t seed = 1;
    int fromYear = 2024;
    int items = 0;
    int parties = 0;
};

int runSampleExport(const SampleExportOptions& options) {
    sample::MargSampleOptions sampleOptions;
    sampleOptions.outDir = options.outDir;
    sampleOptions.vouchers = options.vouchers;
    sampleOptions.seed = options.seed;
    sampleOptions.fromYear = options.fromYear;
    sampleOptions.items = options.items;
    sampleOptions.parties = options.parties;
    // Only the writing is timed; option parsing and the printing below fall outside the measured
    // span.
    auto started = std::chrono::steady_clock::now();
    sample::MargSampleResult result = sample::writeMargSample(sampleOptions);
    if (!result.ok) {
        std::cerr << "vantrel sample-export: " << result.error << '\n';
        return kExitFailed;
    }
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    std::cout << "Wrote a Marg export to " << options.outDir << ": " << result.inventoryVouchers
              << " inventory and " << result.accountingVouchers << " accounting vouchers in "
              << elapsed.count() << " s\n";
    // One line per table file, in the order result.tableRows iterates.
    for (const auto& [file, rows] : result.tableRows) {
        std::cout << "  " << file << ": " << rows << " records\n";
    }
    return kExitOk;
}

} // namespace

void registerSampleCommands(CLI::App& app, Action& action) {
    auto options = std::make_shared<SampleExportOptions>();
    CLI::App* cmd = app.add_subcommand(
        "sample-export", "Write a made-up Marg export folder (all twelve tables) for demos, "
                         "tests and benchmarks");
    cmd->add_option("--out", options->outDir, "Folder to write the tables into")->required();
    // CLI11 rejects a value outside the Range before the callback runs, and capture_default_str
    // shows the default 200 in the help.
    cmd->add_option("--vouchers", options->vouchers,
                    "About this many inventory vouchers (and half as many accounting ones)")
        ->check(CLI::Range(1, 10000000))
        ->capture_default_str();
    cmd->add_option("--seed", options->seed, "Seed: the same seed writes the same files")
        ->capture_default_str();
    cmd->add_option("--from-year", options->fromYear,
                    "Financial year starting on 1 April of this year")
        ->check(CLI::Range(1901, 9998))
        ->capture_default_str();
    // --items and --parties stay 0 when not given, because a check runs only on a value actually
    // supplied. A given value must lie between 20 and 200000, or 20 and 9000 for --parties.
    cmd->add_option("--items", options->items,
                    "This many items instead of as many as the export's size usually holds")
        ->check(CLI::Range(20, 200000));
    cmd->add_option("--parties", options->parties,
                    "This many customers and suppliers (four in five customers) instead of as "
                    "many as the export's size gives")
        ->check(CLI::Range(20, 9000));
    cmd->callback([options, &action] { action = [options] { return runSampleExport(*options); }; });
}

} // namespace vantrel::cli
