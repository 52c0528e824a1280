// The automation engine link against the forwarding automation server (registered in the Wine
// prefix the test runs in), which hands every call to a reference engine. Each answer the link
// reads through automation must equal what the reference engine answers directly, whatever shape
// the server gives its collections; and each automation fault must reach the caller as the
// engine error the importers handle, with the object's own words.
// Built only for Windows: the Linux test program finds this file too and compiles nothing of it.
#ifdef _WIN32

#include "automation/automation_engine.h"
#include "reference_engine/admin.h"
#include "reference_engine/reference_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace vantrel::automation {
namespace {

namespace fs = std::filesystem;
using reference_engine::ReferenceEngine;

// An empty value passes a null pointer, which removes the variable instead of setting it to an
// empty string, so the server sees it as unset.
void setEnvironment(const wchar_t* name, const std::string& value) {
    SetEnvironmentVariableW(name, value.empty() ? nullptr : wideFromUtf8(value).c_str());
}

// Server settings for one test, undone when it ends.
struct ServerSettings {
    // Clears all three settings even when a test set only one, so no shape or fault carries into
    // the next test or loop pass.
    ~ServerSettings() {
        setEnvironment(L"VANTREL_SERVER_COLLECTIONS", "");
        setEnvironment(L"VANTREL_SERVER_ITEMS", "");
        setEnvironment(L"VANTREL_SERVER_FAULT", "");
    }

    void collections(const std::string& shape) {
        setEnvironment(L"VANTREL_SERVER_COLLECTIONS", shape);
    }

    void items(const std::string& shape) { setEnvironment(L"VANTREL_SERVER_ITEMS", shape); }

    // The tests use two forms. raise:Method makes that call fail as raised, with a text naming the
    // method. unset:Method makes it a refusal that carries no text of its own.
    void fault(const std::string& fault) { setEnvironment(L"VANTREL_SERVER_FAULT", fault); }
};

// A reference installation with two companies in a temporary folder.
class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        // A random folder name keeps separate runs from sharing an installation.
        std::random_device random;
        home = fs::temp_directory_path() / ("vantrel-automation-" + std::to_string(random()));
        ASSERT_TRUE(reference_engine::initInstallation(home, {}).ok);
        reference_engine::NewCompany first;
        first.name = "Sharma Medicos";
        first.firstYear = 2023;
        first.state = "Maharashtra";
        // These two settings are read back later through companyProperties, which must still
        // report them when going through automation.
        first.settings = {{"MultiGodown", "on"}, {"EnableFreeQty", "on"}};
        auto made = reference_engine::createCompany(home, first);
        ASSERT_TRUE(made.ok) << made.message;
        // Only the first company's code is kept; the second company exists so that company lists
        // hold two entries.
        code = made.value;
        reference_engine::NewCompany second;
        // The ampersand and angle brackets check that names cross the link unchanged.
        second.name = "Kumar & Sons <Wholesale>";
        second.firstYear = 2024;
        ASSERT_TRUE(reference_engine::createCompany(home, second).ok);
        // OpenDB and GetCompList receive the data folder with a trailing backslash.
        data = (home / "DATA").string() + "\\";
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // Opens the first company in `engine` as a run's connect does.
    void open(target::Engine& engine) {
        ASSERT_TRUE(engine.OpenDB(home.string() + "\\", data, code).ok);
        // The second call names the year 2023, the first company's firstYear, before the company
        // is loaded.
        ASSERT_TRUE(engine.OpenDB(home.string() + "\\", data, code, "2023").ok);
        std::string text;
        ASSERT_TRUE(engine.CompanyLoad(text).ok);
    }

    fs::path home;
    std::string data;
    std::string code;
};

TEST_F(Installation, CollectionsReadTheSameInEveryShape) {
    ReferenceEngine direct;
    open(direct);
    // Reference answers are read once, straight from the engine, and every shape below must
    // reproduce them.
    const auto companies = direct.GetCompList(data);
    const auto groups = direct.GetMastersCol(target::master_type::kAccountGroup);
    const auto years = direct.GetAllFinYearsOfSpecificCompCode(code);
    ASSERT_TRUE(companies.ok && groups.ok && years.ok);
    ASSERT_EQ(companies.value.size(), 2u);
    // More than five groups, so the comparison covers a real list rather than an empty or one-item
    // one.
    ASSERT_GT(groups.value.size(), 5u);

    struct Shape {
        const char* collections;
        const char* items;
    };

    for (const Shape shape :
         {Shape{"array", "array"}, Shape{"array", "object"}, Shape{"object", "array"},
          Shape{"object", "object"}, Shape{"enum", "array"}, Shape{"enum", "object"}}) {
        SCOPED_TRACE(std::string("collections as ") + shape.collections + ", items as " +
                     shape.items);
        // Declared inside the loop, so its destructor clears the shape before the next pass sets a
        // new one. It is set before the linked engine is created and opened.
        ServerSettings server;
        server.collections(shape.collections);
        server.items(shape.items);
        AutomationEngine linked;
        open(linked);
        const auto linkedCompanies = linked.GetCompList(data);
        ASSERT_TRUE(linkedCompanies.ok) << linkedCompanies.message;
        ASSERT_EQ(linkedCompanies.value.size(), companies.value.size());
        // Compared field by field and in order, so a shape that reorders or drops entries fails
        // here.
        for (std::size_t i = 0; i < companies.value.size(); ++i) {
            EXPECT_EQ(linkedCompanies.value[i].name, companies.value[i].name);
            EXPECT_EQ(linkedCompanies.value[i].code, companies.value[i].code);
        }
        const auto linkedGroups = linked.GetMastersCol(target::master_type::kAccountGroup);
        ASSERT_TRUE(linkedGroups.ok) << linkedGroups.message;
        EXPECT_EQ(linkedGroups.value, groups.value);
        const auto linkedYears = linked.GetAllFinYearsOfSpecificCompCode(code);
        ASSERT_TRUE(linkedYears.ok) << linkedYears.message;
        EXPECT_EQ(linkedYears.value, years.value);
    }
}

// Texts, numbers, booleans and by-reference arguments cross unchanged both ways.
TEST_F(Installation, CallsAnswerAsTheEngineDoes) {
    ReferenceEngine direct;
    open(direct);
    AutomationEngine linked;
    open(linked);

    EXPECT_EQ(linked.GetCompGUID().value, direct.GetCompGUID().value);
    EXPECT_EQ(linked.GetCompCode().value, code);
    EXPECT_EQ(linked.GetCompConfigXML().value, direct.GetCompConfigXML().value);
    EXPECT_EQ(linked.CountryName2Code("India").value, direct.CountryName2Code("India").value);
    EXPECT_EQ(linked.StateName2PDCode("Maharashtra", 1).value,
              direct.StateName2PDCode("Maharashtra", 1).value);
    // Checked against a fixed value rather than against the direct engine.
    EXPECT_EQ(linked.statename2tindigit("Maharashtra").value, "27");
    EXPECT_EQ(linked.mastername2code("Cash", target::master_type::kAccount).value,
              direct.mastername2code("Cash", target::master_type::kAccount).value);
    // An unknown name answers 0, not an error.
    EXPECT_EQ(linked.mastername2code("No Such Ledger", 2).value, 0);
    // The lower-case "cash" still finds the ledger Cash.
    EXPECT_TRUE(linked.MasterNameExist("cash", 2).value);
    EXPECT_FALSE(linked.MasterNameExist("No Such Ledger", 2).value);

    const target::CompanyProperties p = linked.companyProperties();
    const target::CompanyProperties q = direct.companyProperties();
    // Both come from the settings given to the first company in SetUp.
    EXPECT_TRUE(p.MultiGodown);
    EXPECT_TRUE(p.EnableFreeQty);
    EXPECT_EQ(p.STSurcharge, q.STSurcharge);
    EXPECT_EQ(p.DateFormat, q.DateFormat);
    EXPECT_EQ(p.DateSeperator, q.DateSeperator);
    EXPECT_EQ(p.DigitGroupingSymbol, q.DigitGroupingSymbol);

    // A refusal's error text comes back through the by-reference argument, word for word.
    const std::string unnamed =
        "<Account><Name></Name><ParentGroup>Sundry Debtors</ParentGroup></Account>";
    const target::Status refused = linked.savemasterfromxml(2, unnamed);
    EXPECT_FALSE(refused.ok);
    // A refusal is not a fault: raised stays false, and the message is the engine's own text.
    EXPECT_FALSE(refused.raised);
    EXPECT_EQ(refused.message, direct.savemasterfromxml(2, unnamed).message);
    ASSERT_FALSE(refused.message.empty());

    const std::string named = "<Account><Name>Ravi Traders &amp; Co</Name>"
                              "<ParentGroup>Sundry Debtors</ParentGroup></Account>";
    // The XML carries &amp;, so the stored name must be "Ravi Traders & Co".
    const target::Status saved = linked.savemasterfromxml(2, named);
    EXPECT_TRUE(saved.ok) << saved.message;
    // The name arrived whole: an engine opened afterwards finds it under the same code.
    ReferenceEngine after;
    open(after);
    // This local code shadows the fixture member; open(after) above still used the company code.
    const auto code = after.mastername2code("Ravi Traders & Co", 2);
    EXPECT_NE(code.value, 0);
    // A fresh engine and the linked one agree on the code, so the save reached the installation
    // itself.
    EXPECT_EQ(linked.mastername2code("Ravi Traders & Co", 2).value, code.value);

    const auto series = linked.SaveVchSeriesForMultiSeriesCreation("Sales", 9);
    ASSERT_TRUE(series.ok) << series.message;
    // The returned series number is passed on to CopySeriesConfig, so it must be a real code.
    EXPECT_NE(series.value, 0);
    EXPECT_TRUE(linked.CopySeriesConfig(2, "Purchase", series.value, 9).ok);
    EXPECT_TRUE(
        linked.ExecuteQuery("Update CONFIG set B101= -1 WHERE RECTYPE = 5 AND TYPE = 0").ok);
    EXPECT_TRUE(linked.MastConfigLoad(6).ok);
    EXPECT_TRUE(linked.MastConfigSave(6).ok);

    // The voucher type travels in and out; a refused voucher says why.
    target::VoucherType type = 9;
    const target::Status voucher = linked.SaveVchFromXML(type, "<Voucher/>");
    // Either a refusal or a success that carries text is allowed, but never a silent success.
    EXPECT_FALSE(voucher.ok && voucher.message.empty());
    EXPECT_FALSE(voucher.message.empty());
    // type is passed by reference and must come back with the same value.
    EXPECT_EQ(type, 9);
}

TEST_F(Installation, FaultsBecomeEngineErrorsWithTheObjectsWords) {
    struct Case {
        const char* fault;
        std::function<target::Status(AutomationEngine&)> call;
        bool raised;
        const char* message;
    };

    const Case cases[] = {
        {"raise:savemasterfromxml",
         [](AutomationEngine& e) { return e.savemasterfromxml(2, "<Account/>"); }, true,
         "The engine failed in savemasterfromxml (injected)."},
        {"raise:GetMastersCol",
         [](AutomationEngine& e) { return static_cast<target::Status>(e.GetMastersCol(1)); }, true,
         "The engine failed in GetMastersCol (injected)."},
        {"raise:Load",
         [](AutomationEngine& e) {
             std::string text;
             // The fault is named after the automation method Load, not CompanyLoad.
             return e.CompanyLoad(text);
         },
         true, "The engine failed in Load (injected)."},
        {"unset:savemasterfromxml",
         [](AutomationEngine& e) { return e.savemasterfromxml(2, "<Account/>"); }, false,
         "The engine refused the master without saying why."},
        {"unset:SaveVchFromXML",
         [](AutomationEngine& e) {
             target::VoucherType type = 9;
             return e.SaveVchFromXML(type, "<Voucher/>");
         },
         false, "The engine refused the voucher without saying why."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        AutomationEngine linked;
        open(linked);
        // Set after open, so the fault hits only the call under test and not the connect.
        ServerSettings server;
        server.fault(c.fault);
        const target::Status status = c.call(linked);
        EXPECT_FALSE(status.ok);
        // raise faults arrive as raised errors; unset faults arrive as refusals, with a fixed text
        // saying the engine gave no reason.
        EXPECT_EQ(status.raised, c.raised);
        EXPECT_EQ(status.message, c.message);
    }
}

TEST_F(Installation, AMissingClassIsAnErrorNamingIt) {
    // The argument is the prefix of the automation class names, here one that is not registered.
    AutomationEngine linked("Absent2L21");
    const target::Status opened = linked.OpenDB(home.string() + "\\", data, code);
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.raised);
    // The error names the full class: the prefix plus CFixedInterface for OpenDB, and the prefix
    // plus CCompany for CompanyLoad.
    EXPECT_NE(opened.message.find("Absent2L21.CFixedInterface is not registered"),
              std::string::npos)
        << opened.message;
    std::string text;
    const target::Status loaded = linked.CompanyLoad(text);
    EXPECT_TRUE(loaded.raised);
    EXPECT_NE(loaded.message.find("Absent2L21.CCompany"), std::string::npos) << loaded.message;
}

TEST_F(Installation, AFailedOpenReleasesTheObjectsAndReportsNoCompany) {
    AutomationEngine linked;
    const target::Status opened = linked.OpenDB(home.string() + "\\", data, "9999");
    EXPECT_FALSE(opened.ok);
    // An unknown company code is a refusal, not a raised fault.
    EXPECT_FALSE(opened.raised);
    std::string text;
    EXPECT_TRUE(linked.CompanyLoad(text).raised); // no company open: the engine raises
}

} // namespace
} // namespace vantrel::automation

#endif
