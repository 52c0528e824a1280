/*
 * Tests the four fixed sale and purchase type records and the routine that sends them. The first
 * test parses each record from fixedTypeRecords with pugixml and checks its fields against a table
 * of cases kept in the same order. The other tests run createSaleAndPurchaseTypes through the
 * fixture: twice into the same company on a connected engine, then on an unconnected engine, and
 * then with no engine at all. They check the counts, the engine's journal and kept masters, and
 * the log.
 */
#include "masters/master_import_fixture.h"
#include "masters/sale_purchase_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <iterator>
#include <string>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using vantrel::testing::MasterImport;
namespace mt = target::master_type;

// Local and central multi-rate types for sales and purchases: each takes its tax through bill
// sundries, posts to the standard sale or purchase account, and the central ones are marked as
// such by Type 1.
TEST(SaleAndPurchaseTypes, TheFourRecordsDifferOnlyInSideAndReach) {
    // One row per fixed record, matched to the records by index, so the order of the records is
    // part of what is tested.
    struct Case {
        const char* name;
        target::MasterType type;
        const char* root;
        const char* account; // the element naming the posting account
        const char* accountName;
        const char* code;
        bool central;
    };

    // Sale types come before purchase types, and within each side local comes before central;
    // every record has its own code.
    const Case kCases[] = {
        {"local sale", mt::kSaleType, "SaleType", "SaleAccount", "Sales", "1221", false},
        {"central sale", mt::kSaleType, "SaleType", "SaleAccount", "Sales", "1232", true},
        {"local purchase", mt::kPurchaseType, "PurchaseType", "PurchaseAccount", "Purchase",
         "1244", false},
        {"central purchase", mt::kPurchaseType, "PurchaseType", "PurchaseAccount", "Purchase",
         "1254", true},
    };
    const std::vector<FixedTypeRecord>& records = fixedTypeRecords();
    // ASSERT, not EXPECT, so the index loop below cannot read past kCases.
    ASSERT_EQ(records.size(), std::size(kCases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        const FixedTypeRecord& record = records[i];
        EXPECT_EQ(record.type, c.type);
        // The name depends only on reach, so the sale and purchase records of the same reach share
        // one name.
        const std::string name =
            c.central ? "Central-MultiRate Consolidated" : "Local-MultiRate Consolidated";
        EXPECT_EQ(record.name, name);

        pugi::xml_document document;
        // ASSERT because every check below needs a parsed document.
        ASSERT_TRUE(document.load_string(record.xml.c_str()));
        const pugi::xml_node root = document.first_child();
        EXPECT_STREQ(root.name(), c.root);
        EXPECT_EQ(root.child_value("Name"), name);
        EXPECT_STREQ(root.child_value("Code"), c.code);
        // tmpCode must repeat Code exactly.
        EXPECT_STREQ(root.child_value("tmpCode"), c.code);
        EXPECT_STREQ(root.child_value(c.account), c.accountName);
        // ServiceAccName names the same account as the side's own account element.
        EXPECT_STREQ(root.child_value("ServiceAccName"), c.accountName);
        // MasterType holds the numeric master type, written in decimal.
        EXPECT_STREQ(root.child_value("MasterType"), std::to_string(c.type).c_str());
        // child_value yields an empty string for a missing element, so a local record passes
        // whether Type is absent or empty, while a central one must hold 1.
        EXPECT_EQ(std::string(root.child_value("Type")), c.central ? "1" : "");
        for (const char* flag : {"Taxable", "tmpTaxAppliedThroughBS", "tmpMultiTaxThroughBS",
                                 "InputTaxCredit", "SingleBSForMultiRate"}) {
            EXPECT_STREQ(root.child_value(flag), "True") << flag;
        }
        // The engine's own hint, angle brackets and quotes included, reads back as written.
        EXPECT_STREQ(root.child_value("VRCNum"), "<< According to 'Taxation Type' >>");
        // Parsing would also accept line breaks, so the single-line form is checked on the raw
        // text.
        EXPECT_EQ(record.xml.find('\n'), std::string::npos) << "one line";
    }
}

TEST(SaleAndPurchaseTypes, AreSavedOnceAndRefusedOnASecondRun) {
    MasterImport run;
    // The records are built in code and not read from the export, so no tables are written, the
    // store is never opened, and connecting the engine is enough.
    run.connectEngine();

    const conversion::ImportCounts first = createSaleAndPurchaseTypes(run.context);

    EXPECT_EQ(first.saved, 4u);
    EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
    // Each master type keeps its two records in save order, local before central.
    EXPECT_THAT(run.importedMasters(mt::kSaleType),
                ElementsAre("Local-MultiRate Consolidated", "Central-MultiRate Consolidated"));
    EXPECT_THAT(run.importedMasters(mt::kPurchaseType),
                ElementsAre("Local-MultiRate Consolidated", "Central-MultiRate Consolidated"));
    // The journalled XML of the first sale type matches the fixed record byte for byte.
    EXPECT_EQ(run.saves(mt::kSaleType)[0].xml, fixedTypeRecords()[0].xml);

    run.startAnotherRun();
    const conversion::ImportCounts second = createSaleAndPurchaseTypes(run.context);

    EXPECT_EQ(second.refused, 4u);
    // These entries end with a line break instead of the entry separator.
    EXPECT_EQ(run.context.log.text(),
              "ST Name : Local-MultiRate Consolidated - Sale Type 'Local-MultiRate "
              "Consolidated' already exists\r\n"
              "ST Name : Central-MultiRate Consolidated - Sale Type 'Central-MultiRate "
              "Consolidated' already exists\r\n"
              "PT Name : Local-MultiRate Consolidated - Purchase Type 'Local-MultiRate "
              "Consolidated' already exists\r\n"
              "PT Name : Central-MultiRate Consolidated - Purchase Type 'Central-MultiRate "
              "Consolidated' already exists\r\n");
    // The log counts refusals by record kind: two sale types and two purchase types.
    EXPECT_EQ(run.context.log.count(conversion::RecordKind::SaleType,
                                    conversion::EntryCause::EngineRefused),
              2u);
    EXPECT_EQ(run.context.log.count(conversion::RecordKind::PurchaseType,
                                    conversion::EntryCause::EngineRefused),
              2u);
}

TEST(SaleAndPurchaseTypes, AnEngineThatRaisesFailsEachRecordAndNothingThrows) {
    MasterImport run;
    reference_engine::ReferenceEngine closedEngine;
    // An engine that was never connected, so every save raises.
    run.context.engine = &closedEngine;
    const conversion::ImportCounts counts = createSaleAndPurchaseTypes(run.context);
    // All four records are read and each fails on its own, so the first failure does not end the
    // routine.
    EXPECT_EQ(counts.read, 4u);
    EXPECT_EQ(counts.failed, 4u);
    EXPECT_EQ(run.context.log.count(conversion::RecordKind::SaleType,
                                    conversion::EntryCause::RecordFailed),
              2u);
    run.context.engine = nullptr;
    // Clearing the log first means the single entry expected below comes from this call alone.
    run.context.log.clear();
    // With no engine at all nothing is read, and the log says so in one entry.
    EXPECT_EQ(createSaleAndPurchaseTypes(run.context).read, 0u);
    EXPECT_THAT(run.logEntries(),
                ElementsAre(::testing::HasSubstr("no Pelm company is connected")));
}

} // namespace
} // namespace vantrel::masters
