#include "masters/master_import_fixture.h"
#include "masters/sale_purchase_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using vantrel::testing::MasterImport;
namespace mt = target::master_type;

constexpr const char* kVrcNum = "<VRCNum>&lt;&lt; According to 'Taxation Type' &gt;&gt;</VRCNum>";

TEST(SaleAndPurchaseTypes, TheFourRecordsAreFixed) {
    const std::vector<FixedTypeRecord>& records = fixedTypeRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].type, mt::kSaleType);
    EXPECT_EQ(records[0].name, "Local-MultiRate Consolidated");
    EXPECT_EQ(records[0].xml,
              std::string("<SaleType><Code>1221</Code><Name>Local-MultiRate Consolidated</Name>"
                          "<tmpStamp>3</tmpStamp><Taxable>True</Taxable>"
                          "<tmpTaxAppliedThroughBS>True</tmpTaxAppliedThroughBS>"
                          "<tmpMultiTaxThroughBS>True</tmpMultiTaxThroughBS>"
                          "<tmpTaxType>3</tmpTaxType><VATGSTType>1</VATGSTType>"
                          "<SaleAccount>Sales</SaleAccount><ServiceAccName>Sales</ServiceAccName>"
                          "<InputTaxCredit>True</InputTaxCredit>"
                          "<PercentOfAmount>100</PercentOfAmount>") +
                  kVrcNum +
                  "<tmpCode>1221</tmpCode><tmpSalePurcAccCode>4</tmpSalePurcAccCode>"
                  "<tmpServiceAccCode>4</tmpServiceAccCode>"
                  "<SingleBSForMultiRate>True</SingleBSForMultiRate>"
                  "<MasterType>13</MasterType></SaleType>");
    EXPECT_EQ(records[1].type, mt::kSaleType);
    EXPECT_EQ(records[1].xml,
              std::string("<SaleType><Code>1232</Code><Name>Central-MultiRate Consolidated</Name>"
                          "<tmpStamp>3</tmpStamp><Taxable>True</Taxable>"
                          "<tmpTaxAppliedThroughBS>True</tmpTaxAppliedThroughBS>"
                          "<tmpMultiTaxThroughBS>True</tmpMultiTaxThroughBS>"
                          "<tmpTaxType>3</tmpTaxType><VATGSTType>1</VATGSTType>"
                          "<SaleAccount>Sales</SaleAccount><ServiceAccName>Sales</ServiceAccName>"
                          "<Type>1</Type><InputTaxCredit>True</InputTaxCredit>"
                          "<PercentOfAmount>100</PercentOfAmount>") +
                  kVrcNum +
                  "<tmpCode>1232</tmpCode><tmpSalePurcAccCode>4</tmpSalePurcAccCode>"
                  "<tmpServiceAccCode>4</tmpServiceAccCode>"
                  "<SingleBSForMultiRate>True</SingleBSForMultiRate>"
                  "<MasterType>13</MasterType></SaleType>");
    EXPECT_EQ(records[2].type, mt::kPurchaseType);
    EXPECT_EQ(records[2].xml,
              std::string("<PurchaseType><Code>1244</Code>"
                          "<Name>Local-MultiRate Consolidated</Name>"
                          "<tmpStamp>2</tmpStamp><Taxable>True</Taxable>"
                          "<tmpTaxAppliedThroughBS>True</tmpTaxAppliedThroughBS>"
                          "<tmpMultiTaxThroughBS>True</tmpMultiTaxThroughBS>"
                          "<tmpTaxType>3</tmpTaxType><VATGSTType>1</VATGSTType>"
                          "<PurchaseAccount>Purchase</PurchaseAccount>"
                          "<ServiceAccName>Purchase</ServiceAccName>"
                          "<InputTaxCredit>True</InputTaxCredit>"
                          "<PercentOfAmount>100</PercentOfAmount>") +
                  kVrcNum +
                  "<tmpCode>1244</tmpCode><tmpSalePurcAccCode>5</tmpSalePurcAccCode>"
                  "<tmpServiceAccCode>5</tmpServiceAccCode>"
                  "<SingleBSForMultiRate>True</SingleBSForMultiRate>"
                  "<MasterType>14</MasterType></PurchaseType>");
    EXPECT_EQ(records[3].type, mt::kPurchaseType);
    EXPECT_EQ(records[3].name, "Central-MultiRate Consolidated");
    EXPECT_EQ(records[3].xml,
              std::string("<PurchaseType><Code>1254</Code>"
                          "<Name>Central-MultiRate Consolidated</Name>"
                          "<tmpStamp>4</tmpStamp><Taxable>True</Taxable>"
                          "<tmpTaxAppliedThroughBS>True</tmpTaxAppliedThroughBS>"
                          "<tmpMultiTaxThroughBS>True</tmpMultiTaxThroughBS>"
                          "<tmpTaxType>3</tmpTaxType><VATGSTType>1</VATGSTType>"
                          "<PurchaseAccount>Purchase</PurchaseAccount>"
                          "<ServiceAccName>Purchase</ServiceAccName>"
                          "<Type>1</Type><InputTaxCredit>True</InputTaxCredit>"
                          "<PercentOfAmount>100</PercentOfAmount>") +
                  kVrcNum +
                  "<tmpCode>1254</tmpCode><tmpSalePurcAccCode>5</tmpSalePurcAccCode>"
                  "<tmpServiceAccCode>5</tmpServiceAccCode>"
                  "<SingleBSForMultiRate>True</SingleBSForMultiRate>"
                  "<MasterType>14</MasterType></PurchaseType>");
}

TEST(SaleAndPurchaseTypes, AreSavedOnceAndRefusedOnASecondRun) {
    MasterImport run;
    run.connectEngine();

    const conversion::ImportCounts first = createSaleAndPurchaseTypes(run.context);

    EXPECT_EQ(first.saved, 4u);
    EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
    EXPECT_THAT(run.importedMasters(mt::kSaleType),
                ElementsAre("Local-MultiRate Consolidated", "Central-MultiRate Consolidated"));
    EXPECT_THAT(run.importedMasters(mt::kPurchaseType),
                ElementsAre("Local-MultiRate Consolidated", "Central-MultiRate Consolidated"));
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
    run.context.engine = &closedEngine;
    const conversion::ImportCounts counts = createSaleAndPurchaseTypes(run.context);
    EXPECT_EQ(counts.read, 4u);
    EXPECT_EQ(counts.failed, 4u);
    EXPECT_EQ(run.context.log.count(conversion::RecordKind::SaleType,
                                    conversion::EntryCause::RecordFailed),
              2u);
    run.context.engine = nullptr;
    run.context.log.clear();
    EXPECT_EQ(createSaleAndPurchaseTypes(run.context).read, 0u);
    EXPECT_THAT(run.logEntries(),
                ElementsAre(::testing::HasSubstr("no Pelm company is connected")));
}

} // namespace
} // namespace vantrel::masters
