#include "app/cli/commands.h"
#include "source/marg_store.h"
#include "source/tables.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::cli {

namespace {

struct MargInfoOptions {
    std::string margFolder;
};

// "[N records affected]" after a problem's description, when the store could tell.
std::string recordsAffected(const source::StoreProblem& problem) {
    return problem.records == 0 ? std::string()
                                : " [" + std::to_string(problem.records) + " records affected]";
}

bool isAboutTheFile(const source::StoreProblem& problem) {
    return problem.kind == source::StoreProblem::Kind::Table ||
           problem.kind == source::StoreProblem::Kind::Value;
}

// The first thing a user runs on an export: whose books these are and how much is there.
// Row counts come from the files themselves, so a large export answers at once; what is wrong
// with a table's file is printed under its count, since the count may be short because of it.
int margInfo(const MargInfoOptions& options) {
    source::MargStore store;
    if (!store.open(options.margFolder)) {
        for (const source::StoreProblem& problem : store.problems()) {
            std::fprintf(stderr, "vantrel: cannot open the Marg export: %s\n",
                         problem.description.c_str());
        }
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
    std::vector<bool> shown(store.problems().size(), false);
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
        const std::vector<source::StoreProblem>& problems = store.problems();
        shown.resize(problems.size(), false);
        for (std::size_t i = 0; i < problems.size(); ++i) {
            const source::StoreProblem& problem = problems[i];
            if (shown[i] || !isAboutTheFile(problem) ||
                store.tableFile(problem.table) != store.tableFile(table)) {
                continue;
            }
            shown[i] = true;
            complete = false;
            std::printf("%-10s   problem: %s%s\n", "", problem.description.c_str(),
                        recordsAffected(problem).c_str());
        }
    }
    const std::vector<source::StoreProblem>& problems = store.problems();
    shown.resize(problems.size(), false);
    for (std::size_t i = 0; i < problems.size(); ++i) {
        // The index statements' own failures are the store's business, not the export's.
        if (shown[i] || problems[i].kind == source::StoreProblem::Kind::Index) {
            continue;
        }
        const source::StoreProblem& problem = problems[i];
        std::fprintf(stderr, "vantrel: %s%s%s%s\n", problem.table.c_str(),
                     problem.table.empty() ? "" : ": ", problem.description.c_str(),
                     recordsAffected(problem).c_str());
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
