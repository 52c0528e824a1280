// Export store benchmark: how fast large Marg tables are read, loaded, indexed and looked
// up, against a floor (map and decode every field, store nothing) and GDAL's ogr2ogr.
//
//   store_bench generate DIR      writes dis (1,000,000 rows), mdis (100,000), gledger (300,000)
//   store_bench floor FILE        decodes every field with the least work possible
//   store_bench reader FILE       decodes every field through our reader
//   store_bench load DIR [TABLE..] loads the tables (all three by default), load and index apart
//   store_bench lookup DIR        100,000 header look-ups and 100,000 voucher-line look-ups
//
// Each mode prints one line "mode ... seconds=S peak_rss_mb=M"; bench/run_store_bench.sh runs
// them one process each (so peak memory is per step) and ogr2ogr beside them.
#include "dbf_writer/dbf_writer.h"
#include "source/dbf_reader.h"
#include "source/marg_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using vantrel::source::DbfFieldSpec;
using vantrel::source::DbfTable;
using vantrel::source::DbfValue;
using vantrel::source::DbfWriter;
using vantrel::source::MargStore;

namespace {

// Vouchers per table. dis holds 100,000 × 10 = 1,000,000 lines and gledger holds 100,000 × 3 =
// 300,000 postings.
constexpr std::size_t kVouchers = 100'000;
constexpr std::size_t kLinesPerVoucher = 10;
constexpr std::size_t kPostingsPerVoucher = 3;

// Seconds on the steady clock. Only differences between two calls mean anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Divides by 1024 on the understanding that ru_maxrss is in kilobytes, as Linux reports it.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Zero-pads to seven digits: 42 gives "V0000042". The same key links a voucher's rows in dis, mdis
// and gledger.
std::string voucherKey(std::size_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "V%07zu", n);
    return buf;
}

// Uses one generator with a fixed seed for all three tables, so output depends only on the seed
// and the writer. Fields are addressed by their index in each table's field list.
void generate(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::mt19937_64 rng(42);
    // Returns a value in 0..n-1.
    auto pick = [&](std::uint64_t n) { return rng() % n; };
    const char* words[] = {"PARACETAMOL 500", "AMOXYCILLIN CAP", "CROCIN ADVANCE", "VICKS ACTION",
                           "DETTOL SOAP",     "SURF EXCEL 1KG",  "TATA SALT",      "PARLE G"};
    {
        // Each entry gives the name, type, length and, for numbers, the decimal places.
        std::vector<DbfFieldSpec> fields = {
            {"Voucher", 'C', 10},      {"vcn", 'C', 10},        {"Date", 'D', 8},
            {"Type", 'C', 1},          {"code", 'N', 8},        {"Qty", 'N', 12, 3},
            {"free", 'N', 10, 3},      {"rate", 'N', 12, 2},    {"mrp", 'N', 12, 2},
            {"batch", 'C', 20},        {"mfd", 'D', 8},         {"Exp", 'D', 8},
            {"flg", 'C', 1},           {"disc1", 'N', 6, 2},    {"disc2", 'N', 6, 2},
            {"sdiscount", 'N', 10, 2}, {"vdisamo", 'N', 12, 2}, {"svdis", 'N', 12, 2},
            {"svdis1", 'N', 12, 2},    {"godwon", 'C', 6},      {"challan", 'C', 10},
            {"cdate", 'D', 8},         {"pack", 'C', 10},       {"Nera", 'C', 40},
            {"gst", 'N', 6, 2},        {"amount", 'N', 14, 2},  {"posted", 'L', 1},
            {"remark", 'C', 27}};
        DbfWriter dis(dir / "dis.dbf", fields);
        for (std::size_t v = 0; v < kVouchers; ++v) {
            std::string key = voucherKey(v);
            // Day cycles 1..28, and the month advances every 28 vouchers, so v = 28 is 1 February.
            // mdis and gledger use the same formula, so a voucher's date matches in all three
            // tables.
            int day = static_cast<int>(1 + v % 28);
            int month = static_cast<int>(1 + (v / 28) % 12);
            for (std::size_t line = 0; line < kLinesPerVoucher; ++line) {
                dis.setText(0, key);
                // vcn repeats every 5,000 vouchers, so only the Voucher key identifies a voucher.
                dis.setText(1, std::to_string(v % 5000 + 1));
                dis.setDate(2, 2024, month, day);
                dis.setText(3, "S");
                dis.setNumber(4, static_cast<double>(pick(5000) + 1));
                dis.setNumber(5, static_cast<double>(pick(100000)) / 1000.0);
                if (line % 4 == 0) {
                    dis.setNumber(6, 1);
                }
                dis.setNumber(7, static_cast<double>(pick(1000000)) / 100.0);
                dis.setNumber(8, static_cast<double>(pick(1000000)) / 100.0);
                dis.setText(9, "B" + std::to_string(pick(90000)));
                dis.setDate(10, 2023, month, day);
                dis.setDate(11, 2026, month, day);
                // Only the tenth line of each voucher is flagged "R".
                dis.setText(12, line == 9 ? "R" : "");
                dis.setNumber(13, static_cast<double>(pick(1000)) / 100.0);
                dis.setNumber(16, static_cast<double>(pick(100000)) / 100.0);
                dis.setText(19, (line % 3) == 0 ? "A" : "B");
                dis.setText(23, words[pick(8)]);
                dis.setNumber(24, 12);
                dis.setNumber(25, static_cast<double>(pick(10000000)) / 100.0);
                dis.setBool(26, line % 2 == 0);
                dis.setText(27, line % 7 == 0 ? "urgent, deliver by noon" : "");
                dis.addRecord();
            }
        }
        dis.finish();
    }
    {
        std::vector<DbfFieldSpec> fields = {
            {"vcn", 'C', 10},        {"Challan", 'C', 10},    {"ChDate", 'D', 8},
            {"Type", 'C', 1},        {"Date", 'D', 8},        {"Codep", 'C', 8},
            {"Pm", 'C', 1},          {"final", 'N', 14, 2},   {"cash", 'N', 14, 2},
            {"Cgstamo", 'N', 12, 2}, {"Packing", 'N', 10, 2}, {"Freight", 'N', 10, 2},
            {"Round", 'N', 8, 2},    {"Other", 'N', 10, 2},   {"Othun", 'C', 1},
            {"taxamo", 'N', 12, 2},  {"Voucher", 'C', 10},    {"staxamo", 'N', 12, 2},
            {"staxun", 'C', 1},      {"Godwon", 'C', 6},      {"Mr", 'C', 8},
            {"docu", 'C', 20},       {"phone", 'C', 15},      {"docu2", 'C', 20},
            {"remark1", 'C', 30},    {"remark2", 'C', 30},    {"remark3", 'C', 30},
            {"remark4", 'C', 30},    {"pacun", 'C', 1}};
        DbfWriter mdis(dir / "mdis.dbf", fields);
        for (std::size_t v = 0; v < kVouchers; ++v) {
            // One header row per voucher. Field 16 (Voucher) carries the key that dis and gledger
            // share.
            mdis.setText(0, std::to_string(v % 5000 + 1));
            mdis.setText(3, "S");
            mdis.setDate(4, 2024, static_cast<int>(1 + (v / 28) % 12),
                         static_cast<int>(1 + v % 28));
            mdis.setText(5, "P" + std::to_string(pick(2000)));
            mdis.setNumber(7, static_cast<double>(pick(10000000)) / 100.0);
            mdis.setNumber(9, static_cast<double>(pick(100000)) / 100.0);
            mdis.setNumber(12, 0.25);
            mdis.setText(16, voucherKey(v));
            mdis.setText(19, "A");
            mdis.setText(24, "by road");
            mdis.addRecord();
        }
        mdis.finish();
    }
    {
        std::vector<DbfFieldSpec> fields = {
            {"Voucher", 'C', 10}, {"Type", 'C', 2},       {"Date", 'D', 8},
            {"code", 'C', 8},     {"CREDIT", 'N', 14, 2}, {"DEBIT", 'N', 14, 2},
            {"Mr", 'C', 8},       {"code1", 'C', 8},      {"vcsno", 'N', 6}};
        DbfWriter gledger(dir / "gledger.dbf", fields);
        for (std::size_t v = 0; v < kVouchers; ++v) {
            for (std::size_t p = 0; p < kPostingsPerVoucher; ++p) {
                gledger.setText(0, voucherKey(v));
                gledger.setText(1, "S");
                gledger.setDate(2, 2024, static_cast<int>(1 + (v / 28) % 12),
                                static_cast<int>(1 + v % 28));
                gledger.setText(3, "P" + std::to_string(pick(2000)));
                // The first posting fills CREDIT (field 5) and the others DEBIT (field 4). vcsno
                // numbers them 1 to 3.
                gledger.setNumber(p == 0 ? 5 : 4, static_cast<double>(pick(1000000)) / 100.0);
                gledger.setNumber(8, static_cast<double>(p + 1));
                gledger.addRecord();
            }
        }
        gledger.finish();
    }
}

// The least work that still looks at every field: trim text, parse numbers and dates. Its
// checksum equals the reader's, so both are seen to read the same values.
int floorDecode(const char* path) {
    // Maps the whole file and decodes each field with hand-written loops. The total is compared
    // with readerDecode's checksum.
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::perror(path);
        return 2;
    }

    struct stat st {};

    fstat(fd, &st);
    auto size = static_cast<std::size_t>(st.st_size);
    const auto* base =
        static_cast<const unsigned char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ::close(fd);
    madvise(const_cast<unsigned char*>(base), size, MADV_SEQUENTIAL);
    // Standard dBASE header: header length at bytes 8–9 and record length at bytes 10–11,
    // little-endian.
    std::size_t headerLength = base[8] | (base[9] << 8);
    std::size_t recordLength = base[10] | (base[11] << 8);

    struct Field {
        char type;
        std::size_t offset, length;
    };

    std::vector<Field> fields;
    // Starts at 1 because byte 0 of every record is the deletion flag.
    std::size_t offset = 1;
    // Field descriptors are 32 bytes each, starting at byte 32 and ending at the 0x0D terminator.
    // The type is at byte 11 and the length at byte 16.
    for (std::size_t at = 32; at + 32 <= headerLength && base[at] != 0x0D; at += 32) {
        fields.push_back({static_cast<char>(base[at + 11]), offset, base[at + 16]});
        offset += base[at + 16];
    }
    // Integer division drops any trailing bytes shorter than a record. The count includes deleted
    // records.
    std::size_t records = (size - headerLength) / recordLength;
    double sum = 0;
    std::size_t textBytes = 0;
    for (std::size_t r = 0; r < records; ++r) {
        const unsigned char* rec = base + headerLength + r * recordLength;
        if (rec[0] == '*') {
            continue;
        }
        for (const Field& f : fields) {
            const unsigned char* p = rec + f.offset;
            std::size_t n = f.length;
            switch (f.type) {
            case 'C':
                // Text is trimmed on the right only; leading spaces count toward textBytes.
                while (n > 0 && p[n - 1] == ' ') {
                    --n;
                }
                textBytes += n;
                break;
            // Leading blanks are skipped, then an optional minus. scale becomes 1 at the point and
            // gains a factor of 10 per later digit. For example, "  12.345" gives 12345 / 1000 =
            // 12.345, and "5000" keeps scale 0 and divides by 1.
            case 'N': {
                std::size_t i = 0;
                while (i < n && p[i] == ' ') {
                    ++i;
                }
                bool negative = i < n && p[i] == '-';
                i += negative ? 1 : 0;
                double v = 0, scale = 0;
                for (; i < n && p[i] != ' '; ++i) {
                    if (p[i] == '.') {
                        scale = 1;
                    } else {
                        v = v * 10 + (p[i] - '0');
                        scale *= 10;
                    }
                }
                sum += (negative ? -v : v) / (scale > 0 ? scale : 1);
                break;
            }
            // Only the year is added: "20240315" contributes 2024, matching the reader's sum of
            // date.year. Blank dates add nothing.
            case 'D':
                if (p[0] != ' ') {
                    sum +=
                        (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
                }
                break;
            // Every other type, logical included, adds 1 only for 'T'.
            default:
                sum += p[0] == 'T';
            }
        }
    }
    std::printf("floor %s records=%zu checksum=%.0f/%zu\n", path, records, sum, textBytes);
    return 0;
}

// Sums the same quantities as floorDecode through DbfTable, skipping deleted slots. The record
// count printed is every slot, as floorDecode's is.
int readerDecode(const char* path) {
    std::string error;
    auto table = DbfTable::open(path, error);
    if (!table) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const std::size_t fields = table->fields().size();
    // Allocated once and filled again by decodeRecord for each record.
    std::vector<std::string> scratch(fields);
    std::vector<DbfValue> values(fields);
    double sum = 0;
    std::size_t textBytes = 0;
    for (std::size_t r = 0; r < table->recordSlots(); ++r) {
        if (table->isDeleted(r)) {
            continue;
        }
        table->decodeRecord(r, values, scratch);
        for (const DbfValue& v : values) {
            switch (v.kind) {
            case DbfValue::Kind::Text:
                textBytes += v.text.size();
                break;
            case DbfValue::Kind::Number:
                sum += v.number;
                break;
            case DbfValue::Kind::Integer:
                sum += static_cast<double>(v.integer);
                break;
            case DbfValue::Kind::Date:
                sum += v.date.year;
                break;
            case DbfValue::Kind::Bool:
                sum += v.boolean;
                break;
            default:
                break;
            }
        }
    }
    std::printf("reader %s records=%zu checksum=%.0f/%zu\n", path, table->recordSlots(), sum,
                textBytes);
    return 0;
}

// With no table names, all three generated tables are loaded. Load and index seconds come back
// separately from loadTable.
int load(const std::filesystem::path& dir, std::vector<std::string> tables) {
    if (tables.empty()) {
        tables = {"dis", "mdis", "gledger"};
    }
    MargStore store;
    double start = now();
    if (!store.open(dir)) {
        // On failure, the last problem the store recorded is printed.
        std::fprintf(stderr, "%s\n", store.problems().back().description.c_str());
        return 2;
    }
    std::printf("open seconds=%.3f\n", now() - start);
    double totalLoad = 0, totalIndex = 0;
    for (const std::string& table : tables) {
        double loadSeconds = 0, indexSeconds = 0;
        if (!store.loadTable(table, &loadSeconds, &indexSeconds)) {
            std::fprintf(stderr, "%s\n", std::string(store.lastQueryError()).c_str());
            return 2;
        }
        std::printf("load %s load_seconds=%.3f index_seconds=%.3f peak_rss_mb=%.1f\n",
                    table.c_str(), loadSeconds, indexSeconds, peakRssMb());
        totalLoad += loadSeconds;
        totalIndex += indexSeconds;
    }
    std::printf("load all load_seconds=%.3f index_seconds=%.3f total=%.3f peak_rss_mb=%.1f\n",
                totalLoad, totalIndex, totalLoad + totalIndex, peakRssMb());
    return 0;
}

struct Percentiles {
    double median, p99;
};

// Sorts the samples in place. With 100,000 samples, the median is element 50,000 and p99 is
// element 99,000.
Percentiles percentiles(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// Loads only mdis and dis, then times header and line look-ups by random keys. The exit status is
// 0 only when every look-up found its rows.
int lookup(const std::filesystem::path& dir) {
    MargStore store;
    if (!store.open(dir) || !store.loadTable("mdis") || !store.loadTable("dis")) {
        std::fprintf(stderr, "%s\n", store.problems().back().description.c_str());
        return 2;
    }
    // The header query names every mdis column, while the lines query takes all of dis with *.
    const std::string header =
        "SELECT vcn,Challan,ChDate,Type,Date,Codep,Pm,final,cash,Cgstamo,Packing,Freight,Round,"
        "Other,Othun,taxamo,Voucher,staxamo,staxun,Godwon,Mr,docu,phone,docu2,remark1,remark2,"
        "remark3,remark4,pacun FROM mdis WHERE Voucher = ?";
    const std::string lines = "SELECT * FROM dis WHERE Voucher = ?";
    std::mt19937_64 rng(7);
    constexpr std::size_t kLookups = 100'000;
    std::vector<double> headerTimes, lineTimes;
    headerTimes.reserve(kLookups);
    lineTimes.reserve(kLookups);
    std::size_t rows = 0;
    // Indexes are built by the first query that needs them: timed apart from the look-ups.
    double firstStart = now();
    // Key V0000000 is queried once so that index building happens here rather than inside the
    // timed look-ups.
    if (!store.query(header, {voucherKey(0)}) || !store.query(lines, {voucherKey(0)})) {
        std::fprintf(stderr, "%s\n", std::string(store.lastQueryError()).c_str());
        return 2;
    }
    std::printf("lookup first queries (building their indexes) seconds=%.3f\n", now() - firstStart);
    for (std::size_t i = 0; i < kLookups; ++i) {
        // Keys fall in 0..99,999, the range generate writes.
        std::string key = voucherKey(rng() % kVouchers);
        double t0 = now();
        auto h = store.query(header, {key});
        double t1 = now();
        auto l = store.query(lines, {key});
        double t2 = now();
        // A query that returns nothing adds 0 rows.
        rows += (h ? h->rowCount() : 0) + (l ? l->rowCount() : 0);
        headerTimes.push_back((t1 - t0) * 1e6);
        lineTimes.push_back((t2 - t1) * 1e6);
    }
    Percentiles hp = percentiles(headerTimes), lp = percentiles(lineTimes);
    std::printf("lookup header median_us=%.2f p99_us=%.2f\n", hp.median, hp.p99);
    std::printf("lookup lines median_us=%.2f p99_us=%.2f rows=%zu\n", lp.median, lp.p99, rows);
    // Each look-up should find 1 header and 10 lines, so a generated directory gives 100,000 × 11
    // = 1,100,000 rows.
    return rows == kLookups * (1 + kLinesPerVoucher) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Every mode takes a path, so fewer than two arguments ends the run with status 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_bench generate|floor|reader|load|lookup PATH\n");
        return 2;
    }
    std::string mode = argv[1];
    double start = now();
    // Starts at 2, so an unknown mode exits 2.
    int rc = 2;
    if (mode == "generate") {
        generate(argv[2]);
        rc = 0;
    } else if (mode == "floor") {
        rc = floorDecode(argv[2]);
    } else if (mode == "reader") {
        rc = readerDecode(argv[2]);
    } else if (mode == "load") {
        // Arguments after DIR are table names; none means all three.
        rc = load(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    } else if (mode == "lookup") {
        rc = lookup(argv[2]);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    }
    // Printed for every mode, including an unknown one. Time is counted from the start of main,
    // and peak memory covers the whole process.
    std::printf("%s seconds=%.3f peak_rss_mb=%.1f\n", mode.c_str(), now() - start, peakRssMb());
    return rc;
}
