// A copy of one Pelm company in a data folder of its own under the temporary folder, for a run
// that must leave the real company as it is (a dry run). Whatever the run writes goes into the
// copy; the copy goes when this object does, unless it is kept.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::app {

class ScratchCompany {
public:
    // Copies the folder of company `code` in `dataFolder`, whole, into a new folder under the
    // temporary folder (TMPDIR). Returns null, with `error` set, when the company folder is
    // missing or cannot be copied; nothing is left behind then.
    static std::unique_ptr<ScratchCompany>
    copy(const std::filesystem::path& dataFolder, const std::string& code, std::string& error);
    ~ScratchCompany();
    ScratchCompany(const ScratchCompany&) = delete;
    ScratchCompany& operator=(const ScratchCompany&) = delete;

    // The data folder holding the copy, ending in a separator as run settings keep it.
    std::string dataPath() const;

    // Leaves the copy in place when this object goes (to reconcile it, say).
    void keep() { m_keep = true; }

private:
    explicit ScratchCompany(std::filesystem::path root) : m_root(std::move(root)) {}

    std::filesystem::path m_root;
    bool m_keep = false;
};

} // namespace vantrel::app
