// Item import benchmark: an export of 20,000 items, each with opening stock at five material
// centres held in two batches, imported into a fresh reference company under one stock-tracking
// preference.
//
//   items_bench [none|batch|mrp|serial|param] [ITEMS] [EXPORT_FOLDER]
//
// Writes the export into EXPORT_FOLDER unless it already holds one (default: a fresh folder
// under the temporary folder, removed at the end), creates a company beside it, imports the
// material centres, has the store load `pro`, `probat` and `SaleType`, then times the item phase
// alone. Prints the items saved, refused and failed, the seconds the tables took to load, the
// item phase's seconds and pace with the share the engine's saves took, and the process's peak
// resident memory. Batch numbers are
// prices, so that every preference reads every batch.
#include "bench_support.h"
#include "conversion/conversion_context.h"
#include "masters/items.h"
#include "masters/material_centres.h"
#include "reference_engine/admin.h"
#include "reference_engine/reference_engine.h"
#include "sample/sample_tables.h"
#include "target/company_settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using vantrel::bench::BenchRun;
using vantrel::bench::Clock;
using vantrel::bench::peakResidentMegabytes;
using vantrel::bench::processCpuSeconds;
using vantrel::bench::TimedPort;

namespace fs = std::filesystem;

using vantrel::source::DbfWriter;

// Material centre codes. Their number also sets how many per-centre opening columns proFields and
// probatFields lay out.
const std::vector<std::string> kCentres = {"G1", "G2", "G3", "G4", "G5"};
constexpr int kBatchesPerItem = 2;

// Prints the writer's error and returns false when the table cannot be completed.
bool finish(DbfWriter& writer, const fs::path& file) {
    if (!writer.finish()) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), writer.error().c_str());
        return false;
    }
    return true;
}

// Writes SaleType, pro and probat for items 1..items. Returns false at the first table that fails
// to finish.
bool writeExport(const fs::path& folder, int items) {
    using namespace vantrel::sample;
    fs::create_directories(folder);
    {
        const fs::path file = folder / "SaleType.dbf";
        // Each row fills code, group, name and parnam in that order.
        DbfWriter w(file, saleTypeFields());
        const auto row = [&w](const std::string& code, const char* group, const std::string& name,
                              const std::string& parnam) {
            w.setText(0, code);
            w.setText(1, group);
            w.setText(2, name);
            w.setText(3, parnam);
            w.addRecord();
        };
        // One GODWON row per centre, with its name in parnam, plus a "W" row.
        for (const std::string& code : kCentres) {
            row(code, "GODWON", "", "Godown " + code);
        }
        row("W", "GODWON", "", "WHOLE");
        // g runs 1..20, the same range as group = 1 + i % 20, so every IG, SL, CT and HS code an
        // item refers to has a row here. HS names run from 30049001 to 30049020.
        for (int g = 1; g <= 20; ++g) {
            row("IG" + std::to_string(g), "ZZZZZZ", "GROUP " + std::to_string(g), "");
            row("HS" + std::to_string(g), "COMMCD", std::to_string(30049000 + g), "");
            row("SL" + std::to_string(g), "SALT", "SALT " + std::to_string(g), "");
            row("CT" + std::to_string(g), "CATEGO", "CATEGORY " + std::to_string(g), "");
        }
        if (!finish(w, file)) {
            return false;
        }
    }
    // Both writers stay open through the loop. Each item adds kBatchesPerItem probat rows and one
    // pro row.
    const fs::path proFile = folder / "pro.dbf";
    const fs::path batFile = folder / "probat.dbf";
    DbfWriter pro(proFile, proFields(kCentres));
    DbfWriter bat(batFile, probatFields(kCentres));
    for (int i = 1; i <= items; ++i) {
        const std::string name = "BENCH ITEM " + std::to_string(100000 + i);
        const std::string group = std::to_string(1 + i % 20);
        // Ranges over 100..999; item 1 gets 101.
        const std::int64_t rate = 100 + i % 900; // paise
        std::int64_t opening = 0;
        std::vector<std::int64_t> atCentre(kCentres.size(), 0);
        for (int b = 0; b < kBatchesPerItem; ++b) {
            // Item 1 gets 202 for batch 0 and 302 for batch 1, written as "2.02" and "3.02". Each
            // batch number is therefore its MRP, and an item's two batch numbers differ.
            const std::int64_t mrp = rate * 2 + b * 100;
            char mrpText[32];
            std::snprintf(mrpText, sizeof mrpText, "%lld.%02lld", static_cast<long long>(mrp / 100),
                          static_cast<long long>(mrp % 100));
            bat.setText(kBatBatchNo, mrpText);
            bat.setText(kBatBillName, name);
            bat.setFixed(kBatPRate, rate, 2);
            bat.setDate(kBatMfd, 2024, 1 + b, 15);
            bat.setDate(kBatExp, 2026, 1 + b, 15);
            bat.setFixed(kBatMrp, mrp, 2);
            bat.setFixed(kBatRateA, rate + rate / 4, 2);
            bat.setText(kBatMyCode, "BC" + std::to_string(i) + "-" + std::to_string(b));
            bat.setNumber(kBatCode, i);
            bat.setText(kBatPacking, "10 PCS PER BOX");
            bat.setText(kBatUnit, "PCS");
            std::int64_t units = 0;
            for (std::size_t c = 0; c < kCentres.size(); ++c) {
                // Cycles through 10..70. For item 1, batch 0 gets 20, 30, 40, 50, 60 at the five
                // centres (total 200), and batch 1 gets 30..70 (total 250).
                const std::int64_t quantity = 10 * (1 + (i + b + static_cast<int>(c)) % 7);
                bat.setFixed(kBatFirstOpeningColumn + c, quantity, 0);
                // atCentre sums both batches per centre, so pro's centre columns equal the batch
                // rows added up. For item 1, centre G1 holds 20 + 30 = 50.
                atCentre[c] += quantity;
                units += quantity;
            }
            bat.setFixed(kBatOpening, units, 0);
            bat.addRecord();
            // The item's opening is the sum over its batches: 200 + 250 = 450 for item 1.
            opening += units;
        }
        pro.setNumber(kProCode, i);
        pro.setText(kProName, "BI" + std::to_string(i));
        pro.setText(kProBillName, name);
        pro.setText(kProRackNo, "R" + std::to_string(i % 40));
        pro.setText(kProUnit, "PCS");
        pro.setText(kProUnit2, "BOX");
        pro.setFixed(kProMrp, rate * 2, 2);
        pro.setFixed(kProRateA, rate + rate / 4, 2);
        pro.setFixed(kProPRate, rate, 2);
        pro.setNumber(kProPurDis, 0);
        pro.setFixed(kProOpening, opening, 0);
        // Items with i % 7 == 0 take the 28, 1400 and 12 values below; all other items take 18,
        // 900 and 0.
        pro.setNumber(kProIgst, i % 7 == 0 ? 28 : 18);
        pro.setNumber(kProPack, 10);
        pro.setText(kProGcode, "IG" + group);
        pro.setText(kProGcode3, "SL" + group);
        pro.setText(kProGcode5, "CT" + group);
        pro.setText(kProGcode6, "HS" + group);
        pro.setText(kProPacking, "10 PCS PER BOX");
        pro.setNumber(kProSalsc, i % 7 == 0 ? 12 : 0);
        pro.setFixed(kProCgst, i % 7 == 0 ? 1400 : 900, 2);
        pro.setFixed(kProSgst, i % 7 == 0 ? 1400 : 900, 2);
        for (std::size_t c = 0; c < kCentres.size(); ++c) {
            pro.setFixed(kProFirstOpeningColumn + c, atCentre[c], 0);
        }
        pro.addRecord();
    }
    // pro is finished first. Because of &&, probat is not finished when pro fails.
    return finish(pro, proFile) && finish(bat, batFile);
}

} // namespace

int main(int argc, char** argv) {
    using namespace vantrel;
    // With no argument the batch-wise preference is used.
    const std::string stock = argc > 1 ? argv[1] : "batch";
    const int items = argc > 2 ? std::atoi(argv[2]) : 20'000;
    const bool ownFolder = argc <= 3;
    const fs::path folder =
        ownFolder ? fs::temp_directory_path() / ("items_bench_" + std::to_string(getpid()))
                  : fs::path(argv[3]);
    // altUnit and mainUnitIsUnit1 apply in every mode. At most one stock flag is set, and "none"
    // leaves all four off.
    conversion::ImportPreferences preferences;
    preferences.altUnit = true;
    preferences.mainUnitIsUnit1 = true;
    if (stock == "batch") {
        preferences.batchWise = true;
    } else if (stock == "mrp") {
        preferences.mrpWise = true;
    } else if (stock == "serial") {
        preferences.serialNoWise = true;
    } else if (stock == "param") {
        preferences.paramWise = true;
    } else if (stock != "none") {
        std::fprintf(stderr, "usage: items_bench [none|batch|mrp|serial|param] [ITEMS] [FOLDER]\n");
        return 2;
    }

    const fs::path exportFolder = folder / "marg";
    // An existing pro.dbf is reused as it stands, so ITEMS then has no effect.
    if (!fs::exists(exportFolder / "pro.dbf") && !writeExport(exportFolder, items)) {
        return 1;
    }
    const fs::path home = folder / ("pelm_" + std::to_string(getpid()));
    fs::remove_all(home);
    BenchRun run(exportFolder, home);
    if (!run.ok) {
        return 1;
    }
    conversion::ConversionContext& context = run.context;
    TimedPort& port = run.port;
    // Set before the first import so material centres and items are both read under the chosen
    // preference.
    context.preferences = preferences;
    masters::importMaterialCentres(context);
    // Zeroed after the material centre saves, so only item saves are counted.
    port.saveSeconds = 0;
    port.bytes = 0;

    // Loading these tables up front keeps load time in its own figure and out of the item phase.
    const Clock::time_point loadStart = Clock::now();
    for (const char* table : {"pro", "probat", "SaleType"}) {
        context.store.loadTable(table);
    }
    const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();

    const Clock::time_point start = Clock::now();
    // CPU time covers the whole process, engine saves included, so it can be set beside the wall
    // seconds.
    const double cpuStart = processCpuSeconds();
    const conversion::ImportCounts counts = masters::importItems(context);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuSeconds = processCpuSeconds() - cpuStart;

    std::printf("stock %s: %zu items read, %zu saved, %zu refused, %zu failed\n", stock.c_str(),
                counts.read, counts.saved, counts.refused, counts.failed);
    std::printf("tables loaded in %.3f s; item phase %.3f s wall, %.3f s CPU (%.0f items/s), of "
                "which the engine's saves %.3f s (%.1f MB of XML); peak RSS %.1f MB\n",
                loadSeconds, seconds, cpuSeconds, static_cast<double>(counts.read) / seconds,
                port.saveSeconds, static_cast<double>(port.bytes) / 1e6, peakResidentMegabytes());
    // Only the first entry is printed; the full log is not written out.
    if (!context.log.isBlank()) {
        std::printf("first log entry: %s\n", context.log.entries().front().text.c_str());
    }
    context.engine = nullptr;
    run.engine.CloseDB();
    fs::remove_all(home);
    if (ownFolder) {
        fs::remove_all(folder);
    }
    // Exit status 1 if any item was refused or failed.
    return counts.refused + counts.failed == 0 ? 0 : 1;
}
