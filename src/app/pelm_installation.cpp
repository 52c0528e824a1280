/*
 * Locates the Pelm installation folder and reads the data folder it names. installationCandidates
 * builds an ordered list from an environment override and the platform's usual folders.
 * findInstallationFolder returns the first of them that exists as a directory, ending in a
 * separator. dataFolderOf takes an installation folder, reads SYSTEM/DP.txt under it and returns
 * that file's trimmed text, ending in a separator.
 */
#include "app/pelm_installation.h"

#include "rules/value_rules.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel::app {

namespace {

// An unset variable and one set to an empty value both give "", so callers treat them alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::vector<std::filesystem::path> installationCandidates() {
    std::vector<std::filesystem::path> candidates;
    if (std::string home = environment("VANTREL_PELM_HOME"); !home.empty()) {
        candidates.emplace_back(home);
    }
#ifdef _WIN32
    // On Windows the list is returned after the drive letters, so the XDG and fixed Unix folders
    // below are never added there.
    for (char drive = 'C'; drive <= 'Z'; ++drive) {
        candidates.emplace_back(std::string(1, drive) + ":\\PelmWin\\");
    }
    return candidates;
#endif
    if (std::string data = environment("XDG_DATA_HOME"); !data.empty()) {
        candidates.emplace_back(std::filesystem::path(data) / "PelmWin");
    } else if (std::string home = environment("HOME"); !home.empty()) {
        candidates.emplace_back(std::filesystem::path(home) / ".local" / "share" / "PelmWin");
    }
    candidates.emplace_back("/opt/PelmWin");
    candidates.emplace_back("/usr/local/share/PelmWin");
    return candidates;
}

std::string withTrailingSeparator(std::string folder) {
    // Either separator counts as already present, so "C:\PelmWin/" stays as it is. An empty folder
    // is returned unchanged rather than becoming a root path.
    if (!folder.empty() && folder.back() != kSeparator && folder.back() != '/') {
        folder += kSeparator;
    }
    return folder;
}

std::string findInstallationFolder() {
    for (const std::filesystem::path& candidate : installationCandidates()) {
        // The error_code overload keeps a permission or missing-drive error from throwing; such a
        // candidate just counts as absent.
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec)) {
            return withTrailingSeparator(candidate.string());
        }
    }
    return {};
}

std::string dataFolderOf(const std::string& installationFolder) {
    std::string folder(rules::trim(installationFolder));
    // One trailing separator is dropped before joining, so "/opt/PelmWin/" becomes "/opt/PelmWin"
    // and the path is built from the folder itself.
    if (!folder.empty() && (folder.back() == kSeparator || folder.back() == '/')) {
        folder.pop_back();
    }
    if (folder.empty()) {
        return {};
    }
    // Binary mode keeps any CR bytes as they are; the loop below strips them.
    std::ifstream file(std::filesystem::path(folder) / "SYSTEM" / "DP.txt", std::ios::binary);
    if (!file) {
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string content = text.str();
    // A file written on Windows ends its line with CR LF; neither is part of the path.
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
        content.pop_back();
    }
    // Trimming may leave an empty string, which withTrailingSeparator returns unchanged, so a
    // blank DP.txt gives "".
    return withTrailingSeparator(std::string(rules::trim(content)));
}

} // namespace vantrel::app
