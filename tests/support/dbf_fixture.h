// Writes tiny dBASE tables for tests: a field list and rows of texts as a user would type
// them ("" leaves a field blank; numbers, "YYYY-MM-DD" dates and "T"/"F" as text).
#pragma once

#include "dbf_writer/dbf_writer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

struct FixtureRow {
    std::vector<std::string> values;
    bool deleted = false;
};

void writeTable(const std::filesystem::path& file,
                const std::vector<source::DbfFieldSpec>& fields,
                const std::vector<FixtureRow>& rows);

// A file's bytes, and writing bytes as a file: a test damages a table the writer made.
std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

// Little-endian `value` in `width` bytes at `at`, as the dBASE header keeps its numbers.
void putLe(std::string& bytes, std::size_t at, std::uint32_t value, int width);
std::uint32_t getLe(std::string_view bytes, std::size_t at, int width);

} // namespace vantrel::testing
