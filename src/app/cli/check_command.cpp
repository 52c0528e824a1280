/*
 * Registers the `check` subcommand and runs it after parsing. The parser fills one shared
 * CheckCommandOptions, and the subcommand's callback stores an action that checks the year and
 * dates, runs app::checkMargExport, prints the text report and may write it as JSON. The exit code
 * is 0 when nothing is refused, 1 when something is, and 2 for bad arguments or an export that did
 * not open.
 */
#include "app/cli/commands.h"
#include "app/preflight.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace vantrel::cli {

namespace {

struct CheckCommandOptions {
    std::string margFolder;
    std::string year;
    std::string from;
    std::string to;
    std::string jsonFile;
};

int runCheckCommand(const CheckCommandOptions& o) {
    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "vantrel check: %s\n", message.c_str());
        return kExitFailed;
    };
    app::PreflightOptions options;
    options.margFolder = o.margFolder;
    if (!o.year.empty()) {
        // Exactly four digits, so std::stoi cannot throw or stop early: "24" and "2024a" are
        // refused here.
        if (o.year.size() != 4 || o.year.find_first_not_of("0123456789") != std::string::npos) {
            return fail("--year takes the four-digit year the financial year starts in");
        }
        options.year = std::stoi(o.year);
    }
    // Each pair is option text, the optional it fills, and the option's name for the message; an
    // empty text leaves that bound unset.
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
    // Checked only when both bounds are given; equal dates pass.
    if (options.from && options.to && *options.to < *options.from) {
        return fail("--from must not be later than --to");
    }
    const app::PreflightReport report = app::checkMargExport(options);
    // An export that did not open prints its report text to stderr and exits with kExitFailed.
    if (!report.opened) {
        return fail(app::preflightText(report));
    }
    std::fputs(app::preflightText(report).c_str(), stdout);
    if (!o.jsonFile.empty()) {
        std::ofstream out(o.jsonFile, std::ios::binary | std::ios::trunc);
        out << app::preflightJson(report);
        // flush reports failure through the stream state, so a file that could not be opened lands
        // here too.
        if (!out.flush()) {
            return fail("cannot write " + o.jsonFile);
        }
    }
    return report.refusedCount() == 0 ? kExitOk : kExitEntriesLogged;
}

} // namespace

void registerCheckCommands(CLI::App& app, Action& action) {
    // The options live in a shared_ptr because both the callback and the stored action use them
    // after this function returns.
    auto options = std::make_shared<CheckCommandOptions>();
    CLI::App* check = app.add_subcommand(
        "check", "Read a Marg export and report what an import would refuse; writes nothing");
    check->add_option("--marg", options->margFolder, "The Marg export folder")->required();
    check->add_option("--year", options->year, "The year the financial year starts in");
    check->add_option("--from", options->from, "First voucher date, DD-MM-YYYY");
    check->add_option("--to", options->to, "Last voucher date, DD-MM-YYYY");
    check->add_option("--json", options->jsonFile, "Also write the findings as JSON to FILE");
    // Runs only when `check` is chosen during parsing, and stores the work rather than doing it.
    check->callback(
        [&action, options] { action = [options] { return runCheckCommand(*options); }; });
}

} // namespace vantrel::cli
