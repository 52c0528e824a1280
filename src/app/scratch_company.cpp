#include "app/scratch_company.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace vantrel::app {

namespace {

std::filesystem::path temporaryFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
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
    std::string pattern = (temporaryFolder() / "vantrel-dry-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a scratch folder under " + temporaryFolder().string();
        return nullptr;
    }
    std::unique_ptr<ScratchCompany> scratch(new ScratchCompany(pattern));
    // The whole folder: a company file keeps companions (a journal, a write-ahead log) that
    // belong to its state.
    std::filesystem::copy(source, scratch->m_root / code, std::filesystem::copy_options::recursive,
                          ec);
    if (ec) {
        error = "cannot copy " + source.string() + ": " + ec.message();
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
    return (m_root / "").string();
}

} // namespace vantrel::app
