// Finding the Pelm installation and its data folder on this machine. On Windows the
// installation is the first "<drive>:\PelmWin\" from C to Z; here it is the first existing
// folder of installationCandidates().
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::app {

// The folders tried, in order: $VANTREL_PELM_HOME when set, $XDG_DATA_HOME/PelmWin (or
// ~/.local/share/PelmWin), /opt/PelmWin, /usr/local/share/PelmWin; on Windows
// $VANTREL_PELM_HOME, then C:\PelmWin\ to Z:\PelmWin\.
std::vector<std::filesystem::path> installationCandidates();

// The first candidate that is an existing folder, with a trailing separator; "" when none is.
std::string findInstallationFolder();

// The data folder named by <installation>/SYSTEM/DP.txt: its whole text trimmed, with a
// separator added when it lacks one; "" when the file is missing or blank.
std::string dataFolderOf(const std::string& installationFolder);

// `folder` with a trailing separator ("" stays "").
std::string withTrailingSeparator(std::string folder);

} // namespace vantrel::app
