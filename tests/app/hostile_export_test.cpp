// Whole runs over exports spoilt the ways real ones are: tables and columns missing, files cut or
// lying, text where numbers belong, dates that are no dates, codes twice, names no engine takes,
// vouchers that cannot balance or name what does not exist, vouchers far too long. For each, the
// user must be told, every record the spoilt rows do not touch must still convert, every record
// read must be accounted for with an entry when it is not saved, and the company must hold
// exactly what the run counted as saved.
#include "support/dbf_fixture.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

using conversion::RecordKind;

constexpr int kVouchers = 6;

// The rows of `table` that belong to the voucher of mdis's first row.
std::vector<std::size_t> linesOfFirstVoucher(const WholeRun& run, const TableText& lines) {
    const TableText headers = readTableText(run.table("mdis"));
    const int voucher = headers.column("Voucher");
    const int type = headers.column("Type");
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < lines.rows.size(); ++i) {
        if (lines.rows[i][lines.column("Voucher")] == headers.rows[0][voucher] &&
            lines.rows[i][lines.column("Type")] == headers.rows[0][type]) {
            rows.push_back(i);
        }
    }
    return rows;
}

void dropColumn(const std::filesystem::path& file, std::string_view column) {
    TableText table = readTableText(file);
    const int index = table.column(column);
    ASSERT_GE(index, 0) << column;
    table.fields.erase(table.fields.begin() + index);
    for (auto& row : table.rows) {
        row.erase(row.begin() + index);
    }
    writeTableText(file, table);
}

void editTable(const std::filesystem::path& file, const std::function<void(TableText&)>& edit) {
    TableText table = readTableText(file);
    edit(table);
    writeTableText(file, table);
}

std::string firstOColumn(const std::filesystem::path& pro) {
    for (const auto& field : readTableText(pro).fields) {
        if (field.name.rfind("O_", 0) == 0 || field.name.rfind("o_", 0) == 0) {
            return field.name;
        }
    }
    return "O_";
}

struct Case {
    const char* name;
    std::function<void(WholeRun&)> spoil;
    std::vector<std::string> told;  // texts the user must find in the log or a message
    std::set<RecordKind> mayLose;   // kinds whose spoilt rows may keep records from converting
    // Kinds whose rows the damage takes out of reach (a table gone, a record cut off, a date the
    // run's range leaves out): fewer of them are read. Every other kind reads every record.
    std::set<RecordKind> unread = {};
    // The damage neither adds records nor hides any: each kind reads as many as the clean run,
    // the spoilt one counted once.
    bool sameRecords = false;
};

std::vector<Case> cases() {
    const std::string hostileName = [] {
        std::string name = "A<B & \"C\" 'D' \x01\tE \xE2\x82\xB9 ";
        while (name.size() < 200) {
            name += "x";
        }
        return name;
    }();
    return {
        {"a table missing: the inventory voucher headers",
         [](WholeRun& r) { std::filesystem::remove(r.table("mdis")); },
         {"mdis"},
         {RecordKind::InventoryVoucher},
         {RecordKind::InventoryVoucher}},
        {"an O_ column missing from pro",
         [](WholeRun& r) { dropColumn(r.table("pro"), firstOColumn(r.table("pro"))); },
         {"Column O_"},
         {}},
        {"a remark column missing from mdis",
         [](WholeRun& r) { dropColumn(r.table("mdis"), "remark1"); },
         {"remark1"},
         {}},
        // Without the type no accounting voucher can be read: one entry ends that importer.
        {"Type missing from gledger",
         [](WholeRun& r) { dropColumn(r.table("gledger"), "Type"); },
         {"Type"},
         {RecordKind::AccountingVoucher},
         {RecordKind::AccountingVoucher}},
        {"gledger cut in the middle of its last record",
         [](WholeRun& r) {
             std::string bytes = readBytes(r.table("gledger"));
             bytes.resize(bytes.size() - 1 - getLe(bytes, 10, 2) / 2);
             writeBytes(r.table("gledger"), bytes);
         },
         {"gledger"},
         {RecordKind::AccountingVoucher, RecordKind::InventoryVoucher},
         {RecordKind::AccountingVoucher}},
        {"a pro header counting more records than the file holds",
         [](WholeRun& r) {
             std::string bytes = readBytes(r.table("pro"));
             putLe(bytes, 4, getLe(bytes, 4, 4) + 5, 4);
             writeBytes(r.table("pro"), bytes);
         },
         {"pro"},
         {}},
        {"text in dis.Qty",
         [](WholeRun& r) { patchCell(r.table("dis"), 0, "Qty", "12A"); },
         {"12A"},
         {RecordKind::InventoryVoucher}},
        {"text in mdis.final",
         [](WholeRun& r) { patchCell(r.table("mdis"), 0, "final", "1O0"); },
         {"1O0"},
         {RecordKind::InventoryVoucher}},
        {"text in order.OPNING",
         [](WholeRun& r) { patchCell(r.table("order"), 0, "OPNING", "5,OOO"); },
         {"5,OOO"},
         {RecordKind::Ledger, RecordKind::InventoryVoucher, RecordKind::AccountingVoucher}},
        {"text in gledger.DEBIT",
         [](WholeRun& r) { patchCell(r.table("gledger"), 0, "DEBIT", "ten"); },
         {"ten"},
         {RecordKind::AccountingVoucher, RecordKind::InventoryVoucher}},
        {"a blank voucher date",
         [](WholeRun& r) { patchCell(r.table("mdis"), 0, "Date", ""); },
         {"no date range selects it"},
         {RecordKind::InventoryVoucher},
         {},
         true},
        {"an impossible voucher date",
         [](WholeRun& r) { patchCell(r.table("mdis"), 0, "Date", "20240231"); },
         {"Marg export, mdis", "no date range selects it"},
         {RecordKind::InventoryVoucher},
         {},
         true},
        {"a voucher date outside the year",
         [](WholeRun& r) { patchCell(r.table("mdis"), 0, "Date", "20300101"); },
         {},
         {RecordKind::InventoryVoucher},
         {RecordKind::InventoryVoucher}},
        {"an accounting voucher without a date on any row",
         [](WholeRun& r) {
             const TableText gledger = readTableText(r.table("gledger"));
             const TableText mdis = readTableText(r.table("mdis"));
             std::set<std::string> inventory;
             for (const auto& row : mdis.rows) {
                 inventory.insert(row[mdis.column("Voucher")]);
             }
             std::string voucher;
             for (const auto& row : gledger.rows) {
                 if (inventory.count(row[gledger.column("Voucher")]) == 0) {
                     voucher = row[gledger.column("Voucher")];
                     break;
                 }
             }
             ASSERT_FALSE(voucher.empty());
             for (std::size_t row = 0; row < gledger.rows.size(); ++row) {
                 if (gledger.rows[row][gledger.column("Voucher")] == voucher) {
                     patchCell(r.table("gledger"), row, "Date", "");
                 }
             }
         },
         {"no date range selects it"},
         {RecordKind::AccountingVoucher},
         {},
         true},
        {"a code twice in pro",
         [](WholeRun& r) {
             const TableText pro = readTableText(r.table("pro"));
             patchCell(r.table("pro"), 1, "code", pro.rows[0][pro.column("code")]);
         },
         {"another product before it has the same code"},
         {RecordKind::Item, RecordKind::InventoryVoucher}},
        {"an ordno twice in order",
         [](WholeRun& r) {
             const TableText order = readTableText(r.table("order"));
             patchCell(r.table("order"), 1, "ordno", order.rows[0][order.column("ordno")]);
         },
         {"another party before it has the same code"},
         {RecordKind::Ledger, RecordKind::InventoryVoucher, RecordKind::AccountingVoucher}},
        {"a party name of 200 characters with markup, quotes, controls and a rupee sign",
         [hostileName](WholeRun& r) {
             editTable(r.table("order"), [&](TableText& t) {
                 t.fields[t.column("Parnam")].length = 220;
                 t.rows[0][t.column("Parnam")] = hostileName;
             });
         },
         {},
         {RecordKind::Ledger, RecordKind::InventoryVoucher, RecordKind::AccountingVoucher}},
        {"a voucher whose lines all lack item codes",
         [](WholeRun& r) {
             const TableText dis = readTableText(r.table("dis"));
             for (std::size_t row : linesOfFirstVoucher(r, dis)) {
                 patchCell(r.table("dis"), row, "code", "");
             }
         },
         {},
         {RecordKind::InventoryVoucher}},
        {"a gledger voucher whose rows do not balance",
         [](WholeRun& r) {
             const TableText gledger = readTableText(r.table("gledger"));
             const int debit = gledger.column("DEBIT");
             const int credit = gledger.column("CREDIT");
             std::size_t row = 0;
             while (gledger.rows[row][debit].empty() && gledger.rows[row][credit].empty()) {
                 ++row;
             }
             patchCell(r.table("gledger"), row,
                       gledger.rows[row][debit].empty() ? "CREDIT" : "DEBIT", "1.11");
         },
         {},
         {RecordKind::AccountingVoucher, RecordKind::InventoryVoucher}},
        {"a voucher naming a party that does not exist",
         [](WholeRun& r) { patchCell(r.table("mdis"), 0, "Codep", "NOSUCH"); },
         {},
         {RecordKind::InventoryVoucher}},
        {"a voucher naming an item that does not exist",
         [](WholeRun& r) { patchCell(r.table("dis"), 0, "code", "987654"); },
         {},
         {RecordKind::InventoryVoucher}},
        {"a voucher naming a godown that does not exist",
         [](WholeRun& r) { patchCell(r.table("dis"), 0, "godwon", "ZZ"); },
         {},
         {RecordKind::InventoryVoucher}},
        {"a voucher of 1,000 lines",
         [](WholeRun& r) {
             editTable(r.table("dis"), [&](TableText& t) {
                 const std::vector<std::size_t> lines = linesOfFirstVoucher(r, t);
                 const std::vector<std::string> line = t.rows[lines.front()];
                 for (std::size_t n = lines.size(); n < 1000; ++n) {
                     t.rows.push_back(line);
                 }
             });
         },
         {"Maximum number of items present in this voucher exceeds 999"},
         {RecordKind::InventoryVoucher}},
    };
}

TEST(HostileExport, TheUserIsToldAndEveryRecordTheDamageSparesStillConverts) {
    WholeRun clean(kVouchers);
    ASSERT_TRUE(clean.run().reachedImporters);
    ASSERT_GT(clean.savedVouchers(), 0U);

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        WholeRun run(kVouchers);
        c.spoil(run);
        const app::RunResult result = run.run();
        ASSERT_TRUE(result.reachedImporters) << run.told();
        EXPECT_FALSE(result.stopped);

        const std::string told = run.told();
        for (const std::string& text : c.told) {
            EXPECT_NE(told.find(text), std::string::npos) << "not told " << text << ":\n" << told;
        }
        const auto entries = run.ctx.log.countByKind();
        for (const auto& [kind, counts] : clean.counts()) {
            SCOPED_TRACE(std::string(conversion::kindName(kind)));
            const auto found = run.counts().find(kind);
            const conversion::ImportCounts now =
                found == run.counts().end() ? conversion::ImportCounts{} : found->second;
            EXPECT_TRUE(now.balances());
            // A record read is a record accounted for; one never read is lost without a word.
            if (c.sameRecords) {
                EXPECT_EQ(now.read, counts.read);
            } else if (c.unread.count(kind) == 0) {
                EXPECT_GE(now.read, counts.read);
            }
            // Whatever was not saved has its entry.
            const auto logged = entries.find(kind);
            EXPECT_GE(logged == entries.end() ? 0 : logged->second, now.refused + now.failed);
            // A voucher kept out can let another through that its absence no longer blocks,
            // so the spared kinds may save more, never fewer.
            if (c.mayLose.count(kind) == 0) {
                EXPECT_GE(now.saved, counts.saved);
            }
        }
        if (!c.mayLose.empty()) {
            EXPECT_FALSE(run.ctx.log.isBlank());
        }
        const CompanyHolds holds = readCompany(run.company);
        expectCountsMatchCompany(run, holds);
    }
}

} // namespace
} // namespace vantrel::testing
