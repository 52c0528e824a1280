// The dBASE reader on whatever bytes a table and its memo file hold: header, field descriptors,
// records, memo blocks and code pages. Every value of every record is decoded both ways the
// reader offers, and the two must agree.
#include "fuzz_files.h"
#include "source/dbf_reader.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using vantrel::source::DbfTable;
using vantrel::source::DbfValue;

namespace {

bool sameValue(const DbfValue& a, const DbfValue& b) {
    if (a.kind != b.kind || a.text != b.text) {
        return false;
    }
    switch (a.kind) {
    case DbfValue::Kind::Number:
        return a.number == b.number || (a.number != a.number && b.number != b.number);
    case DbfValue::Kind::Integer:
        return a.integer == b.integer;
    case DbfValue::Kind::Bool:
        return a.boolean == b.boolean;
    case DbfValue::Kind::Date:
        return a.date.year == b.date.year && a.date.month == b.date.month &&
               a.date.day == b.date.day;
    default:
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel::fuzzing;
    const TableInput input = splitTableInput(data, size);
    const auto path = writeTable(scratchFolder(), "table", input);

    std::string error;
    const auto table = DbfTable::open(path, error);
    if (!table) {
        if (error.empty()) {
            std::abort(); // a table that does not open must say why
        }
        return 0;
    }
    (void)table->codePage();
    (void)table->problems();
    (void)table->warnings();
    const auto& fields = table->fields();
    std::vector<std::string> fieldScratch(fields.size());
    std::vector<DbfValue> values(fields.size());
    std::string scratch;
    // Large record counts are legal; a few hundred records reach every branch a record has.
    const std::size_t records = std::min<std::size_t>(table->recordSlots(), 512);
    std::size_t live = 0;
    for (std::size_t record = 0; record < records; ++record) {
        if (!table->isDeleted(record)) {
            ++live;
        }
        table->decodeRecord(record, values, fieldScratch);
        for (std::size_t field = 0; field < fields.size(); ++field) {
            (void)table->raw(record, field);
            const DbfValue one = table->decode(record, field, scratch);
            if (!sameValue(one, values[field])) {
                std::abort();
            }
        }
    }
    if (table->recordSlots() <= 512 && live != table->liveRecordCount()) {
        std::abort();
    }
    // Out-of-range arguments are documented to read as null.
    if (!table->decode(table->recordSlots(), 0, scratch).isNull() ||
        !table->decode(0, fields.size(), scratch).isNull()) {
        std::abort();
    }
    std::string utf8;
    vantrel::source::decodeToUtf8(input.table.substr(0, 256), table->codePage(), utf8);
    return 0;
}
