/*
 * Builds dBASE test tables through DbfWriter and gives tests byte-level access to the files, so a
 * test can damage a header. writeTable sets each row's fields, adds the record, then finishes, and
 * throws with the writer's error if finishing fails. The other helpers move whole files in and out
 * of strings and read or write little-endian numbers.
 */
#include "support/dbf_fixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantrel::testing {

void writeTable(const std::filesystem::path& file,
                const std::vector<source::DbfFieldSpec>& fields,
                const std::vector<FixtureRow>& rows) {
    source::DbfWriter writer(file, fields);
    for (const FixtureRow& row : rows) {
        // Values past the field count are ignored, and fields a short row leaves out are not set
        // for that record.
        for (std::size_t i = 0; i < row.values.size() && i < fields.size(); ++i) {
            writer.set(i, row.values[i]);
        }
        writer.addRecord(row.deleted);
    }
    if (!writer.finish()) {
        throw std::runtime_error("cannot write " + file.string() + ": " + writer.error());
    }
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void putLe(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        // bytes.at throws std::out_of_range when the number runs past the end of the file.
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::uint32_t getLe(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    // Reads from the highest byte down: bytes 0x34 0x12 at width 2 give 0x12, then 0x1200 | 0x34 =
    // 0x1234.
    for (int i = width - 1; i >= 0; --i) {
        value =
            (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

} // namespace vantrel::testing
