/*
 * Checks the sample export that writeMargSample produces. Each test writes dBASE tables into a
 * temporary folder, opens them through MargStore, and asserts with SQL that the converter's
 * columns exist, ledger postings balance, bill totals add up, codes refer to existing rows, and
 * each required voucher kind and awkward case is present. The parameterised fixture builds one
 * export per seed in SetUp, so every TEST_P runs against two different data sets. mustQuery turns
 * a failed query into a recorded failure and an empty result, so the loops go on. The plain tests
 * cover byte-for-byte repeatability, how table sizes scale with the voucher count, refused
 * options, the command line, and agreement with an independent Python dbfread reader.
 */
#include "app/cli/commands.h"
#include "sample/marg_sample.h"
#include "source/marg_store.h"
#include "support/store_problems.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vantrel::sample::MargSampleOptions;
using vantrel::sample::writeMargSample;
using vantrel::source::MargStore;
using vantrel::source::QueryResult;
using vantrel::testing::TempDir;

constexpr int kVouchers = 40; // enough for every voucher kind and awkward case to appear
// INSTANTIATE_TEST_SUITE_P runs the whole MargSampleBooks suite once per seed here, so every case
// the tests require must turn up under both seeds, not just under one.
constexpr std::uint64_t kSeeds[] = {1, 7};

// Table base names that the byte-repeatability test and the second-reader test open one by one,
// each as <name>.dbf inside the export folder.
const char* const kTables[] = {"pro",  "probat", "order", "acgroup",  "saletype", "support",
                               "mdis", "dis",    "pend",  "pendings", "gledger",  "subdis"};

// Writes a sample export for seed into dir. ASSERT_TRUE inside a void helper returns only from
// this helper, so the caller keeps running after a failed write; the following open or read then
// reports the problem instead.
void writeExport(const std::filesystem::path& dir, std::uint64_t seed, int vouchers = kVouchers) {
    MargSampleOptions options;
    options.outDir = dir;
    options.vouchers = vouchers;
    options.seed = seed;
    auto result = writeMargSample(options);
    ASSERT_TRUE(result.ok) << result.error;
}

// Runs a parameterised query. On failure it records a non-fatal failure that names the SQL and the
// store's problem text, and returns an empty result, so a loop over rows does nothing rather than
// reading a missing optional.
QueryResult mustQuery(MargStore& store,
                      const std::string& sql,
                      const std::vector<vantrel::source::Param>& params = {}) {
    auto rows = store.query(sql, params);
    if (!rows) {
        ADD_FAILURE() << sql << ": " << vantrel::testing::problemText(store);
        // No columns and no rows. Callers that ASSERT_FALSE(empty()) stop the test here; the
        // others simply find nothing to check.
        return QueryResult(std::vector<std::string>{}, {});
    }
    return *rows;
}

// Turns a numeric cell into whole hundredths, rounded to the nearest, so money is summed and
// compared as integers rather than doubles. For example, 1234.5 becomes 123450.
std::int64_t paise(const QueryResult& rows, std::size_t row, const char* column) {
    return std::llround(rows.at(row, column).number() * 100);
}

// One export per seed, opened through the store as the converter opens it.
class MargSampleBooks : public ::testing::TestWithParam<std::uint64_t> {
protected:
    // Builds a fresh export for the current seed in the fixture's folder and opens it. A fatal
    // failure in SetUp keeps gtest from running the test body.
    void SetUp() override {
        writeExport(m_dir.path(), GetParam());
        ASSERT_TRUE(m_store.open(m_dir.path())) << vantrel::testing::problemText(m_store);
    }

    // Declared before m_store, so the store is destroyed first and the folder still exists while
    // the store closes.
    TempDir m_dir;
    MargStore m_store;
};

// Selects from each table exactly the columns listed, so a missing column makes the query fail
// inside mustQuery. Each table must also hold at least one row. Bracketed names such as [order]
// and [Group] quote identifiers that are SQL keywords.
TEST_P(MargSampleBooks, ReadsEveryColumnTheConverterReads) {
    struct Case {
        const char* table;
        const char* columns;
    };

    const Case cases[] = {
        {"pro", "code,name,billName,rackno,Unit,Unit2,Mrp,ratea,pRate,Purdis,Opening,Igst,Pack,"
                "Gcode,rackNo2,Gcode3,Gcode5,Gcode6,packing,salsc,cgst,O_ms,O_a"},
        {"probat",
         "BatchNo,Billname,pRate,Mfd,Exp,Opening,Mrp,Ratea,mycode,code,packing,unit,O_ms"},
        {"[order]", "ordno,Parnam,OPNING,Date,rate,dLNo,scode,City,ParAdd,ParAdd1,ParAdd2,Dsm,"
                    "CSTNo,GSTNo,ItNo,CONFIR,PHONE1,PHONE3,Fax1,PHONE4,DueDays,Mr"},
        {"ACGROUP", "Parnam,[Group],ORDNO"},
        {"SaleType", "Scode,Sgcode,Sname,Parnam"},
        {"support", "Remark,Aliase,LCODE,PCode"},
        {"mdis", "vcn,Challan,ChDate,Type,Date,Codep,Pm,final,cash,Cgstamo,Packing,Freight,Round,"
                 "Other,Othun,taxamo,Voucher,staxamo,staxun,Godwon,Mr,docu,phone,docu2,remark1,"
                 "remark2,remark3,remark4,pacun"},
        {"dis", "Voucher,code,Nera,Qty,pack,free,rate,mrp,batch,mfd,Exp,flg,disc1,disc2,sdiscount,"
                "vdisamo,svdis,svdis1,godwon,challan,cdate,Date,vcn"},
        {"pend", "ord,Type,Ddate,final,Vcn,Voucher"},
        {"pendings", "ord,ddate,vcn,duedate,final,itemope"},
        {"gledger", "Voucher,Type,Date,code,CREDIT,DEBIT,Mr,code1,vcsno"},
        {"subdis", "rtqt,dsm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // The column list is pasted into the SQL as it stands, so its spelling must match what the
        // store exposes, apart from case where the store ignores it.
        QueryResult rows =
            mustQuery(m_store, std::string("SELECT ") + c.columns + " FROM " + c.table);
        EXPECT_FALSE(rows.empty());
    }
}

// Groups gledger rows by voucher, counting the rows and summing debit minus credit in paise. A
// voucher with two or more rows must net to exactly zero. A voucher with a single row must instead
// name a counter account in code1. Rows whose Voucher is null are gathered under the key -1, so
// that their presence can be reported.
TEST_P(MargSampleBooks, PostingsOfEveryVoucherBalanceToThePaisa) {
    QueryResult rows = mustQuery(m_store, "SELECT Voucher, code1, DEBIT, CREDIT FROM gledger");
    std::map<std::int64_t, std::pair<int, std::int64_t>> vouchers; // rows, debit - credit
    std::size_t oneRow = 0;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        // operator[] creates a zeroed pair the first time a voucher appears, so both count and
        // balance start at 0 without any separate setup step.
        auto& [count, balance] =
            vouchers[rows.at(r, "Voucher").kind() == vantrel::source::Value::Kind::Null
                         ? -1
                         : std::llround(rows.at(r, "Voucher").number())];
        ++count;
        balance += paise(rows, r, "DEBIT") - paise(rows, r, "CREDIT");
    }
    ASSERT_FALSE(vouchers.empty());
    // Any row with a null Voucher fails here, however many of them there are, because they all
    // fall under the one key -1.
    EXPECT_EQ(vouchers.count(-1), 0u) << "a posting without its voucher";
    for (const auto& [voucher, sums] : vouchers) {
        SCOPED_TRACE(voucher);
        if (sums.first == 1) {
            // A one-row voucher names its counter account instead of posting to it.
            ++oneRow;
            // The map keeps only sums, not row text, so the single row is fetched again by voucher
            // to check that its code1 is not blank after trimming.
            QueryResult row =
                mustQuery(m_store, "SELECT code1 FROM gledger WHERE Voucher = ?", {voucher});
            EXPECT_NE(row.trimmedText("code1"), "");
            continue;
        }
        EXPECT_EQ(sums.second, 0);
    }
    // Each seed's export must hold at least two such one-row vouchers, so the one-row rule is
    // really exercised.
    EXPECT_GE(oneRow, 2u);
}

// For each mdis header, rebuilds the bill from its dis lines. The header's final plus cash must
// equal the net of the lines plus charges, either with or without the header's taxes, under either
// reading of the rate (per unit or per pack). The same loop also checks that local GST splits
// evenly and that round-off stays under one rupee.
TEST_P(MargSampleBooks, BillTotalsFollowFromLinesChargesAndTaxes) {
    QueryResult headers = mustQuery(m_store, "SELECT * FROM mdis");
    ASSERT_GE(headers.rowCount(), static_cast<std::size_t>(kVouchers));
    for (std::size_t h = 0; h < headers.rowCount(); ++h) {
        std::int64_t voucher = std::llround(headers.at(h, "Voucher").number());
        SCOPED_TRACE(voucher);
        QueryResult lines = mustQuery(m_store, "SELECT * FROM dis WHERE Voucher = ?", {voucher});
        ASSERT_FALSE(lines.empty());
        // The set of distinct line godowns tells whether the bill is a stock transfer: only more
        // than one godown counts as one.
        std::set<std::string> godowns;
        for (std::size_t l = 0; l < lines.rowCount(); ++l) {
            godowns.insert(lines.text(l, "godwon"));
        }
        // A stock transfer lists each item leaving the header's godown and arriving in another;
        // its value is that of the arrivals.
        std::string headerGodown = headers.text(h, "Godwon");
        // The header's total is final plus cash, both in paise. Charges include Round, which can
        // be negative.
        std::int64_t total = paise(headers, h, "final") + paise(headers, h, "cash");
        std::int64_t charges = paise(headers, h, "Freight") + paise(headers, h, "Packing") +
                               paise(headers, h, "Other") + paise(headers, h, "Round");
        std::int64_t taxes = paise(headers, h, "taxamo") + paise(headers, h, "staxamo");
        bool explained = false;
        // Tries rates as quoted per unit and then per pack. A line with Qty 20, pack 10 and rate
        // 5.00 gives 10000 paise per unit but 1000 per pack (20 / 10 = 2 units). The bill passes
        // if either reading explains the total.
        for (bool perPack : {false, true}) {
            std::int64_t net = 0;
            for (std::size_t l = 0; l < lines.rowCount(); ++l) {
                // Only lines from a bill that spans several godowns are filtered, and then only
                // those in the header's own godown. A bill whose lines all share one godown counts
                // every line, even when that godown differs from the header's.
                if (godowns.size() > 1 && lines.text(l, "godwon") == headerGodown) {
                    continue;
                }
                double qty = lines.at(l, "Qty").number();
                double pack = lines.at(l, "pack").number();
                // A pack of zero or less falls back to the plain quantity, so there is never a
                // division by zero.
                double units = perPack && pack > 0 ? qty / pack : qty;
                std::int64_t amount = std::llround(lines.at(l, "rate").number() * 100 * units);
                // Each line's net is its rate times units, minus four discount amounts, all in
                // paise.
                std::int64_t lineNet = amount - paise(lines, l, "sdiscount") -
                                       paise(lines, l, "vdisamo") - paise(lines, l, "svdis") -
                                       paise(lines, l, "svdis1");
                // Lines flagged R are subtracted from the bill rather than added. The flag is
                // compared after trimming.
                net += lines.trimmedText("flg", l) == "R" ? -lineNet : lineNet;
            }
            // Rates either exclude the taxes, which the bill adds, or include them.
            explained = explained || total == net + taxes + charges || total == net + charges;
        }
        EXPECT_TRUE(explained) << "bill total " << total;
        std::int64_t cgst = paise(headers, h, "Cgstamo");
        // Only bills with a non-zero CGST amount are checked. taxamo must then be exactly twice
        // that amount: for example, Cgstamo 45.00 requires taxamo 90.00.
        if (cgst != 0) {
            EXPECT_EQ(paise(headers, h, "taxamo"), 2 * cgst) << "local GST is CGST and SGST alike";
        }
        // Round-off must lie strictly between -100 and 100 paise, so -99 to 99.
        EXPECT_LT(std::llabs(paise(headers, h, "Round")), 100);
    }
}

// Sums the pend reference amounts for each (voucher, party) pair. Each sum must equal the net
// debit minus credit that gledger posts to that party on that voucher. Several references to the
// same pair are added together before the comparison.
TEST_P(MargSampleBooks, BillReferencesCarryThePartysPosting) {
    QueryResult refs = mustQuery(m_store, "SELECT Voucher, ord, final FROM pend");
    ASSERT_FALSE(refs.empty());
    // Keyed by voucher number and party code, so two parties on one voucher are checked
    // separately.
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> referenced;
    for (std::size_t r = 0; r < refs.rowCount(); ++r) {
        referenced[{std::llround(refs.at(r, "Voucher").number()), refs.text(r, "ord")}] +=
            paise(refs, r, "final");
    }
    for (const auto& [key, amount] : referenced) {
        SCOPED_TRACE(std::to_string(key.first) + " " + key.second);
        QueryResult postings =
            mustQuery(m_store, "SELECT DEBIT, CREDIT FROM gledger WHERE Voucher = ? AND code = ?",
                      {key.first, key.second});
        // If a pair has no postings, posted stays 0, so the check passes only when its references
        // also sum to zero.
        std::int64_t posted = 0;
        for (std::size_t p = 0; p < postings.rowCount(); ++p) {
            posted += paise(postings, p, "DEBIT") - paise(postings, p, "CREDIT");
        }
        EXPECT_EQ(amount, posted);
    }
}

TEST_P(MargSampleBooks, EveryCodeARowNamesExists) {
    // Each query lists the codes that name no row; the store compares text without case, as
    // the converter's lookups do.
    struct Case {
        const char* name;
        const char* danglingSql;
    };

    // Each query returns the codes that point nowhere. A blank code is exempt only where the query
    // says <> ''. The payment-mode case takes rtqt up to its first blank: appending a blank lets
    // instr find one even in a single word. So 'CASH' gives instr 5 and the substring 'CASH', and
    // 'CASH A/C' also gives 'CASH'.
    const Case cases[] = {
        {"voucher party", "SELECT Codep FROM mdis WHERE Codep NOT IN (SELECT ordno FROM [order])"},
        {"voucher broker", "SELECT Mr FROM mdis WHERE Mr <> '' AND Mr NOT IN "
                           "(SELECT ordno FROM [order])"},
        {"voucher charge ledgers",
         "SELECT pacun FROM mdis WHERE (pacun <> '' AND pacun NOT IN (SELECT ordno FROM [order]))"
         " OR (Othun <> '' AND Othun NOT IN (SELECT ordno FROM [order]))"
         " OR (staxun <> '' AND staxun NOT IN (SELECT ordno FROM [order]))"},
        {"voucher godown", "SELECT Godwon FROM mdis WHERE Godwon NOT IN "
                           "(SELECT Scode FROM SaleType WHERE Sgcode = 'GODWON')"},
        {"line voucher", "SELECT Voucher FROM dis WHERE Voucher NOT IN (SELECT Voucher FROM mdis)"},
        {"line item", "SELECT code FROM dis WHERE code NOT IN (SELECT code FROM pro)"},
        {"line godown", "SELECT godwon FROM dis WHERE godwon NOT IN "
                        "(SELECT Scode FROM SaleType WHERE Sgcode = 'GODWON')"},
        {"billed challan", "SELECT challan FROM dis WHERE challan <> '' AND challan NOT IN "
                           "(SELECT Challan FROM mdis)"},
        {"posting ledger",
         "SELECT code FROM gledger WHERE code NOT IN (SELECT ordno FROM [order])"},
        {"counter ledger", "SELECT code1 FROM gledger WHERE code1 <> '' AND code1 NOT IN "
                           "(SELECT ordno FROM [order])"},
        {"posting broker", "SELECT Mr FROM gledger WHERE Mr <> '' AND Mr NOT IN "
                           "(SELECT ordno FROM [order])"},
        {"reference party", "SELECT ord FROM pend WHERE ord NOT IN (SELECT ordno FROM [order])"},
        {"reference voucher", "SELECT Voucher FROM pend WHERE Voucher NOT IN "
                              "(SELECT Voucher FROM gledger)"},
        {"opening bill party", "SELECT ord FROM pendings WHERE ord NOT IN "
                               "(SELECT ordno FROM [order])"},
        {"ledger group",
         "SELECT scode FROM [order] WHERE scode NOT IN (SELECT ORDNO FROM ACGROUP)"},
        {"ledger salesman", "SELECT Mr FROM [order] WHERE Mr <> '' AND Mr NOT IN "
                            "(SELECT ordno FROM [order])"},
        {"parent group", "SELECT [Group] FROM ACGROUP WHERE [Group] <> '' AND [Group] NOT IN "
                         "(SELECT ORDNO FROM ACGROUP)"},
        {"remark party", "SELECT LCODE FROM support WHERE LCODE <> '' AND LCODE NOT IN "
                         "(SELECT ordno FROM [order])"},
        {"batch item", "SELECT code FROM probat WHERE code NOT IN (SELECT code FROM pro)"},
        {"item group", "SELECT Gcode FROM pro WHERE Gcode NOT IN "
                       "(SELECT Scode FROM SaleType WHERE Sgcode = 'ZZZZZZ')"},
        {"item salt", "SELECT Gcode3 FROM pro WHERE Gcode3 NOT IN "
                      "(SELECT Scode FROM SaleType WHERE Sgcode = 'SALT')"},
        {"item category", "SELECT Gcode5 FROM pro WHERE Gcode5 NOT IN "
                          "(SELECT Scode FROM SaleType WHERE Sgcode = 'CATEGO')"},
        {"item HSN code", "SELECT Gcode6 FROM pro WHERE Gcode6 NOT IN "
                          "(SELECT Scode FROM SaleType WHERE Sgcode = 'COMMCD')"},
        {"payment-mode account",
         "SELECT rtqt FROM subdis WHERE dsm = 'REMARK' AND NOT EXISTS (SELECT 1 FROM [order] "
         "WHERE ordno = substr(rtqt, 1, instr(rtqt || ' ', ' ') - 1))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryResult dangling = mustQuery(m_store, c.danglingSql);
        // The failure message shows the row count and the first dangling code. dangling.text is
        // read only when there is a row, because an empty result has no columns to index.
        EXPECT_TRUE(dangling.empty())
            << dangling.rowCount() << " rows, the first "
            << (dangling.empty() ? "" : dangling.text(0, dangling.columns()[0]));
    }
}

// Each case is a query whose first cell must be greater than zero, so every listed voucher kind
// and awkward case occurs in each seed's export. After the table cases, the inventory and
// accounting voucher letters are each counted separately.
TEST_P(MargSampleBooks, HoldsEveryVoucherKindAndAwkwardCase) {
    struct Case {
        const char* name;
        const char* sql; // counts the rows showing the case
    };

    // Cases written as a product of subqueries, such as debit and credit openings or the charges
    // case, need every factor to be non-zero: one missing kind makes the product zero, where a sum
    // would still pass.
    const Case cases[] = {
        {"company name", "SELECT COUNT(*) FROM support WHERE Aliase = 'MARGSMS3' AND Remark <> ''"},
        {"e-mail remark without @", "SELECT COUNT(*) FROM support WHERE PCode = 0 AND LCODE <> '' "
                                    "AND instr(Remark, '@') = 0"},
        {"e-mail remark",
         "SELECT COUNT(*) FROM support WHERE PCode = 0 AND instr(Remark, '@') > 0"},
        {"state remark", "SELECT COUNT(*) FROM support WHERE PCode = 15 AND "
                         "substr(trim(Remark), -2) IN ('27', '24', '29', '07')"},
        {"chart names of the fixed match table",
         "SELECT COUNT(*) FROM ACGROUP WHERE Parnam IN ('SALES ACCOUNT', 'Purchase ACCOUNT', "
         "'PROFIT & LOSS A/C', 'EXPENSES (Direct) (Mfg./Trdg. Expenses)')"},
        {"nested group", "SELECT COUNT(*) FROM ACGROUP a JOIN ACGROUP p ON a.[Group] = p.ORDNO "
                         "WHERE p.[Group] <> ''"},
        {"tax ledgers", "SELECT COUNT(*) FROM [order] o JOIN ACGROUP g ON o.scode = g.ORDNO WHERE "
                        "g.Parnam = 'Duties & Taxes' COLLATE BINARY AND (instr(o.Parnam, 'CGST') "
                        "OR instr(o.Parnam, 'SGST') OR instr(o.Parnam, 'IGST'))"},
        {"godown Main Store", "SELECT COUNT(*) FROM SaleType WHERE Sgcode = 'GODWON' AND "
                              "Parnam = 'Main Store'"},
        {"godown code A", "SELECT COUNT(*) FROM SaleType WHERE Sgcode = 'GODWON' AND Scode = 'A'"},
        {"code lists", "SELECT COUNT(DISTINCT Sgcode) FROM SaleType WHERE Sgcode IN "
                       "('ZZZZZZ', 'SALT', 'CATEGO', 'COMMCD')"},
        {"short name six times", "SELECT COUNT(*) FROM (SELECT Parnam FROM [order] GROUP BY "
                                 "Parnam HAVING COUNT(*) >= 6 AND length(Parnam) <= 6)"},
        {"troublesome characters", "SELECT COUNT(*) FROM [order] WHERE instr(Parnam, '<') OR "
                                   "instr(Parnam, '&') OR instr(Parnam, '\"') OR "
                                   "instr(ParAdd, '>') OR instr(Parnam, '''')"},
        {"apostrophe in a party code", "SELECT COUNT(*) FROM mdis WHERE instr(Codep, '''') > 0"},
        {"blank opening balance", "SELECT COUNT(*) FROM [order] WHERE OPNING IS NULL"},
        {"debit and credit openings", "SELECT (SELECT COUNT(*) FROM [order] WHERE OPNING > 0) "
                                      "* (SELECT COUNT(*) FROM [order] WHERE OPNING < 0)"},
        {"bill-by-bill party with old bills",
         "SELECT COUNT(*) FROM [order] o WHERE rate = 'Y' AND EXISTS (SELECT 1 FROM pendings p "
         "WHERE p.ord = o.ordno AND p.ddate < '2024-04-01')"},
        {"repeated opening bill number", "SELECT COUNT(*) FROM (SELECT ord, vcn FROM pendings "
                                         "GROUP BY ord, vcn HAVING COUNT(*) > 1)"},
        {"name over 40 characters",
         "SELECT (SELECT COUNT(*) FROM [order] WHERE length(Parnam) > 40)"
         " * (SELECT COUNT(*) FROM pro WHERE length(billName) > 40)"},
        {"item without a rate", "SELECT COUNT(*) FROM pro WHERE ratea IS NULL"},
        {"item with cess", "SELECT COUNT(*) FROM pro WHERE salsc > 0"},
        {"GST kept as CGST only", "SELECT COUNT(*) FROM pro WHERE Igst = 0 AND cgst > 0"},
        {"two units and a pack", "SELECT COUNT(*) FROM pro WHERE Unit2 <> '' AND Pack > 1"},
        {"pieces packed in boxes",
         "SELECT COUNT(*) FROM pro WHERE Unit = 'PCS' AND Unit2 = 'BOX' AND Pack > 1"},
        {"second unit equal to the first", "SELECT COUNT(*) FROM pro WHERE Unit2 = Unit"},
        {"second unit NA", "SELECT COUNT(*) FROM pro WHERE Unit2 = 'NA'"},
        {"batch without dates", "SELECT COUNT(*) FROM probat WHERE BatchNo <> '' AND mycode = '' "
                                "AND Mfd IS NULL AND Exp IS NULL"},
        {"parameter longer than 20 characters",
         "SELECT COUNT(*) FROM probat WHERE mycode <> '' AND length(BatchNo) > 20"},
        {"opening stock in several centres",
         "SELECT COUNT(*) FROM pro WHERE (O_ms > 0) + (O_a > 0) + (O_g1 > 0) + (O_g2 > 0) > 1"},
        {"opening stock in Main Store", "SELECT COUNT(*) FROM pro WHERE O_ms > 0"},
        {"batches with dates", "SELECT COUNT(*) FROM probat WHERE Mfd IS NOT NULL AND "
                               "Exp IS NOT NULL"},
        {"MRP lots", "SELECT COUNT(*) FROM probat WHERE BatchNo = printf('%.2f', Mrp)"},
        {"serial and parameter codes", "SELECT COUNT(*) FROM probat WHERE mycode <> ''"},
        {"vouchers in Main Store", "SELECT COUNT(*) FROM mdis WHERE Godwon = 'MS'"},
        {"entry number in several types", "SELECT COUNT(*) FROM (SELECT vcn FROM mdis WHERE "
                                          "vcn <> '' GROUP BY vcn HAVING COUNT(*) > 1)"},
        {"challan billed later", "SELECT COUNT(*) FROM dis d JOIN mdis c ON d.challan = c.Challan "
                                 "WHERE c.vcn = '' AND d.Voucher <> c.Voucher"},
        {"stock transfer", "SELECT COUNT(*) FROM dis d JOIN mdis m ON d.Voucher = m.Voucher WHERE "
                           "m.Type = 'L' AND d.godwon <> m.Godwon"},
        {"free quantity", "SELECT COUNT(*) FROM dis WHERE free > 0"},
        {"returned line", "SELECT COUNT(*) FROM dis WHERE flg = 'R'"},
        {"line discount", "SELECT COUNT(*) FROM dis WHERE disc1 > 0 AND sdiscount > 0"},
        {"scheme discounts", "SELECT (SELECT COUNT(*) FROM dis WHERE svdis > 0) * "
                             "(SELECT COUNT(*) FROM dis WHERE svdis1 > 0)"},
        {"charges", "SELECT (SELECT COUNT(*) FROM mdis WHERE Freight <> 0) * (SELECT COUNT(*) "
                    "FROM mdis WHERE Other < 0) * (SELECT COUNT(*) FROM mdis WHERE Other > 0) * "
                    "(SELECT COUNT(*) FROM mdis WHERE Round <> 0)"},
        {"local GST", "SELECT COUNT(*) FROM mdis WHERE Cgstamo > 0"},
        {"inter-state GST", "SELECT COUNT(*) FROM mdis WHERE Cgstamo = 0 AND taxamo > 0"},
        {"new references", "SELECT COUNT(*) FROM pend WHERE Type = 'N'"},
        {"new reference without number", "SELECT COUNT(*) FROM pend WHERE Type = 'N' AND Vcn = ''"},
        {"references against bills", "SELECT COUNT(*) FROM pend WHERE Type <> 'N'"},
        {"payment-mode accounts", "SELECT COUNT(*) FROM subdis WHERE dsm = 'REMARK'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryResult count = mustQuery(m_store, c.sql);
        ASSERT_FALSE(count.empty());
        // The count is read by column position, since most of these queries leave their result
        // column unnamed.
        EXPECT_GT(count.at(0, std::size_t{0}).number(), 0);
    }
    // Marg letters differ by case ("V" an order, "v" a quotation), and "B" and "D" mean
    // different vouchers in mdis and in gledger.
    const char* inventory = "SELECT COUNT(*) FROM mdis WHERE Type = ? COLLATE BINARY";
    // Leaves out gledger vouchers that also appear in mdis, so the postings of an inventory bill
    // can never stand in for an accounting voucher of the same letter.
    const char* accounting = "SELECT COUNT(*) FROM gledger WHERE Type = ? COLLATE BINARY AND "
                             "Voucher NOT IN (SELECT Voucher FROM mdis)";
    // COLLATE BINARY in both queries keeps "V" and "v" as separate letters, which the store's
    // case-blind comparison would otherwise merge.
    for (const char* letter : {"S", "R", "W", "P", "B", "U", "D", "L", "V", "X", "v"}) {
        SCOPED_TRACE(std::string("mdis ") + letter);
        QueryResult count = mustQuery(m_store, inventory, {std::string(letter)});
        ASSERT_FALSE(count.empty());
        EXPECT_GT(count.at(0, std::size_t{0}).number(), 0);
    }
    for (const char* letter : {"YB", "B", "YF", "F", "G", "C", "D", "Z"}) {
        SCOPED_TRACE(std::string("gledger ") + letter);
        QueryResult count = mustQuery(m_store, accounting, {std::string(letter)});
        ASSERT_FALSE(count.empty());
        EXPECT_GT(count.at(0, std::size_t{0}).number(), 0);
    }
}

// Gives every TEST_P above one instance per value in kSeeds, under the TwoSeeds prefix.
INSTANTIATE_TEST_SUITE_P(TwoSeeds, MargSampleBooks, ::testing::ValuesIn(kSeeds));

// Reads a whole file as raw bytes. A file that cannot be opened yields an empty string, which the
// repeatability test rejects before comparing.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two exports with seed 3 must match byte for byte in every listed table, and seed 4 must change
// dis.dbf. This shows both that the output depends on the seed and that it depends on nothing
// else.
TEST(MargSample, TheSameSeedWritesTheSameBytes) {
    TempDir dir;
    writeExport(dir / "first", 3);
    writeExport(dir / "again", 3);
    writeExport(dir / "other", 4);
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        std::string file = std::string(table) + ".dbf";
        std::string first = fileBytes(dir / "first" / file);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, fileBytes(dir / "again" / file));
    }
    EXPECT_NE(fileBytes(dir / "first" / "dis.dbf"), fileBytes(dir / "other" / "dis.dbf"));
}

// Compares a 100-voucher and a 2500-voucher export with the same seed. mdis must grow about 25
// times, while order and pro grow less than 6 times. The large export must average about 10 dis
// lines and 6 gledger rows per mdis header, within the stated tolerances.
TEST(MargSample, MastersGrowSlowerThanVouchers) {
    TempDir dir;
    writeExport(dir / "small", 1, 100);
    writeExport(dir / "large", 1, 2500);
    // Opens a fresh store for each count. A failed open or a missing row count records a failure
    // and counts as 0.
    auto count = [&](const char* folder, const char* table) {
        MargStore store;
        EXPECT_TRUE(store.open(dir / folder)) << vantrel::testing::problemText(store);
        auto rows = store.sourceRowCount(table);
        EXPECT_TRUE(rows.has_value());
        return static_cast<double>(rows.value_or(0));
    };
    // 2500 / 100 = 25; with a tolerance of 1, the ratio must lie between 24 and 26.
    double vouchers = count("large", "mdis") / count("small", "mdis");
    EXPECT_NEAR(vouchers, 25, 1);
    EXPECT_LT(count("large", "order") / count("small", "order"), 6);
    EXPECT_LT(count("large", "pro") / count("small", "pro"), 6);
    double lines = count("large", "dis") / count("large", "mdis");
    EXPECT_NEAR(lines, 10, 1.5);
    EXPECT_NEAR(count("large", "gledger") / count("large", "mdis"), 6, 2.5);
}

// Each option set is invalid in just one way: an output folder beneath a regular file, zero
// vouchers, or a start year of 10000. writeMargSample must report failure and give a non-empty
// message.
TEST(MargSample, RefusesWhatItCannotWrite) {
    TempDir dir;
    // A regular file here means the path "a-file/export" cannot be created as a folder.
    std::ofstream(dir / "a-file") << "not a folder";

    struct Case {
        const char* name;
        std::filesystem::path out;
        int vouchers;
        int year;
    };

    const Case cases[] = {
        {"folder under a file", dir / "a-file" / "export", 10, 2024},
        {"no vouchers", dir / "zero", 0, 2024},
        {"year out of range", dir / "year", 10, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MargSampleOptions options;
        options.outDir = c.out;
        options.vouchers = c.vouchers;
        // Only the fields being tested are set; the seed and everything else keep the
        // MargSampleOptions defaults.
        options.fromYear = c.year;
        auto result = writeMargSample(options);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
}

// Builds a C-style argv with the program name first, as a shell would. The pointers refer into
// args, this function's own copy, which stays alive until runCommandLine returns.
int runCli(std::vector<std::string> args) {
    args.insert(args.begin(), "vantrel");
    std::vector<char*> argv;
    for (std::string& a : args) {
        // data() on a non-const string gives the writable char* that argv needs.
        argv.push_back(a.data());
    }
    return vantrel::cli::runCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Runs sample-export with a full set of options and with three bad sets, and compares the exit
// codes. Then it opens the folder the successful run wrote and checks that --from-year set the
// earliest mdis date. The failing cases point at the same folder, so the final open also shows
// they left the written export readable.
TEST(MargSample, CommandLineWritesTheExportOrRefusesBadArguments) {
    TempDir dir;
    std::string out = (dir / "export").string();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    };

    const std::vector<Case> cases = {
        {"all options",
         {"sample-export", "--out", out, "--vouchers", "25", "--seed", "9", "--from-year", "2023"},
         vantrel::cli::kExitOk},
        {"no folder", {"sample-export", "--vouchers", "25"}, vantrel::cli::kExitFailed},
        {"no vouchers",
         {"sample-export", "--out", out, "--vouchers", "0"},
         vantrel::cli::kExitFailed},
        {"not a number",
         {"sample-export", "--out", out, "--seed", "many"},
         vantrel::cli::kExitFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runCli(c.args), c.exitCode);
    }
    // Only the first case should have produced this folder's contents.
    MargStore store;
    ASSERT_TRUE(store.open(dir / "export")) << vantrel::testing::problemText(store);
    auto firstDate = store.query("SELECT MIN(Date) AS first FROM mdis");
    ASSERT_TRUE(firstDate.has_value());
    EXPECT_EQ(firstDate->trimmedText("first"), "2023-04-01");
}

// The files must open in a reader that is not ours: Debian's python3-dbfread, through the
// dbf-corpus dump script, which must also print exactly what our reader prints.
std::string pythonWithDbfread() {
    // Tries each interpreter in turn and returns the first whose import of dbfread exits with
    // status 0, with all output discarded. It returns an empty string when neither works.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        std::string command = std::string(python) + " -c 'import dbfread' > /dev/null 2>&1";
        // std::system returns the shell's status, which is 0 only when the command succeeded.
        if (std::system(command.c_str()) == 0) {
            return python;
        }
    }
    return {};
}

// Writes an export with seed 5. For each table it runs a small Python script that dumps the table
// both through dbfread and through the built binary's "dbf dump" command. The script parses every
// output line as JSON and exits non-zero unless the two lists are equal and hold at least two
// lines.
TEST(MargSample, OpensInASecondReaderThatAgreesWithOurs) {
    std::string python = pythonWithDbfread();
    std::filesystem::path dump = std::filesystem::path(DBF_CORPUS_DIR) / "dump_dbfread.py";
    if (python.empty() || !std::filesystem::exists(dump)) {
        FAIL() << "python3 with dbfread (Debian python3-dbfread) or the dbf corpus is absent";
    }
    TempDir dir;
    writeExport(dir / "export", 5);
    // The comparison is made on parsed JSON objects, so differences in key order or spacing
    // between the two dumps do not matter, while row order and values do. On a mismatch, the
    // script prints both line counts and the first pair of lines that differ.
    std::ofstream(dir / "compare.py") << R"(import json, subprocess, sys
dump, vantrel, table = sys.argv[1:4]
theirs = subprocess.run([sys.executable, dump, table], capture_output=True, text=True, check=True)
ours = subprocess.run([vantrel, "dbf", "dump", table], capture_output=True, text=True, check=True)
a = [json.loads(l) for l in theirs.stdout.splitlines()]
b = [json.loads(l) for l in ours.stdout.splitlines()]
if len(a) < 2 or a != b:
    sys.exit("%s: %d and %d lines, first difference %s" % (table, len(a), len(b),
             next(((x, y) for x, y in zip(a, b) if x != y), None)))
)";
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        // Every argument is wrapped in single quotes, so spaces in temporary paths do not split
        // it. VANTREL_BINARY must be a string literal, because it is joined to the neighbouring
        // literals by concatenation.
        std::string command = python + " '" + (dir / "compare.py").string() + "' '" +
                              dump.string() + "' '" VANTREL_BINARY "' '" +
                              (dir / "export" / (std::string(table) + ".dbf")).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

} // namespace
