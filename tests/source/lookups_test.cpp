/*
 * Tests name lookups against a `MargStore` opened over DBF tables that each test writes into a
 * temporary directory. `nameByCode` picks a table by kind, and `partyNameByAccountCode` returns a
 * trimmed party name. When a code is not found, the result is an empty string that still counts as
 * a value. When a query fails, the result is no value plus a new entry in `store.problems()`. The
 * file also covers `OccurrenceCounter`, a per-name running count, and `nameCharacters`, which
 * blanks characters outside an allowed set.
 */
#include "source/lookups.h"
#include "source/marg_store.h"
#include "support/dbf_fixture.h"
#include "support/store_problems.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantrel::source {
namespace {

using testing::TempDir;
using testing::writeTable;

// One row of every table a lookup reads, plus the quirks: a repeated code, a blank Sname, a code
// with a quote, a padded party name.
void writeLookupExport(const std::filesystem::path& dir) {
    // The code column is numeric, and "10" appears twice so that the first row in the file wins.
    writeTable(dir / "pro.dbf", {{"code", 'N', 8}, {"Billname", 'C', 40}},
               {{{"10", "PARACETAMOL 500"}}, {{"11", "Crocin"}}, {{"10", "second row of 10"}}});
    writeTable(dir / "ACGROUP.DBF", {{"ORDNO", 'C', 8}, {"PARNAM", 'C', 40}},
               {{{"G1", "Sundry Debtors"}}, {{"G2", "Duties & Taxes"}}});
    writeTable(dir / "order.dbf", {{"ORDNO", 'C', 8}, {"PARNAM", 'C', 40}},
               {{{"A001", "Cash"}}, {{"D'1", "D'Souza & Sons"}}, {{"S1", "   Ramesh (Salesman)"}}});
    // Scode "A" appears under two Sgcode groups, so the kind selects the row. Row B has a blank
    // Sname to exercise the Parnam fallback, and row C has both blank.
    writeTable(dir / "SaleType.dbf",
               {{"Scode", 'C', 6}, {"Sgcode", 'C', 6}, {"Sname", 'C', 30}, {"Parnam", 'C', 30}},
               {{{"A", "GODWON", "Main Store", "ignored"}},
                {{"B", "GODWON", "", "Back Store"}},
                {{"C", "GODWON", "", ""}},
                {{"A", "SALT", "Paracetamol salt", ""}}});
}

TEST(Lookups, NameByCodeReadsTheKindsTable) {
    TempDir dir;
    writeLookupExport(dir.path());
    MargStore store;
    std::string openError;
    // The lookups need an opened store; if opening fails, the store's problem text is printed.
    ASSERT_TRUE(store.open(dir.path())) << vantrel::testing::problemText(store);

    struct Case {
        const char* name;
        std::string_view kind;
        std::string_view code;
        const char* expected;
    };

    // Not-found cases expect "" rather than no value. These include a non-numeric item code, an
    // account-group code asked as an account, and an unknown kind.
    static const Case kCases[] = {
        {"item by numeric code", name_kind::kItem, "11", "Crocin"},
        {"repeated item code: first row in the file", name_kind::kItem, "10", "PARACETAMOL 500"},
        {"missing item", name_kind::kItem, "99", ""},
        {"item code that is no number", name_kind::kItem, "abc", ""},
        {"account group", name_kind::kAccountGroup, "G2", "Duties & Taxes"},
        {"account group, code in other case", name_kind::kAccountGroup, "g1", "Sundry Debtors"},
        {"account", name_kind::kAccount, "A001", "Cash"},
        {"account code with a quote", name_kind::kAccount, "D'1", "D'Souza & Sons"},
        {"account group code is no account", name_kind::kAccount, "G1", ""},
        {"sale type kind: Sname", name_kind::kMaterialCentre, "A", "Main Store"},
        {"sale type kind: blank Sname gives Parnam", name_kind::kMaterialCentre, "B", "Back Store"},
        {"sale type kind: both blank", name_kind::kMaterialCentre, "C", ""},
        {"same Scode under another kind", name_kind::kSalt, "A", "Paracetamol salt"},
        {"code under a kind it is not in", name_kind::kSalt, "B", ""},
        {"unknown kind is a group code", "NOSUCH", "A", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> name = nameByCode(store, c.kind, c.code);
        // Every case here must yield a value, because "" marks not found, while no value is kept
        // for a failed query.
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name, c.expected);
    }
    // Misses are not errors: after all the cases, no Query-kind problem may have been recorded.
    EXPECT_EQ(vantrel::testing::problemText(store, StoreProblem::Kind::Query), "");
}

TEST(Lookups, PartyNameByAccountCodeIsTrimmed) {
    TempDir dir;
    writeLookupExport(dir.path());
    MargStore store;
    std::string openError;
    ASSERT_TRUE(store.open(dir.path())) << vantrel::testing::problemText(store);

    // The stored name has leading blanks, which come back trimmed; the lower-case code also
    // matches.
    EXPECT_EQ(partyNameByAccountCode(store, "S1"), "Ramesh (Salesman)");
    EXPECT_EQ(partyNameByAccountCode(store, "s1"), "Ramesh (Salesman)");
    EXPECT_EQ(partyNameByAccountCode(store, "D'1"), "D'Souza & Sons");
    EXPECT_EQ(partyNameByAccountCode(store, "NONE"), "");
}

// A lookup over a table the export lacks, or a column it lacks, is a failure the caller can see
// (no value, and an entry in the store's error text), not a silent "".
TEST(Lookups, FailedQueryIsNoValueAndLeavesAStoreError) {
    TempDir dir;
    // `order.dbf` has NAME instead of PARNAM, `SaleType.dbf` lacks Sname, and `pro` and `ACGROUP`
    // are absent. Opening still succeeds, so these gaps only surface when a query runs.
    writeTable(dir / "order.dbf", {{"ORDNO", 'C', 8}, {"NAME", 'C', 40}}, {{{"A001", "Cash"}}});
    writeTable(dir / "SaleType.dbf", {{"Scode", 'C', 6}, {"Sgcode", 'C', 6}}, {{{"A", "GODWON"}}});
    MargStore store;
    std::string openError;
    ASSERT_TRUE(store.open(dir.path())) << vantrel::testing::problemText(store);

    struct Case {
        const char* name;
        std::string_view kind;
    };

    static const Case kCases[] = {
        {"missing table pro", name_kind::kItem},
        {"missing table ACGROUP", name_kind::kAccountGroup},
        {"missing column PARNAM", name_kind::kAccount},
        {"missing column Sname", name_kind::kMaterialCentre},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The count is taken before each call, so every failing lookup must add at least one
        // problem of its own.
        const std::size_t errorsBefore = store.problems().size();
        EXPECT_FALSE(nameByCode(store, c.kind, "A").has_value());
        EXPECT_GT(store.problems().size(), errorsBefore);
    }
    // The party lookup reads the same account table, which has no PARNAM column, so it also yields
    // no value.
    EXPECT_FALSE(partyNameByAccountCode(store, "A001").has_value());
}

TEST(Lookups, NextOccurrenceCountsEachNameWithoutRegardToCase) {
    OccurrenceCounter counter;

    struct Step {
        const char* name;
        int expected;
    };

    // `next` returns how many times the folded name was seen before. The PARACETAMOL spellings go
    // 0, 1, 2, 3. "CASH " keeps its trailing space, so it is a new name and returns 0.
    static const Step kSteps[] = {
        {"PARACETAMOL", 0}, {"PARACETAMOL", 1}, {"Cash", 0},        {"paracetamol", 2},
        {"CASH", 1},        {"CASH ", 0},       {"PARACETAMOL", 3},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(counter.next(step.name), step.expected);
    }
    // `clear` drops every count, so the name starts again at 0.
    counter.clear();
    EXPECT_EQ(counter.next("PARACETAMOL"), 0);
}

TEST(Lookups, NameCharactersBlankEverythingOutsideTheSet) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };

    // Each character outside letters, digits, space and the listed signs becomes one blank. A
    // whole multibyte sequence becomes a single blank, so "CAF" plus a two-byte sequence plus " 1"
    // gives "CAF" and two blanks and "1". A lone byte that starts no valid sequence also becomes
    // one blank.
    static const Case kCases[] = {
        {"point and comma", "A.B,C", "A B C"},
        {"kept as it is", "A&B (1)/2", "A&B (1)/2"},
        {"every allowed sign", "()#@&*[]/\\|-_%", "()#@&*[]/\\|-_%"},
        {"letters and digits", "azAZ09", "azAZ09"},
        {"quote, colon, plus, tab", "a'b:c+d\te", "a b c d e"},
        {"angle brackets", "<x>", " x "},
        {"accented letter is one blank", "CAF\xC3\x89 1", "CAF  1"},
        {"three-byte character is one blank",
         "A\xE2\x82\xAC"
         "B",
         "A B"},
        {"a stray byte is one blank",
         "A\xFF"
         "B",
         "A B"},
        {"empty", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameCharacters(c.in), c.out);
    }
}

} // namespace
} // namespace vantrel::source
