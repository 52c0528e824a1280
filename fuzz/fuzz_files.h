// Scratch files for fuzz targets whose code under test reads from disk: one folder per process,
// in memory when /dev/shm exists, removed when the process ends normally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace vantrel::fuzzing {

inline const std::filesystem::path& scratchFolder() {
    struct Folder {
        std::filesystem::path path;

        Folder() {
            std::error_code ec;
            std::filesystem::path base = "/dev/shm";
            if (!std::filesystem::is_directory(base, ec)) {
                base = std::filesystem::temp_directory_path();
            }
            path = base / ("vantrel-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path, ec);
        }

        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A table and its memo file travel in one input, split at this mark, so that a seed can be a
// real table with its real memo file and the fuzzer can change either.
inline constexpr std::string_view kMemoMark = "\n--MEMO--\n";

struct TableInput {
    std::string_view table;
    std::string_view memo;
    bool hasMemo = false;
};

inline TableInput splitTableInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t mark = all.find(kMemoMark);
    if (mark == std::string_view::npos) {
        return {all, {}, false};
    }
    return {all.substr(0, mark), all.substr(mark + kMemoMark.size()), true};
}

// Writes `input` as <folder>/<stem>.dbf and, when it carries one, its memo file with the
// extension its version byte calls for (FoxPro .fpt, dBASE .dbt). Removes what an earlier input
// left, so that no memo file outlives the input that had it.
inline std::filesystem::path writeTable(const std::filesystem::path& folder,
                                        const std::string& stem,
                                        const TableInput& input) {
    std::error_code ec;
    std::filesystem::remove(folder / (stem + ".fpt"), ec);
    std::filesystem::remove(folder / (stem + ".dbt"), ec);
    const std::filesystem::path table = folder / (stem + ".dbf");
    writeFile(table, input.table);
    if (input.hasMemo) {
        const unsigned char version =
            input.table.empty() ? 0 : static_cast<unsigned char>(input.table[0]);
        const bool foxPro = version == 0xF5 || (version >= 0x30 && version <= 0x32);
        writeFile(folder / (stem + (foxPro ? ".fpt" : ".dbt")), input.memo);
    }
    return table;
}

} // namespace vantrel::fuzzing
