/*
 * Administers a file-based reference installation. initInstallation writes a pointer file naming
 * the data folder, and installationDataFolder reads it back. createCompany, listCompanies and
 * dumpCompany all start from that folder, where each company lives in a subfolder named by its
 * code holding an SQLite company file. createCompany checks the name, year, tax regime and --set
 * settings before choosing a code and writing the file, and removes the folder again if the file
 * cannot be made. dumpCompany writes one company as JSON lines: company, masters, stock, series,
 * vouchers with nested entries, config rows and, on request, the call journal.
 */
#include "reference_engine/admin.h"

#include "reference_engine/company_file.h"
#include "reference_engine/json_text.h"
#include "reference_engine/sqlite_db.h"
#include "reference_engine/standard_chart.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace vantrel::reference_engine {

namespace {

namespace fs = std::filesystem;
using target::Result;
using target::Status;

// Trims spaces, tabs, CR and LF at both ends, and returns empty when only these remain. For
// example, "  0001\r\n" becomes "0001".
std::string trimmedText(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Company codes become folder names. Only 1 to 32 ASCII letters, digits, '_' and '-' pass, so no
// separator or dot can reach a path.
bool isPlainCode(std::string_view code) {
    return !code.empty() && code.size() <= 32 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '_' || c == '-';
    });
}

// Two random_device draws seed the generator. The result is braced uppercase hex in 8-4-4-4-12
// groups, with the third group forced to start with 4 and the fourth to start with 8, 9, A or B.
std::string newGuid() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    const std::uint64_t high = generator();
    const std::uint64_t low = generator();
    // The braced form is 38 characters, which fits with its terminating null in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>((high & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((low >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

// A company property value as stored, or an error text for the --set option.
Result<std::string> propertyValue(const std::string& key, const std::string& value) {
    // The first property whose name equals the key exactly decides how the value is stored.
    for (const PropertyInfo& property : companyPropertyInfo()) {
        if (property.name != key) {
            continue;
        }
        switch (property.kind) {
        case PropertyKind::Switch:
            // Only lower-case "on" and "off" are accepted, stored as "1" and "0".
            if (value == "on") {
                return Result<std::string>::of("1");
            }
            if (value == "off") {
                return Result<std::string>::of("0");
            }
            return Result<std::string>::failed(
                Status::refused(key + " takes on or off, not '" + value + "'"));
        case PropertyKind::Number: {
            // -1 marks any failure. stoi throws on text without digits or on overflow, and "12a"
            // stops after two characters, so used differs from the size and the value is rejected.
            // Accepted numbers are stored normalised: "007" is kept as "7".
            int number = -1;
            try {
                std::size_t used = 0;
                number = std::stoi(value, &used);
                if (used != value.size()) {
                    number = -1;
                }
            } catch (const std::exception&) {
                number = -1;
            }
            if (number < 0 || number > 32767) {
                return Result<std::string>::failed(
                    Status::refused(key + " takes a whole number, not '" + value + "'"));
            }
            return Result<std::string>::of(std::to_string(number));
        }
        case PropertyKind::Text:
            // A text setting must be valid UTF-8 of one to three characters, as counted by
            // utf8Length.
            if (value.empty() || utf8Length(value) > 3 || !isValidUtf8(value)) {
                return Result<std::string>::failed(
                    Status::refused(key + " takes one to three characters, not '" + value + "'"));
            }
            return Result<std::string>::of(value);
        }
    }
    // No property matched, so the error lists every known name, comma-separated, in
    // companyPropertyInfo's order.
    std::string known;
    for (const PropertyInfo& property : companyPropertyInfo()) {
        known += (known.empty() ? "" : ", ") + std::string(property.name);
    }
    return Result<std::string>::failed(
        Status::refused("unknown company setting '" + key + "' (known: " + known + ")"));
}

std::string dayMonthYear(const std::string& iso) {
    // yyyy-mm-dd -> dd-mm-yyyy
    if (iso.size() != 10) {
        // Any text that is not exactly ten characters comes back unchanged, so an empty due date
        // stays empty.
        return iso;
    }
    return iso.substr(8, 2) + "-" + iso.substr(5, 2) + "-" + iso.substr(0, 4);
}

// An amount kept in paise as rupees with two decimals ("-12.05").
std::string paiseText(std::int64_t paise) {
    // The sign is written separately from the absolute value so that a total under one rupee keeps
    // it: -5 gives "-0.05", and -1205 gives "-12.05".
    char amount[48];
    std::snprintf(amount, sizeof amount, "%s%lld.%02lld", paise < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(paise) / 100),
                  static_cast<long long>(std::llabs(paise) % 100));
    return amount;
}

void writeConfigRows(Database& db, std::ostream& out) {
    // Writes each CONFIG row, in rowid order, as one JSON line, using column names exactly as
    // SQLite reports them.
    Statement rows = db.prepare("SELECT * FROM CONFIG ORDER BY rowid");
    while (rows.step() == SQLITE_ROW) {
        std::string line = "{\"record\":\"config\"";
        const int columns = sqlite3_column_count(rows.handle());
        for (int c = 0; c < columns; ++c) {
            const std::string name = sqlite3_column_name(rows.handle(), c);
            const int kind = sqlite3_column_type(rows.handle(), c);
            // Zero numbers and empty texts are left out to keep lines short, except in RECTYPE and
            // TYPE, which appear even when zero or empty. NULL columns are always left out.
            const bool always = name == "RECTYPE" || name == "TYPE";
            if (kind == SQLITE_NULL) {
                continue;
            }
            if (kind == SQLITE_INTEGER) {
                if (rows.integer(c) != 0 || always) {
                    line += ",\"" + name + "\":" + std::to_string(rows.integer(c));
                }
            } else if (kind == SQLITE_FLOAT) {
                if (rows.real(c) != 0 || always) {
                    line += ",\"" + name + "\":" + jsonNumber(rows.real(c));
                }
            } else if (!rows.text(c).empty() || always) {
                line += ",\"" + name + "\":";
                appendJsonString(line, rows.text(c));
            }
        }
        out << line << "}\n";
    }
}

} // namespace

Status initInstallation(const fs::path& home, const std::optional<fs::path>& dataFolder) {
    std::error_code ec;
    // The home path is made absolute so that the pointer file records a full data path.
    const fs::path installation = fs::absolute(home, ec);
    if (ec) {
        return Status::refused("cannot use " + home.string() + ": " + ec.message());
    }
    // When no data folder is given, DATA under the installation is used. A relative data folder is
    // resolved against the current working directory, not against the installation.
    const fs::path data =
        fs::absolute(dataFolder.value_or(installation / "DATA"), ec).lexically_normal();
    fs::create_directories(installation / "SYSTEM", ec);
    if (ec) {
        return Status::refused("cannot create " + (installation / "SYSTEM").string() + ": " +
                               ec.message());
    }
    fs::create_directories(data, ec);
    if (ec) {
        return Status::refused("cannot create " + data.string() + ": " + ec.message());
    }
    std::string named = data.string();
    // A trailing separator is appended so that the pointer names a folder; for example, a data
    // path ending in DATA is written ending in DATA followed by the separator.
    if (named.empty() || named.back() != fs::path::preferred_separator) {
        named += fs::path::preferred_separator;
    }
    // trunc replaces any earlier pointer, so running init again moves the installation to the new
    // data folder.
    std::ofstream pointer(installation / kDataPointerFile, std::ios::binary | std::ios::trunc);
    pointer << named << '\n';
    pointer.close();
    // Checking after close catches a failure to open as well as a failed write or flush.
    if (!pointer) {
        return Status::refused("cannot write " + (installation / kDataPointerFile).string());
    }
    return Status::success();
}

Result<fs::path> installationDataFolder(const fs::path& home) {
    std::ifstream pointer(home / kDataPointerFile, std::ios::binary);
    if (!pointer) {
        return Result<fs::path>::failed(
            Status::refused(home.string() + " is not a Pelm installation (no " + kDataPointerFile +
                            "); run: vantrel pelm init --home " + home.string()));
    }
    std::stringstream text;
    text << pointer.rdbuf();
    // Trimming drops the newline that initInstallation writes. A pointer holding only blanks
    // counts as naming no folder.
    const std::string folder = trimmedText(text.str());
    if (folder.empty()) {
        return Result<fs::path>::failed(
            Status::refused((home / kDataPointerFile).string() + " names no data folder"));
    }
    return Result<fs::path>::of(fs::path(folder));
}

Result<std::string> createCompany(const fs::path& home, const NewCompany& company) {
    using R = Result<std::string>;
    // Nothing is created until the installation's pointer file has been read.
    const Result<fs::path> data = installationDataFolder(home);
    if (!data.ok) {
        return R::failed(data);
    }
    CompanyFacts facts;
    facts.name = trimmedText(company.name);
    // The name is trimmed before its length is checked, so padding neither counts toward 100
    // characters nor saves an all-blank name.
    if (facts.name.empty() || !isValidUtf8(facts.name) || utf8Length(facts.name) > 100) {
        return R::failed(Status::refused("the company name must be 1 to 100 characters of text"));
    }
    if (company.firstYear < 1900 || company.firstYear > 9998) {
        return R::failed(Status::refused("the financial year must be a year from 1900 to 9998"));
    }
    facts.firstYear = company.firstYear;
    facts.country = trimmedText(company.country);
    facts.state = trimmedText(company.state);
    if (!isValidUtf8(facts.country) || !isValidUtf8(facts.state)) {
        return R::failed(Status::refused("the country and state must be text"));
    }
    // The regime is compared in upper case, so "gst" is accepted and stored as "GST". The error
    // still quotes the text as given.
    std::string tax = company.taxType;
    std::transform(tax.begin(), tax.end(), tax.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (tax != "GST" && tax != "VAT") {
        return R::failed(
            Status::refused("the tax regime is GST or VAT, not '" + company.taxType + "'"));
    }
    facts.taxType = tax;
    // Settings are checked one by one before any folder is made, and the first bad one fails the
    // whole creation. Assigning through facts.properties[key] means a key given twice keeps its
    // last value.
    for (const auto& [key, value] : company.settings) {
        const Result<std::string> stored = propertyValue(key, value);
        if (!stored.ok) {
            return R::failed(stored);
        }
        facts.properties[key] = stored.value;
    }
    std::error_code ec;
    // The error code of this call is not checked here. A data folder that cannot be made shows up
    // when the company folder is created below.
    fs::create_directories(data.value, ec);
    if (!company.code.empty()) {
        if (!isPlainCode(company.code)) {
            return R::failed(Status::refused("a company code is 1 to 32 letters, digits, '-' or "
                                             "'_', not '" +
                                             company.code + "'"));
        }
        // An existing company folder is refused, never reused or overwritten.
        if (fs::exists(companyFolder(data.value, company.code), ec)) {
            return R::failed(Status::refused("company " + company.code + " already exists in " +
                                             data.value.string()));
        }
        facts.code = company.code;
    } else {
        // Takes the first four-digit code from 0001 upward whose folder does not exist. If 0001
        // and 0002 exist, the code is 0003; a gap left by a removed folder is filled first.
        for (int n = 1; n <= 9999 && facts.code.empty(); ++n) {
            char code[8];
            std::snprintf(code, sizeof code, "%04d", n);
            if (!fs::exists(companyFolder(data.value, code), ec)) {
                facts.code = code;
            }
        }
        if (facts.code.empty()) {
            return R::failed(Status::refused("no free company code left"));
        }
    }
    facts.guid = newGuid();
    const fs::path folder = companyFolder(data.value, facts.code);
    // create_directories also returns false when the folder already exists, so a folder made since
    // the check above is refused rather than shared.
    if (!fs::create_directories(folder, ec)) {
        return R::failed(Status::refused("cannot create " + folder.string() + ": " + ec.message()));
    }
    std::string error;
    if (!createCompanyFile(companyFile(data.value, facts.code), facts, error)) {
        // The new folder is removed so a failed company file leaves nothing behind that the code
        // search would treat as taken.
        fs::remove_all(folder, ec);
        return R::failed(Status::refused(error));
    }
    return R::of(facts.code);
}

Result<std::vector<target::CompanyEntry>> listCompanies(const fs::path& home) {
    using R = Result<std::vector<target::CompanyEntry>>;
    const Result<fs::path> data = installationDataFolder(home);
    if (!data.ok) {
        return R::failed(data);
    }
    std::vector<target::CompanyEntry> companies;
    std::error_code ec;
    // Only subfolders named by a plain code and holding a regular company file are listed. A file
    // that cannot be opened is skipped without error.
    for (const auto& entry : fs::directory_iterator(data.value, ec)) {
        const std::string code = entry.path().filename().string();
        std::error_code fileError;
        if (!isPlainCode(code) || !fs::is_regular_file(companyFile(data.value, code), fileError)) {
            continue;
        }
        Database db;
        if (db.open(companyFile(data.value, code), false, true)) {
            companies.push_back({companyValue(db, "name"), code});
        }
    }
    // A data folder that cannot be read leaves the loop empty and is reported here, after the
    // loop.
    if (ec) {
        return R::failed(
            Status::refused("cannot read " + data.value.string() + ": " + ec.message()));
    }
    // Codes sort as text. Zero-padded automatic codes sort in numeric order, but chosen codes such
    // as "10" sort before "9".
    std::sort(companies.begin(), companies.end(),
              [](const auto& a, const auto& b) { return a.code < b.code; });
    return R::of(std::move(companies));
}

Status dumpCompany(const fs::path& home, const std::string& code, bool calls, std::ostream& out) {
    const Result<fs::path> data = installationDataFolder(home);
    if (!data.ok) {
        return data;
    }
    std::error_code ec;
    // An invalid code is refused before it is joined to a path, reported the same way as a missing
    // company.
    if (!isPlainCode(code) || !fs::is_regular_file(companyFile(data.value, code), ec)) {
        return Status::refused("company " + code + " not found in " + data.value.string());
    }
    Database db;
    if (!db.open(companyFile(data.value, code), false, true)) {
        return Status::refused("cannot open company " + code + ": " + db.error());
    }

    // The company line comes first. Its fields are read by companyValue, financial years follow in
    // the order financialYears returns them, and then come the properties.
    std::string line = "{\"record\":\"company\",\"code\":" + jsonString(code);
    for (const char* key : {"name", "guid", "country", "state", "tax"}) {
        line += ",\"" + std::string(key) + "\":" + jsonString(companyValue(db, key));
    }
    line += ",\"financial_years\":[";
    bool first = true;
    for (const int year : financialYears(db)) {
        line += (first ? "" : ",") + std::to_string(year);
        first = false;
    }
    line += "],\"properties\":{";
    first = true;
    // Every known property is written, even one the company file lacks: a missing switch reads
    // false, a missing number reads 0, and a missing text reads "".
    for (const PropertyInfo& property : companyPropertyInfo()) {
        const std::string value = companyValue(db, property.name);
        line += (first ? "\"" : ",\"") + std::string(property.name) + "\":";
        first = false;
        if (property.kind == PropertyKind::Switch) {
            line += value == "1" ? "true" : "false";
        } else if (property.kind == PropertyKind::Number) {
            line += value.empty() ? "0" : value;
        } else {
            appendJsonString(line, value);
        }
    }
    out << line << "}}\n";

    // Masters are listed in code order. The seeded flag separates masters the file was created
    // with from the others.
    Statement masters =
        db.prepare("SELECT type, code, name, xml, seeded, parent FROM masters ORDER BY code");
    while (masters.step() == SQLITE_ROW) {
        const std::int64_t type = masters.integer(0);
        line = "{\"record\":\"master\",\"type\":" + std::to_string(type) +
               ",\"code\":" + std::to_string(masters.integer(1)) + ",\"name\":";
        appendJsonString(line, masters.text(2));
        line += ",\"xml\":";
        appendJsonString(line, masters.text(3));
        line += masters.integer(4) != 0 ? ",\"seeded\":true" : ",\"seeded\":false";
        // Item groups and units are only ever made by the engine, for the item that named them.
        const std::string parent = masters.text(5);
        if ((type == target::master_type::kItemGroup || type == target::master_type::kUnit) &&
            !parent.empty()) {
            line += ",\"created_for_item\":";
            appendJsonString(line, parent);
        }
        line += '}';
        out << line << '\n';
    }
    // The opening stock of each item at each material centre; a company file made before items
    // kept their stock has no such table and shows none.
    Statement stock = db.prepare(
        "SELECT i.name, c.name, s.main, s.alt, s.amount FROM item_stock s JOIN masters i ON "
        "i.code = s.item_code JOIN masters c ON c.code = s.centre_code ORDER BY s.item_code, "
        "s.centre_code");
    while (stock.valid() && stock.step() == SQLITE_ROW) {
        line = "{\"record\":\"stock\",\"item\":";
        appendJsonString(line, stock.text(0));
        line += ",\"centre\":";
        appendJsonString(line, stock.text(1));
        line += ",\"main\":" + jsonNumber(stock.real(2)) + ",\"alt\":" + jsonNumber(stock.real(3)) +
                ",\"amount\":" + jsonNumber(stock.real(4)) + "}";
        out << line << '\n';
    }
    Statement series = db.prepare("SELECT code, type, name FROM series ORDER BY code");
    while (series.step() == SQLITE_ROW) {
        line = "{\"record\":\"series\",\"code\":" + std::to_string(series.integer(0)) +
               ",\"type\":" + std::to_string(series.integer(1)) + ",\"name\":";
        appendJsonString(line, series.text(2));
        out << line << "}\n";
    }
    Statement vouchers = db.prepare(
        "SELECT v.type, s.name, v.date, v.number, j.xml, v.difference_paise, v.id FROM vouchers v "
        "LEFT JOIN series s ON s.code = v.series_code LEFT JOIN journal j ON j.seq = v.journal_seq "
        "ORDER BY v.id");
    // The item entries as kept, by item and centre name, so stock per item and centre can be
    // summed from the dump.
    Statement items = db.prepare(
        "SELECT i.sr_no, mi.name, mc.name, i.quantity, i.amount, i.voucher_id FROM voucher_items "
        "i LEFT JOIN masters mi ON mi.code = i.item_code LEFT JOIN masters mc ON mc.code = "
        "i.centre_code ORDER BY i.voucher_id, i.sr_no");
    // The account entries as kept (debits positive), and the pending-bill references with the
    // account each belongs to, so ledger balances and open bills can be summed from the dump.
    Statement postings = db.prepare(
        "SELECT p.sr_no, m.name, p.paise, p.voucher_id FROM voucher_postings p LEFT JOIN masters m "
        "ON m.code = p.account_code ORDER BY p.voucher_id, p.sr_no");
    // A company file made before bill references were kept has no such table and shows none.
    Statement bills = db.prepare(
        "SELECT b.sr_no, m.name, b.method, b.ref_no, b.due_date, b.paise, b.voucher_id FROM "
        "voucher_bills b LEFT JOIN masters m ON m.code = b.account_code ORDER BY b.voucher_id, "
        "b.rowid");
    // The challans each invoice settles, per item.
    Statement challans = db.prepare(
        "SELECT m.name, c.ref_no, c.quantity, c.alt, c.amount, c.voucher_id FROM voucher_challans "
        "c LEFT JOIN masters m ON m.code = c.item_code ORDER BY c.voucher_id, c.rowid");
    // Walked beside the vouchers, all in voucher order.
    bool itemPending = items.step() == SQLITE_ROW;
    // valid() guards the tables a company file may lack. Items and postings are stepped without
    // that check.
    bool challanPending = challans.valid() && challans.step() == SQLITE_ROW;
    bool postingPending = postings.step() == SQLITE_ROW;
    bool billPending = bills.valid() && bills.step() == SQLITE_ROW;
    // The vouchers and the four child queries all run in voucher_id order, so each child cursor is
    // walked forward only once across the whole dump, a merge join rather than one query per
    // voucher.
    while (vouchers.step() == SQLITE_ROW) {
        line = "{\"record\":\"voucher\",\"type\":" + std::to_string(vouchers.integer(0)) +
               ",\"series\":";
        appendJsonString(line, vouchers.text(1));
        line += ",\"date\":";
        appendJsonString(line, dayMonthYear(vouchers.text(2)));
        line += ",\"number\":";
        appendJsonString(line, vouchers.text(3));
        line += ",\"xml\":";
        appendJsonString(line, vouchers.text(4));
        const std::int64_t id = vouchers.integer(6);
        // Child rows whose voucher id is lower than the current voucher's belong to no listed
        // voucher and are skipped. For example, with vouchers 1 and 3 and item rows for 1, 2 and
        // 3, the row for 2 appears nowhere.
        while (itemPending && items.integer(5) < id) {
            itemPending = items.step() == SQLITE_ROW;
        }
        std::string entries;
        for (; itemPending && items.integer(5) == id; itemPending = items.step() == SQLITE_ROW) {
            entries += entries.empty() ? "{" : ",{";
            entries += "\"sr_no\":" + std::to_string(items.integer(0)) + ",\"item\":";
            appendJsonString(entries, items.text(1));
            entries += ",\"centre\":";
            appendJsonString(entries, items.text(2));
            entries += ",\"quantity\":" + jsonNumber(items.real(3)) +
                       ",\"amount\":" + jsonNumber(items.real(4)) + "}";
        }
        // Each array is written only when the voucher has entries, so a voucher without items
        // shows no "items" key.
        if (!entries.empty()) {
            line += ",\"items\":[" + entries + "]";
        }
        while (postingPending && postings.integer(3) < id) {
            postingPending = postings.step() == SQLITE_ROW;
        }
        entries.clear();
        for (; postingPending && postings.integer(3) == id;
             postingPending = postings.step() == SQLITE_ROW) {
            entries += entries.empty() ? "{" : ",{";
            entries += "\"sr_no\":" + std::to_string(postings.integer(0)) + ",\"account\":";
            appendJsonString(entries, postings.text(1));
            // Posting amounts are kept in paise and written as rupees with two decimals.
            entries += ",\"amount\":" + paiseText(postings.integer(2)) + "}";
        }
        if (!entries.empty()) {
            line += ",\"postings\":[" + entries + "]";
        }
        // Bills are ordered by rowid within a voucher, so they appear in the order they were
        // stored rather than by sr_no.
        while (billPending && bills.integer(6) < id) {
            billPending = bills.step() == SQLITE_ROW;
        }
        entries.clear();
        for (; billPending && bills.integer(6) == id; billPending = bills.step() == SQLITE_ROW) {
            entries += entries.empty() ? "{" : ",{";
            entries += "\"sr_no\":" + std::to_string(bills.integer(0)) + ",\"account\":";
            appendJsonString(entries, bills.text(1));
            entries += ",\"method\":" + std::to_string(bills.integer(2)) + ",\"ref_no\":";
            appendJsonString(entries, bills.text(3));
            entries += ",\"due_date\":";
            appendJsonString(entries, dayMonthYear(bills.text(4)));
            entries += ",\"amount\":" + paiseText(bills.integer(5)) + "}";
        }
        if (!entries.empty()) {
            line += ",\"bills\":[" + entries + "]";
        }
        while (challanPending && challans.integer(5) < id) {
            challanPending = challans.step() == SQLITE_ROW;
        }
        entries.clear();
        for (; challanPending && challans.integer(5) == id;
             challanPending = challans.step() == SQLITE_ROW) {
            entries += entries.empty() ? "{\"item\":" : ",{\"item\":";
            appendJsonString(entries, challans.text(0));
            entries += ",\"challan\":";
            appendJsonString(entries, challans.text(1));
            entries += ",\"quantity\":" + jsonNumber(challans.real(2)) +
                       ",\"alt_quantity\":" + jsonNumber(challans.real(3)) +
                       ",\"amount\":" + jsonNumber(challans.real(4)) + "}";
        }
        if (!entries.empty()) {
            line += ",\"challans\":[" + entries + "]";
        }
        const std::int64_t difference = vouchers.integer(5);
        // The difference field appears only when a voucher's difference in paise is non-zero.
        if (difference != 0) {
            line += ",\"difference\":" + paiseText(difference);
        }
        out << line << "}\n";
    }
    // Config rows follow all vouchers, and the journal comes last.
    writeConfigRows(db, out);
    if (calls) {
        Statement journal =
            db.prepare("SELECT seq, op, args, xml, result, error FROM journal ORDER BY seq");
        while (journal.step() == SQLITE_ROW) {
            line =
                "{\"record\":\"call\",\"seq\":" + std::to_string(journal.integer(0)) + ",\"op\":";
            appendJsonString(line, journal.text(1));
            std::string arguments = journal.text(2);
            if (!journal.isNull(3)) {
                // The XML text is kept apart from the other arguments and is always the last.
                arguments.pop_back();
                // The args column holds a JSON array. The XML is added as its last element:
                // pop_back removes the closing bracket, and a comma is added only if the array had
                // elements. So ["a"] becomes ["a","<xml>"], and [] becomes ["<xml>"].
                if (arguments.size() > 1) {
                    arguments += ',';
                }
                appendJsonString(arguments, journal.text(3));
                arguments += ']';
            }
            // The result column is inserted as stored, without quoting, so it must already be JSON
            // text.
            line += ",\"args\":" + arguments + ",\"result\":" + journal.text(4) + ",\"error\":";
            appendJsonString(line, journal.text(5));
            out << line << "}\n";
        }
    }
    // The stream state is checked once at the end, so any failed write during the dump is reported
    // here.
    return out ? Status::success() : Status::refused("cannot write the dump");
}

} // namespace vantrel::reference_engine
