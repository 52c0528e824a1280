#include "support/dbf_fixture.h"

#include <stdexcept>

namespace vantrel::testing {

void writeTable(const std::filesystem::path& file,
                const std::vector<source::DbfFieldSpec>& fields,
                const std::vector<FixtureRow>& rows) {
    source::DbfWriter writer(file, fields);
    for (const FixtureRow& row : rows) {
        for (std::size_t i = 0; i < row.values.size() && i < fields.size(); ++i) {
            writer.set(i, row.values[i]);
        }
        writer.addRecord(row.deleted);
    }
    if (!writer.finish()) {
        throw std::runtime_error("cannot write " + file.string() + ": " + writer.error());
    }
}

} // namespace vantrel::testing
