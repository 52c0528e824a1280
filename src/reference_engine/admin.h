// Administration of reference installations, outside the engine interface: making an
// installation, creating a company, listing the companies and dumping one as JSON Lines.
#pragma once

#include "target/engine.h"

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::reference_engine {

// Makes `home` an installation whose SYSTEM/DP.txt names the data folder (home/DATA/ unless
// `dataFolder` is given) and creates both folders. Running it again is harmless.
target::Status initInstallation(const std::filesystem::path& home,
                                const std::optional<std::filesystem::path>& dataFolder);

// The data folder an installation's DP.txt names; ok false when `home` is no installation.
target::Result<std::filesystem::path> installationDataFolder(const std::filesystem::path& home);

struct NewCompany {
    std::string name;
    int firstYear = 0;
    std::string code; // empty: the next free four-digit code
    std::string state;
    std::string country = "India";
    std::string taxType = "GST";
    std::map<std::string, std::string> settings; // company property name -> on/off or value
};

// Creates a seeded company in the installation's data folder; its code.
target::Result<std::string> createCompany(const std::filesystem::path& home,
                                          const NewCompany& company);

// Every company of the installation's data folder, by code.
target::Result<std::vector<target::CompanyEntry>> listCompanies(const std::filesystem::path& home);

// Writes the company as JSON Lines: the company, its masters, series, vouchers and CONFIG rows,
// and with `calls` every journalled call.
target::Status dumpCompany(const std::filesystem::path& home,
                           const std::string& code,
                           bool calls,
                           std::ostream& out);

} // namespace vantrel::reference_engine
