/*
 * Checks the pieces of a run report that can be tested without a window. One test checks when
 * import counts balance and that the engine's refusal count is bounded by the row's refusals. One
 * test checks the refusal CSV, including its quoting rules. One test writes a run mapping to CSV,
 * reads it back, and checks that malformed mapping files are rejected with a line-numbered error.
 */
#include "conversion/run_mapping.h"
#include "conversion/run_summary.h"

#include <gtest/gtest.h>

namespace vantrel::conversion {
namespace {

// The first case's leading 10 balances against the rest of its row, while 11 and 9 are each one
// off in opposite directions, so both directions of mismatch must be caught.
TEST(RunSummary, ARowWhoseCountsDoNotAddUpIsNamed) {
    struct Case {
        const char* label;
        ImportCounts counts;
        bool balances;
    };
    const Case cases[] = {
        {"every way out", {10, 4, 3, 1, 2, 1}, true},
        {"one read unaccounted for", {11, 4, 3, 1, 2, 1}, false},
        {"one counted twice", {9, 4, 3, 1, 2, 1}, false},
        // More kept from the engine than refused at all: never wraps round to a huge count.
        {"checks beyond the refusals", {3, 0, 1, 2, 0, 0}, false},
        {"nothing read", {}, true},
    };
    for (const Case& c : cases) {
        // The same counts go in once as the Ledger kind and once as the "Sale" voucher type, so an
        // unbalanced row is reported twice, which is why two entries are expected.
        const RunSummary summary =
            summarizeRun({{RecordKind::Ledger, c.counts}}, {{"Sale", c.counts}});
        EXPECT_EQ(summary.identityHolds(), c.balances) << c.label;
        EXPECT_EQ(summary.unbalanced.size(), c.balances ? 0u : 2u) << c.label;
        // This holds for every case, including the one where the remaining fields exceed
        // `refused`.
        EXPECT_LE(summary.kinds[0].refusedByEngine, c.counts.refused) << c.label;
    }
}

TEST(RunSummary, RefusalsPointToTheirSourceRowAndSurviveCommasAndQuotes) {
    ConversionLog log;
    // The key holds a comma and the name holds quotes and a comma, so both fields must come out
    // quoted, with inner quotes doubled.
    log.refused(RecordKind::Ledger, {"order", "D,01"}, "SHAH \"&\" SONS, PUNE", "Too long");
    log.voucherNotSent({"mdis", "100045"}, {"Sale", "7", "01-05-2024"},
                       VoucherProblem::TotalBelowZero);
    // A message tied to no record must not produce a CSV row; the expected text has only the
    // header and two rows.
    log.add("A message about no record");
    EXPECT_EQ(refusalsCsv(log),
              "kind,cause,table,key,name,reason,entry\n"
              "Ledger,refused by the engine,order,\"D,01\",\"SHAH \"\"&\"\" SONS, PUNE\",Too long,"
              "\"Ledger Name : SHAH \"\"&\"\" SONS, PUNE - Too long\"\n"
              "Inventory Voucher,refused before saving,mdis,100045,7,Total voucher amt of this "
              "voucher is less than zero,Sale voucher with Vch No : 7 - Total voucher amt of this "
              "voucher is less than zero\n");
}

// The names include a comma, quotes, a newline and '#', so each value must survive quoting in both
// directions.
TEST(RunMapping, ReadsBackWhatItWrote) {
    RunMapping mapping;
    mapping.ledgerNames = {{"D01", "SHAH, \"SONS\""}, {"D02", "TWO\nLINES"}};
    mapping.itemNames = {{"1001", "PARACETAMOL#1"}};
    mapping.groupMapping = {{"SUNDRY DEBTORS", "Sundry Debtors"}};
    mapping.materialCentres = {{"A", "MAIN STORE"}};
    std::string error;
    const std::optional<RunMapping> read = parseMappingCsv(mappingCsv(mapping), error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(read->ledgerNames, mapping.ledgerNames);
    EXPECT_EQ(read->itemNames, mapping.itemNames);
    EXPECT_EQ(read->groupMapping, mapping.groupMapping);
    EXPECT_EQ(read->materialCentres, mapping.materialCentres);
    // A cache that was never filled must come back empty rather than be invented by the reader.
    EXPECT_TRUE(read->ledgerGroups.empty());

    // A ledger row with only two fields is rejected, and the error names the line as the file
    // counts it, header included.
    EXPECT_FALSE(parseMappingCsv("cache,marg,pelm\nledger,D01\n", error).has_value());
    EXPECT_EQ(error, "line 2 is not \"cache,marg,pelm\" with a known cache");
    // Three fields are not enough: a cache name the reader does not know is also rejected.
    EXPECT_FALSE(parseMappingCsv("cache,marg,pelm\nbroker,B1,Ram\n", error).has_value());
}

} // namespace
} // namespace vantrel::conversion
