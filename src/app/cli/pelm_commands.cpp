// `vantrel pelm ...`: administration of reference Pelm installations (make one, create a
// company, list companies, dump a company as JSON Lines).
#include "app/cli/commands.h"
#include "reference_engine/admin.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

namespace {

// One options object serves every `pelm` subcommand. Each run reads only the fields its own
// subcommand registers; the rest keep these defaults (country India, tax GST).
struct PelmOptions {
    std::string home;
    std::string data;
    std::string name;
    int firstYear = 0;
    std::string code;
    std::string state;
    std::string country = "India";
    std::string tax = "GST";
    std::vector<std::string> settings;
    std::string company;
    bool calls = false;
};

// Prints on standard error with the command's prefix and returns the failure exit code, so every
// run function can end with `return fail(...)`.
int fail(const std::string& message) {
    std::cerr << "vantrel pelm: " << message << '\n';
    return kExitFailed;
}

int runInit(const PelmOptions& options) {
    // An empty --data becomes no value at all, so initInstallation gets no data folder rather than
    // an empty path.
    std::optional<std::filesystem::path> data;
    if (!options.data.empty()) {
        data = options.data;
    }
    const target::Status status = reference_engine::initInstallation(options.home, data);
    return status.ok ? kExitOk : fail(status.message);
}

int runCreateCompany(const PelmOptions& options) {
    reference_engine::NewCompany company;
    company.name = options.name;
    company.firstYear = options.firstYear;
    company.code = options.code;
    company.state = options.state;
    company.country = options.country;
    company.taxType = options.tax;
    // Each --set is split at its first '=': "a=b=c" gives key "a" and value "b=c", and "a=" gives
    // an empty value. A text without '=' or starting with it stops the command before anything is
    // created.
    for (const std::string& setting : options.settings) {
        const auto equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) {
            return fail("--set takes KEY=VALUE, not '" + setting + "'");
        }
        company.settings[setting.substr(0, equals)] = setting.substr(equals + 1);
    }
    const target::Result<std::string> code = reference_engine::createCompany(options.home, company);
    if (!code.ok) {
        return fail(code.message);
    }
    // Only the code createCompany returns is printed, alone on its line, so a script can capture
    // it.
    std::cout << code.value << '\n';
    return kExitOk;
}

int runList(const PelmOptions& options) {
    const auto companies = reference_engine::listCompanies(options.home);
    if (!companies.ok) {
        return fail(companies.message);
    }
    // One line per company, code and name separated by a tab, in the order listCompanies returns
    // them.
    for (const target::CompanyEntry& company : companies.value) {
        std::cout << company.code << '\t' << company.name << '\n';
    }
    return kExitOk;
}

int runDump(const PelmOptions& options) {
    // dumpCompany writes the JSON Lines straight to standard output; only a failure goes to
    // standard error.
    const target::Status status =
        reference_engine::dumpCompany(options.home, options.company, options.calls, std::cout);
    return status.ok ? kExitOk : fail(status.message);
}

} // namespace

void registerPelmCommands(CLI::App& app, Action& action) {
    // Parsing only records the chosen subcommand: each callback stores a deferred job in `action`,
    // and the shared pointer keeps the options alive inside that job. `action` is captured by
    // reference, so it must outlive parsing.
    auto options = std::make_shared<PelmOptions>();
    CLI::App* pelm = app.add_subcommand("pelm", "Administer reference Pelm installations");
    // Exactly one of init, create-company, list or dump must follow `pelm`.
    pelm->require_subcommand(1);

    CLI::App* init = pelm->add_subcommand("init", "Make a folder a Pelm installation");
    init->add_option("--home", options->home, "Installation folder")->required();
    init->add_option("--data", options->data, "Data folder (default HOME/DATA/)");
    init->callback([&action, options] { action = [options] { return runInit(*options); }; });

    CLI::App* create = pelm->add_subcommand("create-company", "Create a seeded company");
    create->add_option("--home", options->home, "Installation folder")->required();
    create->add_option("--name", options->name, "Company name")->required();
    create->add_option("--fy", options->firstYear, "Year the financial year starts (1 April)")
        ->required();
    create->add_option("--code", options->code, "Company code (default: the next free one)");
    create->add_option("--state", options->state, "State of the company");
    create->add_option("--country", options->country, "Country (default India)");
    create->add_option("--tax", options->tax, "Tax regime GST or VAT (default GST)");
    // take_all keeps the values of every --set occurrence in the list instead of only one.
    create
        ->add_option("--set", options->settings, "Company setting KEY=VALUE (on/off for switches)")
        ->take_all();
    create->callback(
        [&action, options] { action = [options] { return runCreateCompany(*options); }; });

    CLI::App* list = pelm->add_subcommand("list", "List the companies: code, tab, name");
    list->add_option("--home", options->home, "Installation folder")->required();
    list->callback([&action, options] { action = [options] { return runList(*options); }; });

    CLI::App* dump = pelm->add_subcommand("dump", "Print a company as JSON Lines");
    dump->add_option("--home", options->home, "Installation folder")->required();
    dump->add_option("--company", options->company, "Company code")->required();
    dump->add_flag("--calls", options->calls, "Also print every call the engine received");
    dump->callback([&action, options] { action = [options] { return runDump(*options); }; });
}

} // namespace vantrel::cli
