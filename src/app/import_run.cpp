/*
 * Runs one whole import through the UserInterface. It opens the export store, connects the engine,
 * checks the settings and asks for confirmation. It then offers the preferences dialog, prepares
 * the target configuration, reconnects, offers group mapping and runs the chosen importer phases
 * in a fixed order before closing the company. Shared state lives in the ConversionContext: the
 * engine pointer lent by a Connection, the log, the counts, and the unwritable mark that skips
 * every later phase. Stage timings, the summary, the log file and the mapping are returned in the
 * RunResult, and helpers build the prompts and the end-of-run text.
 */
#include "app/import_run.h"

#include "rules/value_rules.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <exception>

namespace vantrel::app {

namespace {

// The prompts built here use CR LF pairs as line breaks.
constexpr std::string_view kCrLf = "\r\n";

// A blank path is refused before the filesystem is touched. The error_code overload keeps
// is_directory from throwing, so a path that cannot be read counts as no folder.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return !rules::isBlank(path) && std::filesystem::is_directory(path, ec);
}

// The financial year as the engine takes it: the text as a number, 0 when it is blank or no
// number at all.
int financialYearNumber(const std::string& text) {
    // The text is trimmed first, so " 2024 " gives 2024. "2024a" leaves text after the number and
    // gives 0, as do a blank text and "abc".
    std::string_view trimmed = rules::trim(text);
    int year = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), year);
    return error == std::errc() && end == trimmed.data() + trimmed.size() ? year : 0;
}

// The engine of one connection: owned here, lent to the importers through ctx.engine.
struct Connection {
    ConversionContext& ctx;
    const RunOptions& options;
    // Owns the engine, while ctx.engine only borrows it.
    std::unique_ptr<target::Engine> engine;

    // The borrowed pointer is cleared in the destructor body, before the member engine is
    // destroyed, so ctx is never left pointing at a dead engine.
    ~Connection() { ctx.engine = nullptr; }
};

// Connects with a new engine. Connecting replaces the log with what the company object's Load
// leaves (nothing, normally); a failure adds its entries to the log as it stands.
bool connectEngine(Connection& connection) {
    ConversionContext& ctx = connection.ctx;
    // The pointer is cleared before the engine is replaced, so a failed reconnect leaves no
    // pointer to the engine destroyed by the next assignment.
    ctx.engine = nullptr;
    // With no factory, or a factory that yields null, the run logs that the engine is not
    // installed.
    connection.engine = connection.options.makeEngine ? connection.options.makeEngine() : nullptr;
    if (!connection.engine) {
        ctx.log.engineNotInstalled();
        return false;
    }
    // The year goes to the engine as its number in text, so a malformed year is sent as "0".
    const target::ConnectArgs args{ctx.settings.pelmPath, ctx.settings.pelmDataPath,
                                   ctx.settings.companyCode,
                                   std::to_string(financialYearNumber(ctx.settings.financialYear))};
    const target::ConnectResult connected = target::connect(*connection.engine, args);
    if (connected.ok) {
        ctx.engine = connection.engine.get();
        // The engine is lent to ctx only on success. The log is then replaced by the load text,
        // which is why a reconnect wipes earlier entries.
        ctx.log.replace(connected.loadText, RecordKind::Engine);
        return true;
    }
    // Both failures can be logged: the open failure first, then the load failure.
    if (connected.notOpened) {
        ctx.log.connectFailed(connected.notOpened->description);
    }
    if (connected.notLoaded) {
        // With no company open the company objects cannot load either; that says nothing of the
        // installation, so the entry says why instead of repeating the engine's words.
        ctx.log.engineNotInstalled(connected.notOpened
                                       ? "Its company objects load only once a company is open."
                                       : connected.notLoaded->call + ": " +
                                             connected.notLoaded->description);
    }
    return false;
}

// Starts at from, the problem count taken before this run, so problems from earlier runs are not
// logged again.
void appendStoreProblems(ConversionContext& ctx, std::size_t from) {
    const std::vector<source::StoreProblem>& problems = ctx.store.problems();
    for (std::size_t i = from; i < problems.size(); ++i) {
        if (problems[i].kind != source::StoreProblem::Kind::Index) {
            ctx.log.storeProblem(problems[i]);
        }
    }
}

// Inputs are enabled again before the log is shown, so the user can correct the settings
// afterwards.
void failWithLog(ConversionContext& ctx, UserInterface& ui) {
    ui.setInputsEnabled(true);
    ui.showMessage(ctx.log.displayText(), kErrorTitle, MessageIcon::Exclamation);
}

// Always returns false, so a check can return its result directly. Focus moves to the control that
// needs correcting.
bool refuse(UserInterface& ui,
            std::string_view message,
            std::string_view title,
            MessageIcon icon,
            Control focus) {
    ui.showMessage(message, title, icon);
    ui.setFocus(focus);
    return false;
}

// Hides the run panel and clears the progress and status. It is used after a failed reconnect and
// at the end of the run.
void restoreWindow(UserInterface& ui) {
    ui.showRunPanel(false);
    ui.setProgress(0);
    ui.setStatus("");
}

// A sender given in the options replaces the default one. The failure text is filled but not read
// here, so a failed report never changes the run.
void sendReport(const RunOptions& options, std::string_view subName, const std::string& identity) {
    UsageReport report{std::string(kUsageAppName), std::string(kUsageModuleName),
                       std::string(subName), identity};
    std::string failure;
    if (options.sendUsageReport) {
        options.sendUsageReport(report, failure);
    } else {
        sendUsageReport(report, failure);
    }
}

// Runs one importer phase; an error escaping it ends that importer with one entry and the run
// goes on with the next.
void runPhase(ConversionContext& ctx,
              const std::function<void(ConversionContext&)>& phase,
              RecordKind kind) {
    // A phase with no importer runs nothing and logs nothing. The caller still records it as not
    // built.
    if (!phase) {
        return;
    }
    try {
        phase(ctx);
    } catch (const std::exception& e) {
        ctx.log.importerFailed(kind, e.what());
    } catch (...) {
        ctx.log.importerFailed(kind, "unknown error");
    }
}

std::vector<std::string> margGroupNames(ConversionContext& ctx) {
    std::vector<std::string> names;
    // A failed query yields an empty list rather than an error.
    if (auto rows = ctx.store.query("SELECT Parnam FROM ACGROUP")) {
        for (std::size_t row = 0; row < rows->rowCount(); ++row) {
            names.push_back(rows->text(row, "Parnam"));
        }
    }
    return names;
}

std::vector<std::string> pelmGroupNames(target::Engine& engine) {
    auto groups = engine.GetMastersCol(target::master_type::kAccountGroup);
    // An engine error yields an empty list.
    return groups.ok ? groups.value : std::vector<std::string>{};
}

} // namespace

std::string stateConfirmationPrompt() {
    std::string prompt = "Kindly confirm the following:";
    prompt += kCrLf;
    prompt += kCrLf;
    prompt += "The state of the company in Pelm is the same as ";
    prompt += "the state of the company in Marg.";
    prompt += kCrLf;
    prompt += kCrLf;
    prompt += "Click 'Yes' to confirm or 'No' to cancel.";
    return prompt;
}

// Gives the plural display names used in the end-of-run text. Any other kind falls back to
// kindName.
std::string_view phaseName(RecordKind kind) {
    switch (kind) {
    case RecordKind::MaterialCentre:
        return "Material centres";
    case RecordKind::AccountGroup:
        return "Account groups";
    case RecordKind::Item:
        return "Items";
    case RecordKind::Ledger:
        return "Ledgers";
    case RecordKind::Broker:
        return "Brokers";
    case RecordKind::SaleType:
        return "Sale types";
    case RecordKind::PurchaseType:
        return "Purchase types";
    case RecordKind::BillSundry:
        return "Bill sundries";
    case RecordKind::InventoryVoucher:
        return "Inventory vouchers";
    case RecordKind::AccountingVoucher:
        return "Accounting vouchers";
    default:
        return conversion::kindName(kind);
    }
}

// Writes one line per phase in run order, joined by newlines with no trailing one.
std::string phaseSummary(const std::vector<PhaseRun>& phases,
                         const std::map<RecordKind, conversion::ImportCounts>& counts) {
    std::string text;
    // A phase that is not built reports no importer. One with nothing read reports "none found".
    // Otherwise it shows saved and refused, adding errors and rule skips only when non-zero: for
    // example, saved 10, refused 2, failed 0, skipped 1 gives "Items: 10 saved, 2 refused, 1 left
    // out by rule".
    const auto line = [&text, &counts](RecordKind kind, bool built) {
        text += phaseName(kind);
        text += ": ";
        const auto found = counts.find(kind);
        if (!built) {
            text += "not imported; this version has no importer for them yet";
        } else if (found == counts.end() || found->second.read == 0) {
            text += "none found";
        } else {
            const conversion::ImportCounts& c = found->second;
            text += std::to_string(c.saved) + " saved, " + std::to_string(c.refused) + " refused";
            if (c.failed != 0) {
                text += ", " + std::to_string(c.failed) + " not sent (errors)";
            }
            if (c.skipped != 0) {
                text += ", " + std::to_string(c.skipped) + " left out by rule";
            }
        }
        text += "\n";
    };
    for (const PhaseRun& phase : phases) {
        line(phase.kind, phase.built);
        // Brokers come with the ledgers, purchase types with the sale types.
        if (phase.kind == RecordKind::Ledger && counts.contains(RecordKind::Broker)) {
            // Brokers get a line only when they were counted, and they always count as built.
            // Purchase types share the sale-type phase and its built flag, so their line appears
            // even when nothing was counted.
            line(RecordKind::Broker, true);
        }
        if (phase.kind == RecordKind::SaleType) {
            line(RecordKind::PurchaseType, phase.built);
        }
    }
    // Drops the last newline. An empty phase list gives an empty text.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

std::string companyUnwritableMessage(std::string_view cause) {
    std::string text = "The import stopped: the Pelm company cannot be written (";
    text += cause;
    text += "). Everything the company had written before the failure is kept and nothing after "
            "it was sent. Make the company writable or free disk space, then run the import "
            "again.";
    return text;
}

std::string viewLogQuestion() {
    std::string question = "There were some errors while importing the data.";
    question += kCrLf;
    question += "Do you want to view the error log file?";
    return question;
}

// Checks run in a fixed order and stop at the first failure, whose message is shown with focus on
// the control to fix. When several settings are wrong, this order decides which one the user hears
// about.
bool validateRunSettings(ConversionContext& ctx, UserInterface& ui) {
    const RunSettings& s = ctx.settings;
    constexpr std::string_view kAlertSpaced = "Alert !";
    constexpr std::string_view kAlert = "Alert!";
    if (ctx.company.countryCode == 3) {
        return refuse(ui, "This utility does not import Nepali Data for now.", kAlertSpaced,
                      MessageIcon::None, Control::txtPelmPath);
    }
    // Both paths go through isFolder, so a blank path and a path that is not a folder are refused
    // alike.
    if (!isFolder(s.pelmPath)) {
        return refuse(ui, "Enter Valid Pelm Installation Path.", kAlertSpaced, MessageIcon::None,
                      Control::txtPelmPath);
    }
    if (!isFolder(s.pelmDataPath)) {
        return refuse(ui, "Enter Valid Pelm Data Path.", kAlert, MessageIcon::Exclamation,
                      Control::txtPelmDataPath);
    }
    if (rules::isBlank(s.companyCode)) {
        return refuse(ui, "Select valid Company.", kAlert, MessageIcon::Exclamation,
                      Control::cmbComp);
    }
    // The data folder is joined with the code as it was given; a folder typed without its
    // trailing separator still names the same place.
    if (!isFolder((std::filesystem::path(s.pelmDataPath) / s.companyCode).string())) {
        return refuse(ui, "Data path not valid.", kAlert, MessageIcon::Exclamation,
                      Control::txtPelmDataPath);
    }
    // Counted in characters, so the year must be exactly four long, as "2024" is. Its numeric
    // value is not checked here.
    if (rules::characterCount(s.financialYear) != 4) {
        return refuse(ui, "Enter valid Financial Year", kAlert, MessageIcon::Exclamation,
                      Control::cmbFinYear);
    }
    if (!s.masters && !s.vouchers) {
        return refuse(ui, "Kindly select Masters and Vouchers to proceed with the import.", kAlert,
                      MessageIcon::Exclamation, Control::chkMasters);
    }
    const target::CalendarDate yearStart = ctx.company.financialYearStart;
    // The company year runs from its start to 31 March of the following calendar year: a start in
    // 2024 gives an end of 31 March 2025.
    const target::CalendarDate yearEnd{yearStart.year + 1, 3, 31};
    constexpr std::string_view kOutsideYear =
        "Kindly select date in between the current financial year of the company!";
    // A from date before the start or a to date after the end focuses the from date. A to date
    // before the start is caught next and focuses the to date.
    if (s.fromDate < yearStart || s.toDate > yearEnd) {
        return refuse(ui, kOutsideYear, kAlert, MessageIcon::Exclamation, Control::dtpFromDate);
    }
    if (s.toDate < yearStart) {
        return refuse(ui, kOutsideYear, kAlert, MessageIcon::Exclamation, Control::dtpToDate);
    }
    if (s.fromDate > s.toDate) {
        return refuse(ui, kFirstDateAfterLastMessage, kAlert, MessageIcon::Exclamation,
                      Control::dtpFromDate);
    }
    return true;
}

// An engine may hold the last saves until the company closes; a close that cannot write them
// stops the run as a save that cannot be written does.
void closeCompany(Connection& connection) {
    ConversionContext& ctx = connection.ctx;
    // There is nothing to close without an engine, or when it was never lent, as after a failed
    // connect.
    if (!connection.engine || ctx.engine == nullptr) {
        return;
    }
    const target::Status closed = connection.engine->CloseDB();
    // The pointer is dropped even when closing fails, so no later step uses a closed company.
    ctx.engine = nullptr;
    if (closed.ok) {
        return;
    }
    ctx.log.add("Closing the Pelm company: the company cannot be written, so the import stops "
                "here: " +
                closed.message);
    // Only an unrecoverable failure marks the company unwritable, and only the first such message
    // is kept.
    if (closed.unrecoverable && !ctx.unwritableCompany) {
        ctx.unwritableCompany = closed.message;
    }
}

// Measures the run's stages one after another, on the wall clock and in processor time.
class StageClock {
public:
    // Timing starts on construction. restart() lets a stage leave out time spent waiting on the
    // user.
    explicit StageClock(std::vector<StageTime>& stages) : m_stages(stages) { restart(); }

    void restart() {
        m_wall = std::chrono::steady_clock::now();
        m_cpu = std::clock();
    }

    // Each mark records the time since the last mark or restart, then starts the next stage from
    // now: marks at 1.5 s and 4.0 s give stages of 1.5 s and 2.5 s. Processor time comes from
    // std::clock divided by CLOCKS_PER_SEC.
    void mark(std::string stage) {
        const auto wall = std::chrono::steady_clock::now();
        const std::clock_t cpu = std::clock();
        m_stages.push_back({std::move(stage), std::chrono::duration<double>(wall - m_wall).count(),
                            static_cast<double>(cpu - m_cpu) / CLOCKS_PER_SEC});
        m_wall = wall;
        m_cpu = cpu;
    }

private:
    // A reference to the caller's list, which must outlive the clock.
    std::vector<StageTime>& m_stages;
    std::chrono::steady_clock::time_point m_wall;
    std::clock_t m_cpu;
};

// Kinds come before voucher types. The pointers point into summary and are valid only while it
// lives.
std::vector<const conversion::SummaryRow*> unbalancedRows(const conversion::RunSummary& summary) {
    std::vector<const conversion::SummaryRow*> rows;
    for (const auto* list : {&summary.kinds, &summary.voucherTypes}) {
        for (const conversion::SummaryRow& row : *list) {
            if (!row.balances()) {
                rows.push_back(&row);
            }
        }
    }
    return rows;
}

std::string unbalancedEntry(const conversion::SummaryRow& row) {
    return "Counts of " + row.kind + " do not add up: read " + std::to_string(row.read) +
           ", saved " + std::to_string(row.saved) + ", refused by the engine " +
           std::to_string(row.refusedByEngine) + ", refused before saving " +
           std::to_string(row.refusedBeforeSaving) + ", failed " + std::to_string(row.failed) +
           ", skipped " + std::to_string(row.skipped);
}

RunResult runImport(ConversionContext& ctx,
                    UserInterface& ui,
                    const ImportPhases& phases,
                    const RunOptions& options) {
    RunResult result;
    StageClock clock(result.stages);
    // Everything a previous run left in ctx is reset before the store opens. That includes the
    // preferences, which go back to their defaults.
    ctx.unwritableCompany.reset();
    ctx.overlapVoucherSaves = options.overlapVoucherSaves;
    ctx.counts.clear();
    ctx.voucherTypeCounts.clear();
    Connection connection{ctx, options, nullptr};
    const std::string prompt = stateConfirmationPrompt();
    ctx.preferences = ImportPreferences{};
    ctx.log.clear();

    // The store keeps its problems for the program's life; this run's begin here. Failing index
    // statements are left out of the log: the export's fixed set always has a few that fail by
    // their own text, and the indexes they meant are built under other names.
    const std::size_t problemsBefore = ctx.store.problems().size();
    // On an open failure only this run's store problems are logged before the log is shown.
    if (!ctx.store.open(ctx.settings.margPath)) {
        appendStoreProblems(ctx, problemsBefore);
        failWithLog(ctx, ui);
        return result;
    }
    if (!connectEngine(connection)) {
        failWithLog(ctx, ui);
        return result;
    }
    // Company settings are read right after connecting, because validation needs the company's
    // country code and year start.
    ctx.company = target::readCompanySettings(*connection.engine);
    clock.mark("Opening the export and the company");
    // A refused setting returns without touching the inputs or the panel, since neither has been
    // changed yet.
    if (!validateRunSettings(ctx, ui)) {
        return result;
    }
    if (!ui.askYesNo(prompt, kStateConfirmationTitle, MessageIcon::Question)) {
        ui.showMessage(kStateNotConfirmedMessage, kErrorTitle, MessageIcon::Exclamation);
        return result;
    }

    // From here the inputs stay disabled. Both later exits, the failed reconnect and the normal
    // end, enable them again.
    ui.setInputsEnabled(false);
    ui.setProgress(0);
    ui.setStatus("");
    ui.showRunPanel(true);

    // A failed GUID read contributes an empty text to the identity, and the report is still sent.
    auto guid = connection.engine->GetCompGUID();
    const std::string identity = usageIdentity(guid.ok ? guid.value : std::string(),
                                               financialYearNumber(ctx.settings.financialYear));
    sendReport(options, kUsageInProcess, identity);
    // The log is cleared again because connecting filled it with the load text. The run's own
    // entries start here.
    ctx.log.clear();

    if (ui.askYesNo(kAlterPreferencesQuestion, kMappingConfirmationTitle, MessageIcon::Question)) {
        ui.pumpEvents();
        // The model always opens in its load state, whatever ctx.preferences holds from the
        // defaults above.
        PreferencesDialogModel preferencesDialog;
        ui.runPreferencesDialog(preferencesDialog, ctx.preferences);
        ui.pumpEvents();
    }

    // The restart keeps time spent in the dialogs out of the preparing stage.
    clock.restart();
    if (phases.prepareConfiguration) {
        try {
            phases.prepareConfiguration(ctx, *connection.engine);
        } catch (const std::exception& e) {
            // Preparing the configuration has no error handling of its own; what escapes it
            // must not end the run.
            ctx.log.add(std::string("Error while creating configurations: ") + e.what());
        }
    }

    // A company found unwritable while preparing is not connected again (connecting empties the
    // log, and its entry must stay); the run goes straight to its end.
    const bool unwritable = ctx.unwritableCompany.has_value();
    // Reconnecting gives the importers a new engine and a freshly loaded company. If it fails, the
    // window is restored, the log is shown and the run caches are released.
    if (!unwritable && !connectEngine(connection)) {
        restoreWindow(ui);
        failWithLog(ctx, ui);
        ctx.releaseRunCaches();
        return result;
    }

    clock.mark("Preparing the company");
    const bool masters = ctx.settings.masters;
    const bool vouchers = ctx.settings.vouchers;
    // Group mapping is offered only when masters are chosen and the company is still writable.
    if (masters && !unwritable &&
        ui.askYesNo(kMapGroupsQuestion, kMappingConfirmationTitle, MessageIcon::Question)) {
        GroupMappingModel mappingDialog(margGroupNames(ctx), pelmGroupNames(*connection.engine));
        ui.runGroupMappingDialog(mappingDialog, ctx.groupMapping);
    }

    result.reachedImporters = masters || vouchers;
    if (masters || vouchers) {
        // Configuration may have switched features on: the importers see the settings afresh.
        ctx.company = target::readCompanySettings(*connection.engine);
        clock.restart();

        struct Phase {
            bool chosen;
            const std::function<void(ConversionContext&)>& run;
            RecordKind kind;
        };

        // Material centres and sale and purchase types run whether the run covers masters,
        // vouchers or both. Groups, items and ledgers need masters, and the two voucher phases
        // need vouchers.
        const Phase order[] = {
            {true, phases.materialCentres, RecordKind::MaterialCentre},
            {masters, phases.accountGroups, RecordKind::AccountGroup},
            {masters, phases.items, RecordKind::Item},
            {masters, phases.ledgers, RecordKind::Ledger},
            {true, phases.saleAndPurchaseTypes, RecordKind::SaleType},
            {vouchers, phases.inventoryVouchers, RecordKind::InventoryVoucher},
            {vouchers, phases.accountingVouchers, RecordKind::AccountingVoucher},
        };
        // The payment ledgers imported while preparing are met again by the ledger phase.
        ctx.counts.clear();
        ctx.voucherTypeCounts.clear();
        for (const Phase& phase : order) {
            // Once any phase marks the company unwritable, every later phase is skipped and left
            // out of the summary.
            if (ctx.unwritableCompany || !phase.chosen) {
                continue;
            }
            runPhase(ctx, phase.run, phase.kind);
            // A phase is recorded even without an importer, so the summary can say it is not
            // built.
            result.phases.push_back({phase.kind, static_cast<bool>(phase.run)});
            clock.mark(std::string(phaseName(phase.kind)));
        }
        // The company is closed before summarising, so a failing close can still mark it
        // unwritable and turn the message into the stop message.
        closeCompany(connection);
        result.summary = conversion::summarizeRun(ctx.counts, ctx.voucherTypeCounts);
        // Each row whose counts do not add up logs one entry. That makes the log non-blank and
        // leads to the log question.
        for (const conversion::SummaryRow* row : unbalancedRows(result.summary)) {
            ctx.log.add(unbalancedEntry(*row));
        }
        clock.mark("Closing the company");
        if (ctx.unwritableCompany) {
            result.stopped = true;
            ui.showMessage(companyUnwritableMessage(*ctx.unwritableCompany) + "\n\n" +
                               phaseSummary(result.phases, ctx.counts),
                           kErrorTitle, MessageIcon::Exclamation);
        } else {
            // Inside this branch at least one of masters and vouchers is set, so one of the three
            // messages always applies.
            result.completionMessage = masters && vouchers ? kBothImported
                                       : masters           ? kMastersImported
                                                           : kVouchersImported;
            ui.showMessage(result.completionMessage + "\n\n" +
                               phaseSummary(result.phases, ctx.counts),
                           kSuccessTitle, MessageIcon::Information);
        }
    }

    // What the store met while the importers read (a damaged table, a value that is not a
    // number, a failed query) always reaches the log, so a run never ends as if all was well.
    appendStoreProblems(ctx, problemsBefore);
    restoreWindow(ui);
    // A blank log is reported as completed and any entry as partially completed. Only a non-blank
    // log leads to the question.
    result.logBlank = ctx.log.isBlank();
    sendReport(options, result.logBlank ? kUsageCompleted : kUsagePartialCompleted, identity);
    if (!result.logBlank &&
        ui.askYesNo(viewLogQuestion(), kConfirmationTitle, MessageIcon::Question)) {
        // A log file named in the options is used; otherwise the log picks its own place. The file
        // is shown only when writing it succeeded.
        result.logFile =
            options.logFile ? ctx.log.writeFileTo({}, *options.logFile) : ctx.log.writeFile({});
        if (result.logFile->ok) {
            ui.showLogFile(result.logFile->path);
        }
    }
    ui.setInputsEnabled(true);
    // The mapping is captured from ctx before the run caches are released.
    result.mapping = conversion::captureMapping(ctx);
    ctx.releaseRunCaches();
    return result;
}

} // namespace vantrel::app
