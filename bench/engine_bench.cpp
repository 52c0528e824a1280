// Reference engine benchmark: saving a typical sale voucher of ten items (about 5 KB of XML),
// validation and journal included, into a company that grows to 100,000 vouchers.
//
//   engine_bench [VOUCHERS] [FOLDER]
//
// Prints the size of one voucher, the median and 90th percentile of a single save over the
// first 2,000 saves, and the pace (vouchers per second) of every block of 10,000, so that the
// first and last blocks can be compared. The company lives in FOLDER (default: a fresh folder
// under the temporary folder, removed at the end).
#include "reference_engine/admin.h"
#include "reference_engine/reference_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vantrel::reference_engine::ReferenceEngine;

// Item lines in each voucher, and also the number of item masters main creates, so every ItemName
// a voucher uses already exists before the first save.
constexpr int kItems = 10;
// Vouchers per pace line. A line is printed only when n is a multiple of this, so a run of 25,000
// prints two block lines and the last 5,000 vouchers show up only in the total.
constexpr int kBlock = 10'000;
// Saves whose single durations are kept for the percentiles. A VOUCHERS argument below this is
// raised to it, so the sort at n == 2,000 is always reached.
constexpr int kTimedSaves = 2'000;

// Shared by the item masters and the voucher lines, which must name items identically; i = 3 gives
// "Item number 3".
std::string itemName(int i) {
    return "Item number " + std::to_string(i);
}

// The value is inserted with no escaping, so every caller here passes text free of markup
// characters.
std::string element(const char* tag, const std::string& value) {
    return std::string("<") + tag + ">" + value + "</" + tag + ">";
}

// Builds one voucher from its number and date; only the VchNo, RefNo and Date texts change between
// vouchers. Line i has quantity i and amount 12.5 × i, so the ten lines total 12.5 × 55 = 687.5.
std::string saleVoucher(int number, const std::string& date) {
    std::string xml = "<Sale>" + element("VchType", "9") + element("VchSeriesName", "Sales") +
                      element("Date", date) + element("VchNo", "S/" + std::to_string(number)) +
                      element("MasterName1", "Bench Party") + element("MasterName2", "Main Store") +
                      "<BillingDetails><PartyName>Walk-in customer</PartyName><MobileNo>9800000000"
                      "</MobileNo></BillingDetails><VchOtherInfoDetails><VchNotes>Remark1 - "
                      "delivered by road&#13;&#10;</VchNotes></VchOtherInfoDetails><ItemEntries>";
    double total = 0;
    for (int i = 1; i <= kItems; ++i) {
        // std::to_string of a double prints six decimals, so quantity 3 is written as "3.000000".
        const double quantity = i;
        // With Price fixed at 12.50 and Qty i, Amt is Qty × Price on every line.
        const double amount = 12.5 * i;
        total += amount;
        xml += "<ItemDetail>" + element("Date", date) + element("VchType", "9") +
               element("VchNo", "S/" + std::to_string(number)) +
               element("SrNo", std::to_string(i)) + element("ItemName", itemName(i)) +
               element("Qty", std::to_string(quantity)) +
               element("QtyMainUnit", std::to_string(quantity)) + element("UnitName", "BOX") +
               element("Price", "12.50") + element("Amt", std::to_string(amount)) +
               element("NettAmount", std::to_string(amount)) + element("MC", "Main Store") +
               "<ItemDescInfo/></ItemDetail>";
    }
    // Each of the two sundries carries 9% of the line total: 687.5 × 0.09 = 61.875.
    const double tax = total * 0.09;
    xml += "</ItemEntries><STPTName>Local-TaxIncl.</STPTName><BillSundries>";
    int sr = 0;
    for (const char* sundry : {"CGST", "SGST"}) {
        xml += "<BSDetail>" + element("SrNo", std::to_string(++sr)) + element("BSName", sundry) +
               element("PercentVal", "9") + element("Amt", std::to_string(tax)) +
               element("VchType", "9") + element("VchNo", "S/" + std::to_string(number)) +
               element("Date", date) + "</BSDetail>";
    }
    xml += "</BillSundries><AccEntries>";
    // Appends one account posting. The amount is formatted to two decimals here, while the
    // sundries above use std::to_string with six.
    const auto posting = [&](int srNo, const char* account, int side, double amount) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", amount);
        xml += "<AccDetail>" + element("Date", date) + element("VchType", "9") +
               element("VchNo", "S/" + std::to_string(number)) +
               element("SrNo", std::to_string(srNo)) + element("AccountName", account) +
               element("AmountType", std::to_string(side)) + element("AmtMainCur", text) +
               "</AccDetail>";
    };
    // The party posting is negative and on side 1; the other three are positive on side 2. As
    // doubles they cancel: -811.25 + 687.5 + 61.875 + 61.875 = 0.
    posting(1, "Bench Party", 1, -(total + 2 * tax));
    posting(2, "Sales", 2, total);
    posting(3, "CGST Output", 2, tax);
    posting(4, "SGST Output", 2, tax);
    // The bill reference reuses the voucher's "S/n" number, but Value1 stays at 100 whatever the
    // voucher total is.
    xml += "</AccEntries><PendingBillDetails><BillDetail><MasterName1>Bench Party</MasterName1>"
           "<BillRefs><Method>1</Method><SrNo>1</SrNo><RefNo>S/" +
           std::to_string(number) + "</RefNo>" + element("Date", date) +
           "<Value1>100</Value1></BillRefs></BillDetail></PendingBillDetails></Sale>";
    return xml;
}

// Cycles April to March over n % 12, and the day over 1 + n % 28, so every day is valid in every
// month. For example, n = 1 gives "02-05-2024" and n = 9 gives "10-01-2025". Months 4 to 12 fall
// in 2024 and months 1 to 3 in 2025, inside the year opened as "2024".
std::string dateOf(int n) {
    // Spread the vouchers over the year's twelve months.
    static constexpr int kMonths[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3};
    const int month = kMonths[n % 12];
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", 1 + n % 28, month, month >= 4 ? 2024 : 2025);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    // atoi turns a non-number into 0, which std::max lifts to 2,000.
    const int vouchers = argc > 1 ? std::max(kTimedSaves, std::atoi(argv[1])) : 100'000;
    // Only a folder the program picked itself is removed at the end. A given FOLDER is still
    // emptied first by remove_all.
    const bool ownFolder = argc <= 2;
    const fs::path home =
        ownFolder ? fs::temp_directory_path() / ("engine_bench_" + std::to_string(::getpid()))
                  : fs::path(argv[2]);
    // Clears any earlier run so the company starts with no vouchers, which the growth figures
    // depend on.
    fs::remove_all(home);
    if (!vantrel::reference_engine::initInstallation(home, std::nullopt).ok) {
        std::fprintf(stderr, "cannot make an installation in %s\n", home.string().c_str());
        return 2;
    }
    vantrel::reference_engine::NewCompany company;
    company.name = "Bench";
    company.firstYear = 2024;
    const auto code = vantrel::reference_engine::createCompany(home, company);
    ReferenceEngine engine;
    // Because of ||, OpenDB is attempted only after createCompany succeeded.
    if (!code.ok ||
        !engine.OpenDB(home.string(), (home / "DATA").string(), code.value, "2024").ok) {
        std::fprintf(stderr, "cannot create the company\n");
        return 2;
    }
    // The party that every voucher names and posts to. Return statuses are ignored here, so a
    // failed master shows up only as refused vouchers.
    engine.savemasterfromxml(
        2, "<Account><Name>Bench Party</Name><ParentGroup>Sundry Debtors</ParentGroup></Account>");
    for (int i = 1; i <= kItems; ++i) {
        engine.savemasterfromxml(6, "<Item><Name>" + itemName(i) +
                                        "</Name><MainUnit>BOX</MainUnit><AltUnit>PCS</AltUnit>"
                                        "<TaxCategory>GST 18%</TaxCategory></Item>");
    }
    // The series named in each voucher's VchSeriesName has to exist before the first save.
    engine.SaveVchSeriesForMultiSeriesCreation("Sales", 9);
    // Measured on voucher 1; later vouchers differ only in the digits of their number and date.
    std::printf("voucher_bytes=%zu items=%d\n", saleVoucher(1, dateOf(1)).size(), kItems);

    std::vector<double> micros;
    micros.reserve(kTimedSaves);
    int refused = 0;
    // Block time runs from here to the last save of the block. It therefore includes building each
    // voucher's XML, which the single-save timings exclude.
    auto blockStart = Clock::now();
    const auto runStart = blockStart;
    for (int n = 1; n <= vouchers; ++n) {
        const std::string xml = saleVoucher(n, dateOf(n));
        // The type is passed by non-const reference, so it is set afresh before every save.
        vantrel::target::VoucherType type = 9;
        const auto before = Clock::now();
        const bool ok = engine.SaveVchFromXML(type, xml).ok;
        const auto after = Clock::now();
        refused += ok ? 0 : 1;
        if (n <= kTimedSaves) {
            micros.push_back(std::chrono::duration<double, std::micro>(after - before).count());
        }
        // With 2,000 sorted samples, the median is element 1,000 and the 90th percentile is
        // element 1,800.
        if (n == kTimedSaves) {
            std::sort(micros.begin(), micros.end());
            std::printf("single_save_us median=%.1f p90=%.1f (first %d saves)\n",
                        micros[micros.size() / 2], micros[micros.size() * 9 / 10], kTimedSaves);
        }
        if (n % kBlock == 0) {
            const double seconds = std::chrono::duration<double>(after - blockStart).count();
            std::printf("block %6d-%6d vouchers_per_second=%.0f us_per_voucher=%.1f\n",
                        n - kBlock + 1, n, kBlock / seconds, seconds * 1e6 / kBlock);
            std::fflush(stdout);
            // Reset after printing and flushing, so output time is not charged to the next block.
            blockStart = Clock::now();
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - runStart).count();
    std::printf("total vouchers=%d refused=%d seconds=%.1f\n", vouchers, refused, total);
    engine.CloseDB();
    if (ownFolder) {
        fs::remove_all(home);
    }
    // Any refused save makes the exit status 1.
    return refused == 0 ? 0 : 1;
}
