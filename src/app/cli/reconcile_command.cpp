/*
 * Parses and checks the `vantrel reconcile` options, compares a Marg export with a Pelm company,
 * writes the report files and sums them up on the console. Registration only stores a deferred job
 * in `action`. That job turns the text options into app::ReconcileOptions, loads the optional
 * mapping CSV, calls app::reconcile and then app::writeReconciliation, and picks the exit code
 * from whether the books agree.
 */
#include "app/cli/commands.h"
#include "app/reconciliation.h"
#include "conversion/run_mapping.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace vantrel::cli {

namespace {

struct ReconcileCommandOptions {
    std::string margFolder;
    std::string pelmHome;
    std::string pelmData;
    std::string companyCode;
    std::string year;
    std::string from;
    std::string to;
    std::string mappingFile;
    std::string outFolder;
};

int runReconcileCommand(const ReconcileCommandOptions& o) {
    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "vantrel reconcile: %s\n", message.c_str());
        return kExitFailed;
    };
    // The year must be exactly four ASCII digits, so std::stoi below cannot throw or overflow;
    // "24" or "2024a" is refused here.
    if (o.year.size() != 4 || o.year.find_first_not_of("0123456789") != std::string::npos) {
        return fail("--year takes the four-digit year the financial year starts in");
    }
    app::ReconcileOptions options;
    options.margFolder = o.margFolder;
    options.pelmHome = o.pelmHome;
    options.pelmData = o.pelmData;
    options.companyCode = o.companyCode;
    options.year = std::stoi(o.year);
    // Without --from or --to the whole financial year is compared: --year 2024 gives 1-4-2024 to
    // 31-3-2025.
    options.from = target::CalendarDate{options.year, 4, 1};
    options.to = target::CalendarDate{options.year + 1, 3, 31};
    // Each tuple binds the typed text, the date it overrides and the option's name for the
    // message. An empty text keeps the financial-year bound set above.
    for (const auto& [text, date, option] :
         {std::tuple{&o.from, &options.from, "--from"}, std::tuple{&o.to, &options.to, "--to"}}) {
        if (text->empty()) {
            continue;
        }
        const auto parsed = parseDate(*text);
        if (!parsed) {
            return fail(std::string(option) + " takes a date written DD-MM-YYYY, not '" + *text +
                        "'");
        }
        *date = *parsed;
    }
    // This check runs after both overrides. So a --from given alone that lies past the year's 31
    // March is caught too.
    if (options.to < options.from) {
        return fail("--from must not be later than --to");
    }
    if (!o.mappingFile.empty()) {
        // The whole file is read in binary and parsed as one text. An unreadable file or a parse
        // error stops the run before any comparison.
        std::ifstream in(o.mappingFile, std::ios::binary);
        if (!in) {
            return fail("cannot read the mapping " + o.mappingFile);
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        options.mapping = conversion::parseMappingCsv(text.str(), error);
        if (!options.mapping) {
            return fail("the mapping " + o.mappingFile + " cannot be read: " + error);
        }
    }
    std::string error;
    const std::optional<app::Reconciliation> result = app::reconcile(options, error);
    if (!result) {
        return fail(error);
    }
    if (!app::writeReconciliation(*result, o.outFolder, error)) {
        return fail(error);
    }
    // The summary is printed only after the report files were written: first the verdict, then one
    // line per table with its title padded to 40 characters.
    std::printf("%s\n", result->verdict().c_str());
    for (const app::ReconTable& table : result->tables) {
        std::printf("  %-40s %6zu rows, %zu differing\n", table.title.c_str(), table.rows.size(),
                    table.differences());
    }
    std::printf("Report: %s\n",
                (std::filesystem::path(o.outFolder) / "report.html").string().c_str());
    // Books that differ still get a full report. They end with kExitEntriesLogged, not the failure
    // code used for bad options or unreadable books.
    return result->agrees() ? kExitOk : kExitEntriesLogged;
}

} // namespace

void registerReconcileCommands(CLI::App& app, Action& action) {
    auto o = std::make_shared<ReconcileCommandOptions>();
    CLI::App* cmd = app.add_subcommand(
        "reconcile", "Compare the Marg books with what the Pelm company holds, and report");
    cmd->add_option("--marg", o->margFolder, "The Marg export folder")->required();
    cmd->add_option("--pelm-home", o->pelmHome, "The Pelm installation folder")->required();
    cmd->add_option("--pelm-data", o->pelmData, "The Pelm data folder (default: its DP.txt)");
    cmd->add_option("--company", o->companyCode, "The Pelm company code")->required();
    cmd->add_option("--year", o->year, "The year the financial year starts in (YYYY)")->required();
    cmd->add_option("--from", o->from, "First day compared, DD-MM-YYYY");
    cmd->add_option("--to", o->to, "Last day compared, DD-MM-YYYY");
    cmd->add_option("--mapping", o->mappingFile,
                    "The names the import gave Marg codes (the -mapping.csv beside its summary)");
    cmd->add_option("--out", o->outFolder,
                    "Folder for report.html, reconcile.json and one CSV per table")
        ->required();
    cmd->footer("Exit status: 0 the books agree; 1 a difference beyond a paisa (or a thousandth "
                "of a unit); 2 a usage error or books that cannot be read.");
    cmd->callback([&action, o] { action = [o] { return runReconcileCommand(*o); }; });
}

} // namespace vantrel::cli
