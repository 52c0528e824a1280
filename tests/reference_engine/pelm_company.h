// A reference Pelm installation with one freshly seeded company, for tests that need a real
// engine: the folder is removed when the test ends.
#pragma once

#include "reference_engine/admin.h"
#include "reference_engine/reference_engine.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::testing {

struct PelmCompany {
    explicit PelmCompany(reference_engine::NewCompany company = defaultCompany()) {
        EXPECT_TRUE(reference_engine::initInstallation(home(), std::nullopt).ok);
        const auto created = reference_engine::createCompany(home(), company);
        EXPECT_TRUE(created.ok) << created.message;
        code = created.value;
    }

    static reference_engine::NewCompany defaultCompany() {
        reference_engine::NewCompany company;
        company.name = "Test Traders";
        company.firstYear = 2024;
        company.state = "Maharashtra";
        return company;
    }

    std::filesystem::path home() const { return dir.path() / "PelmWin"; }

    std::string homeText() const { return home().string(); }

    std::string dataText() const { return (home() / "DATA").string() + "/"; }

    // Opens the company in `engine` with the four-argument open.
    void open(target::Engine& engine, const std::string& year = "2024") const {
        const target::Status opened = engine.OpenDB(homeText(), dataText(), code, year);
        ASSERT_TRUE(opened.ok) << opened.message;
    }

    TempDir dir;
    std::string code;
};

// A sale voucher of the seeded chart: the party Cash, items the test must have created.
inline std::string saleVoucher(const std::string& number,
                               const std::string& date,
                               const std::string& items,
                               const std::string& postings) {
    return "<Sale><VchType>9</VchType><VchSeriesName>Main</VchSeriesName><Date>" + date +
           "</Date><VchNo>" + number +
           "</VchNo><MasterName1>Cash</MasterName1><MasterName2>Main Store</MasterName2>"
           "<ItemEntries>" +
           items + "</ItemEntries><AccEntries>" + postings + "</AccEntries></Sale>";
}

inline std::string itemLine(int srNo, const std::string& item, double qty, double amount) {
    return "<ItemDetail><SrNo>" + std::to_string(srNo) + "</SrNo><ItemName>" + item +
           "</ItemName><Qty>" + std::to_string(qty) + "</Qty><Amt>" + std::to_string(amount) +
           "</Amt><MC>Main Store</MC></ItemDetail>";
}

inline std::string
posting(int srNo, const std::string& account, int side, const std::string& amount) {
    return "<AccDetail><SrNo>" + std::to_string(srNo) + "</SrNo><AccountName>" + account +
           "</AccountName><AmountType>" + std::to_string(side) + "</AmountType><AmtMainCur>" +
           amount + "</AmtMainCur></AccDetail>";
}

} // namespace vantrel::testing
