// One import run: opens the Marg export, connects to the Pelm company, validates what the user
// chose, asks the three questions, prepares the company's configuration and calls the importers
// in their fixed order, then reports, offers the conversion log and releases the run's caches.
// It talks to the person only through the user interface it is given.
#pragma once

#include "app/usage_report.h"
#include "app/user_interface.h"
#include "conversion/conversion_context.h"
#include "conversion/run_mapping.h"
#include "conversion/run_summary.h"
#include "target/engine.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

using conversion::ConversionContext;
using conversion::LogFileResult;
using conversion::RecordKind;
using conversion::RunSettings;

// The run's phases. Each importer phase runs to its end whatever the others logged; an empty
// phase does nothing (an importer not built yet).
struct ImportPhases {
    // Set-up works on the whole engine: series, the company and configuration objects.
    std::function<bool(ConversionContext&, target::Engine&)> prepareConfiguration;
    std::function<void(ConversionContext&)> materialCentres;
    std::function<void(ConversionContext&)> accountGroups;
    std::function<void(ConversionContext&)> items;
    std::function<void(ConversionContext&)> ledgers;
    std::function<void(ConversionContext&)> saleAndPurchaseTypes;
    std::function<void(ConversionContext&)> inventoryVouchers;
    std::function<void(ConversionContext&)> accountingVouchers;
};

// The phases of every importer the program has.
ImportPhases standardPhases();

struct RunOptions {
    // Makes the engine of every connection; without it the run finds no engine installed.
    std::function<std::unique_ptr<target::Engine>()> makeEngine;
    // Where the log file goes when the user asks for it; the temporary folder's
    // MargErrorList_YYYYMMDD_HHMMSS.txt when not given.
    std::optional<std::filesystem::path> logFile;
    // Sends one usage report; the real one by default (a test passes its own).
    std::function<bool(const UsageReport&, std::string&)> sendUsageReport;
    // The engine may save a voucher on a second thread while the next one is built; only for an
    // engine that any thread may call.
    bool overlapVoucherSaves = false;
};

// One importer phase a run went through: its kind, and whether the program has its importer.
struct PhaseRun {
    RecordKind kind;
    bool built = true;
};

// Where a run's time went: one stage of the run, with wall and processor seconds.
struct StageTime {
    std::string stage;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

struct RunResult {
    // False when the run stopped before the importers (store, engine, validation, the state
    // question, or the second connection).
    bool reachedImporters = false;
    std::string completionMessage;        // empty when no importer branch ran
    // The company could not be written: the run stopped after the record that found it out.
    bool stopped = false;
    // The phases run, in order.
    std::vector<PhaseRun> phases;
    // Each stage that ran, in order: opening the export, preparing the company, each importer,
    // closing the company.
    std::vector<StageTime> stages;
    bool logBlank = true;                 // the conversion log at the end
    std::optional<LogFileResult> logFile; // set when the log was written
    // What the importers did with each kind and voucher type; empty when none ran. A row whose
    // counts do not add up has its own entry in the conversion log.
    conversion::RunSummary summary;
    // The names the run gave Marg records, kept before the run released its caches.
    conversion::RunMapping mapping;
};

// Messages, titles and questions of the run, as the user sees them.
inline constexpr std::string_view kErrorTitle = "Error";
inline constexpr std::string_view kStateConfirmationTitle = "State Confirmation";
inline constexpr std::string_view kStateNotConfirmedMessage =
    "Kindly select the same state in Pelm Company as that in the Marg Company";
inline constexpr std::string_view kMappingConfirmationTitle = "Mapping Confirmation";
inline constexpr std::string_view kAlterPreferencesQuestion =
    "Would you like to alter default user configurations";
inline constexpr std::string_view kMapGroupsQuestion = "Would you like to map account groups?";
inline constexpr std::string_view kSuccessTitle = "Success";
inline constexpr std::string_view kConfirmationTitle = "Confirmation";
inline constexpr std::string_view kMastersImported = "The masters have been imported successfully!";
inline constexpr std::string_view kVouchersImported =
    "The vouchers have been imported successfully!";
inline constexpr std::string_view kBothImported =
    "The masters and the vouchers have been imported successfully!";
inline constexpr std::string_view kFirstDateAfterLastMessage =
    "The first voucher date must not be later than the last voucher date.";

// The state-confirmation prompt.
std::string stateConfirmationPrompt();
// What each phase did, one line per phase: "Ledgers: 166 saved, 5 refused", "Items: not
// imported; this version has no importer for them yet", "Inventory vouchers: none found".
std::string phaseSummary(const std::vector<PhaseRun>& phases,
                         const std::map<RecordKind, conversion::ImportCounts>& counts);
// The message of a run stopped because the company cannot be written.
std::string companyUnwritableMessage(std::string_view cause);
// The question asked when the log holds entries.
std::string viewLogQuestion();

// The rows of `summary` whose counts do not add up, and the log entry that reports one: such a
// row is a fault of the program, so it is never left out of the log.
std::vector<const conversion::SummaryRow*> unbalancedRows(const conversion::RunSummary& summary);
std::string unbalancedEntry(const conversion::SummaryRow& row);

// Runs one import with ctx.settings. Never throws: an unexpected error inside an importer is
// logged by the importer; one escaping a phase is logged here and the run goes on.
// `ui` is the user interface ctx.ui refers to, with the window's own controls. The engine lives
// for the run: ctx.engine is null again when it returns.
RunResult runImport(ConversionContext& ctx,
                    UserInterface& ui,
                    const ImportPhases& phases,
                    const RunOptions& options);

// Validation of the window's settings against the company snapshot: at most one message is
// shown, the focus goes to the failing control, and false is returned on failure.
bool validateRunSettings(ConversionContext& ctx, UserInterface& ui);

} // namespace vantrel::app
