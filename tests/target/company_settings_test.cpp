/*
 * Checks connecting the reference engine to a seeded company and reading that company's settings,
 * along with the helpers that turn settings text, day-month-year parts, short years and formatted
 * amounts into values. Each table-driven test names its case with SCOPED_TRACE, so a failure shows
 * which case broke. Every test that connects builds its own PelmCompany and engine, so no test
 * depends on another's state.
 */
#include "reference_engine/pelm_company.h"
#include "reference_engine/reference_engine.h"
#include "target/company_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vantrel::target::CalendarDate;
using vantrel::target::CompanyProperties;
using vantrel::testing::PelmCompany;

// The arguments are installation path, data folder, company code and financial year, with the year
// set to 2024 unless another is given.
vantrel::target::ConnectArgs argsFor(const PelmCompany& company, const std::string& year = "2024") {
    return {company.homeText(), company.dataText(), company.code, year};
}

// A good connection leaves both notOpened and notLoaded empty and loadText blank, and the engine
// then reports the seeded company's code and its multi-godown property.
TEST(Connect, OpensTheCompanyAndLoadsItsObjects) {
    PelmCompany company;
    auto engine = std::make_unique<vantrel::reference_engine::ReferenceEngine>();
    const vantrel::target::ConnectResult connected =
        vantrel::target::connect(*engine, argsFor(company));
    ASSERT_TRUE(connected.ok);
    EXPECT_FALSE(connected.notOpened);
    EXPECT_FALSE(connected.notLoaded);
    EXPECT_EQ(connected.loadText, "");
    EXPECT_EQ(engine->GetCompCode().value, company.code);
    EXPECT_TRUE(engine->companyProperties().MultiGodown);
}

// The cases are an unknown company code, a year with no data, an installation path that does not
// exist and an empty data folder.
TEST(Connect, ReportsEveryFailure) {
    PelmCompany company;

    struct Case {
        const char* name;
        vantrel::target::ConnectArgs args;
    };

    const Case kCases[] = {
        {"unknown company", {company.homeText(), company.dataText(), "9999", "2024"}},
        {"unknown year", argsFor(company, "2031")},
        {"no installation",
         {company.homeText() + "/missing", company.dataText(), company.code, "2024"}},
        {"no data folder", {company.homeText(), "", company.code, "2024"}},
    };
    // Each case gets a fresh engine, so a failure left over from one case cannot affect the next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto engine = std::make_unique<vantrel::reference_engine::ReferenceEngine>();
        const vantrel::target::ConnectResult connected = vantrel::target::connect(*engine, c.args);
        EXPECT_FALSE(connected.ok);
        // Every failure must surface as the OpenDB call with a description, and notLoaded must be
        // set as well, because nothing is open to load.
        ASSERT_TRUE(connected.notOpened);
        EXPECT_EQ(connected.notOpened->call, "OpenDB");
        EXPECT_FALSE(connected.notOpened->description.empty());
        ASSERT_TRUE(connected.notLoaded) << "no company is open, so its objects cannot load";
    }
}

TEST(CompanySettings, SnapshotOfTheOpenCompany) {
    PelmCompany company;
    auto engine = std::make_unique<vantrel::reference_engine::ReferenceEngine>();
    ASSERT_TRUE(vantrel::target::connect(*engine, argsFor(company)).ok);
    const vantrel::target::CompanySettings settings = vantrel::target::readCompanySettings(*engine);
    EXPECT_EQ(settings.companyName, "Test Traders");
    EXPECT_EQ(settings.country, "India");
    EXPECT_EQ(settings.countryCode, 1);
    EXPECT_EQ(settings.state, "Maharashtra");
    EXPECT_EQ(settings.stateCode, 27);
    EXPECT_EQ(settings.dateType, 1);
    EXPECT_EQ(settings.financialYearStart, (CalendarDate{2024, 4, 1}));
    EXPECT_EQ(settings.dateSeparator, "-");
    EXPECT_EQ(settings.decimalChar, ".");
    EXPECT_TRUE(settings.isGst());

    // An engine that never connected gives default settings: an empty name and a zero start date.
    auto closed = std::make_unique<vantrel::reference_engine::ReferenceEngine>();
    const vantrel::target::CompanySettings none = vantrel::target::readCompanySettings(*closed);
    EXPECT_EQ(none.companyName, "");
    EXPECT_TRUE(none.financialYearStart.isZero());
}

// One engine that is never connected is enough here, since the settings come from the XML text
// passed in.
TEST(CompanySettings, ReadsWhatTheXmlHoldsAndDefaultsTheRest) {
    auto engine = std::make_unique<vantrel::reference_engine::ReferenceEngine>();

    struct Case {
        const char* name;
        const char* xml;
        const char* companyName;
        std::int16_t gst;
        std::int16_t dateType;
        CalendarDate start;
        std::int16_t countryCode;
    };

    // Matching "GST" is case-sensitive; a later Company element overrides an earlier one; values
    // that do not parse fall back to their defaults, as do broken XML and text without any
    // Company.
    const Case kCases[] = {
        {"gst in lower case is not GST",
         "<C><Company><CompanyName>A</CompanyName><VatGst><SalesTaxType>gst</SalesTaxType></VatGst>"
         "<CurFY>01-04-2023</CurFY><DateType>2</DateType><Country>Nepal</Country></Company></C>",
         "A",
         0,
         2,
         {2023, 4, 1},
         3},
        {"VAT",
         "<Company><VatGst><SalesTaxType>VAT</SalesTaxType></VatGst></Company>",
         "",
         0,
         0,
         {},
         0},
        {"later company wins",
         "<C><Company><CompanyName>A</CompanyName></Company><Company><CompanyName>B</CompanyName>"
         "<VatGst><SalesTaxType>GST</SalesTaxType></VatGst></Company></C>",
         "B",
         1,
         0,
         {},
         0},
        {"values that are not numbers or dates",
         "<Company><DateType>two</DateType><CurFY>2023/04/01</CurFY></Company>",
         "",
         0,
         0,
         {},
         0},
        {"broken text", "<Company><CompanyName>A</Company", "", 0, 0, {}, 0},
        {"no company", "<Settings/>", "", 0, 0, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto settings = vantrel::target::companySettingsFromXml(*engine, c.xml);
        EXPECT_EQ(settings.companyName, c.companyName);
        EXPECT_EQ(settings.gstCompany, c.gst);
        EXPECT_EQ(settings.dateType, c.dateType);
        EXPECT_EQ(settings.financialYearStart, c.start);
        EXPECT_EQ(settings.countryCode, c.countryCode);
    }
}

TEST(CompanySettings, DateFromSettingsText) {
    struct Case {
        const char* text;
        CalendarDate date;
    };

    // Only '-' separates the parts; a day or month may have one digit, and a two-digit year
    // expands, so 23 becomes 2023; every other form, and every impossible day such as 31 April,
    // gives the zero date.
    constexpr Case kCases[] = {
        {"01-04-2023", {2023, 4, 1}},
        {"1-4-2023", {2023, 4, 1}},
        {"01-04-23", {2023, 4, 1}},
        {"01/04/2023", {}},
        {"01-04", {}},
        {"01-04-2023-1", {}},
        {"aa-04-2023", {}},
        {"", {}},
        {"32-04-2023", {}},
        {"31-04-2023", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vantrel::target::dateFromSettingsText(c.text), c.date);
    }
}

// The company's DateType of 2 is used whenever a case passes 0.
TEST(CompanySettings, MakeDateFollowsTheDateType) {
    CompanyProperties company;
    company.DateType = 2;

    struct Case {
        const char* name;
        int day, month, year;
        std::int16_t dateType;
        std::optional<CalendarDate> date;
    };

    // Under type 1, 24 becomes 2024 and 85 becomes 1985; under type 2, 24 becomes 2124 and 80
    // becomes 2080; 123 keeps 12 and becomes 2012. A day or month out of range under type 1 gives
    // the zero date, while 31 February and a type 2 day of 32 give an empty optional.
    const Case kCases[] = {
        {"plain", 5, 3, 2024, 1, CalendarDate{2024, 3, 5}},
        {"two-digit year 24", 5, 3, 24, 1, CalendarDate{2024, 3, 5}},
        {"two-digit year 85", 5, 3, 85, 1, CalendarDate{1985, 3, 5}},
        {"type 2 year 24", 5, 3, 24, 2, CalendarDate{2124, 3, 5}},
        {"type 2 year 80", 5, 3, 80, 2, CalendarDate{2080, 3, 5}},
        {"three-digit year keeps its first two digits", 5, 3, 123, 1, CalendarDate{2012, 3, 5}},
        {"day out of range", 32, 1, 2024, 1, CalendarDate{}},
        {"month out of range", 1, 13, 2024, 1, CalendarDate{}},
        {"31 February raises", 31, 2, 2024, 1, std::nullopt},
        {"29 February of a leap year", 29, 2, 2024, 1, CalendarDate{2024, 2, 29}},
        {"type 2 day out of range raises", 32, 1, 2024, 2, std::nullopt},
        {"company's own type", 5, 3, 24, 0, CalendarDate{2124, 3, 5}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::int16_t dateType = c.dateType;
        EXPECT_EQ(vantrel::target::makeDate(c.day, c.month, c.year, dateType, company), c.date);
        // dateType is passed by reference: makeDate writes 0 back as the company's type, and
        // leaves any other value as it was.
        EXPECT_EQ(dateType, c.dateType == 0 ? 2 : c.dateType);
    }
}

TEST(CompanySettings, ExpandYear) {
    struct Case {
        int year;
        std::int16_t dateType;
        int expanded;
    };

    // Under type 1, years below 80 go to 20xx and 80 to 99 go to 19xx; under type 2, years below
    // 36 go to 21xx and 36 to 99 go to 20xx; a year of 100 or more is left as it is.
    constexpr Case kCases[] = {{24, 1, 2024}, {79, 1, 2079}, {80, 1, 1980},
                               {0, 1, 2000},  {35, 2, 2135}, {36, 2, 2036},
                               {99, 2, 2099}, {100, 1, 100}, {2024, 2, 2024}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(vantrel::target::expandYear(c.year, c.dateType), c.expanded);
    }
}

TEST(CompanySettings, AmountFromTextInTheCompanyFormat) {
    CompanyProperties comma;
    comma.DigitGroupingSymbol = ",";
    CompanyProperties dot;
    dot.DigitGroupingSymbol = ".";

    struct Case {
        const char* text;
        const CompanyProperties* company;
        double amount;
    };

    // With "," as the grouping symbol "." is the decimal point, and with "." it is ",", so
    // "1234,50" reads as 1234.5. A Cr or Dr suffix after two decimals is dropped, but "100 Dr"
    // reads as 0; asterisks, even with blanks around them, read as 1e12.
    const Case kCases[] = {
        {"1,23,456.50", &comma, 123456.5},
        {"1234,50", &dot, 1234.5},
        {"500.00 Cr", &comma, 500},
        {"500.00 Dr", &comma, 500},
        {"***", &comma, 1000000000000.0},
        {" ** ", &comma, 1000000000000.0},
        {"abc", &comma, 0},
        {"100 Dr", &comma, 0},
        {"-250", &comma, -250},
        {"", &comma, 0},
        {"12.5.1", &comma, 0},
        {"1e3", &comma, 1.3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(vantrel::target::amountFromText(c.text, *c.company), c.amount);
    }
}

} // namespace
