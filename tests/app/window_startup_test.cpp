/*
 * Tests the lookups used at window startup: detecting the support table in a folder, listing
 * companies and financial years through engines built on demand by an EngineMaker, and reading the
 * company name from a support table opened as a MargStore. Each case writes its fixtures into its
 * own TempDir, so cases share no files.
 */
#include "app/engine_factory.h"
#include "app/window_startup.h"
#include "reference_engine/pelm_company.h"
#include "support/dbf_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vantrel::app {
namespace {

using testing::TempDir;

TEST(WindowStartup, TheSupportTableIsFoundInAnyLetterCaseAndOnlyAsAFile) {
    struct Case {
        const char* what;
        const char* entry; // created in the folder; nullptr: nothing
        bool asFolder;
        bool found;
    };
    const Case cases[] = {
        {"lower case", "support.dbf", false, true},
        {"upper case, as Marg writes it", "SUPPORT.DBF", false, true},
        {"mixed case", "Support.Dbf", false, true},
        {"a folder of that name", "support.dbf", true, false},
        {"another table only", "acgroup.dbf", false, false},
        {"empty folder", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A folder carrying the table's name must not count, so the lookup has to check for a file
        // and not just a name.
        if (c.entry != nullptr && c.asFolder) {
            std::filesystem::create_directories(dir / c.entry);
        } else if (c.entry != nullptr) {
            // One character column and no rows: only the table's name matters here, not its
            // contents.
            testing::writeTable(dir / c.entry, {{"Remark", 'C', 10}}, {});
        }
        EXPECT_EQ(holdsSupportTable(dir.path().string()), c.found);
    }
    EXPECT_FALSE(holdsSupportTable(""));
    EXPECT_FALSE(holdsSupportTable("/no/such/folder"));
}

TEST(WindowStartup, CompaniesAndYearsComeFromEnginesMadeForTheQuestion) {
    testing::PelmCompany company;
    int enginesMade = 0;
    // Counts the calls, so the test can see that each question builds its own engine instead of
    // reusing one.
    const EngineMaker make = [&enginesMade] {
        ++enginesMade;
        return makeEngine(EngineKind::Reference);
    };
    const std::vector<target::CompanyEntry> companies = listCompanies(make, company.dataText());
    ASSERT_EQ(companies.size(), 1u);
    EXPECT_EQ(companies[0].name, "Test Traders");
    EXPECT_EQ(companies[0].code, company.code);
    EXPECT_EQ(financialYearsOf(make, company.dataText(), company.code),
              std::vector<std::string>{"2024"});
    // Only the two questions above are counted; the calls below also make engines but the counter
    // is not checked again.
    EXPECT_EQ(enginesMade, 2) << "one fresh engine per question";

    EXPECT_TRUE(listCompanies(make, "/no/such/data/").empty());
    // A missing folder, a blank path and an unknown company code all give an empty list, not an
    // error.
    EXPECT_TRUE(listCompanies(make, "  ").empty());
    EXPECT_TRUE(financialYearsOf(make, company.dataText(), "9999").empty());
}

TEST(WindowStartup, TheMargCompanyNameIsTrimmedAndABlankOneHasAName) {
    struct Case {
        const char* what;
        std::vector<testing::FixtureRow> rows;
        const char* name;
    };
    // Each row lists Remark, then Aliase. The name comes from the row whose Aliase is MARGSMS3,
    // trimmed, and falls back to the fixed text when that row is missing or its Remark is blank.
    const Case cases[] = {
        {"the MARGSMS3 row", {{{"Other", "X"}}, {{"  Shree Traders ", "MARGSMS3"}}},
         "Shree Traders"},
        {"no such row", {{{"Other", "X"}}}, "Marg Company"},
        {"a blank name", {{{"   ", "MARGSMS3"}}}, "Marg Company"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testing::writeTable(dir / "support.dbf", {{"Remark", 'C', 40}, {"Aliase", 'C', 10}},
                            c.rows);
        source::MargStore store;
        // No value means the store opened.
        ASSERT_FALSE(openMargStore(store, dir.path().string()).has_value());
        EXPECT_EQ(margCompanyName(store), c.name);
    }
    source::MargStore store;
    const std::optional<std::string> error = openMargStore(store, "/no/such/export");
    ASSERT_TRUE(error.has_value());
    // rfind at position 0 checks that the error starts with this prefix.
    EXPECT_EQ(error->rfind("Error in OpenDBCon: ", 0), 0u) << *error;
}

} // namespace
} // namespace vantrel::app
