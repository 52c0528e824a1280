/*
 * Tests the helpers that turn source item and party names into unique master names, and the
 * helpers that fill the name, tax-rate and group caches that vouchers look up. The first group
 * feeds name sequences straight to itemName and ledgerName, with one OccurrenceCounter per case,
 * so each expected suffix depends on every earlier name in that case. The later groups write dBase
 * tables into a temporary directory, open them through MargStore, and check two things: the code
 * sets, and that the voucher caches give each code the same name that the importer's walk gives
 * it. One NameCaches is shared across passes, and releaseRunCaches separates a masters run from
 * the vouchers-only run that follows.
 */
#include "conversion/name_caches.h"
#include "rules/value_rules.h"
#include "source/marg_store.h"
#include "support/dbf_fixture.h"
#include "support/store_problems.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::conversion {

using source::KeyedSet;
using source::MargStore;
using source::OccurrenceCounter;
namespace name_kind = source::name_kind;

namespace {

using testing::FixtureRow;
using testing::TempDir;
using testing::writeTable;

// Exactly the 40-character limit the naming rules enforce; its 37-, 38- and 39-character prefixes
// show how much room a suffix takes.
const std::string kForty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ"; // 40 characters

// Builds text from a multi-byte piece, so that a cut by bytes and a cut by characters give
// different results; a count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// --- Naming rules ---------------------------------------------------------------------------

// A sequence of source names given to one counter, and the names they must get.
struct NamingCase {
    // Passed to SCOPED_TRACE so that a failing expectation names its case.
    const char* name;
    // Given in order to one counter; it must be as long as expected, which the loop asserts before
    // comparing.
    std::vector<std::string> sources;
    std::vector<std::string> expected;
};

TEST(NameCaches, ItemNamesAreCleanedCutAndMadeUnique) {
    const std::string eAcute = "\xC3\xA9";
    // The rule these cases pin down: a first occurrence keeps its cleaned name, cut to 40
    // characters; a repeat gets #n, and the base is cut so base plus suffix fits in 40. So 40
    // characters plus #1 become 38 + 2, 39 characters also become 37 + 2, while 38 + 2 already
    // fits and is not cut.
    const std::vector<NamingCase> cases = {
        {"three of a name",
         {"PARACETAMOL", "PARACETAMOL", "PARACETAMOL"},
         {"PARACETAMOL", "PARACETAMOL#1", "PARACETAMOL#2"}},
        {"repeats compare without case", {"Crocin", "CROCIN "}, {"Crocin", "CROCIN#1"}},
        {"40 characters repeated", {kForty, kForty}, {kForty, kForty.substr(0, 38) + "#1"}},
        {"39 characters: shortened by the suffix's length",
         {kForty.substr(0, 39), kForty.substr(0, 39)},
         {kForty.substr(0, 39), kForty.substr(0, 37) + "#1"}},
        {"38 characters: the suffix fits",
         {kForty.substr(0, 38), kForty.substr(0, 38)},
         {kForty.substr(0, 38), kForty.substr(0, 38) + "#1"}},
        {"longer than 40 is cut, then counted as the cut name",
         {kForty + "X", kForty + "Y"},
         {kForty, kForty.substr(0, 38) + "#1"}},
        {"repeated more often than it has characters",
         std::vector<std::string>(12, "AB"),
         {"AB", "AB#1", "AB#2", "AB#3", "AB#4", "AB#5", "AB#6", "AB#7", "AB#8", "AB#9", "AB#10",
          "AB#11"}},
        {"name characters", {"A.B,C", "A&B (1)/2"}, {"A B C", "A&B (1)/2"}},
        {"angle brackets become parentheses", {"<Syrup> 100ML"}, {"(Syrup) 100ML"}},
        {"double quotes removed", {"12\" PIPE", "12 PIPE"}, {"12 PIPE", "12 PIPE#1"}},
        {"trimmed", {"  DOLO 650  "}, {"DOLO 650"}},
        {"characters, not bytes", {repeated(eAcute, 45)}, {repeated(" ", 40)}},
    };
    // A fresh counter per case keeps occurrences from one case from suffixing names in the next.
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.name);
        OccurrenceCounter counter;
        ASSERT_EQ(c.sources.size(), c.expected.size());
        for (std::size_t i = 0; i < c.sources.size(); ++i) {
            // Every source goes through itemName even after a failed comparison, so later rows
            // still see the earlier occurrences.
            EXPECT_EQ(itemName(c.sources[i], counter).name, c.expected[i]) << "row " << i;
        }
    }

    // The three MasterName fields differ: fullName only swaps the angle brackets, printName also
    // drops the quote, and only name carries the #1 of this second occurrence.
    OccurrenceCounter counter;
    itemName("12\" <PIPE>", counter);
    const MasterName second = itemName("12\" <PIPE>", counter);
    EXPECT_EQ(second.fullName, "12\" (PIPE)"); // notes and log keep the quote
    EXPECT_EQ(second.printName, "12 (PIPE)");
    EXPECT_EQ(second.name, "12 (PIPE)#1");
}

TEST(NameCaches, LedgerNamesAreCutAndMadeUnique) {
    const std::string eAcute = "\xC3\xA9";
    // Ledger names keep punctuation and quotes and only swap angle brackets, but repeats still
    // compare without case. Cutting counts characters: 41 multi-byte characters become 40, and the
    // repeat becomes 38 plus #1.
    const std::vector<NamingCase> cases = {
        {"case differs", {"ABC TRADERS", "abc traders"}, {"ABC TRADERS", "abc traders#1"}},
        {"40 characters repeated", {kForty, kForty}, {kForty, kForty.substr(0, 38) + "#1"}},
        {"ledger names keep every character", {"A.B, C's", "A.B, C's"}, {"A.B, C's", "A.B, C's#1"}},
        {"angle brackets", {"<Cash>"}, {"(Cash)"}},
        {"double quotes kept", {"12\" PIPES"}, {"12\" PIPES"}},
        {"cut by characters",
         {repeated(eAcute, 41), repeated(eAcute, 41)},
         {repeated(eAcute, 40), repeated(eAcute, 38) + "#1"}},
        {"a tenth repeat takes three characters",
         std::vector<std::string>(11, kForty),
         {kForty, kForty.substr(0, 38) + "#1", kForty.substr(0, 38) + "#2",
          kForty.substr(0, 38) + "#3", kForty.substr(0, 38) + "#4", kForty.substr(0, 38) + "#5",
          kForty.substr(0, 38) + "#6", kForty.substr(0, 38) + "#7", kForty.substr(0, 38) + "#8",
          kForty.substr(0, 38) + "#9", kForty.substr(0, 37) + "#10"}},
    };
    // Same walk as the item cases, so each case starts its suffixes from #1.
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.name);
        OccurrenceCounter counter;
        ASSERT_EQ(c.sources.size(), c.expected.size());
        for (std::size_t i = 0; i < c.sources.size(); ++i) {
            EXPECT_EQ(ledgerName(c.sources[i], counter).name, c.expected[i]) << "row " << i;
        }
    }

    // printName is the cut name before any suffix (the forty characters), name is cut to 38 to
    // make room for #1, and fullName keeps the whole raw text.
    OccurrenceCounter counter;
    ledgerName(kForty + " & SONS", counter);
    const MasterName second = ledgerName(kForty + " & SONS", counter);
    EXPECT_EQ(second.fullName, kForty + " & SONS");
    EXPECT_EQ(second.printName, kForty); // before the suffix
    EXPECT_EQ(second.name, kForty.substr(0, 38) + "#1");
}

TEST(NameCaches, ItemTaxRatesFollowTheItemImporter) {
    struct Case {
        const char* name;
        const char* igst;
        const char* cgst;
        const char* salsc;
        const char* text;
    };

    // Rate is Igst when it is non-zero, otherwise twice cgst, with a blank read as zero; text()
    // joins the rate and salsc with a bar. For example, blank Igst with cgst 2.5 gives 2 × 2.5 =
    // 5, so the text is 5|0.
    static const Case kCases[] = {
        {"Igst", "18", "9", "0", "18|0"},
        {"zero Igst: twice cgst", "0", "9", "0", "18|0"},
        {"blank Igst: twice cgst", "", "2.5", "", "5|0"},
        {"cess", "28", "14", "12", "28|12"},
        {"all zero", "0", "0", "0", "0|0"},
        {"fraction", "0.25", "", "", "0.25|0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemTaxRates(c.igst, c.cgst, c.salsc).text(), c.text);
    }
    // Text that is not a number in any of the three fields throws ValueError; it is not read as
    // zero.
    EXPECT_THROW(itemTaxRates("abc", "9", "0"), rules::ValueError);
    EXPECT_THROW(itemTaxRates("0", "nine", "0"), rules::ValueError);
    EXPECT_THROW(itemTaxRates("18", "9", "x"), rules::ValueError);
}

TEST(NameCaches, ReleasingTheRunKeepsTaxDataAndGroups) {
    NameCaches caches;
    caches.itemNames.add("10", "PARACETAMOL");
    caches.itemTaxData.add("10", ItemTaxData{12, 0});
    caches.ledgerNames.add("A1", "Cash");
    caches.ledgerGroups.add("A1", "Cash-in-hand");
    // The two name caches are cleared, while tax data and groups survive into the next run.
    caches.releaseRunCaches();
    EXPECT_TRUE(caches.itemNames.empty());
    EXPECT_TRUE(caches.ledgerNames.empty());
    EXPECT_EQ(caches.itemTaxData.value("10"), (ItemTaxData{12, 0}));
    // Lookup by value ignores case: added under A1, found as a1.
    EXPECT_EQ(caches.ledgerGroups.value("a1"), "Cash-in-hand");
}

// --- Export fixtures ------------------------------------------------------------------------

struct Export {
    // Declared before store, so the directory outlives the store: members are destroyed in reverse
    // order.
    TempDir dir;
    MargStore store;

    // Call only after the tables are written; a failed open is reported with the store's problem
    // text.
    void open() {
        std::string error;
        ASSERT_TRUE(store.open(dir.path())) << vantrel::testing::problemText(store);
    }
};

// Items in file order unlike code order, with every quirk that changes a name.
void writeItems(const std::filesystem::path& dir) {
    // File order starts at 12, code 10 has two rows, code 40 has a blank name and the last row has
    // no code. Igst, cgst and salsc mix zero, blank and set values so that each branch of the rate
    // rule is reached.
    writeTable(dir / "pro.dbf",
               {{"code", 'N', 8},
                {"billName", 'C', 50},
                {"Igst", 'N', 6, 2},
                {"cgst", 'N', 6, 2},
                {"salsc", 'N', 6, 2}},
               {{{"12", "PARACETAMOL", "12", "6", "0"}},
                {{"10", "PARACETAMOL", "0", "9", "0"}},
                {{"11", "PARACETAMOL", "5", "", "1"}},
                {{"21", kForty, "18", "", ""}},
                {{"20", kForty, "18", "", ""}},
                {{"30", "<Syrup> 100\"ML", "", "6", ""}},
                {{"31", "A.B,C", "", "", ""}},
                {{"32", "paracetamol", "", "", ""}},
                {{"40", "", "", "", ""}},
                {{"10", "LATER ROW OF 10", "28", "", ""}},
                {{"", "NO CODE", "", "", ""}}});
}

// Parties whose equal names (in any case) are told apart by their place in the file.
void writeLedgers(const std::filesystem::path& dir) {
    // L1 has two rows whose names sort apart, B1 has no name, and Z2 and Z1 share a name in
    // reverse code order; Z2's group G9 is absent from ACGROUP.
    std::vector<FixtureRow> rows = {
        {{"L5", "abc traders", "G1"}},
        {{"L1", "ABC TRADERS", "G2"}},
        {{"P1", "<Party> & Co", "G1"}},
        {{"B1", "", "G1"}},
        {{"L1", "A LATER ROW OF L1", "G1"}},
        {{"Z2", kForty, "G9"}},
        {{"Z1", kForty, "G1"}},
    };
    for (int i = 1; i <= 6; ++i) {
        // Six equal names drive the suffixes up to CASH#5.
        rows.push_back({{"C" + std::to_string(i), "CASH", "G2"}});
    }
    writeTable(dir / "order.dbf", {{"ordno", 'C', 8}, {"Parnam", 'C', 50}, {"scode", 'C', 8}},
               rows);
    // Only G1 and G2 exist as groups.
    writeTable(dir / "ACGROUP.dbf", {{"ORDNO", 'C', 8}, {"PARNAM", 'C', 40}},
               {{{"G1", "Sundry Debtors"}}, {{"G2", "Cash-in-hand"}}});
}

// The item importer's walk: its code set, then per code the row its query by code answers with,
// one counter for the pass.
std::map<std::string, std::string> itemImporterNames(MargStore& store, NameCaches& caches) {
    // Mirrors the importer: it walks the code set in its order, so suffixes follow that order
    // rather than file order.
    KeyedSet codes;
    KeyedSet names;
    EXPECT_TRUE(buildItemCodeSet(store, codes, names).ok);
    // One counter for the whole pass, so a repeated name's suffix depends on how many codes before
    // it in the set share that name.
    OccurrenceCounter counter;
    std::map<std::string, std::string> given;
    for (const auto& code : codes) {
        auto rows = store.query("SELECT billName, Igst, cgst, salsc FROM pro WHERE code = ?",
                                {std::string_view(code.key)});
        EXPECT_TRUE(rows && !rows->empty()) << code.key;
        // Row 0 is the first row the query returns for the code; for code 10 that gives
        // PARACETAMOL, not LATER ROW OF 10, as the expectations below require.
        const MasterName name = itemName(rows->text(0, "billName"), counter);
        caches.itemNames.add(code.key, name.name);
        // Rates are computed from the same row as the name, with the same rule itemTaxRates
        // applies elsewhere.
        caches.itemTaxData.assign(
            code.key,
            itemTaxRates(rows->text(0, "Igst"), rows->text(0, "cgst"), rows->text(0, "salsc")));
        given[code.key] = name.name;
    }
    return given;
}

std::map<std::string, std::string> ledgerImporterNames(MargStore& store, NameCaches& caches) {
    KeyedSet codes;
    // Ledger codes come in the set's order: by name first, then file order.
    EXPECT_TRUE(buildLedgerCodeSet(store, codes).ok);
    OccurrenceCounter counter;
    std::map<std::string, std::string> given;
    for (const auto& code : codes) {
        auto rows = store.query("SELECT Parnam, scode FROM [order] WHERE ordno = ?",
                                {std::string_view(code.key)});
        EXPECT_TRUE(rows && !rows->empty()) << code.key;
        const MasterName name = ledgerName(rows->text(0, "Parnam"), counter);
        caches.ledgerNames.add(code.key, name.name);
        // The group is looked up by the row's scode in the account-group names.
        auto group = nameByCode(store, name_kind::kAccountGroup, rows->text(0, "scode"));
        caches.ledgerGroups.add(code.key, group.value_or("?"));
        given[code.key] = name.name;
    }
    return given;
}

template <typename T>
std::map<std::string, T> asMap(const KeyedCollection<T>& collection) {
    std::map<std::string, T> out;
    for (const auto& entry : collection) {
        out[entry.key] = entry.value;
    }
    return out;
}

// --- Code sets ------------------------------------------------------------------------------

TEST(NameCaches, ItemCodeSetTakesNamedCodesOnceAndListsBlankNames) {
    Export source;
    writeItems(source.dir.path());
    source.open();
    KeyedSet codes;
    KeyedSet names;
    const CodeSetResult result = buildItemCodeSet(source.store, codes, names);

    ASSERT_TRUE(result.ok) << result.error;
    // Eight codes have a name; code 10 counts once despite its two rows.
    EXPECT_EQ(result.added, 8u);
    std::vector<std::string> order;
    for (const auto& code : codes) {
        order.push_back(code.key);
    }
    // Code order, though the file starts at 12.
    EXPECT_EQ(order, (std::vector<std::string>{"10", "11", "12", "20", "21", "30", "31", "32"}));
    // Blank names and rows without a code are reported, not silently dropped.
    EXPECT_EQ(result.codesWithoutName, std::vector<std::string>{"40"});
    EXPECT_EQ(result.namesWithoutCode, std::vector<std::string>{"NO CODE"});
    EXPECT_TRUE(names.contains("paracetamol"));
    EXPECT_TRUE(names.contains("LATER ROW OF 10"));
    EXPECT_EQ(names.size(), 6u); // PARACETAMOL once, whatever its case
}

TEST(NameCaches, LedgerCodeSetFollowsNamesThenFileOrder) {
    Export source;
    writeLedgers(source.dir.path());
    source.open();
    KeyedSet codes;
    const CodeSetResult result = buildLedgerCodeSet(source.store, codes);

    ASSERT_TRUE(result.ok) << result.error;
    std::vector<std::string> order;
    for (const auto& code : codes) {
        order.push_back(code.key);
    }
    // P1's name sorts first; L1 takes its place from its lowest-sorting name, ahead of L5; and
    // equal names such as Z2 and Z1 keep file order.
    EXPECT_EQ(order, (std::vector<std::string>{"P1", "L1", "L5", "Z2", "Z1", "C1", "C2", "C3", "C4",
                                               "C5", "C6"}))
        << "'<' sorts before letters; 'A LATER ROW OF L1' puts L1 before the two ABC TRADERS";
    // Eleven codes: B1's blank name keeps it out, and L1's two rows give one code.
    EXPECT_EQ(result.added, 11u);
    EXPECT_EQ(result.codesWithoutName, std::vector<std::string>{"B1"});
}

TEST(NameCaches, CodeSetReportsProgressEveryFiftyRows) {
    Export source;
    std::vector<FixtureRow> rows;
    // 120 named rows, enough to cross two fifty-row marks.
    for (int i = 1; i <= 120; ++i) {
        rows.push_back({{std::to_string(i), "ITEM " + std::to_string(i)}});
    }
    writeTable(source.dir / "pro.dbf", {{"code", 'N', 8}, {"billName", 'C', 40}}, rows);
    source.open();
    KeyedSet codes;
    KeyedSet names;
    std::vector<std::pair<int, std::string>> calls;
    const CodeSetResult result =
        buildItemCodeSet(source.store, codes, names, [&](int percent, const std::string& text) {
            calls.emplace_back(percent, text);
        });
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.added, 120u);
    const std::string caption = "Getting Item Details..";
    // Calls come at rows 0, 50 and 100. 50 / 120 is 41.7, giving 42, and 100 / 120 is 83.3, giving
    // 83; there is no further call at the end.
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{
                         {0, caption}, {42, caption}, {83, caption}}));
    EXPECT_TRUE(result.codesWithoutName.empty());
}

// --- Voucher caches -------------------------------------------------------------------------

TEST(NameCaches, VoucherItemCacheNamesAndRatesAsTheItemImporter) {
    Export source;
    writeItems(source.dir.path());
    source.open();
    NameCaches caches;
    // Fills the caches without the importer, yet must give the same names and rates.
    const CacheFillResult result = fillVoucherItemCache(source.store, caches);

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.added, 8u);
    EXPECT_TRUE(result.problems.empty());
    // Names follow code order: 12, though first in the file, gets #2, and 32's lowercase repeat
    // becomes paracetamol#3 because the counter ignores case.
    const std::map<std::string, std::string> expectedNames = {
        {"10", "PARACETAMOL"},
        {"11", "PARACETAMOL#1"},
        {"12", "PARACETAMOL#2"},
        {"20", kForty},
        {"21", kForty.substr(0, 38) + "#1"},
        {"30", "(Syrup) 100ML"},
        {"31", "A B C"},
        {"32", "paracetamol#3"},
    };
    EXPECT_EQ(asMap(caches.itemNames), expectedNames);
    // The importer's rate, not the raw Igst: code 10 has Igst 0 and cgst 9.
    EXPECT_EQ(caches.itemTaxData.find("10")->text(), "18|0");
    EXPECT_EQ(caches.itemTaxData.find("11")->text(), "5|1");
    // Blank Igst with cgst 6 gives twice cgst, 12.
    EXPECT_EQ(caches.itemTaxData.find("30")->text(), "12|0");
    // Code 40 has no name, so it gets no rate either.
    EXPECT_FALSE(caches.itemTaxData.contains("40"));
}

TEST(NameCaches, VoucherLedgerCacheNamesAndGroupsAsTheLedgerImporter) {
    Export source;
    writeLedgers(source.dir.path());
    source.open();
    NameCaches caches;
    // Preset to show that the fill keeps an existing group for a key.
    caches.ledgerGroups.add("P1", "a group from an earlier run");
    const CacheFillResult result = fillVoucherLedgerCache(source.store, caches);

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.added, 11u);
    // L5 gets #1 because L1 comes before it in the code set.
    const std::map<std::string, std::string> expectedNames = {
        {"P1", "(Party) & Co"},
        {"L1", "ABC TRADERS"}, // its first row in the file names it, not
                               // "A LATER ROW OF L1"
        {"L5", "abc traders#1"},
        {"Z2", kForty},
        {"Z1", kForty.substr(0, 38) + "#1"},
        {"C1", "CASH"},
        {"C2", "CASH#1"},
        {"C3", "CASH#2"},
        {"C4", "CASH#3"},
        {"C5", "CASH#4"},
        {"C6", "CASH#5"},
    };
    EXPECT_EQ(asMap(caches.ledgerNames), expectedNames);
    EXPECT_EQ(caches.ledgerGroups.value("P1"), "a group from an earlier run"); // first kept
    EXPECT_EQ(caches.ledgerGroups.value("L1"), "Cash-in-hand");
    EXPECT_EQ(caches.ledgerGroups.value("C6"), "Cash-in-hand");
    EXPECT_EQ(caches.ledgerGroups.value("L5"), "Sundry Debtors");
    EXPECT_EQ(caches.ledgerGroups.value("Z2"), ""); // G9 is no group: the lookup's ""
    EXPECT_FALSE(caches.ledgerNames.contains("B1"));
}

// A masters run names every code and releases the names at its end; the vouchers-only run that
// follows must point at the very masters it created. A run whose importer missed some codes must
// fill exactly those, with the same suffixes.
TEST(NameCaches, VouchersOnlyRunNamesEveryCodeAsTheMastersRunDid) {
    Export source;
    writeItems(source.dir.path());
    writeLedgers(source.dir.path());
    source.open();
    NameCaches caches;
    // The importer walks fill all four caches; these snapshots are what the voucher fills must
    // reproduce.
    const std::map<std::string, std::string> items = itemImporterNames(source.store, caches);
    const std::map<std::string, std::string> ledgers = ledgerImporterNames(source.store, caches);
    const std::map<std::string, ItemTaxData> rates = asMap(caches.itemTaxData);
    const std::map<std::string, std::string> groups = asMap(caches.ledgerGroups);
    ASSERT_EQ(items.size(), 8u);
    ASSERT_EQ(ledgers.size(), 11u);

    // Only the name caches are emptied. Since add keeps the first value, the groups compared below
    // are the ones the importer stored.
    caches.releaseRunCaches();
    ASSERT_TRUE(fillVoucherItemCache(source.store, caches).ok);
    ASSERT_TRUE(fillVoucherLedgerCache(source.store, caches).ok);
    EXPECT_EQ(asMap(caches.itemNames), items);
    EXPECT_EQ(asMap(caches.ledgerNames), ledgers);
    EXPECT_EQ(asMap(caches.itemTaxData), rates);
    EXPECT_EQ(asMap(caches.ledgerGroups), groups);

    // Some codes missing from a masters run: only they are named, as the importer would have.
    for (const char* code : {"11", "21"}) {
        caches.itemNames.remove(code);
    }
    for (const char* code : {"C3", "L5", "Z1"}) {
        caches.ledgerNames.remove(code);
    }
    // C3 must again become CASH#2 and Z1 become #1 even though C1, C2 and Z2 are still cached.
    // That holds only if the fill counts every code's name while adding just the missing ones.
    const CacheFillResult itemFill = fillVoucherItemCache(source.store, caches);
    const CacheFillResult ledgerFill = fillVoucherLedgerCache(source.store, caches);
    // added counts only the codes that were missing.
    EXPECT_EQ(itemFill.added, 2u);
    EXPECT_EQ(ledgerFill.added, 3u);
    EXPECT_EQ(asMap(caches.itemNames), items);
    EXPECT_EQ(asMap(caches.ledgerNames), ledgers);
}

TEST(NameCaches, UnreadableRatesAndGroupsAreListedNotLost) {
    Export source;
    // Rate columns are of character type here, so a value like 12% reaches the number parser
    // unchanged.
    writeTable(source.dir / "pro.dbf",
               {{"code", 'N', 8},
                {"billName", 'C', 40},
                {"Igst", 'C', 6},
                {"cgst", 'C', 6},
                {"salsc", 'C', 6}},
               {{{"1", "GOOD", "12", "", ""}}, {{"2", "BAD RATE", "12%", "", ""}}});
    // No ACGROUP table: every group lookup fails.
    writeTable(source.dir / "order.dbf",
               {{"ordno", 'C', 8}, {"Parnam", 'C', 40}, {"scode", 'C', 8}},
               {{{"A1", "Cash", "G1"}}, {{"A2", "Bank", "G1"}}});
    source.open();
    NameCaches caches;

    const CacheFillResult items = fillVoucherItemCache(source.store, caches);
    ASSERT_TRUE(items.ok);
    // A bad rate still names the item; only its tax data is left out.
    EXPECT_EQ(caches.itemNames.value("2"), "BAD RATE");
    EXPECT_FALSE(caches.itemTaxData.contains("2"));
    EXPECT_EQ(caches.itemTaxData.find("1")->text(), "12|0");
    ASSERT_EQ(items.problems.size(), 1u);
    EXPECT_EQ(items.problems[0].code, "2");
    // The problem names the code and quotes the raw text.
    EXPECT_NE(items.problems[0].description.find("12%"), std::string::npos);

    // Without ACGROUP each group lookup fails: names still fill, no group is stored, and one
    // problem is listed per ledger.
    const CacheFillResult ledgers = fillVoucherLedgerCache(source.store, caches);
    ASSERT_TRUE(ledgers.ok);
    EXPECT_EQ(caches.ledgerNames.size(), 2u);
    EXPECT_TRUE(caches.ledgerGroups.empty());
    ASSERT_EQ(ledgers.problems.size(), 2u);
    EXPECT_NE(ledgers.problems[0].description.find("ACGROUP"), std::string::npos)
        << ledgers.problems[0].description;
}

// An export without the table (or a column) the pass reads: each pass says so and adds nothing.
TEST(NameCaches, FailedQueryIsReportedAndAddsNothing) {
    Export source;
    // Only pro.dbf, without rate columns: the ledger passes lack the order table, and the item
    // fill lacks Igst.
    writeTable(source.dir / "pro.dbf", {{"code", 'N', 8}, {"billName", 'C', 40}},
               {{{"1", "NO RATE COLUMNS"}}});
    source.open();
    NameCaches caches;
    KeyedSet codes;

    const CodeSetResult ledgerSet = buildLedgerCodeSet(source.store, codes);
    EXPECT_FALSE(ledgerSet.ok);
    // The error names the table the query could not read.
    EXPECT_NE(ledgerSet.error.find("order"), std::string::npos) << ledgerSet.error;

    const CacheFillResult ledgers = fillVoucherLedgerCache(source.store, caches);
    EXPECT_FALSE(ledgers.ok);
    EXPECT_FALSE(ledgers.error.empty());

    const CacheFillResult items = fillVoucherItemCache(source.store, caches);
    EXPECT_FALSE(items.ok);
    EXPECT_NE(items.error.find("Igst"), std::string::npos) << items.error;

    // Failed passes leave the code set and both name caches empty.
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(caches.itemNames.empty());
    EXPECT_TRUE(caches.ledgerNames.empty());
    // The store records the failures as Query problems.
    EXPECT_FALSE(vantrel::testing::problemText(source.store, source::StoreProblem::Kind::Query).empty());
}

} // namespace
} // namespace vantrel::conversion
