/*
 * Drives one whole import over a generated export against a freshly seeded reference company, and
 * gives tests ways to judge it. The WholeRun constructor writes the export and scripts the
 * settings and answers; run() calls the importer once, and saved(), told() and readCompany() then
 * report what was counted, logged and stored. readCompany reads the company's SQLite file
 * directly, so expectCountsMatchCompany compares the run's counts with what the file really holds.
 * readTableText, writeTableText and patchCell spoil an export table before run() is called.
 */
#include "support/whole_run.h"

#include "app/group_mapping.h"
#include "reference_engine/reference_engine.h"
#include "sample/marg_sample.h"
#include "source/dbf_reader.h"
#include "support/dbf_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace vantrel::testing {

namespace {

// One number from a query on the company file.
std::int64_t scalar(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    // Stays -1, and a non-fatal failure naming the query and SQLite's message is recorded, when
    // preparing fails or no row comes back; finalizing a null statement does nothing, so the
    // statement is finalized either way.
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    EXPECT_NE(value, -1) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return value;
}

// The four-iterator std::equal gives false when the lengths differ, so "Name" matches "NAME" but
// not "NAMES"; each char passes through unsigned char because tolower is undefined for negative
// values other than EOF.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

CompanyHolds readCompany(const PelmCompany& company) {
    CompanyHolds holds;
    // The file is opened read-only, so the checks cannot change what the run stored.
    const auto file = company.home() / "DATA" / company.code / "Company.db";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        // A failed open can still leave a handle allocated, so it is closed before the all-zero
        // result is returned.
        sqlite3_close(db);
        return holds;
    }
    sqlite3_stmt* byType = nullptr;
    // Rows with seeded = 0 are the only ones counted, which leaves out the seeded chart; each
    // type's count goes into mastersByType and is added to the total.
    sqlite3_prepare_v2(db, "SELECT type, COUNT(*) FROM masters WHERE seeded = 0 GROUP BY type",
                       -1, &byType, nullptr);
    while (sqlite3_step(byType) == SQLITE_ROW) {
        const auto count = static_cast<std::size_t>(sqlite3_column_int64(byType, 1));
        holds.mastersByType[sqlite3_column_int(byType, 0)] = count;
        holds.masters += count;
    }
    sqlite3_finalize(byType);
    holds.vouchers = static_cast<std::size_t>(scalar(db, "SELECT COUNT(*) FROM vouchers"));
    holds.acceptedMasterSaves = static_cast<std::size_t>(scalar(
        db, "SELECT COUNT(*) FROM journal WHERE op = 'savemasterfromxml' AND result = 'true'"));
    holds.acceptedVoucherSaves = static_cast<std::size_t>(scalar(
        db, "SELECT COUNT(*) FROM journal WHERE op = 'SaveVchFromXML' AND result = 'true'"));
    holds.vouchersWithoutJournal = static_cast<std::size_t>(
        scalar(db, "SELECT COUNT(*) FROM vouchers v WHERE NOT EXISTS (SELECT 1 FROM journal j "
                   "WHERE j.seq = v.journal_seq AND j.op = 'SaveVchFromXML' AND "
                   "j.result = 'true')"));
    holds.vouchersWithoutLines = static_cast<std::size_t>(
        scalar(db, "SELECT COUNT(*) FROM vouchers v WHERE NOT EXISTS (SELECT 1 FROM "
                   "voucher_postings p WHERE p.voucher_id = v.id) AND NOT EXISTS (SELECT 1 FROM "
                   "voucher_items i WHERE i.voucher_id = v.id)"));
    // Rows minus distinct keys gives the surplus: three vouchers sharing one key plus one other
    // voucher give 4 - 2 = 2; vouchers with an empty number are not counted.
    holds.duplicateVouchers = static_cast<std::size_t>(
        scalar(db, "SELECT COUNT(*) - COUNT(DISTINCT type || '/' || series_code || '/' || "
                   "date || '/' || number) FROM vouchers WHERE number <> ''"));
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    // Only the first row of the answer is kept; SQLite answers with the single row "ok" when it
    // finds nothing wrong.
    if (sqlite3_step(check) == SQLITE_ROW) {
        holds.integrity = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
    sqlite3_close(db);
    return holds;
}

void expectCountsMatchCompany(const WholeRun& run, const CompanyHolds& holds) {
    namespace mt = target::master_type;
    using conversion::RecordKind;
    // A type the company holds none of counts as zero instead of being missing.
    const auto held = [&](target::MasterType type) {
        const auto found = holds.mastersByType.find(type);
        return found == holds.mastersByType.end() ? std::size_t{0} : found->second;
    };
    const std::pair<RecordKind, target::MasterType> oneToOne[] = {
        {RecordKind::AccountGroup, mt::kAccountGroup}, {RecordKind::Item, mt::kItem},
        {RecordKind::MaterialCentre, mt::kMaterialCentre}, {RecordKind::SaleType, mt::kSaleType},
        {RecordKind::PurchaseType, mt::kPurchaseType}, {RecordKind::Broker, mt::kBroker},
    };
    for (const auto& [kind, type] : oneToOne) {
        EXPECT_EQ(held(type), run.saved(kind)) << conversion::kindName(kind);
    }
    EXPECT_GE(held(mt::kAccount), run.saved(RecordKind::Ledger));
    EXPECT_EQ(holds.vouchers, run.savedVouchers());
    EXPECT_EQ(holds.acceptedVoucherSaves, holds.vouchers);
}

// ctx is built from ui, which works because ui is declared before ctx in WholeRun; reordering
// those members would hand ctx a ui that is not yet constructed.
WholeRun::WholeRun(int vouchers) : ctx(ui) {
    sample::MargSampleOptions sample;
    // The sample is written into exportDir, and margPath below points the import at that same
    // folder.
    sample.outDir = exportDir.path();
    sample.vouchers = vouchers;
    const auto written = sample::writeMargSample(sample);
    EXPECT_TRUE(written.ok) << written.error;
    ctx.settings.pelmPath = company.homeText() + "/";
    ctx.settings.pelmDataPath = company.dataText();
    ctx.settings.companyCode = company.code;
    ctx.settings.financialYear = "2024";
    ctx.settings.margPath = exportDir.path().string();
    // The dates cover the whole 2024 financial year, 1 April 2024 to 31 March 2025.
    ctx.settings.fromDate = {2024, 4, 1};
    ctx.settings.toDate = {2025, 3, 31};
    ctx.settings.masters = true;
    ctx.settings.vouchers = true;
    // Both questions are answered yes, so the run neither stops at the state confirmation nor
    // skips group mapping.
    ui.answers[std::string(app::kStateConfirmationTitle)] = true;
    ui.answers[std::string(app::kMapGroupsQuestion)] = true;
    // Answers the mapping window by auto-mapping and then pressing okay, which writes the model's
    // choices into mapping.
    ui.onMapping = [](app::GroupMappingModel& model, app::AccountGroupMapping& mapping) {
        model.autoMap();
        model.okay(mapping);
    };
    // Every usage report counts as sent without leaving the process, and the log file lies in
    // logDir, so it is removed with that folder.
    options.sendUsageReport = [](const app::UsageReport&, std::string&) { return true; };
    options.logFile = logDir.path() / "log.txt";
}

app::RunResult WholeRun::run(std::function<std::unique_ptr<target::Engine>()> makeEngine) {
    // An empty makeEngine falls back to a factory that builds a ReferenceEngine; runImport takes
    // the factory from options.
    options.makeEngine = makeEngine ? std::move(makeEngine) : [] {
        return std::unique_ptr<target::Engine>(
            std::make_unique<reference_engine::ReferenceEngine>());
    };
    return app::runImport(ctx, ui, app::standardPhases(), options);
}

std::size_t WholeRun::saved(conversion::RecordKind kind) const {
    // A kind the run never counted gives 0.
    const auto found = ctx.counts.find(kind);
    return found == ctx.counts.end() ? 0 : found->second.saved;
}

std::size_t WholeRun::savedVouchers() const {
    return saved(conversion::RecordKind::InventoryVoucher) +
           saved(conversion::RecordKind::AccountingVoucher);
}

std::size_t WholeRun::savedMasters() const {
    std::size_t total = 0;
    // Adds up saved over every counted kind except the two voucher kinds.
    for (const auto& [kind, counts] : ctx.counts) {
        if (kind != conversion::RecordKind::InventoryVoucher &&
            kind != conversion::RecordKind::AccountingVoucher) {
            total += counts.saved;
        }
    }
    return total;
}

std::string WholeRun::told() const {
    // The log's text comes first, and then each shown message follows after a line feed.
    std::string all = ctx.log.text();
    for (const auto& shown : ui.shown) {
        all += "\n" + shown.text;
    }
    return all;
}

int TableText::column(std::string_view name) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (sameName(fields[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TableText readTableText(const std::filesystem::path& file) {
    TableText out;
    std::string error;
    // When the table cannot be opened, a non-fatal failure is recorded and an empty TableText is
    // returned.
    const auto table = source::DbfTable::open(file, error);
    if (!table) {
        ADD_FAILURE() << error;
        return out;
    }
    for (const auto& field : table->fields()) {
        out.fields.push_back({field.name, field.type, field.length, field.decimals});
    }
    std::string scratch;
    // Deleted records are skipped, so row indexes count live records only and can differ from the
    // slot numbers that patchCell takes.
    for (std::size_t record = 0; record < table->recordSlots(); ++record) {
        if (table->isDeleted(record)) {
            continue;
        }
        std::vector<std::string> row;
        for (std::size_t field = 0; field < out.fields.size(); ++field) {
            // Character fields go through the table's own decoding, reusing scratch as the buffer;
            // other types keep their raw bytes trimmed of blanks at both ends, so "  12.50 "
            // becomes "12.50" and an all-blank cell becomes empty.
            if (out.fields[field].type == 'C') {
                row.emplace_back(table->decode(record, field, scratch).text);
            } else {
                std::string raw(table->raw(record, field));
                const auto first = raw.find_first_not_of(' ');
                row.push_back(first == std::string::npos
                                  ? std::string()
                                  : raw.substr(first, raw.find_last_not_of(' ') - first + 1));
            }
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

void writeTableText(const std::filesystem::path& file, const TableText& table) {
    // The writer receives the fields as they were read, so names, lengths and decimals stay the
    // same; each row's cells are set by position, and then the record is added.
    source::DbfWriter writer(file, table.fields);
    for (const auto& row : table.rows) {
        for (std::size_t field = 0; field < row.size(); ++field) {
            writer.set(field, row[field]);
        }
        writer.addRecord();
    }
    // A failed ASSERT returns only from this helper, so the calling test carries on unless it
    // checks for the fatal failure.
    ASSERT_TRUE(writer.finish()) << writer.error();
}

void patchCell(const std::filesystem::path& file,
               std::size_t record,
               std::string_view field,
               std::string_view bytes) {
    std::string error;
    std::size_t offset = 0;
    std::size_t width = 0;
    {
        const auto table = source::DbfTable::open(file, error);
        ASSERT_TRUE(table) << error;
        const int index = table->fieldIndex(field);
        ASSERT_GE(index, 0) << field;
        width = static_cast<std::size_t>(table->fields()[index].length);
        offset = table->fields()[index].offset;
    }
    std::string all = readBytes(file);
    // These are the little-endian 16-bit header length and record length at bytes 8 and 10 of the
    // dBase header.
    const std::size_t headerLength = getLe(all, 8, 2);
    const std::size_t recordLength = getLe(all, 10, 2);
    // The value is cut to the field's width and padded with blanks: "AB" in a field 5 wide becomes
    // "AB   ".
    std::string cell(bytes.substr(0, width));
    cell.resize(width, ' ');
    // The cell begins after the header, the records before it and the field's offset: header 97,
    // record length 40, record 2 and offset 11 give 97 + 80 + 11 = 188.
    all.replace(headerLength + record * recordLength + offset, width, cell);
    writeBytes(file, all);
}

} // namespace vantrel::testing
