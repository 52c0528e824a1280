// The file that holds one reference company: its schema, the standard chart a new company is
// seeded with, and the few helpers the engine and the admin commands share. One folder per
// company code under the data folder holds the file.
#pragma once

#include "reference_engine/sqlite_db.h"
#include "target/engine.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::reference_engine {

inline constexpr const char* kCompanyFileName = "Company.db";

// Where the installation keeps the name of its data folder, relative to the installation.
inline constexpr const char* kDataPointerFile = "SYSTEM/DP.txt";

// Finds a voucher by type, series, date and number, the key under which the engine refuses a
// second save. Part of every new company file; files made before it get it when opened.
inline constexpr const char* kVoucherKeyIndex =
    "CREATE INDEX IF NOT EXISTS voucher_key ON vouchers(type, series_code, date, number COLLATE "
    "NOCASE)";

// An item's opening stock per material centre. Part of every new company file; files made before
// it get it when opened.
inline constexpr const char* kItemStockTable =
    "CREATE TABLE IF NOT EXISTS item_stock(item_code INTEGER NOT NULL, centre_code INTEGER NOT "
    "NULL, main REAL NOT NULL, alt REAL NOT NULL, amount REAL NOT NULL, PRIMARY KEY(item_code, "
    "centre_code))";

// The pending-bill references of every saved voucher, with the account each belongs to, so open
// bills can be computed from the company. Part of every new company file; files made before it
// get it when opened.
inline constexpr const char* kVoucherBillsTable =
    "CREATE TABLE IF NOT EXISTS voucher_bills(voucher_id INTEGER NOT NULL, detail INTEGER NOT "
    "NULL, sr_no INTEGER NOT NULL, account_code INTEGER NOT NULL, method INTEGER NOT NULL, "
    "ref_no TEXT NOT NULL, due_date TEXT NOT NULL, paise INTEGER NOT NULL)";

// The challans every saved invoice settles: which item, which challan and how much of it, so the
// quantities still open on a challan can be computed from the company. Part of every new company
// file; files made before it get it when opened.
inline constexpr const char* kVoucherChallansTable =
    "CREATE TABLE IF NOT EXISTS voucher_challans(voucher_id INTEGER NOT NULL, detail INTEGER NOT "
    "NULL, item_code INTEGER NOT NULL, ref_no TEXT NOT NULL, quantity REAL NOT NULL, alt REAL "
    "NOT NULL, amount REAL NOT NULL)";

// The company property names the company object exposes, with their kind.
enum class PropertyKind { Switch, Number, Text };

struct PropertyInfo {
    std::string_view name;
    PropertyKind kind;
    std::string_view defaultValue; // "1"/"0" for switches
};

std::vector<PropertyInfo> companyPropertyInfo();

// Everything a new company is made from.
struct CompanyFacts {
    std::string code;
    std::string name;
    std::string guid;
    int firstYear = 0; // the financial year runs 1 April firstYear to 31 March firstYear + 1
    std::string country = "India";
    std::string state;
    std::string taxType = "GST";                   // GST or VAT
    std::map<std::string, std::string> properties; // by property name; missing ones default
};

std::filesystem::path companyFolder(const std::filesystem::path& dataFolder, std::string_view code);
std::filesystem::path companyFile(const std::filesystem::path& dataFolder, std::string_view code);

// WAL journal and synchronous=NORMAL: a killed process leaves the last committed save whole.
bool configureConnection(Database& db);

// Creates the company file with its schema and the standard chart. False with `error` set.
bool createCompanyFile(const std::filesystem::path& file,
                       const CompanyFacts& facts,
                       std::string& error);

// The key under which a name is unique: blanks around it dropped, letters folded to lower case
// (ASCII and Latin-1), so "CASH" and " cash" are the same master.
std::string nameKey(std::string_view name);

// Creates a voucher series and its configuration row; returns its code, 0 on failure.
std::int32_t insertSeries(Database& db, std::string_view name, target::VoucherType type);

// A company value by key from the company table; empty when absent.
std::string companyValue(Database& db, std::string_view key);

// The company's financial years (starting years), oldest first.
std::vector<int> financialYears(Database& db);

// The company's properties as stored.
target::CompanyProperties loadCompanyProperties(Database& db);

} // namespace vantrel::reference_engine
