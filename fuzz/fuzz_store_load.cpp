// The export store loading a fuzzed table: the bytes become one table of an export folder,
// which the store opens, loads into SQLite and queries the way the importers do. Whatever the
// file holds, the store answers with rows or with a problem that says what is wrong, and a
// failed load is never an empty result.
#include "fuzz_files.h"
#include "source/marg_store.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel::fuzzing;
    const auto folder = scratchFolder() / "export";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    writeTable(folder, "pro", splitTableInput(data, size));

    vantrel::source::MargStore store;
    if (!store.open(folder)) {
        if (store.problems().empty()) {
            std::abort();
        }
        return 0;
    }
    const std::size_t problemsBefore = store.problems().size();
    const auto rows = store.query("SELECT * FROM pro");
    if (!rows && store.problems().size() == problemsBefore) {
        std::abort(); // no answer and nothing said about it
    }
    if (rows && !rows->columns().empty()) {
        const std::string first = rows->columns().front();
        std::string quoted = "\"";
        for (char c : first) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        quoted += '"';
        (void)store.anyNonBlank("pro", first);
        // A filter and a sort on a column build the index the importers' look-ups use.
        const auto filtered = store.query(
            "SELECT * FROM pro WHERE " + quoted + " = ? ORDER BY " + quoted, {std::string("A")});
        (void)filtered;
        for (std::size_t row = 0; row < rows->rowCount() && row < 64; ++row) {
            for (std::size_t column = 0; column < rows->columns().size(); ++column) {
                (void)vantrel::source::columnText(rows->at(row, column));
                (void)rows->at(row, column).number();
            }
        }
    }
    std::string error;
    (void)store.sourceRowCount("pro", &error);
    return 0;
}
