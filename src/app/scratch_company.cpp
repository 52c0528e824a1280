/*
 * Makes a throwaway copy of one company folder and removes it again when the owning object is
 * destroyed. copy() looks up the temporary folder, claims a new randomly named folder there, and
 * copies the company folder into it as root/code. An early return drops the unique_ptr, so a
 * failed copy leaves nothing behind. dataPath() gives the scratch root with a trailing separator,
 * and keep() turns off the removal.
 */
#include "app/scratch_company.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <system_error>

namespace vantrel::app {

namespace {

// Falls back to /tmp when the system cannot name a temporary folder.
std::filesystem::path temporaryFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
}

// A new folder of a name nobody else holds: create_directory makes it only where it did not
// exist, so two dry runs at once never share one.
std::optional<std::filesystem::path> newScratchFolder(const std::filesystem::path& parent) {
    // The seed mixes random_device with the clock, so two runs differ even where random_device
    // repeats.
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(
                               std::chrono::steady_clock::now().time_since_epoch().count()));
    // Names carry 48 random bits as 12 hex digits. Only "already exists" leads to another try; any
    // other error ends the search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "vantrel-dry-run-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
        const std::filesystem::path folder = parent / name;
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec) && !ec) {
            return folder;
        }
        if (ec && ec != std::errc::file_exists) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<ScratchCompany> ScratchCompany::copy(const std::filesystem::path& dataFolder,
                                                     const std::string& code,
                                                     std::string& error) {
    std::error_code ec;
    const std::filesystem::path source = dataFolder / code;
    if (code.empty() || !std::filesystem::is_directory(source, ec)) {
        error = "company " + code + " not found in " + dataFolder.string();
        return nullptr;
    }
    const std::optional<std::filesystem::path> folder = newScratchFolder(temporaryFolder());
    if (!folder) {
        error = "cannot make a scratch folder under " + temporaryFolder().string();
        return nullptr;
    }
    std::unique_ptr<ScratchCompany> scratch(new ScratchCompany(*folder));
    // The whole folder: a company file keeps companions (a journal, a write-ahead log) that
    // belong to its state.
    std::filesystem::copy(source, scratch->m_root / code, std::filesystem::copy_options::recursive,
                          ec);
    if (ec) {
        error = "cannot copy " + source.string() + ": " + ec.message();
        // Returning here destroys `scratch`, and its destructor removes the partly copied folder.
        return nullptr;
    }
    return scratch;
}

ScratchCompany::~ScratchCompany() {
    if (!m_keep) {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
}

std::string ScratchCompany::dataPath() const {
    // Appending an empty part adds the trailing separator, so the result ends in "/".
    return (m_root / "").string();
}

} // namespace vantrel::app
