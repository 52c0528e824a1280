// What the reference engine keeps between validating a record and storing it, and the prepared
// statements it reuses for every save. Shared by the engine's source files only.
#pragma once

#include "reference_engine/reference_engine.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::reference_engine {

struct ReferenceEngine::MasterRecord {
    target::MasterType type = 0;
    std::string name;
    std::string parent;
    bool additive = false; // a bill sundry that adds to the bill
    // Item groups and units an item names that the company does not hold yet; they are created
    // with the item.
    std::vector<std::pair<target::MasterType, std::string>> implied;

    // An item's opening stock at one material centre.
    struct CentreStock {
        std::int32_t centreCode = 0;
        double main = 0;
        double alt = 0;
        double amount = 0;
    };

    std::vector<CentreStock> stock;
};

struct ReferenceEngine::VoucherRecord {
    struct Posting {
        int srNo = 0;
        std::int32_t accountCode = 0;
        std::int64_t paise = 0; // debit positive, credit negative
    };

    struct ItemLine {
        int srNo = 0;
        std::int32_t itemCode = 0;
        std::int32_t centreCode = 0;
        double quantity = 0;
        double amount = 0;
    };

    // A pending-bill reference, with the account it belongs to (0 when neither its detail nor
    // the voucher names one).
    struct BillRef {
        int detail = 0; // position of its BillDetail
        int srNo = 0;
        std::int32_t accountCode = 0;
        int method = 0; // 1 a new bill, 2 against a bill
        std::string refNo;
        std::string dueIsoDate; // yyyy-mm-dd, "" when none
        std::int64_t paise = 0; // Value1 as written
    };

    target::VoucherType type = 0;
    std::int32_t seriesCode = 0;
    std::string isoDate; // yyyy-mm-dd
    std::string number;
    // Inventory vouchers: items plus bill sundries less what the party is charged.
    std::int64_t differencePaise = 0;
    std::vector<Posting> postings;
    std::vector<ItemLine> items;
    std::vector<BillRef> bills;

    // A challan the voucher settles, for one item.
    struct ChallanLink {
        int detail = 0;
        std::int32_t itemCode = 0;
        std::string refNo;
        double quantity = 0;
        double alt = 0;
        double amount = 0;
    };

    std::vector<ChallanLink> challans;
};

struct ReferenceEngine::Statements {
    explicit Statements(Database& db)
        : begin(db.prepare("BEGIN IMMEDIATE")), commit(db.prepare("COMMIT")),
          rollback(db.prepare("ROLLBACK")), savepoint(db.prepare("SAVEPOINT record")),
          release(db.prepare("RELEASE record")), rollbackRecord(db.prepare("ROLLBACK TO record")),
          insertJournal(db.prepare(
              "INSERT INTO journal(op, args, xml, result, error) VALUES(?1, ?2, ?3, ?4, ?5)")),
          insertMaster(db.prepare("INSERT INTO masters(type, name, name_key, parent, xml, seeded) "
                                  "VALUES(?1, ?2, ?3, ?4, ?5, 0)")),
          insertVoucher(
              db.prepare("INSERT INTO vouchers(type, series_code, date, number, "
                         "journal_seq, difference_paise) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")),
          insertPosting(db.prepare("INSERT INTO voucher_postings(voucher_id, sr_no, account_code, "
                                   "paise) VALUES(?1, ?2, ?3, ?4)")),
          insertItem(db.prepare("INSERT INTO voucher_items(voucher_id, sr_no, item_code, "
                                "centre_code, quantity, amount) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")),
          insertBill(db.prepare("INSERT INTO voucher_bills(voucher_id, detail, sr_no, "
                                "account_code, method, ref_no, due_date, paise) VALUES(?1, ?2, "
                                "?3, ?4, ?5, ?6, ?7, ?8)")),
          insertChallan(db.prepare("INSERT INTO voucher_challans(voucher_id, detail, item_code, "
                                   "ref_no, quantity, alt, amount) VALUES(?1, ?2, ?3, ?4, ?5, ?6, "
                                   "?7)")),
          // Two godowns of the export may both be the company's main centre: their stock adds up.
          insertStock(db.prepare(
              "INSERT INTO item_stock(item_code, centre_code, main, alt, amount) "
              "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(item_code, centre_code) DO UPDATE SET "
              "main = main + excluded.main, alt = alt + excluded.alt, "
              "amount = amount + excluded.amount")),
          findVoucher(db.prepare("SELECT 1 FROM vouchers WHERE type = ?1 AND series_code = ?2 "
                                 "AND date = ?3 AND number = ?4 COLLATE NOCASE LIMIT 1")),
          findSameVoucher(db.prepare(
              "SELECT 1 FROM vouchers v JOIN journal j ON j.seq = v.journal_seq WHERE v.type = ?1 "
              "AND v.series_code = ?2 AND v.date = ?3 AND v.number = '' AND j.xml = ?4 LIMIT 1")) {}

    bool valid() const {
        return begin.valid() && commit.valid() && rollback.valid() && savepoint.valid() &&
               release.valid() && rollbackRecord.valid() && insertJournal.valid() &&
               insertMaster.valid() && insertVoucher.valid() && insertPosting.valid() &&
               insertItem.valid() && insertBill.valid() && insertChallan.valid() &&
               insertStock.valid() && findVoucher.valid() && findSameVoucher.valid();
    }

    Statement begin;
    Statement commit;
    Statement rollback;
    Statement savepoint;
    Statement release;
    Statement rollbackRecord;
    Statement insertJournal;
    Statement insertMaster;
    Statement insertVoucher;
    Statement insertPosting;
    Statement insertItem;
    Statement insertBill;
    Statement insertChallan;
    Statement insertStock;
    Statement findVoucher;
    Statement findSameVoucher;
};

// Key of a master or series in the engine's lookup tables.
std::string lookupKey(std::int16_t type, std::string_view name);

} // namespace vantrel::reference_engine
