#include "app/import_run.h"
#include "app/reconciliation.h"
#include "reference_engine/pelm_company.h"
#include "reference_engine/company_file.h"
#include "reference_engine/reference_engine.h"
#include "reference_engine/sqlite_db.h"
#include "sample/marg_sample.h"
#include "support/forwarding_engine.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <functional>
#include <map>
#include <set>

namespace vantrel::app {
namespace {

using testing::PelmCompany;
using testing::ScriptedUi;
using testing::TempDir;

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// An engine that refuses the vouchers `refuse` picks, and keeps what it refused.
class RefusingEngine : public testing::ForwardingEngine {
public:
    RefusingEngine(std::function<bool(const std::string&)> refuse, std::vector<std::string>& kept)
        : ForwardingEngine(std::make_unique<reference_engine::ReferenceEngine>()),
          m_refuse(std::move(refuse)), m_kept(kept) {}

    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override {
        if (m_refuse && m_refuse(xml)) {
            m_kept.push_back(xml);
            return target::Status::refused("Refused by the test");
        }
        return ForwardingEngine::SaveVchFromXML(type, xml);
    }

private:
    std::function<bool(const std::string&)> m_refuse;
    std::vector<std::string>& m_kept;
};

// A generated export converted in full, masters and vouchers, through a whole run into a fresh
// reference company.
struct ConvertedBooks {
    explicit ConvertedBooks(std::function<bool(const std::string&)> refuse = {}) : ctx(ui) {
        sample::MargSampleOptions sample;
        sample.outDir = exportDir.path();
        sample.vouchers = 40;
        sample.seed = 7;
        EXPECT_TRUE(sample::writeMargSample(sample).ok);
        ctx.settings.pelmPath = company.homeText() + "/";
        ctx.settings.pelmDataPath = company.dataText();
        ctx.settings.companyCode = company.code;
        ctx.settings.financialYear = "2024";
        ctx.settings.margPath = exportDir.path().string();
        ctx.settings.fromDate = {2024, 4, 1};
        ctx.settings.toDate = {2025, 3, 31};
        ctx.settings.masters = true;
        ctx.settings.vouchers = true;
        ui.answers[std::string(kStateConfirmationTitle)] = true;
        RunOptions options;
        options.makeEngine = [this, refuse]() -> std::unique_ptr<target::Engine> {
            return std::make_unique<RefusingEngine>(refuse, refused);
        };
        options.sendUsageReport = [](const UsageReport&, std::string&) { return true; };
        options.logFile = logDir.path() / "log.txt";
        result = runImport(ctx, ui, standardPhases(), options);
    }

    Reconciliation reconcileBooks(bool withMapping = true) const {
        ReconcileOptions options;
        options.margFolder = exportDir.path();
        options.pelmHome = company.home();
        options.companyCode = company.code;
        options.year = 2024;
        options.from = {2024, 4, 1};
        options.to = {2025, 3, 31};
        if (withMapping) {
            options.mapping = result.mapping;
        }
        std::string error;
        std::optional<Reconciliation> books = reconcile(options, error);
        EXPECT_TRUE(books.has_value()) << error;
        return books ? *books : Reconciliation{};
    }

    PelmCompany company;
    TempDir exportDir;
    TempDir logDir;
    ScriptedUi ui;
    conversion::ConversionContext ctx;
    std::vector<std::string> refused;
    RunResult result;
};

const ReconTable& tableOf(const Reconciliation& books, const std::string& id) {
    for (const ReconTable& table : books.tables) {
        if (table.id == id) {
            return table;
        }
    }
    static const ReconTable kNone;
    ADD_FAILURE() << "no table " << id;
    return kNone;
}

std::vector<const ReconRow*> differing(const ReconTable& table) {
    std::vector<const ReconRow*> rows;
    for (const ReconRow& row : table.rows) {
        if (row.differs) {
            rows.push_back(&row);
        }
    }
    return rows;
}

TEST(Reconciliation, AFullConversionDiffersOnlyWhereTheRulesPutIt) {
    ConvertedBooks books;
    ASSERT_TRUE(books.result.summary.identityHolds());
    // Every voucher read is counted under its type as well as its kind.
    std::size_t byType = 0;
    std::size_t byKind = 0;
    for (const conversion::SummaryRow& row : books.result.summary.voucherTypes) {
        byType += row.read;
    }
    for (const conversion::SummaryRow& row : books.result.summary.kinds) {
        byKind += row.kind.ends_with("Voucher") ? row.read : 0;
    }
    EXPECT_GT(byKind, 0u);
    EXPECT_EQ(byType, byKind);
    // Names paired by the run's own mapping, or made again by the importers' rules, give the
    // same comparison.
    for (const bool withMapping : {true, false}) {
        SCOPED_TRACE(withMapping ? "with the run's mapping" : "with names made again");
        const Reconciliation result = books.reconcileBooks(withMapping);
        ASSERT_EQ(result.differences(), 1u) << reconciliationJson(result);
        // The Marg cash ledger meets the new company's own "Cash", whose save the engine
        // refuses as already existing: the opening balance stays behind, and says so.
        const auto rows = differing(tableOf(result, "ledgers"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->keys[0], "Cash");
        EXPECT_NE(rows[0]->figures[0].marg, 0.0);
        EXPECT_EQ(rows[0]->figures[0].pelm, 0.0);
        EXPECT_EQ(rows[0]->figures[1].difference(), 0.0);
        EXPECT_EQ(rows[0]->figures[2].difference(), 0.0);
        EXPECT_NE(rows[0]->cause.find("already existing"), std::string::npos);
        EXPECT_FALSE(result.agrees());
    }
}

// What one refused inventory voucher carries, in the terms of the report's tables.
struct VoucherFigures {
    std::string month;
    double debits = 0;
    std::map<std::string, std::pair<double, double>> ledgers; // debit, credit by ledger
    std::map<std::pair<std::string, std::string>, double> goods; // item, centre -> quantity
    std::map<std::string, double> taxCredits;                       // "CGST" ... -> credit
    double taxable = 0; // the credit on the sales account: what the goods come to before tax
    std::map<std::pair<std::string, std::string>, double> bills;     // party, number -> Value1
};

VoucherFigures figuresOf(const std::string& xml) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(xml.c_str()));
    const pugi::xml_node root = document.document_element();
    VoucherFigures f;
    const std::string date = root.child("Date").text().get(); // dd-mm-yyyy
    f.month = date.substr(6, 4) + "-" + date.substr(3, 2);
    for (const pugi::xml_node line : root.child("AccEntries").children("AccDetail")) {
        // Inventory vouchers carry debits negative.
        const double debitPositive = -line.child("AmtMainCur").text().as_double();
        auto& ledger = f.ledgers[lower(line.child("AccountName").text().get())];
        (debitPositive > 0 ? ledger.first : ledger.second) += std::fabs(debitPositive);
        f.debits += debitPositive > 0 ? debitPositive : 0;
        if (lower(line.child("AccountName").text().get()).starts_with("sales")) {
            f.taxable -= debitPositive;
        }
        for (const std::string tax : {"CGST", "SGST", "IGST"}) {
            if (std::string(line.child("AccountName").text().get()).find(tax) !=
                    std::string::npos &&
                debitPositive < 0) {
                f.taxCredits[tax] += -debitPositive;
            }
        }
    }
    for (const pugi::xml_node detail : root.child("PendingBillDetails").children("BillDetail")) {
        for (const pugi::xml_node bill : detail.children("BillRefs")) {
            f.bills[{lower(detail.child("MasterName1").text().get()),
                     bill.child("RefNo").text().get()}] += bill.child("Value1").text().as_double();
        }
    }
    const std::string centre = root.child("MasterName2").text().get();
    for (const pugi::xml_node line : root.child("ItemEntries").children("ItemDetail")) {
        const std::string mc = line.child("MC").text().get();
        f.goods[{lower(line.child("ItemName").text().get()), lower(mc.empty() ? centre : mc)}] +=
            line.child("Qty").text().as_double();
    }
    return f;
}

// The amounts of a document's account entries, in paise, sorted: an invoice and the journal of
// its postings carry the same ones.
std::vector<long long> postingAmounts(const std::string& xml) {
    pugi::xml_document document;
    document.load_string(xml.c_str());
    std::vector<long long> amounts;
    for (const pugi::xml_node line :
         document.document_element().child("AccEntries").children("AccDetail")) {
        amounts.push_back(std::llabs(std::llround(line.child("AmtMainCur").text().as_double() * 100)));
    }
    std::sort(amounts.begin(), amounts.end());
    return amounts;
}

std::string dateOf(const std::string& xml) {
    pugi::xml_document document;
    document.load_string(xml.c_str());
    return document.document_element().child("Date").text().get();
}

// A sale on credit with goods and taxes and no challan: nothing else in the books depends on it
// being saved.
bool isPlainCreditSale(const std::string& xml) {
    return xml.find("<VchType>9</VchType>") != std::string::npos &&
           xml.find("<AccountName>CASH") == std::string::npos &&
           xml.find("<AccountName>Cash") == std::string::npos &&
           xml.find("Challan") == std::string::npos && xml.find("GST") != std::string::npos;
}

// The goods of `voucher` against the item rows that differ: each row exactly the voucher's
// quantity, as goods that never left.
void expectGoodsStillThere(const Reconciliation& result, const VoucherFigures& voucher) {
    std::map<std::pair<std::string, std::string>, double> goodsSeen;
    for (const ReconRow* row : differing(tableOf(result, "items"))) {
        goodsSeen[{lower(row->keys[0]), lower(row->keys[1])}] = row->figures[1].difference();
        EXPECT_EQ(row->figures[0].difference(), 0);
    }
    ASSERT_EQ(goodsSeen.size(), voucher.goods.size());
    for (const auto& [key, quantity] : voucher.goods) {
        ASSERT_TRUE(goodsSeen.contains(key)) << key.first << " at " << key.second;
        EXPECT_NEAR(goodsSeen[key], quantity, 0.0005) << key.first;
    }
}

TEST(Reconciliation, ARefusedVoucherShowsExactlyWhatItCarries) {
    // The first sale on credit with goods, taxes and no challan: nothing else in the books
    // depends on it being saved. An invoice the engine refuses has its postings sent again as a
    // journal by the accounting phase; this engine refuses that journal too, so the voucher is
    // wholly missing from Pelm.
    std::optional<std::pair<std::string, std::vector<long long>>> sale;
    ConvertedBooks books([&sale](const std::string& xml) {
        if (sale) {
            return xml.find("<VchType>16</VchType>") != std::string::npos &&
                   dateOf(xml) == sale->first && postingAmounts(xml) == sale->second;
        }
        if (!isPlainCreditSale(xml)) {
            return false;
        }
        sale.emplace(dateOf(xml), postingAmounts(xml));
        return true;
    });
    ASSERT_EQ(books.refused.size(), 2u);
    ASSERT_EQ(books.ctx.log.count(conversion::RecordKind::InventoryVoucher,
                                  conversion::EntryCause::EngineRefused),
              1u);
    ASSERT_EQ(books.ctx.log.count(conversion::RecordKind::AccountingVoucher,
                                  conversion::EntryCause::EngineRefused),
              1u);
    const VoucherFigures voucher = figuresOf(books.refused[0]);
    ASSERT_FALSE(voucher.goods.empty());
    const Reconciliation result = books.reconcileBooks();

    // Ledgers: the voucher's postings are missing from Pelm, and nothing else but the cash
    // ledger's opening, which the rules leave behind.
    std::set<std::string> ledgersSeen;
    for (const ReconRow* row : differing(tableOf(result, "ledgers"))) {
        if (row->keys[0] == "Cash") {
            continue;
        }
        const std::string key = lower(row->keys[0]);
        ledgersSeen.insert(key);
        ASSERT_TRUE(voucher.ledgers.contains(key)) << key;
        const auto [debit, credit] = voucher.ledgers.at(key);
        EXPECT_NEAR(row->figures[1].difference(), -debit, 0.005) << key;
        EXPECT_NEAR(row->figures[2].difference(), -credit, 0.005) << key;
        EXPECT_NEAR(row->figures[0].difference(), 0, 0.005) << key;
    }
    std::set<std::string> ledgersExpected;
    for (const auto& [name, amounts] : voucher.ledgers) {
        ledgersExpected.insert(name);
    }
    EXPECT_EQ(ledgersSeen, ledgersExpected);

    // Vouchers: one sale fewer in its month, its debits fewer in the month's total.
    const auto vouchers = differing(tableOf(result, "vouchers"));
    ASSERT_EQ(vouchers.size(), 1u);
    EXPECT_EQ(vouchers[0]->keys, (std::vector<std::string>{"Sale", voucher.month}));
    EXPECT_EQ(vouchers[0]->figures[0].difference(), -1);
    EXPECT_NEAR(vouchers[0]->figures[1].difference(), -voucher.debits, 0.005);

    // Items: the goods it would have taken out are still in Pelm's centres.
    expectGoodsStillThere(result, voucher);

    // Bills: each bill the voucher opened or settled lacks what the voucher moved.
    ASSERT_FALSE(voucher.bills.empty());
    std::map<std::pair<std::string, std::string>, double> billsSeen;
    for (const ReconRow* row : differing(tableOf(result, "bills"))) {
        billsSeen[{lower(row->keys[0]), row->keys[1]}] = row->figures[0].difference();
    }
    ASSERT_EQ(billsSeen.size(), voucher.bills.size());
    for (const auto& [key, value] : voucher.bills) {
        ASSERT_TRUE(billsSeen.contains(key)) << key.first << " bill " << key.second;
        EXPECT_NEAR(billsSeen[key], -value, 0.005) << key.second;
    }

    // GST: only the voucher's month, by the tax it charged.
    const auto months = differing(tableOf(result, "gst"));
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0]->keys[0], voucher.month);
    const std::vector<std::string> taxes = {"CGST", "SGST", "IGST"};
    for (std::size_t t = 0; t < taxes.size(); ++t) {
        const double charged =
            voucher.taxCredits.contains(taxes[t]) ? voucher.taxCredits.at(taxes[t]) : 0.0;
        EXPECT_NEAR(months[0]->figures[t].difference(), -charged, 0.005) << taxes[t];
    }
    ASSERT_GT(voucher.taxable, 0);
    EXPECT_NEAR(months[0]->figures[4].difference(), -voucher.taxable, 0.005);
}

TEST(Reconciliation, AnInvoiceNotSavedComesInAsAJournalAndTheReportSaysSo) {
    // Only the invoice is refused: by rule its postings come in as a journal, on the Marg
    // ledgers, while its goods never move.
    bool taken = false;
    ConvertedBooks books([&taken](const std::string& xml) {
        if (taken || !isPlainCreditSale(xml)) {
            return false;
        }
        taken = true;
        return true;
    });
    ASSERT_EQ(books.refused.size(), 1u);
    const VoucherFigures voucher = figuresOf(books.refused[0]);
    const Reconciliation result = books.reconcileBooks();

    const auto vouchers = differing(tableOf(result, "vouchers"));
    ASSERT_EQ(vouchers.size(), 2u);
    for (const ReconRow* row : vouchers) {
        EXPECT_EQ(row->keys[1], voucher.month);
        const double side = row->keys[0] == "Journal" ? 1 : -1;
        EXPECT_EQ(row->keys[0], side > 0 ? "Journal" : "Sale");
        EXPECT_EQ(row->figures[0].difference(), side);
        EXPECT_NEAR(row->figures[1].difference(), side * voucher.debits, 0.005);
        if (side > 0) {
            EXPECT_NE(row->cause.find("imported as a journal"), std::string::npos) << row->cause;
        }
    }
    // The postings moved from the ledgers Pelm keeps an invoice's on to the Marg ones; none is
    // lost, and each ledger that gained says why.
    double debits = 0;
    double credits = 0;
    bool gained = false;
    for (const ReconRow* row : differing(tableOf(result, "ledgers"))) {
        if (row->keys[0] == "Cash") {
            continue;
        }
        debits += row->figures[1].difference();
        credits += row->figures[2].difference();
        if (row->figures[1].difference() > 0 || row->figures[2].difference() > 0) {
            gained = true;
            EXPECT_NE(row->cause.find("imported as a journal"), std::string::npos)
                << row->keys[0] << ": " << row->cause;
        }
    }
    EXPECT_TRUE(gained);
    EXPECT_NEAR(debits, 0, 0.005);
    EXPECT_NEAR(credits, 0, 0.005);
    expectGoodsStillThere(result, voucher);
}

// A bill made three days later, and opening stock saved at another value: each shows as its
// own difference, on exactly the rows concerned, and the amounts and quantities still agree.
TEST(Reconciliation, ABillsDateAndAnOpeningStockValueAreComparedRowByRow) {
    ConvertedBooks books;
    std::string madeBill;
    std::string valuedItem;
    {
        reference_engine::Database db;
        ASSERT_TRUE(db.open(reference_engine::companyFile(books.company.home() / "DATA",
                                                          books.company.code),
                            false));
        // A voucher that makes exactly one bill, early enough in its month that three days later
        // is the same month: every monthly figure stays as it was.
        reference_engine::Statement made = db.prepare(
            "SELECT v.id, b.ref_no FROM vouchers v JOIN voucher_bills b ON b.voucher_id = v.id "
            "WHERE b.method = 1 AND CAST(substr(v.date, 9, 2) AS INTEGER) <= 25 GROUP BY v.id "
            "HAVING COUNT(*) = 1 AND (SELECT COUNT(*) FROM voucher_bills o WHERE o.ref_no = "
            "b.ref_no AND o.method = 1) = 1 ORDER BY v.id LIMIT 1");
        ASSERT_EQ(made.step(), SQLITE_ROW) << db.error();
        const std::int64_t voucher = made.integer(0);
        madeBill = made.text(1);
        ASSERT_TRUE(db.exec("UPDATE vouchers SET date = date(date, '+3 days') WHERE id = " +
                            std::to_string(voucher)))
            << db.error();
        reference_engine::Statement stock = db.prepare(
            "SELECT i.name FROM item_stock s JOIN masters i ON i.code = s.item_code ORDER BY "
            "s.item_code, s.centre_code LIMIT 1");
        ASSERT_EQ(stock.step(), SQLITE_ROW) << db.error();
        valuedItem = stock.text(0);
        ASSERT_TRUE(db.exec("UPDATE item_stock SET amount = amount + 10 WHERE rowid = (SELECT "
                            "rowid FROM item_stock ORDER BY item_code, centre_code LIMIT 1)"))
            << db.error();
    }
    const Reconciliation result = books.reconcileBooks();

    const auto bills = differing(tableOf(result, "bills"));
    ASSERT_EQ(bills.size(), 1u) << reconciliationJson(result);
    EXPECT_EQ(bills[0]->keys[1], madeBill);
    EXPECT_NEAR(bills[0]->figures[0].difference(), 0, 0.005);
    EXPECT_EQ(bills[0]->figures[1].difference(), 3);
    EXPECT_EQ(dayText(bills[0]->figures[1].pelm).size(), 10u);
    EXPECT_NE(bills[0]->cause.find("another date"), std::string::npos) << bills[0]->cause;
    EXPECT_NE(tableCsv(tableOf(result, "bills")).find(",3 days,"), std::string::npos);

    const auto items = differing(tableOf(result, "items"));
    ASSERT_EQ(items.size(), 1u) << reconciliationJson(result);
    EXPECT_EQ(items[0]->keys[0], valuedItem);
    EXPECT_NEAR(items[0]->figures[0].difference(), 0, 0.0005);
    EXPECT_NEAR(items[0]->figures[3].difference(), 10, 0.005);
    EXPECT_NE(items[0]->cause.find("valued otherwise"), std::string::npos) << items[0]->cause;

    // Nothing else moved: the cash ledger's opening the rules leave behind, and these two.
    EXPECT_EQ(result.differences(), 3u) << reconciliationJson(result);
}

TEST(Reconciliation, DatesReadInEitherFormAndCountDaysAcrossMonthsAndLeapYears) {
    struct Case {
        const char* text;
        const char* shown; // "" for no date
    };
    const Case cases[] = {
        {"2024-02-29", "29-02-2024"}, {"01-03-2024", "01-03-2024"}, {"31/12/1999", "31-12-1999"},
        {"1970-01-01", ""},           {"", ""},                     {"2024-13-01", ""},
        {"soon", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayText(dayNumber(c.text)), c.shown) << c.text;
    }
    EXPECT_EQ(dayNumber("01-03-2024") - dayNumber("2024-02-28"), 2);
    EXPECT_EQ(dayNumber("2025-03-01") - dayNumber("2025-02-28"), 1);
    EXPECT_EQ(dayNumber("2025-04-01") - dayNumber("2024-04-01"), 365);
}

TEST(Reconciliation, FiguresDifferBeyondAPaisaOrAThousandthOfAUnit) {
    struct Case {
        FigureKind kind;
        double a;
        double b;
        bool differs;
    };
    const Case cases[] = {
        {FigureKind::Amount, 100.00, 100.01, false},
        {FigureKind::Amount, 100.00, 100.02, true},
        // Sums of many two-place amounts carry binary error; they still agree.
        {FigureKind::Amount, 0.1 + 0.2, 0.3, false},
        {FigureKind::Amount, -5.00, 5.00, true},
        {FigureKind::Quantity, 2.0, 2.001, false},
        {FigureKind::Quantity, 2.0, 2.0015, true},
        {FigureKind::Count, 3, 3, false},
        {FigureKind::Count, 3, 4, true},
        {FigureKind::Day, 19900, 19900, false},
        {FigureKind::Day, 19900, 19901, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(figuresDiffer(c.kind, c.a, c.b), c.differs) << c.a << " against " << c.b;
    }
}

} // namespace
} // namespace vantrel::app
