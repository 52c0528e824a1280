// Writes tiny dBASE tables for tests: a field list and rows of texts as a user would type
// them ("" leaves a field blank; numbers, "YYYY-MM-DD" dates and "T"/"F" as text).
#pragma once

#include "dbf_writer/dbf_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

struct FixtureRow {
    std::vector<std::string> values;
    bool deleted = false;
};

void writeTable(const std::filesystem::path& file,
                const std::vector<source::DbfFieldSpec>& fields,
                const std::vector<FixtureRow>& rows);

} // namespace vantrel::testing
