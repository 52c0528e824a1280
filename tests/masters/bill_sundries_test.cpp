/*
 * Checks how bill sundries are named and recorded: `billSundryFinalName` adds " (+)" to additive
 * sundries within a 40-character limit, `billSundryRecord` lays out the XML and picks the accounts
 * it posts to, and `createBillSundry` saves a sundry through the context's engine once per
 * caller's KeyedSet. The set passed in decides what counts as already created, so each caller
 * keeps its own.
 */
#include "masters/bill_sundries.h"
#include "masters/master_import_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using vantrel::testing::MasterImport;
namespace mt = target::master_type;

// The record's fixed middle, between the type flag and the accounting block.
constexpr const char* kFixedElements =
    "<RoundOffNearestVal>1</RoundOffNearestVal><PercentOfAmount>100</PercentOfAmount>"
    "<IncludeListAmt>True</IncludeListAmt><tmpAffectBillAmtInPurc>True</tmpAffectBillAmtInPurc>"
    "<tmpAffectBillAmtInSale>True</tmpAffectBillAmtInSale><NoOfPBS>1</NoOfPBS>"
    "<IncludeTaxAmt>True</IncludeTaxAmt><IncludeSTAmt>True</IncludeSTAmt>"
    "<AffectAccountingInSale>True</AffectAccountingInSale>"
    "<AffectAccountingInPurc>True</AffectAccountingInPurc>"
    "<AdjustSaleInPartyAmt>True</AdjustSaleInPartyAmt>"
    "<AdjustPurcInPartyAmt>True</AdjustPurcInPartyAmt>";

// For an absolute discount these elements take the place of the sales and purchase account pair.
constexpr const char* kAdjustsTheAmount =
    "<AffactSale>True</AffactSale><AffactPurc>True</AffactPurc>"
    "<AdjustInSaleAmt>True</AdjustInSaleAmt><AdjustInPurcAmt>True</AdjustInPurcAmt>";

// One sales and one purchase account of the same name, the pair most sundries post to.
std::string accounts(const std::string& account) {
    return "<SalesAccName>" + account + "</SalesAccName><PurcAccName>" + account + "</PurcAccName>";
}

// The expected record: `<Type>1</Type>` only for an additive sundry, then the fixed middle, then
// the case's own tail.
std::string record(const std::string& name, bool additive, const std::string& tail) {
    return "<BillSundry><Name>" + name + "</Name><PrintName>" + name + "</PrintName>" +
           (additive ? "<Type>1</Type>" : "") + kFixedElements + tail + "</BillSundry>";
}

// At 39 characters this name probes the limit where the suffix no longer fits.
const std::string kLong = "Packing And Forwarding Charges On Goods";     // 39 characters
const std::string k45 = "Transport Charges Paid To The Carrier Company"; // 45 characters

// With the 4-character suffix: 36 + 4 = 40 fits; at 37 or 38 the name loses 4 characters (33 + 4,
// 34 + 4); 45 is first cut to 40 and then loses 4 (36 + 4). Freight and forwarding never takes the
// suffix, whatever its case. The limit counts characters, so a multi-byte letter counts once.
TEST(BillSundries, FinalNameMarksAdditiveSundries) {
    struct Case {
        const char* name;
        std::string given;
        bool additive;
        std::string expected;
    };

    const Case cases[] = {
        {"plain", "Packing", false, "Packing"},
        {"additive", "Packing", true, "Packing (+)"},
        {"freight and forwarding keeps its name", "Freight & Forwarding Charges", true,
         "Freight & Forwarding Charges"},
        {"freight and forwarding in any case", "FREIGHT & forwarding CHARGES", true,
         "FREIGHT & forwarding CHARGES"},
        {"36 characters fit with the suffix", kLong.substr(0, 36), true,
         kLong.substr(0, 36) + " (+)"},
        {"37 characters lose 4", kLong.substr(0, 37), true, kLong.substr(0, 33) + " (+)"},
        {"38 characters lose 4", kLong.substr(0, 38), true, kLong.substr(0, 34) + " (+)"},
        {"longer than 40 is cut", k45, false, k45.substr(0, 40)},
        {"longer than 40, additive", k45, true, k45.substr(0, 36) + " (+)"},
        {"characters, not bytes",
         "Frais de d\xc3\xa9p\xc3\xb4t pour les marchandises re\xc3\xa7ues", true,
         "Frais de d\xc3\xa9p\xc3\xb4t pour les marchandises (+)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(billSundryFinalName(c.given, c.additive), c.expected);
    }
}

// Other Charges posts to Miscellaneous Expenses, and when additive adds a second pair under its
// own name. An absolute discount, in any case, adjusts the amount instead. The name is trimmed but
// the accounts keep the untrimmed text.
TEST(BillSundries, RecordPostsByTheSundrysName) {
    struct Case {
        const char* name;
        std::string given;
        bool additive;
        std::string expected;
    };

    const Case cases[] = {
        {"plain sundry posts to its own account", "Packing", false,
         record("Packing", false, accounts("Packing"))},
        {"additive sundry names its account twice", "Packing", true,
         record("Packing (+)", true, accounts("Packing") + accounts("Packing"))},
        {"freight and forwarding", "Freight & Forwarding Charges", true,
         record("Freight &amp; Forwarding Charges", true,
                accounts("Freight &amp; Forwarding Charges") +
                    accounts("Freight &amp; Forwarding Charges"))},
        {"other charges", "Other Charges", false,
         record("Other Charges", false, accounts("Miscellaneous Expenses"))},
        {"other charges, additive", "Other Charges", true,
         record("Other Charges (+)", true,
                accounts("Miscellaneous Expenses") + accounts("Other Charges"))},
        {"absolute discount adjusts the amount", "Absolute Discount", false,
         record("Absolute Discount", false, kAdjustsTheAmount)},
        {"absolute discount, additive", "absolute discount", true,
         record("absolute discount (+)", true, kAdjustsTheAmount + accounts("absolute discount"))},
        {"freight charges are an ordinary name", "Freight Charges", false,
         record("Freight Charges", false, accounts("Freight Charges"))},
        {"the name is trimmed, the account is not", " Cartage ", false,
         record("Cartage", false, accounts(" Cartage "))},
        {"breaking characters are dropped", "Load\ning\x02", false,
         record("Loading", false, accounts("Loading"))},
        {"markup in a name is escaped", "Octroi <City>", false,
         record("Octroi &lt;City&gt;", false, accounts("Octroi &lt;City&gt;"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `substr` counts bytes; every case here is under 40, so this changes none of them.
        const std::string given = c.given.substr(0, 40);
        EXPECT_EQ(billSundryRecord(billSundryFinalName(given, c.additive), given, c.additive),
                  c.expected);
    }
}

// "PACKING" matches the existing "Packing (+)" entry, so its final name is returned unsaved;
// non-additive "Packing" is a separate entry. A blank name comes back unchanged and is neither
// saved nor kept.
TEST(BillSundries, CreatesEachNameOncePerCaller) {
    MasterImport run;
    run.connectEngine();
    source::KeyedSet created;

    EXPECT_EQ(createBillSundry(run.context, created, "Packing", true), "Packing (+)");
    EXPECT_EQ(createBillSundry(run.context, created, "PACKING", true), "PACKING (+)");
    EXPECT_EQ(createBillSundry(run.context, created, "Packing", false), "Packing");
    EXPECT_EQ(createBillSundry(run.context, created, "   ", true), "   ");
    EXPECT_EQ(createBillSundry(run.context, created, kLong.substr(0, 38), true),
              kLong.substr(0, 34) + " (+)");

    EXPECT_THAT(run.importedMasters(mt::kBillSundry),
                ElementsAre("Packing (+)", "Packing", kLong.substr(0, 34) + " (+)"));
    // The first save is the additive Packing, posting to its own account twice.
    EXPECT_EQ(run.saves(mt::kBillSundry)[0].xml,
              record("Packing (+)", true, accounts("Packing") + accounts("Packing")));
    EXPECT_THAT(created, ::testing::SizeIs(3));
    EXPECT_TRUE(run.context.log.isBlank()) << run.context.log.text();
}

// The first refusal is logged and the name still comes back; "cgst" is not sent again, so only 1
// save is made.
TEST(BillSundries, ARefusedSundryIsLoggedAndNotTriedAgain) {
    MasterImport run;
    run.connectEngine();
    source::KeyedSet created;

    // The company's chart has CGST already.
    EXPECT_EQ(createBillSundry(run.context, created, "CGST", false), "CGST");
    EXPECT_EQ(createBillSundry(run.context, created, "cgst", false), "cgst");

    EXPECT_EQ(run.context.log.text(),
              "Bill Sundry Name : CGST - Bill Sundry 'CGST' already exists_");
    EXPECT_EQ(run.saves(mt::kBillSundry).size(), 1u);

    // Another caller has its own set, so it tries once more.
    source::KeyedSet another;
    // A fresh set makes a second attempt, which the engine refuses again and which adds a second
    // entry.
    createBillSundry(run.context, another, "CGST", false);
    EXPECT_EQ(run.context.log.entries().size(), 2u);
}

// The engine's exception is not caught or logged here; it reaches the caller.
TEST(BillSundries, AnEngineThatRaisesReachesTheCaller) {
    MasterImport run;
    reference_engine::ReferenceEngine closedEngine;
    run.context.engine = &closedEngine;
    source::KeyedSet created;
    EXPECT_THROW(createBillSundry(run.context, created, "Packing", false), std::runtime_error);
    // The name is kept even though the save threw, so this set will not try it again.
    EXPECT_TRUE(created.contains("Packing"));
    EXPECT_TRUE(run.context.log.isBlank());
}

} // namespace
} // namespace vantrel::masters
