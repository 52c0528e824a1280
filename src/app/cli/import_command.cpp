/*
 * Implements the "import" subcommand. CLI11 fills an ImportOptions, which is checked and turned
 * into RunSettings plus the HeadlessAnswers that stand in for a user's clicks. runImport then
 * drives the whole conversion through a HeadlessUserInterface. Afterwards the command prints the
 * stage timings and a count of log entries by kind, writes the summary, mapping and refusal files
 * that were asked for, and turns the outcome into an exit status. A dry run first redirects the
 * data path to a scratch copy of the company. parseDate sits outside the anonymous namespace, so
 * other code can use it.
 */
#include "app/cli/commands.h"
#include "app/cli/headless_ui.h"
#include "app/engine_factory.h"
#include "app/import_run.h"
#include "app/pelm_installation.h"
#include "app/scratch_company.h"
#include "conversion/conversion_context.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

namespace {

// Gregorian rule: 2024 and 2000 are leap years, and 1900 is not.
bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

// Accepts exactly DD-MM-YYYY. The length check rejects short forms such as 1-4-2023, the dash
// checks reject 01/04/2023, and any malformed or impossible date gives nullopt.
std::optional<target::CalendarDate> parseDate(const std::string& text) {
    int day = 0, month = 0, year = 0;
    char dash1 = 0, dash2 = 0;
    if (text.size() != 10 ||
        std::sscanf(text.c_str(), "%2d%c%2d%c%4d", &day, &dash1, &month, &dash2, &year) != 5 ||
        dash1 != '-' || dash2 != '-') {
        return std::nullopt;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets a 29th day only in a leap year: 29-02-2024 passes, while 29-02-2023 fails
    // because 29 > 28 + 0.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0)) {
        return std::nullopt;
    }
    return target::CalendarDate{year, month, day};
}

namespace {

// CLI11 fills these while parsing; an empty string or a false flag means the option was not given.
struct ImportOptions {
    std::string margFolder;
    std::string companyCode;
    std::string year;
    std::string pelmHome;
    std::string pelmData;
    std::string from;
    std::string to;
    bool masters = false;
    bool vouchers = false;
    std::string stock;
    bool altUnit = false;
    std::string mainUnit;
    std::string voucherNumber;
    std::string mapGroups;
    bool confirmState = false;
    std::string logFile;
    std::string engine;
    std::string enginePrefix;
    bool timings = false;
    std::string summaryFile;
    std::string refusalsFile;
    bool dryRun = false;
    bool keepCopy = false;
};

// The preference options go through the dialog's own model and its save check, as a user's
// clicks would; an empty optional means no preference option was given.
std::optional<app::ImportPreferences> preferencesFromOptions(const ImportOptions& o,
                                                             std::string& error) {
    // Four options count as preferences. Any one of them makes the result non-empty, and the
    // settings for options that were not given are left as the model starts them.
    if (o.stock.empty() && !o.altUnit && o.mainUnit.empty() && o.voucherNumber.empty()) {
        return std::nullopt;
    }
    app::PreferencesDialogModel model;
    static const std::map<std::string, app::StockTracking> kStock = {
        {"none", app::StockTracking::None},
        {"batch", app::StockTracking::Batch},
        {"mrp", app::StockTracking::Mrp},
        {"serial", app::StockTracking::SerialNo},
        {"param", app::StockTracking::Param}};
    if (!o.stock.empty()) {
        // at cannot throw here, because the IsMember check on --stock admits only the five keys of
        // kStock.
        model.selectStockTracking(kStock.at(o.stock));
    }
    if (o.altUnit) {
        model.selectAltUnit(true);
    }
    // unit1 makes kUnit1 the main unit and kUnit2 the alternate, unit2 swaps them, and with no
    // option both texts stay as the model has them.
    if (o.mainUnit == "unit1") {
        model.setMainUnitText(std::string(app::kUnit1));
        model.setAltUnitText(std::string(app::kUnit2));
    } else if (o.mainUnit == "unit2") {
        model.setMainUnitText(std::string(app::kUnit2));
        model.setAltUnitText(std::string(app::kUnit1));
    }
    if (!o.voucherNumber.empty()) {
        // "entry" selects the entry number; "party", the only other value the option admits,
        // passes false.
        model.selectVoucherNumberFromEntryNo(o.voucherNumber == "entry");
    }
    app::ImportPreferences preferences;
    // save reports a refusal as a non-empty message. Both a refusal and "no options given" return
    // nullopt, so the caller must check this message to tell them apart.
    error = model.save(preferences);
    if (!error.empty()) {
        return std::nullopt;
    }
    return preferences;
}

// One line a stage, tab-separated, so that benchmarks can read them back.
void printTimings(const std::vector<app::StageTime>& stages, std::FILE* out) {
    std::fprintf(out, "Stage times (stage, wall s, cpu s):\n");
    double wall = 0;
    double cpu = 0;
    for (const app::StageTime& t : stages) {
        std::fprintf(out, "  %s\t%.3f\t%.3f\n", t.stage.c_str(), t.wallSeconds, t.cpuSeconds);
        // The Total line is the sum of the stage figures; for example, stages of 1.2 s and 0.8 s
        // wall time give 2.000.
        wall += t.wallSeconds;
        cpu += t.cpuSeconds;
    }
    std::fprintf(out, "  Total\t%.3f\t%.3f\n", wall, cpu);
}

void printSummary(const conversion::ConversionContext& ctx, std::FILE* out) {
    std::map<conversion::RecordKind, std::size_t> counts = ctx.log.countByKind();
    if (counts.empty()) {
        std::fprintf(out, "Conversion log: no entries\n");
        return;
    }
    std::fprintf(out, "Conversion log entries:\n");
    // std::map orders the kinds by value, so the lines come in the same order on every run.
    for (const auto& [kind, count] : counts) {
        std::string_view name = conversion::kindName(kind);
        std::fprintf(out, "  %-20.*s %zu\n", static_cast<int>(name.size()), name.data(), count);
    }
}

bool writeText(const std::filesystem::path& file, const std::string& text) {
    // The stream is closed before its state is checked, so a failed open, a failed write and a
    // failure while flushing on close all end up as the same false result.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "vantrel import: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

// The mapping goes beside the summary, named after it, so that one folder may hold the records
// of several runs.
std::filesystem::path mappingFileFor(const std::filesystem::path& summaryFile) {
    std::filesystem::path mapping = summaryFile;
    // Keeps the folder and swaps the name: out/run1.json gives out/run1-mapping.csv.
    mapping.replace_filename(summaryFile.stem().string() + "-mapping.csv");
    return mapping;
}

// What the run did, printed and written where the options ask; false when a file could not be
// written.
bool reportRun(const ImportOptions& o, const app::RunResult& result,
               const conversion::ConversionContext& ctx) {
    // The summary table always goes to standard output, whether or not any files were asked for.
    std::fputs(conversion::summaryTable(result.summary).c_str(), stdout);
    bool ok = true;
    if (!o.summaryFile.empty()) {
        // writeText comes first in each &&, so every file is still tried after an earlier write
        // failed; ok only remembers that one did.
        ok = writeText(o.summaryFile, conversion::summaryJson(result.summary)) && ok;
        const std::filesystem::path mapping = mappingFileFor(o.summaryFile);
        ok = writeText(mapping, conversion::mappingCsv(result.mapping)) && ok;
    }
    if (!o.refusalsFile.empty()) {
        ok = writeText(o.refusalsFile, conversion::refusalsCsv(ctx.log)) && ok;
    }
    return ok;
}

int runImportCommand(const ImportOptions& o) {
    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "vantrel import: %s\n", message.c_str());
        return kExitFailed;
    };
    // Requiring exactly four digits here means std::stoi below cannot throw; inputs such as 23 or
    // 2O23 stop at this check.
    if (o.year.size() != 4 || o.year.find_first_not_of("0123456789") != std::string::npos) {
        return fail("--year takes the four-digit year the financial year starts in");
    }
    const app::EngineKind engineKind =
        o.engine.empty() ? app::defaultEngineKind() : *app::engineKindNamed(o.engine);
    if (!app::engineKindAvailable(engineKind)) {
        return fail("the automation engine link exists only in the Windows build; use "
                    "--engine reference");
    }
    const int year = std::stoi(o.year);
    conversion::RunSettings settings;
    settings.margPath = o.margFolder;
    settings.companyCode = o.companyCode;
    settings.financialYear = o.year;
    // An explicit --pelm-home gets a trailing separator. Otherwise the installation folder is
    // searched for, and an empty result ends the command.
    settings.pelmPath =
        o.pelmHome.empty() ? app::findInstallationFolder() : app::withTrailingSeparator(o.pelmHome);
    if (settings.pelmPath.empty()) {
        return fail("no Pelm installation found; give --pelm-home (or set VANTREL_PELM_HOME)");
    }
    settings.pelmDataPath = o.pelmData.empty() ? app::dataFolderOf(settings.pelmPath)
                                               : app::withTrailingSeparator(o.pelmData);
    // The default range is the financial year from April to March: --year 2023 gives 01-04-2023 to
    // 31-03-2024. --from and --to each replace one end independently.
    settings.fromDate = target::CalendarDate{year, 4, 1};
    settings.toDate = target::CalendarDate{year + 1, 3, 31};
    if (!o.from.empty()) {
        auto date = parseDate(o.from);
        if (!date) {
            return fail("--from takes a date written DD-MM-YYYY, not '" + o.from + "'");
        }
        settings.fromDate = *date;
    }
    if (!o.to.empty()) {
        auto date = parseDate(o.to);
        if (!date) {
            return fail("--to takes a date written DD-MM-YYYY, not '" + o.to + "'");
        }
        settings.toDate = *date;
    }
    settings.masters = o.masters;
    settings.vouchers = o.vouchers;

    HeadlessAnswers answers;
    answers.confirmState = o.confirmState;
    std::string preferenceError;
    // A refusal also leaves preferences empty, so the error string, not the optional, decides
    // whether to fail.
    answers.preferences = preferencesFromOptions(o, preferenceError);
    if (!preferenceError.empty()) {
        return fail(preferenceError);
    }
    if (!o.mapGroups.empty()) {
        // When --map-groups is absent this stays unset, and the headless interface then answers No
        // to the mapping question and quits the mapping dialog.
        answers.mapGroups = o.mapGroups;
    }

    // A dry run is the whole run against a copy of the company: only a company the reference
    // engine keeps is a file that can be copied.
    std::unique_ptr<app::ScratchCompany> scratch;
    if (o.dryRun) {
        if (engineKind != app::EngineKind::Reference) {
            return fail("--dry-run copies the company file, which only the reference engine "
                        "keeps; with the automation engine run `vantrel check` instead");
        }
        std::string error;
        // The copy is taken from the real data folder, and only afterwards is
        // settings.pelmDataPath pointed at the copy; from that line on, the run sees only the
        // copy.
        scratch = app::ScratchCompany::copy(settings.pelmDataPath, settings.companyCode, error);
        if (!scratch) {
            return fail("--dry-run: " + error);
        }
        if (o.keepCopy) {
            scratch->keep();
        }
        settings.pelmDataPath = scratch->dataPath();
        std::fprintf(stderr, "Dry run: importing into a copy of company %s in %s%s\n",
                     settings.companyCode.c_str(), settings.pelmDataPath.c_str(),
                     o.keepCopy ? " (kept)" : " (removed at the end)");
    } else if (o.keepCopy) {
        // --keep-copy without --dry-run is refused rather than ignored.
        return fail("--keep-copy goes with --dry-run");
    }

    // ui is declared before ctx, which is built on it, so ui outlives ctx; scratch, declared
    // earlier still, stays in scope until the function returns.
    HeadlessUserInterface ui(answers, stdout, stderr);
    conversion::ConversionContext ctx(ui);
    ctx.settings = settings;
    app::RunOptions options;
    // runImport calls makeEngine to build its engine, with the engine kind and prefix captured by
    // value.
    options.makeEngine = [engineKind, prefix = o.enginePrefix] {
        return app::makeEngine(engineKind, prefix);
    };
    // The reference engine takes calls from any thread, one at a time; automation objects
    // belong to the thread that made them.
    options.overlapVoucherSaves = engineKind == app::EngineKind::Reference;
    if (!o.logFile.empty()) {
        options.logFile = o.logFile;
    }
    app::RunResult result = app::runImport(ctx, ui, app::standardPhases(), options);
    if (o.timings) {
        printTimings(result.stages, stdout);
    }
    // A run that never reached the importers prints no summary and writes no files.
    if (!result.reachedImporters) {
        return kExitFailed;
    }
    // A stopped run still prints its summary and writes its files, but it fails whatever reportRun
    // returns.
    if (result.stopped) {
        printSummary(ctx, stdout);
        reportRun(o, result, ctx);
        return kExitFailed;
    }
    printSummary(ctx, stdout);
    if (!reportRun(o, result, ctx)) {
        return kExitFailed;
    }
    // A conversion log that could not be written is reported, but it does not change the exit
    // status.
    if (result.logFile && !result.logFile->ok) {
        std::fprintf(stderr, "vantrel import: %s\n", result.logFile->error.c_str());
    }
    // The command succeeds outright only when the conversion log stayed blank; any entry gives
    // kExitEntriesLogged.
    return result.logBlank ? kExitOk : kExitEntriesLogged;
}

} // namespace

void registerImportCommands(CLI::App& app, Action& action) {
    // The options live in a shared_ptr, so the stored action can still read them after this
    // function returns.
    auto o = std::make_shared<ImportOptions>();
    CLI::App* cmd = app.add_subcommand("import", "Import a Marg export into a Pelm company");
    cmd->add_option("--marg", o->margFolder, "The Marg export folder")->required();
    cmd->add_option("--company", o->companyCode, "The Pelm company code")->required();
    cmd->add_option("--year", o->year, "The year the financial year starts in (YYYY)")->required();
    cmd->add_option("--pelm-home", o->pelmHome, "The Pelm installation folder");
    cmd->add_option("--pelm-data", o->pelmData, "The Pelm data folder (default: its DP.txt)");
    cmd->add_option("--from", o->from, "First voucher date, DD-MM-YYYY");
    cmd->add_option("--to", o->to, "Last voucher date, DD-MM-YYYY");
    cmd->add_flag("--masters", o->masters, "Import the masters");
    cmd->add_flag("--vouchers", o->vouchers, "Import the vouchers");
    cmd->add_option("--stock", o->stock, "How item stock is tracked")
        ->check(CLI::IsMember({"none", "batch", "mrp", "serial", "param"}));
    cmd->add_flag("--alt-unit", o->altUnit, "Items carry an alternate unit");
    cmd->add_option("--main-unit", o->mainUnit, "Which Marg unit is the main one")
        ->check(CLI::IsMember({"unit1", "unit2"}));
    cmd->add_option("--voucher-number", o->voucherNumber,
                    "The Marg number that becomes the voucher number")
        ->check(CLI::IsMember({"entry", "party"}));
    cmd->add_option("--map-groups", o->mapGroups,
                    "Map account groups: auto, or a CSV file of \"Marg group,Pelm group\" lines");
    cmd->add_flag("--confirm-state", o->confirmState,
                  "Confirm that both companies lie in the same state");
    cmd->add_option("--log", o->logFile, "Where to write the conversion log");
    cmd->add_option("--engine", o->engine,
                    "The engine link: automation (the Pelm engine's objects; Windows only, the "
                    "default there) or reference (the stand-in engine; the default elsewhere)")
        ->check(CLI::IsMember({"reference", "automation"}));
    cmd->add_option("--engine-prefix", o->enginePrefix,
                    "The release prefix of the engine's object names (default Pelm2L21)")
        ->envname(app::kEnginePrefixVariable);
    cmd->add_flag("--timings", o->timings,
                  "Print the wall and processor time of each stage of the run");
    cmd->add_option("--summary", o->summaryFile,
                    "Write what became of each kind of record as JSON, and beside it "
                    "(NAME-mapping.csv) the names given to Marg codes");
    cmd->add_flag("--dry-run", o->dryRun,
                  "Run against a scratch copy of the company and leave the company unchanged");
    cmd->add_flag("--keep-copy", o->keepCopy,
                  "With --dry-run, keep the copy (its data folder is printed) to reconcile it");
    cmd->add_option("--refusals", o->refusalsFile,
                    "Write every refused or failed record as CSV, with its Marg table and key");
    cmd->footer("At least one of --masters and --vouchers is required.\n"
                "Exit status: 0 done with nothing logged; 1 done with entries in the conversion "
                "log; 2 a usage error, a run that stopped before the importers, or a company "
                "that could not be written.");
    // Parsing only records the action; the import itself runs when the caller invokes it, and
    // action, captured by reference, must outlive parsing.
    cmd->callback([&action, o] { action = [o] { return runImportCommand(*o); }; });
}

} // namespace vantrel::cli
