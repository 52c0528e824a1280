// A whole import run for tests that judge the run by its result: a generated export (which a
// test may spoil first), a freshly seeded reference company, and a scripted person who confirms
// the state and auto-maps the groups, as a user of the window would. After the run a test reads
// what the run counted and logged and, from the company file itself, what the company holds.
#pragma once

#include "app/import_run.h"
#include "dbf_writer/dbf_writer.h"
#include "reference_engine/pelm_company.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

// What a company file holds besides its seeded chart, and whether it is whole: every stored
// voucher has the journal row of the call that stored it, every accepted save in the journal
// stored its voucher, and no voucher lacks its postings or items.
struct CompanyHolds {
    std::size_t masters = 0;  // not seeded
    std::map<int, std::size_t> mastersByType;
    std::size_t vouchers = 0;
    std::size_t acceptedMasterSaves = 0;  // journal rows of savemasterfromxml answered true
    std::size_t acceptedVoucherSaves = 0; // journal rows of SaveVchFromXML answered true
    std::size_t vouchersWithoutJournal = 0;
    std::size_t vouchersWithoutLines = 0;
    std::size_t duplicateVouchers = 0; // same type, series, date and number stored twice
    std::string integrity;             // PRAGMA integrity_check's answer
};

CompanyHolds readCompany(const PelmCompany& company);

struct WholeRun;

// Checks that what the run counted as saved is what the company holds: kind by kind where a kind
// is one master type, ledgers against accounts at least (set-up saves the payment-mode ledgers
// before the ledger importer counts any), and the vouchers of both kinds together. Item groups, units, bill
// sundries and tax categories are saved on the way without a count of their own.
void expectCountsMatchCompany(const WholeRun& run, const CompanyHolds& holds);

struct WholeRun {
    // Writes a generated export of about `vouchers` inventory vouchers.
    explicit WholeRun(int vouchers = 6);

    // Runs the import, masters and vouchers, over the whole financial year. `makeEngine`
    // defaults to the reference engine.
    app::RunResult run(std::function<std::unique_ptr<target::Engine>()> makeEngine = {});

    // What the run counted, by kind.
    const std::map<conversion::RecordKind, conversion::ImportCounts>& counts() const {
        return ctx.counts;
    }
    std::size_t saved(conversion::RecordKind kind) const;
    std::size_t savedMasters() const;
    std::size_t savedVouchers() const;
    // The log's text and every message shown, one block, for a test that looks for what the
    // user was told.
    std::string told() const;

    std::filesystem::path table(const std::string& stem) const {
        return exportDir.path() / (stem + ".dbf");
    }

    PelmCompany company;
    TempDir exportDir;
    TempDir logDir;
    ScriptedUi ui;
    conversion::ConversionContext ctx;
    app::RunOptions options;
};

// --- Spoiling a table ------------------------------------------------------------------------

// A table's fields and rows as texts, read back from its file: C values decoded, other values as
// the bytes stand (trimmed), so that writing them back gives the same table.
struct TableText {
    std::vector<source::DbfFieldSpec> fields;
    std::vector<std::vector<std::string>> rows;

    int column(std::string_view name) const; // -1 when absent
};

TableText readTableText(const std::filesystem::path& file);
void writeTableText(const std::filesystem::path& file, const TableText& table);

// Overwrites one cell's bytes in place (left-aligned, blank-padded, cut to the field's width),
// as a damaged or hand-edited export holds them: no type check, so a number field can hold text.
void patchCell(const std::filesystem::path& file,
               std::size_t record,
               std::string_view field,
               std::string_view bytes);

} // namespace vantrel::testing
