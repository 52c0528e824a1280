// What the main window does at start and when its paths change, without drawing anything: the
// companies and years of a Pelm data folder (asked of engine objects made for the purpose and
// released at once), the Marg company of an export, and the file holding the exporter command.
#pragma once

#include "source/marg_store.h"
#include "target/engine.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

inline constexpr std::string_view kWindowCaption = "Vantrel (Rel 1.4 dt. 14-10-2025)";
inline constexpr std::string_view kMargCompanyPlaceholder = "(Marg Company)";
inline constexpr std::string_view kMargDataNotFound = "(Marg data not found.)";
inline constexpr std::string_view kBlankMargCompanyName = "Marg Company";

using EngineMaker = std::function<std::unique_ptr<target::Engine>()>;

// The Marg export folder proposed at start: the "VTL/DB" folder of the Pelm installation found,
// or of the per-user installation folder when none is found (on Windows always C:'s).
std::string defaultMargFolder(const std::string& installationFolder);

// The companies of a data folder in the engine's order. When nobody is logged in, a company is
// open and the list comes back empty, the engine is closed and asked again. The engine made for
// this is released before returning. Empty when the folder lists nothing or cannot be read.
std::vector<target::CompanyEntry> listCompanies(const EngineMaker& makeEngine,
                                                const std::string& dataFolder);

// The starting years of a company's financial years, oldest first; empty when it has none or
// cannot be read. The engine made for this learns the data folder by listing it first, which a
// fresh engine here needs and the installed one remembers by itself.
std::vector<std::string> financialYearsOf(const EngineMaker& makeEngine,
                                          const std::string& dataFolder,
                                          const std::string& companyCode);

// Whether the folder holds the export's support table (its file name in any letter case).
bool holdsSupportTable(const std::string& margFolder);

// The Marg company's name: the trimmed Remark of the support row aliased MARGSMS3, or
// kBlankMargCompanyName when there is none or it is blank.
std::string margCompanyName(source::MargStore& store);

// Opens the export into `store`. On failure returns the store's error text as a message shows
// it (each entry ending with the separator "_"); on success std::nullopt.
std::optional<std::string> openMargStore(source::MargStore& store, const std::string& margFolder);

// The five lines the exporter-command file holds.
inline constexpr std::array<std::string_view, 5> kMargCommandLines = {
    "Please paste the following command in Marg ERP by navigating to:",
    "Masters > Marg Setup > Advance Features > Self Designed Report.",
    "This will allow you to export the data from Marg.",
    "",
    "Marg command -> ['do &datdev\\vtl.fxp']",
};

// Where the exporter-command file lives: the user's data folder ($XDG_DATA_HOME/vantrel, else
// ~/.local/share/vantrel), since the program's own folder is not writable here.
std::filesystem::path margCommandFile();

// Where the window writes the reconciliation of a company: a folder of the user's data folder,
// one per company, replaced at each reconciliation.
std::filesystem::path reconciliationFolder(const std::string& companyCode);

// Writes the five lines to `file` unless it exists already: a file the user edited is kept as
// it is. Returns the empty text on success, else why the file could not be written.
std::string ensureMargCommandFile(const std::filesystem::path& file);

} // namespace vantrel::app
