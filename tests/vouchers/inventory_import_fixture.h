// What the inventory voucher tests share: a tiny export of voucher headers (`mdis`) and item rows
// (`dis`) with the few items, parties and godowns they name, a seeded reference company holding
// those items (saved by hand, so the tests need no item importer), and a look at the vouchers
// the engine was handed.
#pragma once

#include "masters/master_import_fixture.h"
#include "masters/material_centres.h"
#include "masters/sale_purchase_types.h"
#include "vouchers/inventory_vouchers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::testing {

// One `mdis` row; what a test leaves out is blank.
struct Header {
    // The defaults suit the fixture: type "S", codep "P1" (the default Cash party), and a date
    // inside the 2024-04-01 to 2025-03-31 range that prepare sets.
    std::string voucher;
    std::string type = "S";
    std::string vcn;
    std::string date = "2024-04-10";
    std::string challan{};
    std::string chdate{};
    std::string codep = "P1";
    std::string pm{};
    std::string final{};
    std::string cash{};
    std::string cgstamo{};
    std::string taxamo{};
    std::string staxamo{};
    std::string godwon{};
    std::string mr{};
    std::string docu{};
    std::string phone{};
    std::string docu2{};
    std::string remark1{};
    std::string remark3{};
    std::string packing{};
    std::string freight{};
    std::string round{};
    std::string other{};
    std::string othun{};
    std::string pacun{};
};

// One `dis` row.
struct Line {
    // code "1" names Soap in the pro table that writeExport writes, and qty 1 at rate 100 gives a
    // line worth 100.
    std::string voucher;
    std::string code = "1";
    std::string qty = "1";
    std::string rate = "100";
    std::string pack{};
    std::string free{};
    std::string flg{};
    std::string batch{};
    std::string mrp{};
    std::string godwon{};
    std::string challan{};
    std::string nera{};
    std::string vcn{};
    std::string date = "2024-04-10";
    std::string sdiscount{};
    std::string disc1{};
    std::string cdate{};
};

// A test that needs other company settings builds a modified copy of the default company and
// passes it in. The vectors below must be filled before prepare, because prepare writes the export
// from them.
struct InventoryImport : MasterImport {
    explicit InventoryImport(
        reference_engine::NewCompany newCompany = PelmCompany::defaultCompany())
        : MasterImport(std::move(newCompany)) {}

    // One row of `gledger`: the ledger postings Marg kept for a voucher.
    struct LedgerPosting {
        std::string voucher;
        std::string code;
        // A blank debit and a blank credit together make a posting that moves nothing.
        std::string debit{};
        std::string credit{};
    };

    std::vector<Header> headers;
    std::vector<Line> lines;
    std::vector<LedgerPosting> ledgerPostings;

    // One row of `pend`: a bill reference of a voucher.
    struct BillRow {
        std::string voucher;
        std::string type = "N";
        std::string final{};
        std::string vcn{};
        std::string ddate{};
    };

    std::vector<BillRow> billRows;
    // The parties of `[order]`: code and name.
    std::vector<std::pair<std::string, std::string>> parties = {{"P1", "Cash"}, {"P2", "Sales"}};

    // Each FixtureRow is positional, so its values must follow the column order given to
    // writeTable, not the order of the struct's fields.
    void writeExport() {
        std::vector<FixtureRow> rows;
        for (const Header& h : headers) {
            // The three literal "" values fill remark2, remark4 and staxun, which Header does not
            // carry.
            rows.push_back({{h.voucher, h.type,   h.vcn,     h.date, h.challan, h.chdate,
                             h.codep,   h.pm,     h.final,   h.cash, h.cgstamo, h.taxamo,
                             h.staxamo, h.godwon, h.mr,      h.docu, h.phone,   h.docu2,
                             h.remark1, "",       h.remark3, "",     h.packing, h.freight,
                             h.round,   h.other,  h.othun,   "",     h.pacun}});
        }
        writeTable(exportDir / "mdis.dbf",
                   {{"Voucher", 'N', 12},    {"Type", 'C', 1},        {"vcn", 'C', 10},
                    {"Date", 'D', 8},        {"Challan", 'C', 10},    {"ChDate", 'D', 8},
                    {"Codep", 'C', 10},      {"Pm", 'C', 15},         {"final", 'N', 14, 2},
                    {"cash", 'N', 14, 2},    {"Cgstamo", 'N', 12, 2}, {"taxamo", 'N', 12, 2},
                    {"staxamo", 'N', 12, 2}, {"Godwon", 'C', 6},      {"Mr", 'C', 10},
                    {"docu", 'C', 50},       {"phone", 'C', 15},      {"docu2", 'C', 50},
                    {"remark1", 'C', 40},    {"remark2", 'C', 40},    {"remark3", 'C', 40},
                    {"remark4", 'C', 40},    {"Packing", 'N', 10, 2}, {"Freight", 'N', 10, 2},
                    {"Round", 'N', 8, 2},    {"Other", 'N', 10, 2},   {"Othun", 'C', 10},
                    {"staxun", 'C', 10},     {"pacun", 'C', 10}},
                   rows);
        // The buffer is emptied and reused for the dis rows.
        rows.clear();
        for (const Line& l : lines) {
            // Here vcn and date come before code, so this order differs from the field order of
            // Line.
            rows.push_back(
                {{l.voucher, l.vcn, l.date, l.code, l.nera, l.qty, l.pack, l.free, l.rate, l.mrp,
                  l.batch, l.flg, l.sdiscount, l.disc1, l.godwon, l.challan, l.cdate}});
        }
        writeTable(exportDir / "dis.dbf",
                   {{"Voucher", 'N', 12},
                    {"vcn", 'C', 10},
                    {"Date", 'D', 8},
                    {"code", 'N', 10},
                    {"Nera", 'C', 40},
                    {"Qty", 'N', 12, 3},
                    {"pack", 'N', 8},
                    {"free", 'N', 10, 3},
                    {"rate", 'N', 12, 2},
                    {"mrp", 'N', 12, 2},
                    {"batch", 'C', 20},
                    {"flg", 'C', 1},
                    {"sdiscount", 'N', 12, 2},
                    {"disc1", 'N', 6, 2},
                    {"godwon", 'C', 6},
                    {"challan", 'C', 10},
                    {"cdate", 'D', 8}},
                   rows);
        // The two fixed items, code 1 Soap and code 2 Oil, carry the same names and units as the
        // items prepare saves in the company.
        writeTable(exportDir / "pro.dbf",
                   {{"code", 'N', 10},
                    {"billName", 'C', 60},
                    {"Igst", 'N', 6, 2},
                    {"cgst", 'N', 6, 2},
                    {"salsc", 'N', 6, 2},
                    {"Unit", 'C', 10}},
                   {{{"1", "Soap", "18", "9", "0", "PCS"}}, {{"2", "Oil", "12", "6", "1", "LTR"}}});
        // A single batch B1 belongs to item 1.
        writeTable(exportDir / "probat.dbf",
                   {{"BatchNo", 'C', 20},
                    {"code", 'N', 10},
                    {"packing", 'C', 60},
                    {"unit", 'C', 10},
                    {"Ratea", 'N', 12, 2},
                    {"mycode", 'C', 25}},
                   {{{"B1", "1", "Box of 10", "BOX", "12.5", "SN-77"}}});
        // Each party is written with a blank scode.
        std::vector<FixtureRow> partyRows;
        for (const auto& [code, name] : parties) {
            partyRows.push_back({{code, name, ""}});
        }
        writeTable(exportDir / "order.dbf",
                   {{"ordno", 'C', 10}, {"Parnam", 'C', 60}, {"scode", 'C', 6}}, partyRows);
        // The account group table is written with its columns but no rows.
        writeTable(exportDir / "ACGROUP.dbf", {{"ORDNO", 'C', 6}, {"Parnam", 'C', 50}}, {});
        std::vector<FixtureRow> postingRows;
        for (const LedgerPosting& p : ledgerPostings) {
            postingRows.push_back({{p.voucher, p.code, p.debit, p.credit}});
        }
        std::vector<FixtureRow> pendRows;
        for (const BillRow& b : billRows) {
            // The ord column is left blank in every pend row.
            pendRows.push_back({{b.voucher, "", b.type, b.ddate, b.final, b.vcn}});
        }
        writeTable(exportDir / "pend.dbf",
                   {{"Voucher", 'C', 10},
                    {"ord", 'C', 10},
                    {"Type", 'C', 1},
                    {"Ddate", 'D', 8},
                    {"final", 'N', 14, 2},
                    {"Vcn", 'C', 10}},
                   pendRows);
        // Voucher is a character column in gledger but numeric in mdis and dis.
        writeTable(exportDir / "gledger.dbf",
                   {{"Voucher", 'C', 10},
                    {"code", 'C', 10},
                    {"DEBIT", 'N', 14, 2},
                    {"CREDIT", 'N', 14, 2}},
                   postingRows);
        // Three godowns share the group code GODWON, and the tests' headers and lines use G1 from
        // among them.
        writeTable(exportDir / "SaleType.dbf",
                   {{"Scode", 'C', 6}, {"Sgcode", 'C', 6}, {"Sname", 'C', 30}, {"Parnam", 'C', 30}},
                   {{{"G1", "GODWON", "", "Godown 1"}},
                    {{"G2", "GODWON", "", "Godown 2"}},
                    {{"MS", "GODWON", "", "Main Store"}}});
    }

    // Writes the export, opens it and the company, and makes the masters the vouchers name.
    void prepare() {
        // The export has to exist before open reads it. Material centres and sale and purchase
        // types are made from it before the items are saved.
        writeExport();
        open();
        masters::importMaterialCentres(context);
        masters::createSaleAndPurchaseTypes(context);
        for (const char* item : {"<Item><Name>Soap</Name><MainUnit>PCS</MainUnit></Item>",
                                 "<Item><Name>Oil</Name><MainUnit>LTR</MainUnit></Item>"}) {
            // An ASSERT failure returns from prepare early, leaving the log and date range unset.
            ASSERT_TRUE(engine->savemasterfromxml(target::master_type::kItem, item).ok);
        }
        // Clearing the log and counts keeps messages and tallies from master creation out of what
        // the voucher tests check.
        context.log.clear();
        context.counts.clear();
        // The financial-year range covers the 2024-04-10 dates that headers and lines use by
        // default.
        context.settings.fromDate = {2024, 4, 1};
        context.settings.toDate = {2025, 3, 31};
    }

    conversion::ImportCounts importVouchers() { return vouchers::importInventoryVouchers(context); }

    // The voucher texts the engine saved, in order.
    std::vector<std::string> savedVouchers() const {
        reference_engine::Database db;
        EXPECT_TRUE(db.open(companyFile(), false, true));
        // Only successful voucher saves are read, in the journal's seq order, so failed attempts
        // never show up.
        reference_engine::Statement select(db.handle(),
                                           "SELECT xml FROM journal WHERE op = 'SaveVchFromXML' "
                                           "AND result = 'true' ORDER BY seq");
        std::vector<std::string> found;
        while (select.step() == SQLITE_ROW) {
            found.push_back(select.text(0));
        }
        return found;
    }

    // The one saved voucher; fails the test when there is not exactly one.
    std::string onlyVoucher() const {
        const std::vector<std::string> saved = savedVouchers();
        EXPECT_EQ(saved.size(), 1U) << ::testing::PrintToString(logEntries());
        // When nothing was saved an empty string is returned, so callers such as entriesOf still
        // get a value after the size check has failed.
        return saved.empty() ? std::string() : saved.front();
    }
};

} // namespace vantrel::testing
