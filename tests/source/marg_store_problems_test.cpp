// What the store reports about damaged or ambiguous table files: each case is the smallest
// file that shows one kind of damage, and the test checks both the problem (its table, words
// and count of records) and which records a query still gets.
#include "source/marg_store.h"
#include "support/dbf_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::source {
namespace {

using testing::getLe;
using testing::putLe;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;
using testing::writeTable;

// The ledger table as the writer lays it out: header 32 bytes, three descriptors of 32, the
// end mark 0x0D at byte 128, records of 25 bytes from byte 129.
struct Layout {
    static constexpr std::size_t kCode = 0, kOpening = 1, kNote = 2; // field numbers

    static std::size_t descriptor(std::size_t field) { return 32 + 32 * field; }

    static std::size_t headerLength(const std::string& bytes) { return getLe(bytes, 8, 2); }

    static std::size_t recordLength(const std::string& bytes) { return getLe(bytes, 10, 2); }

    static std::size_t record(const std::string& bytes, std::size_t index) {
        return headerLength(bytes) + index * recordLength(bytes);
    }

    static std::size_t noteIn(const std::string& bytes, std::size_t index) {
        return record(bytes, index) + 1 + 4 + 10;
    }
};

void writeLedgers(const std::filesystem::path& file, std::size_t rows) {
    const char* openings[] = {"1500", "-250.5", "0", "7", "12"};
    std::vector<testing::FixtureRow> fixture;
    for (std::size_t i = 0; i < rows; ++i) {
        fixture.push_back({{"A00" + std::to_string(i + 1), openings[i % 5], ""}});
    }
    writeTable(file, {{"CODE", 'C', 4}, {"OPNING", 'N', 10, 2}, {"NOTE", 'C', 10}}, fixture);
}

// The table's problems but the index statements', which fail on every opening by their own
// wording (see MargStore.IndexStatementsLogOnlyTheOnesThatFailByTheirOwnText).
std::vector<StoreProblem> problemsOf(const MargStore& store, std::string_view table) {
    std::vector<StoreProblem> found;
    for (const StoreProblem& problem : store.problems()) {
        if (problem.table == table && problem.kind != StoreProblem::Kind::Index) {
            found.push_back(problem);
        }
    }
    return found;
}

TEST(MargStoreProblems, DamagedTableFilesAreReportedWithTheRecordsTheyCost) {
    struct Case {
        const char* name;
        std::size_t rows;
        std::function<void(std::string&)> damage;
        std::vector<std::string> codes;    // what a query gets, in file order
        std::vector<std::string> openings; // OPNING as text, when the case is about values
        const char* says;
        std::size_t records;
    };

    const std::vector<Case> cases = {
        {"header count lower than the records (a count left stale)",
         5,
         [](std::string& b) { putLe(b, 4, 2, 4); },
         {"A001", "A002"},
         {},
         "the header counts 2 records, but the file holds 3 more whole records after them (3 "
         "beginning like a record)",
         3},
        {"header count higher than the file holds",
         3,
         [](std::string& b) { putLe(b, 4, 5, 4); },
         {"A001", "A002", "A003"},
         {},
         "the header counts 5 records but the file holds only 3 whole records; the missing 2",
         2},
        {"record length 0",
         3,
         [](std::string& b) { putLe(b, 10, 0, 2); },
         {},
         {},
         "record length of 0, so none of its 3 records can be read",
         3},
        {"file cut inside a record",
         3,
         [](std::string& b) { b.resize(Layout::record(b, 2) + 7); },
         {"A001", "A002"},
         {},
         "holds only 2 whole records and ends 7 bytes into record 3; the file is cut short",
         1},
        {"end-of-data byte where a record begins",
         3,
         [](std::string& b) { b[Layout::record(b, 1)] = '\x1A'; },
         {"A001"},
         {},
         "end-of-data mark (0x1A) stands where record 2 should begin",
         2},
        {"field running past the record's end",
         2,
         [](std::string& b) { b[Layout::descriptor(Layout::kNote) + 16] = 15; },
         {"A001", "A002"},
         {"1500", "-250.5"},
         "run past the end of the 25-byte record (NOTE)",
         2},
        {"memo field without its memo file",
         3,
         [](std::string& b) {
             b[0] = '\x83';
             b[Layout::descriptor(Layout::kNote) + 11] = 'M';
             b.replace(Layout::noteIn(b, 0), 10, "         1");
             b.replace(Layout::noteIn(b, 2), 10, "         2");
         },
         {"A001", "A002", "A003"},
         {},
         "its memo file (order.fpt or .dbt) is missing; the memo text of 2 records is lost",
         2},
        {"field of a type the reader does not know",
         2,
         [](std::string& b) { b[Layout::descriptor(Layout::kOpening) + 11] = 'Z'; },
         {"A001", "A002"},
         {"1500.00", "-250.50"},
         "read as text: OPNING (type 'Z')",
         2},
        {"header length 32 bytes short of the descriptors' end mark",
         2,
         [](std::string& b) { putLe(b, 8, 129 - 32, 2); },
         {"A001", "A002"},
         {"1500", "-250.5"},
         "the header length (97 bytes) ends inside the field descriptors, whose end mark is at "
         "byte 128",
         2},
        {"header length 7 bytes past the descriptors' end mark",
         2,
         [](std::string& b) { putLe(b, 8, 129 + 7, 2); },
         {"A001", "A002"},
         {"1500", "-250.5"},
         "the header says records begin at byte 136, but the field descriptors end at byte 128",
         2},
        {"deletion flags that are neither blank nor '*'",
         3,
         [](std::string& b) {
             b[Layout::record(b, 0)] = '\0';
             b[Layout::record(b, 2)] = 'x';
         },
         {"A001", "A002", "A003"},
         {},
         "2 records have a deletion flag that is neither blank nor '*' (the first, record 1, "
         "has 0x00); they are read as live records",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeLedgers(dir / "order.dbf", c.rows);
        std::string bytes = readBytes(dir / "order.dbf");
        ASSERT_EQ(Layout::headerLength(bytes), 129u);
        ASSERT_EQ(Layout::recordLength(bytes), 25u);
        c.damage(bytes);
        writeBytes(dir / "order.dbf", bytes);

        MargStore store;
        ASSERT_TRUE(store.open(dir.path()));
        auto rows = store.query("SELECT CODE, OPNING FROM [order] ORDER BY rowid");
        ASSERT_TRUE(rows.has_value()) << store.lastQueryError();
        std::vector<std::string> codes;
        std::vector<std::string> openings;
        for (std::size_t r = 0; r < rows->rowCount(); ++r) {
            codes.push_back(rows->trimmedText("CODE", r));
            openings.push_back(rows->trimmedText("OPNING", r));
        }
        EXPECT_EQ(codes, c.codes);
        if (!c.openings.empty()) {
            EXPECT_EQ(openings, c.openings);
        }

        const std::vector<StoreProblem> reported = problemsOf(store, "order");
        ASSERT_EQ(reported.size(), 1u) << (reported.size() > 1 ? reported[1].description : "");
        EXPECT_EQ(reported[0].kind, StoreProblem::Kind::Table);
        EXPECT_NE(reported[0].description.find(c.says), std::string::npos)
            << reported[0].description;
        EXPECT_EQ(reported[0].records, c.records);
        EXPECT_EQ(store.lastQueryError(), "");
    }
}

TEST(MargStoreProblems, AnUndamagedTableHasNoProblems) {
    TempDir dir;
    writeLedgers(dir / "order.dbf", 3);
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    EXPECT_EQ(store.sourceRowCount("order"), 3u);
    ASSERT_TRUE(store.query("SELECT * FROM [order]").has_value());
    EXPECT_TRUE(problemsOf(store, "order").empty());
}

// A table's problems are recorded once, whether its rows are counted, its file scanned or
// the table loaded, or all three.
TEST(MargStoreProblems, ATablesProblemsAreRecordedOnce) {
    TempDir dir;
    writeLedgers(dir / "order.dbf", 3);
    std::string bytes = readBytes(dir / "order.dbf");
    putLe(bytes, 4, 2, 4);
    writeBytes(dir / "order.dbf", bytes);
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    EXPECT_EQ(store.sourceRowCount("order"), 2u);
    EXPECT_EQ(store.anyNonBlank("order", "CODE"), true);
    ASSERT_TRUE(store.query("SELECT * FROM [order]").has_value());
    EXPECT_EQ(problemsOf(store, "order").size(), 1u);
}

// Two files whose names differ only in case: the first in name order is read whatever order
// they were written in, and the problem names both with their records.
TEST(MargStoreProblems, TwoFilesForOneTableReadTheFirstByNameAndSaySo) {
    for (const bool upperFirst : {true, false}) {
        SCOPED_TRACE(upperFirst ? "ORDER.DBF written first" : "order.dbf written first");
        TempDir dir;
        if (upperFirst) {
            writeLedgers(dir / "ORDER.DBF", 3);
            writeLedgers(dir / "order.dbf", 5);
        } else {
            writeLedgers(dir / "order.dbf", 5);
            writeLedgers(dir / "ORDER.DBF", 3);
        }
        MargStore store;
        ASSERT_TRUE(store.open(dir.path()));
        auto rows = store.query("SELECT * FROM [order]");
        ASSERT_TRUE(rows.has_value()) << store.lastQueryError();
        EXPECT_EQ(rows->rowCount(), 3u);
        const std::vector<StoreProblem> reported = problemsOf(store, "ORDER");
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, StoreProblem::Kind::Table);
        EXPECT_NE(reported[0].description.find(
                      "ORDER.DBF (3 records) is read and order.dbf (5 records) is ignored"),
                  std::string::npos)
            << reported[0].description;
        EXPECT_EQ(reported[0].records, 5u);
    }
}

TEST(MargStoreProblems, AFileThatIsNotATableIsATableProblemAndFailsItsQueries) {
    TempDir dir;
    writeLedgers(dir / "order.dbf", 1);
    writeBytes(dir / "subdis.dbf", "this is not a table");
    MargStore store;
    ASSERT_TRUE(store.open(dir.path()));
    ASSERT_EQ(problemsOf(store, "subdis").size(), 1u);
    EXPECT_EQ(problemsOf(store, "subdis")[0].kind, StoreProblem::Kind::Table);

    EXPECT_FALSE(store.query("SELECT * FROM subdis").has_value());
    const std::vector<StoreProblem> reported = problemsOf(store, "subdis");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].kind, StoreProblem::Kind::Query);
    EXPECT_EQ(store.lastQueryError(), reported[1].description);
    EXPECT_NE(reported[1].description.find("not a dBASE table"), std::string::npos);
}

} // namespace
} // namespace vantrel::source
