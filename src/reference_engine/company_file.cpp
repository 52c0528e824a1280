/*
 * Builds and reads the SQLite file that holds one reference company. createCompanyFile creates the
 * tables, then seeds the file inside one transaction: company key/value rows with the property
 * defaults, the first financial year, the standard masters (plus the GST tax categories for GST
 * companies), fixed CONFIG rows and a "Main" series for each listed voucher type. nameKey gives
 * the folded key under which master and series names are unique, and insertSeries adds a series
 * together with its CONFIG row. companyValue, financialYears and loadCompanyProperties read back
 * what seeding wrote; the properties are kept as text in the company table under the names
 * companyPropertyInfo lists.
 */
#include "reference_engine/company_file.h"

#include "reference_engine/standard_chart.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <sstream>

namespace vantrel::reference_engine {

namespace {

namespace mt = target::master_type;

// The configuration rows a new company holds besides one per series: the company switches
// (record types 5, 63 and 111), the master field settings (record type 2) and the master
// configuration of items (6) and accounts (2) (record type 79).
constexpr std::pair<int, int> kCompanyConfigRows[] = {{5, 0}, {63, 0}, {111, 0}, {2, 6},
                                                      {2, 2}, {79, 6}, {79, 2}};

// Every column has a default, so an insert that names only RECTYPE and TYPE (or L1 as well) still
// makes a complete row. The table has 208 columns: RECTYPE and TYPE, 20 L, 140 B, 40 I, 5 C and
// NoOfFld.
std::string configTableSql() {
    std::ostringstream sql;
    sql << "CREATE TABLE CONFIG(RECTYPE INTEGER NOT NULL DEFAULT 0, TYPE INTEGER NOT NULL DEFAULT "
           "0";
    for (int i = 1; i <= 20; ++i) {
        sql << ", L" << i << " INTEGER NOT NULL DEFAULT 0";
    }
    for (int i = 1; i <= 140; ++i) {
        sql << ", B" << i << " INTEGER NOT NULL DEFAULT 0";
    }
    for (int i = 1; i <= 40; ++i) {
        sql << ", I" << i << " INTEGER NOT NULL DEFAULT 0";
    }
    for (int i = 1; i <= 5; ++i) {
        sql << ", C" << i << " TEXT NOT NULL DEFAULT ''";
    }
    // The returned text holds three statements: the table and two indexes, one for lookups by
    // record and type, one for series rows found by the series code kept in L1.
    sql << ", NoOfFld INTEGER NOT NULL DEFAULT 0);"
           "CREATE INDEX config_record ON CONFIG(RECTYPE, TYPE);"
           "CREATE INDEX config_series ON CONFIG(RECTYPE, L1);";
    return sql.str();
}

// UNIQUE(type, name_key) makes two masters or series of one type whose names fold to the same key
// collide, so the second insert fails. Posting amounts are whole paise, while item quantities and
// amounts are REAL.
constexpr const char* kSchema = R"sql(
CREATE TABLE company(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE fin_years(year INTEGER PRIMARY KEY);
CREATE TABLE masters(
    code INTEGER PRIMARY KEY,
    type INTEGER NOT NULL,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    parent TEXT NOT NULL DEFAULT '',
    xml TEXT NOT NULL,
    seeded INTEGER NOT NULL DEFAULT 0,
    UNIQUE(type, name_key));
CREATE TABLE series(
    code INTEGER PRIMARY KEY,
    type INTEGER NOT NULL,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    UNIQUE(type, name_key));
CREATE TABLE series_copies(
    id INTEGER PRIMARY KEY,
    series_code INTEGER NOT NULL,
    source_kind INTEGER NOT NULL,
    source_name TEXT NOT NULL,
    copy_type INTEGER NOT NULL);
CREATE TABLE journal(
    seq INTEGER PRIMARY KEY,
    op TEXT NOT NULL,
    args TEXT NOT NULL,
    xml BLOB,
    result TEXT NOT NULL,
    error TEXT NOT NULL DEFAULT '');
CREATE TABLE vouchers(
    id INTEGER PRIMARY KEY,
    type INTEGER NOT NULL,
    series_code INTEGER NOT NULL,
    date TEXT NOT NULL,
    number TEXT NOT NULL,
    journal_seq INTEGER NOT NULL,
    difference_paise INTEGER NOT NULL DEFAULT 0);
CREATE TABLE voucher_postings(
    voucher_id INTEGER NOT NULL,
    sr_no INTEGER NOT NULL,
    account_code INTEGER NOT NULL,
    paise INTEGER NOT NULL);
CREATE TABLE voucher_items(
    voucher_id INTEGER NOT NULL,
    sr_no INTEGER NOT NULL,
    item_code INTEGER NOT NULL,
    centre_code INTEGER NOT NULL,
    quantity REAL NOT NULL,
    amount REAL NOT NULL);
)sql";

// Seeded account groups without a parent are written as primary, and others as non-primary with
// their parent group. Accounts always carry their parent group element, even when it is empty.
// Material centres are always primary, and additive bill sundries get type 1. Every other type
// carries only its name. The XML is printed raw, with no indentation or line breaks.
std::string seededMasterXml(const SeededMaster& master) {
    namespace xml = target::xml;
    const auto add = [](pugi::xml_node parent, std::string_view element, std::string_view value) {
        // The value is copied into a std::string because a string_view need not end in a NUL, and
        // c_str() supplies one.
        parent.append_child(element.data()).text().set(std::string(value).c_str());
    };
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(masterElementName(master.type).data());
    add(root, xml::kName, master.name);
    if (master.type == mt::kAccountGroup) {
        add(root, xml::kPrimaryGroup, master.parent.empty() ? "True" : "False");
        if (!master.parent.empty()) {
            add(root, xml::kParentGroupName, master.parent);
        }
    } else if (master.type == mt::kAccount) {
        add(root, xml::kParentGroup, master.parent);
    } else if (master.type == mt::kMaterialCentre) {
        add(root, xml::kPrimaryGroup, "True");
    } else if (master.type == mt::kBillSundry && master.additive) {
        add(root, xml::kType, "1");
    }
    std::ostringstream text;
    root.print(text, "", pugi::format_raw);
    return text.str();
}

} // namespace

// Each name is also a key of the company table. Switches default to on ("1"). createCompanyFile
// stores these defaults unless the facts give a value, and loadCompanyProperties reads the values
// back by the same names.
std::vector<PropertyInfo> companyPropertyInfo() {
    return {
        {"AlternateUnit", PropertyKind::Switch, "1"},
        {"batchbybatch", PropertyKind::Switch, "1"},
        {"MultiGodown", PropertyKind::Switch, "1"},
        {"EnableFreeQty", PropertyKind::Switch, "1"},
        {"EnableSalesReturnInSales", PropertyKind::Switch, "1"},
        {"EnablePurcReturnInPurchase", PropertyKind::Switch, "1"},
        {"STSurcharge", PropertyKind::Switch, "1"},
        {"EnableAccMastNotes", PropertyKind::Switch, "1"},
        {"EnableItemMastNotes", PropertyKind::Switch, "1"},
        {"DLNoEnabled", PropertyKind::Switch, "1"},
        {"EnableMRPWiseStock", PropertyKind::Switch, "1"},
        {"EnableSerialNoTracking", PropertyKind::Switch, "1"},
        {"DateType", PropertyKind::Number, "1"},
        {"DateFormat", PropertyKind::Number, "1"},
        {"DateSeperator", PropertyKind::Text, "-"},
        {"DigitGroupingSymbol", PropertyKind::Text, ","},
    };
}

std::filesystem::path companyFolder(const std::filesystem::path& dataFolder,
                                    std::string_view code) {
    return dataFolder / std::string(code);
}

// For example, code "0001" under data folder DATA gives DATA/0001/Company.db.
std::filesystem::path companyFile(const std::filesystem::path& dataFolder, std::string_view code) {
    return companyFolder(dataFolder, code) / kCompanyFileName;
}

bool configureConnection(Database& db) {
    return db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; "
                   "PRAGMA wal_autocheckpoint=16384; PRAGMA cache_size=-65536;");
}

// Only spaces are trimmed, not tabs. A name that is empty or all spaces gives the empty key, and "
// CASH Book " gives "cash book".
std::string nameKey(std::string_view name) {
    const auto first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // find_last_not_of must succeed here, because position `first` already holds a non-space.
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c + ('a' - 'A'));
        } else if (c == 0xC3 && i + 1 < name.size()) {
            // Latin-1 capitals À..Þ (but ×) are C3 80..C3 9E; their small letters are 0x20 on.
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            key += static_cast<char>(c);
            key += static_cast<char>(next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 0x20
                                                                                  : next);
            // Skips the second byte, which is already written. "É" (C3 89) becomes C3 A9, "é". A
            // C3 in the last position falls through to the plain copy.
            ++i;
        } else {
            key += static_cast<char>(c);
        }
    }
    return key;
}

// The series code is its rowid, which last_insert_rowid returns straight after the insert on the
// same connection. The CONFIG row links the voucher type (TYPE) to that code (L1) under record
// type 1. A second series whose name folds to the same key for the same type breaks the unique
// constraint and yields 0. No transaction is opened here; createCompanyFile calls this inside its
// own.
std::int32_t insertSeries(Database& db, std::string_view name, target::VoucherType type) {
    Statement series = db.prepare("INSERT INTO series(type, name, name_key) VALUES(?1, ?2, ?3)");
    series.bind(1, static_cast<int>(type)).bind(2, name).bind(3, nameKey(name));
    if (!series.run()) {
        return 0;
    }
    const auto code = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db.handle()));
    Statement config = db.prepare("INSERT INTO CONFIG(RECTYPE, TYPE, L1) VALUES(1, ?1, ?2)");
    config.bind(1, static_cast<int>(type)).bind(2, code);
    return config.run() ? code : 0;
}

// Tables are created before any row is written, and all of it runs in one transaction that is
// committed only when every step succeeded. On any failure the function returns false before
// commit, with `error` naming the stage and the database's message.
bool createCompanyFile(const std::filesystem::path& file,
                       const CompanyFacts& facts,
                       std::string& error) {
    Database db;
    if (!db.open(file, true) || !configureConnection(db)) {
        error = "cannot create " + file.string() + ": " + db.error();
        return false;
    }
    Transaction transaction(db);
    if (!transaction.begun() || !db.exec(kSchema) || !db.exec(kVoucherKeyIndex) ||
        !db.exec(kItemStockTable) || !db.exec(kVoucherBillsTable) ||
        !db.exec(kVoucherChallansTable) || !db.exec(configTableSql())) {
        error = "cannot create the company tables: " + db.error();
        return false;
    }
    Statement value = db.prepare("INSERT INTO company(key, value) VALUES(?1, ?2)");
    // One prepared statement serves every key: put rebinds both parameters on each call. A
    // repeated key would break the company table's primary key.
    const auto put = [&](std::string_view key, std::string_view text) {
        value.bind(1, key).bind(2, text);
        return value.run();
    };
    // `ok` short-circuits, so after the first failed insert no further statement runs, although
    // the loops still iterate. DecimalChar and TimeFormat are fixed here and are not in
    // companyPropertyInfo, so the settings cannot change them.
    bool ok = put("code", facts.code) && put("name", facts.name) && put("guid", facts.guid) &&
              put("country", facts.country) && put("state", facts.state) &&
              put("tax", facts.taxType) && put("DecimalChar", ".") && put("TimeFormat", "1");
    // A value given in facts.properties wins over the default and is stored verbatim, without
    // checking it against the property's kind. Given names that companyPropertyInfo does not list
    // are never stored.
    for (const PropertyInfo& property : companyPropertyInfo()) {
        const auto given = facts.properties.find(std::string(property.name));
        ok = ok &&
             put(property.name, given != facts.properties.end() ? std::string_view(given->second)
                                                                : property.defaultValue);
    }
    Statement year = db.prepare("INSERT INTO fin_years(year) VALUES(?1)");
    ok = ok && year.bind(1, facts.firstYear).run();

    Statement master = db.prepare(
        "INSERT INTO masters(type, name, name_key, parent, xml, seeded) VALUES(?1,?2,?3,?4,?5,1)");
    const auto seed = [&](const SeededMaster& m) {
        master.bind(1, static_cast<int>(m.type))
            .bind(2, m.name)
            .bind(3, nameKey(m.name))
            .bind(4, m.parent)
            .bind(5, seededMasterXml(m));
        return master.run();
    };
    for (const SeededMaster& m : standardMasters()) {
        ok = ok && seed(m);
    }
    // The comparison is exact, so "VAT", "gst" or any other text skips the tax categories.
    if (facts.taxType == "GST") {
        for (const SeededMaster& m : gstTaxCategories()) {
            ok = ok && seed(m);
        }
    }
    // The seven fixed rows leave every other column at its default.
    Statement config = db.prepare("INSERT INTO CONFIG(RECTYPE, TYPE) VALUES(?1, ?2)");
    for (const auto& [recordType, type] : kCompanyConfigRows) {
        ok = ok && config.bind(1, recordType).bind(2, type).run();
    }
    for (const target::VoucherType type : voucherTypesWithMainSeries()) {
        ok = ok && insertSeries(db, "Main", type) != 0;
    }
    if (!ok || !transaction.commit()) {
        error = "cannot seed the company: " + db.error();
        return false;
    }
    return true;
}

// An absent key and a stored empty value both give "".
std::string companyValue(Database& db, std::string_view key) {
    Statement query = db.prepare("SELECT value FROM company WHERE key = ?1");
    query.bind(1, key);
    return query.step() == SQLITE_ROW ? query.text(0) : std::string();
}

std::vector<int> financialYears(Database& db) {
    std::vector<int> years;
    Statement query = db.prepare("SELECT year FROM fin_years ORDER BY year");
    while (query.step() == SQLITE_ROW) {
        years.push_back(static_cast<int>(query.integer(0)));
    }
    return years;
}

// Every row is read into a map first, so the order of the rows does not matter. stored[key] adds
// an empty entry for a missing key, which is harmless because the map is local.
target::CompanyProperties loadCompanyProperties(Database& db) {
    std::map<std::string, std::string> stored;
    Statement query = db.prepare("SELECT key, value FROM company");
    while (query.step() == SQLITE_ROW) {
        stored[query.text(0)] = query.text(1);
    }
    // Only the exact text "1" is on, so "0", "true" or a missing key count as off.
    const auto on = [&](const char* key) { return stored[key] == "1"; };
    // std::stoi reads a leading number and ignores the rest, so "3x" gives 3. Missing, non-numeric
    // or out-of-range text makes stoi throw, and that gives 0.
    const auto number = [&](const char* key) {
        try {
            return static_cast<std::int16_t>(std::stoi(stored[key]));
        } catch (const std::exception&) {
            return std::int16_t{0};
        }
    };
    target::CompanyProperties p;
    p.AlternateUnit = on("AlternateUnit");
    p.batchbybatch = on("batchbybatch");
    p.DateFormat = number("DateFormat");
    p.DateSeperator = stored["DateSeperator"];
    p.DateType = number("DateType");
    p.DigitGroupingSymbol = stored["DigitGroupingSymbol"];
    p.DLNoEnabled = on("DLNoEnabled");
    p.EnableAccMastNotes = on("EnableAccMastNotes");
    p.EnableItemMastNotes = on("EnableItemMastNotes");
    p.EnableFreeQty = on("EnableFreeQty");
    p.EnableMRPWiseStock = on("EnableMRPWiseStock");
    p.EnablePurcReturnInPurchase = on("EnablePurcReturnInPurchase");
    p.EnableSalesReturnInSales = on("EnableSalesReturnInSales");
    p.EnableSerialNoTracking = on("EnableSerialNoTracking");
    p.MultiGodown = on("MultiGodown");
    p.STSurcharge = on("STSurcharge");
    return p;
}

} // namespace vantrel::reference_engine
