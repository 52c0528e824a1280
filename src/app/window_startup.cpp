/*
 * Startup helpers for the main window. They give paths under the user's data folder, list
 * companies and years through engines made by the caller's EngineMaker and destroyed on return,
 * look for the export's support table, and open a MargStore with a readable error. Each function
 * stands alone and keeps no state between calls, and every path derives from userDataHome.
 */
#include "app/window_startup.h"

#include "conversion/conversion_log.h"
#include "rules/value_rules.h"
#include "source/tables.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace vantrel::app {

namespace {

// XDG_DATA_HOME when set and non-empty, else $HOME/.local/share, else ".local/share" under the
// working directory when HOME is unset.
std::filesystem::path userDataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
}

} // namespace

std::string defaultMargFolder(const std::string& installationFolder) {
    // e.g. with no installation folder, XDG_DATA_HOME unset and HOME "/home/u", this gives
    // "/home/u/.local/share/PelmWin/VTL/DB".
    const std::filesystem::path base = installationFolder.empty()
                                           ? userDataHome() / "PelmWin"
                                           : std::filesystem::path(installationFolder);
    return (base / "VTL" / "DB").string();
}

std::vector<target::CompanyEntry> listCompanies(const EngineMaker& makeEngine,
                                                const std::string& dataFolder) {
    // No maker or a blank folder returns empty without making an engine.
    if (!makeEngine || rules::isBlank(dataFolder)) {
        return {};
    }
    std::unique_ptr<target::Engine> engine = makeEngine();
    if (!engine) {
        return {};
    }
    const auto user = engine->GetCurrentUserName();
    const auto openCode = engine->GetCompCode();
    auto list = engine->GetCompList(dataFolder);
    // A failed listing is treated as an empty one.
    std::vector<target::CompanyEntry> companies = list.ok ? list.value : decltype(list.value){};
    const bool nobodyLoggedIn = !user.ok || user.value.empty();
    const bool companyOpen = openCode.ok && !openCode.value.empty();
    // Retries once, only in this case, by closing the open company and listing again; a second
    // empty or failed listing is returned as it is.
    if (nobodyLoggedIn && companyOpen && companies.empty()) {
        engine->CloseDB();
        list = engine->GetCompList(dataFolder);
        companies = list.ok ? list.value : decltype(list.value){};
    }
    return companies;
}

std::vector<std::string> financialYearsOf(const EngineMaker& makeEngine,
                                          const std::string& dataFolder,
                                          const std::string& companyCode) {
    if (!makeEngine) {
        return {};
    }
    std::unique_ptr<target::Engine> engine = makeEngine();
    if (!engine) {
        return {};
    }
    // The listing's result is discarded; the call is made only so this fresh engine knows the data
    // folder.
    engine->GetCompList(dataFolder);
    auto years = engine->GetAllFinYearsOfSpecificCompCode(companyCode);
    return years.ok ? years.value : std::vector<std::string>{};
}

bool holdsSupportTable(const std::string& margFolder) {
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder return false instead of
    // throwing.
    if (rules::isBlank(margFolder) || !std::filesystem::is_directory(margFolder, ec)) {
        return false;
    }
    // Both sides are upper-cased, so the table's file matches in any letter case.
    const std::string wanted = rules::toUpperCase(std::string(source::table::kSupport) + ".dbf");
    for (const auto& entry : std::filesystem::directory_iterator(margFolder, ec)) {
        // A directory that carries the name does not count.
        if (rules::toUpperCase(entry.path().filename().string()) == wanted &&
            entry.is_regular_file(ec)) {
            return true;
        }
    }
    return false;
}

std::string margCompanyName(source::MargStore& store) {
    std::string name;
    // The alias is bound as a parameter, not spliced into the SQL text.
    auto rows = store.query("SELECT Remark AS CompName FROM support WHERE Aliase = ?",
                            {std::string(source::kCompanyNameAlias)});
    if (rows && !rows->empty()) {
        name = rows->trimmedText("CompName");
    }
    return rules::isBlank(name) ? std::string(kBlankMargCompanyName) : name;
}

std::optional<std::string> openMargStore(source::MargStore& store, const std::string& margFolder) {
    // Problems left in the store by earlier opens are not repeated: only those added from this
    // count on are reported.
    const std::size_t before = store.problems().size();
    if (store.open(margFolder)) {
        return std::nullopt;
    }
    // The message reads like the run's own: the entries the conversion log would hold.
    conversion::ConversionLog log;
    const std::vector<source::StoreProblem>& problems = store.problems();
    for (std::size_t i = before; i < problems.size(); ++i) {
        // Index problems are left out of the message.
        if (problems[i].kind != source::StoreProblem::Kind::Index) {
            log.storeProblem(problems[i]);
        }
    }
    // When no problem remains, because none was recorded or all were index ones, the message still
    // says the open failed.
    if (log.isBlank()) {
        log.add("Error in OpenDBCon: the Marg export cannot be opened");
    }
    return log.displayText();
}

std::filesystem::path margCommandFile() {
    // e.g. "/home/u/.local/share/vantrel/MargCommand.txt" with XDG_DATA_HOME unset and HOME
    // "/home/u".
    return userDataHome() / "vantrel" / "MargCommand.txt";
}

std::filesystem::path reconciliationFolder(const std::string& companyCode) {
    // e.g. company code "0012" gives ".../vantrel/reconciliation-0012"; the code goes into the
    // folder name as given.
    return userDataHome() / "vantrel" / ("reconciliation-" + companyCode);
}

std::string ensureMargCommandFile(const std::filesystem::path& file) {
    std::error_code ec;
    // An existing file is left alone, even if the user has emptied it.
    if (std::filesystem::exists(file, ec)) {
        return {};
    }
    // Errors here are ignored; a folder that cannot be made shows up as the stream failure below.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Binary mode writes a bare "\n" after each line on every system.
    std::ofstream out(file, std::ios::binary);
    for (std::string_view line : kMargCommandLines) {
        out << line << '\n';
    }
    out.close();
    // Checked after close, so failing to open, to write or to flush all land here.
    if (!out) {
        return "The file " + file.string() + " cannot be written.";
    }
    return {};
}

} // namespace vantrel::app
