#include "app/cli/commands.h"
#include "source/marg_store.h"
#include "source/tables.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

namespace vantrel::cli {

namespace {

struct MargInfoOptions {
    std::string margFolder;
};

// The first thing a user runs on an export: whose books these are and how much is there.
// Row counts come from the files themselves, so a large export answers at once.
int margInfo(const MargInfoOptions& options) {
    source::MargStore store;
    std::string errors;
    if (!store.open(options.margFolder, errors)) {
        std::fprintf(stderr, "vantrel: cannot open the Marg export: %s\n", errors.c_str());
        return kExitFailed;
    }
    std::string company;
    if (store.hasTable(source::table::kSupport)) {
        auto result = store.query("SELECT Remark FROM support WHERE Aliase = ?",
                                  {std::string(source::kCompanyNameAlias)});
        if (result && !result->empty()) {
            company = result->trimmedText("Remark");
        }
    }
    std::printf("Company: %s\n", company.empty() ? "(not found)" : company.c_str());
    bool complete = !company.empty();
    for (std::string_view table : source::kCatalogueTables) {
        std::string label = table == source::table::kOrder ? "[order]" : std::string(table);
        if (!store.hasTable(table)) {
            std::printf("%-10s missing\n", label.c_str());
            complete = false;
            continue;
        }
        std::string error;
        auto rows = store.sourceRowCount(table, &error);
        if (rows) {
            std::printf("%-10s %zu\n", label.c_str(), *rows);
        } else {
            std::printf("%-10s unreadable: %s\n", label.c_str(), error.c_str());
            complete = false;
        }
    }
    if (!store.errorText().empty()) {
        std::fprintf(stderr, "%s\n", store.errorText().c_str());
    }
    return complete ? kExitOk : kExitEntriesLogged;
}

} // namespace

void registerMargCommands(CLI::App& app, Action& action) {
    CLI::App* marg = app.add_subcommand("marg", "Look at a Marg export folder");
    marg->require_subcommand(1);
    auto options = std::make_shared<MargInfoOptions>();
    CLI::App* info = marg->add_subcommand("info", "The company name and the rows of each table");
    info->add_option("--marg", options->margFolder, "The Marg export folder")->required();
    info->callback([&action, options] { action = [options] { return margInfo(*options); }; });
}

} // namespace vantrel::cli
