/*
 * Answers company calls from a SQLite company file and writes each call into a journal table, with
 * its JSON arguments, optional XML, result and error. Opening checks the installation, data
 * folder, company code and financial year, then prepares the shared Statements and fills in-memory
 * caches of masters and voucher series. Each call follows begin, journal, commit: it runs in its
 * own savepoint inside a larger transaction, and that transaction commits after a set number of
 * calls or after enough time has passed. A failed group commit is kept as a message that blocks
 * further calls until CloseDB takes it, and the caches are reloaded from the file. Calls made
 * while no company is open are queued and written ahead of the next successful OpenDB record.
 * ExecuteQuery compiles the caller's SQL under an authorizer that lets only updates of CONFIG
 * through.
 */
#include "reference_engine/reference_engine.h"

#include "reference_engine/company_file.h"
#include "reference_engine/element_checks.h"
#include "reference_engine/engine_records.h"
#include "reference_engine/json_text.h"
#include "reference_engine/standard_chart.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <system_error>

namespace vantrel::reference_engine {

namespace {

using target::Result;
using target::Status;

// Calls received while no company is open are kept until one is; beyond this many the oldest
// are dropped, so a caller looping on a closed engine cannot exhaust memory.
constexpr std::size_t kMaxPendingCalls = 10000;

// GetCurrentUserName returns this only while a company is open, and an empty name otherwise.
constexpr const char* kUserName = "Admin";

// Joins texts that are already JSON-encoded into a JSON array and does no quoting of its own, so
// callers pass jsonString output or numbers: {"1", "\"x\""} gives [1,"x"].
std::string args(std::initializer_list<std::string> values) {
    std::string out = "[";
    for (const std::string& value : values) {
        if (out.size() > 1) {
            out += ',';
        }
        out += value;
    }
    out += ']';
    return out;
}

// Gives the JSON literal stored in the journal's result column.
std::string jsonBool(bool value) {
    return value ? "true" : "false";
}

// Plain decimal text, used both to list years and to match a requested year, so only the exact
// form "2023" matches, with no padding or spaces.
std::string yearText(int year) {
    return std::to_string(year);
}

// Accepts 1 to 32 ASCII letters, digits, '_' or '-'. A code therefore holds no dot or path
// separator when it is joined onto the data folder.
bool isPlainCode(std::string_view code) {
    if (code.empty() || code.size() > 32) {
        return false;
    }
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '_' || c == '-';
    });
}

// Shows "(empty)" in a message where the given path would otherwise leave a blank.
std::string pathText(const std::string& path) {
    return path.empty() ? std::string("(empty)") : path;
}

// The authorizer that keeps ExecuteQuery to UPDATE statements on CONFIG: reading and updating
// CONFIG is allowed, and so are expressions; any other table, any insert, delete, schema change,
// pragma or attachment makes the statement fail to prepare.
struct QueryGuard {
    // Set only when the authorizer saw an UPDATE of CONFIG in main. A statement that compiles
    // without one, such as SELECT 1, is still refused.
    bool updates = false;
    // Holds the first denied object's name. Its presence picks the fixed refusal message over
    // SQLite's compile error.
    std::string denied;
};

// sqlite3_stricmp compares without case, so "config" and "Config" both match.
bool isConfigTable(const char* name) {
    return name != nullptr && sqlite3_stricmp(name, "CONFIG") == 0;
}

// This is SQLite's authorizer callback. For READ and UPDATE the third argument is the table and
// the fifth the database, and a null database counts as main. Every other action returns
// SQLITE_DENY, which makes sqlite3_prepare_v2 fail.
int guardQuery(
    void* context, int action, const char* first, const char*, const char* database, const char*) {
    auto* guard = static_cast<QueryGuard*>(context);
    const bool mainDatabase = database == nullptr || std::strcmp(database, "main") == 0;
    switch (action) {
    case SQLITE_UPDATE:
        if (isConfigTable(first) && mainDatabase) {
            guard->updates = true;
            return SQLITE_OK;
        }
        break;
    case SQLITE_READ:
        if (isConfigTable(first) && mainDatabase) {
            return SQLITE_OK;
        }
        break;
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    default:
        break;
    }
    // Only the first denial is kept. Later ones come from the same statement and would only
    // overwrite it.
    if (guard->denied.empty()) {
        guard->denied = first != nullptr ? first : "statement";
    }
    return SQLITE_DENY;
}

// A stored bill sundry's record says whether it adds to the bill (Type 1).
bool isAdditiveSundryXml(const std::string& xml) {
    // XML that fails to parse counts as not additive. Otherwise the root's Type text, read by
    // wholeNumberText, must equal 1.
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size())) {
        return false;
    }
    const std::string_view type =
        document.document_element().child(target::xml::kType.data()).text().get();
    return wholeNumberText(type) == 1;
}

} // namespace

// The key is the decimal type, a 0x1f separator and the normalized name. The separator keeps type
// 1 with name "2x" apart from type 12 with name "x", because 0x1f never occurs in a decimal
// number.
std::string lookupKey(std::int16_t type, std::string_view name) {
    std::string key = std::to_string(type);
    key += '\x1f';
    key += nameKey(name);
    return key;
}

namespace {

// A group this size costs about one commit's page writes per few hundred records, while a
// killed run loses no more than a fraction of a second's work.
constexpr int kCallsPerGroup = 512;
// This is only checked when a call commits. An open group with no later calls waits for the next
// commit or for closeCompany.
constexpr std::chrono::milliseconds kGroupInterval{250};

} // namespace

// Grouped commits the transaction every 512 calls. Any other mode uses 1, so each call's commit
// also ends the transaction.
ReferenceEngine::ReferenceEngine(Commits commits)
    : m_callsPerGroup(commits == Commits::Grouped ? kCallsPerGroup : 1) {}

// closeCompany first tries to commit whatever group is still open.
ReferenceEngine::~ReferenceEngine() {
    closeCompany();
}

std::string ReferenceEngine::describeNoCompany() const {
    return "No company is open";
}

// Opens the outer group transaction if none is open, then starts this call's savepoint. It returns
// false with no company open, or while a lost group has not yet been taken by takeLostGroup.
bool ReferenceEngine::begin() {
    // Nothing more is accepted until someone has been told of a group that was lost.
    if (!m_statements || m_lostGroup) {
        return false;
    }
    // An I/O or full-disk error makes SQLite roll the whole transaction back on its own.
    if (m_groupOpen && sqlite3_get_autocommit(m_db.handle())) {
        m_groupOpen = false;
    }
    if (!m_groupOpen) {
        if (!m_statements->begin.run()) {
            return false;
        }
        m_groupOpen = true;
        // Both the call count and the clock restart with each new group, so the 512-call and 250
        // ms bounds are measured per group.
        m_callsInGroup = 0;
        m_groupStarted = std::chrono::steady_clock::now();
    }
    return m_statements->savepoint.run();
}

// Releases this call's savepoint, or undoes the call if the release fails, then counts the call.
// For example, the 512th call, or a call 250 ms after the group began, triggers commitGroup; 511
// calls within 100 ms stay uncommitted.
bool ReferenceEngine::commit() {
    if (!m_statements) {
        return false;
    }
    if (!m_statements->release.run()) {
        rollback();
        return false;
    }
    if (++m_callsInGroup >= m_callsPerGroup ||
        std::chrono::steady_clock::now() - m_groupStarted >= kGroupInterval) {
        return commitGroup();
    }
    return true;
}

// Returns true when there is nothing to commit. The flag and counter are cleared before the
// attempt, so a failure is handled here once and is not retried on close.
bool ReferenceEngine::commitGroup() {
    if (!m_statements || !m_groupOpen) {
        return true;
    }
    m_groupOpen = false;
    const int calls = m_callsInGroup;
    m_callsInGroup = 0;
    // Autocommit being on here means SQLite already rolled the group back, so that counts as a
    // failure without running COMMIT.
    if (!sqlite3_get_autocommit(m_db.handle()) && m_statements->commit.run()) {
        return true;
    }
    std::string why = m_db.error();
    // A single lost call gets no count in the message, because the caller of that call already saw
    // its failure.
    if (calls > 1) {
        // The caller was told those calls succeeded; it must learn they did not last.
        why += " (the last " + std::to_string(calls) +
               " calls, accepted but not yet written, are lost)";
    }
    m_lostGroup = std::move(why);
    m_statements->rollback.run();
    m_masters.clear();
    // Masters and series cached during the lost group no longer exist in the file, so the caches
    // are rebuilt from what remains.
    loadCaches();
    return false;
}

std::string ReferenceEngine::takeLostGroup() {
    // Clearing the message is what lets begin accept calls again. When none is stored, the
    // connection's current error is used instead.
    std::string why = m_lostGroup.value_or(m_db.error());
    m_lostGroup.reset();
    return why;
}

void ReferenceEngine::rollback() {
    // Acts only while a transaction is active. It leaves m_groupOpen alone, so earlier calls in
    // the group stay pending and later calls join the same group.
    if (m_statements && !sqlite3_get_autocommit(m_db.handle())) {
        m_statements->rollbackRecord.run();
        m_statements->release.run();
    }
}

bool ReferenceEngine::journal(std::string_view op,
                              std::string arguments,
                              const std::string* xml,
                              std::string_view result,
                              std::string_view error) {
    // Without a company the call is queued instead. The queue holds at most 10000 entries,
    // dropping from the front, and the function returns true. Otherwise the caller must already be
    // inside begin so that the row shares the call's savepoint.
    if (!m_statements) {
        if (m_pending.size() >= kMaxPendingCalls) {
            m_pending.erase(m_pending.begin());
        }
        m_pending.push_back({std::string(op), std::move(arguments),
                             xml != nullptr ? std::optional<std::string>(*xml) : std::nullopt,
                             std::string(result), std::string(error)});
        return true;
    }
    Statement& insert = m_statements->insertJournal;
    insert.bind(1, op).bind(2, arguments);
    // A missing XML is stored as SQL NULL rather than as an empty blob.
    if (xml != nullptr) {
        insert.bindBlob(3, *xml);
    } else {
        insert.bindNull(3);
    }
    insert.bind(4, result).bind(5, error);
    return insert.run();
}

void ReferenceEngine::journalAlone(std::string_view op,
                                   std::string arguments,
                                   const std::string* xml,
                                   std::string_view result,
                                   std::string_view error) {
    // For calls that change nothing but the journal. If begin refuses, for example while a lost
    // group is pending, the record is skipped without notice. The result of commit is not checked.
    if (!m_statements) {
        journal(op, std::move(arguments), xml, result, error);
        return;
    }
    if (!begin()) {
        return;
    }
    journal(op, std::move(arguments), xml, result, error);
    commit();
}

// --- Opening and closing ------------------------------------------------------------------------

namespace {

// A folder given with its trailing separator names a file as if it were missing.
std::filesystem::path withoutTrailingSeparators(std::string path) {
    // "C:\Data\" becomes "C:\Data". A one-character path such as "/" is kept whole.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

} // namespace

Status ReferenceEngine::openCompany(const std::string& installationPath,
                                    const std::string& dataPath,
                                    const std::string& companyCode,
                                    const std::string* finYear) {
    // Closing first commits the previous company's group, and it means a failed open leaves no
    // company open. The checks then run in order: data pointer file, data folder, code, company
    // file, connection, years, extra schema, statements and caches. Each failure closes the file
    // and returns refused with its own cause.
    closeCompany();
    std::error_code ec;
    const std::filesystem::path installation(installationPath);
    if (installationPath.empty() ||
        !std::filesystem::is_regular_file(installation / kDataPointerFile, ec)) {
        // Each cause its own words: a user mistypes a path more often than a Pelm breaks.
        std::string why = "Pelm installation not found in " + pathText(installationPath);
        const std::filesystem::path given = withoutTrailingSeparators(installationPath);
        // The cause is narrowed in order: no path given, nothing at the path, a file where a
        // folder belongs, or a folder without the data pointer file.
        if (installationPath.empty()) {
            why += ": no installation folder was given";
        } else if (!std::filesystem::exists(given, ec)) {
            why += ": the folder does not exist";
        } else if (!std::filesystem::is_directory(given, ec)) {
            why += ": it is a file, not a folder";
        } else {
            why += std::string(": the folder holds no ") + kDataPointerFile +
                   ", so it is not a Pelm installation";
        }
        return Status::refused(why);
    }
    const std::filesystem::path data(dataPath);
    if (dataPath.empty() || !std::filesystem::is_directory(data, ec)) {
        std::string why = "Data folder not found: " + pathText(dataPath);
        // The path exists but is not a directory, so it must be a file.
        if (!dataPath.empty() && std::filesystem::exists(withoutTrailingSeparators(dataPath), ec)) {
            why += " is a file, not a folder";
        } else if (!dataPath.empty()) {
            why += " does not exist (the installation's data pointer names it)";
        }
        return Status::refused(why);
    }
    if (!isPlainCode(companyCode)) {
        return Status::refused("Company code '" + companyCode + "' is not valid");
    }
    const std::filesystem::path file = companyFile(data, companyCode);
    if (!std::filesystem::is_regular_file(file, ec)) {
        return Status::refused("Company " + companyCode + " not found in " + dataPath);
    }
    if (!m_db.open(file, false) || !configureConnection(m_db)) {
        const std::string why = m_db.error();
        m_db.close();
        return Status::refused("Company " + companyCode + " cannot be opened: " + why);
    }
    const std::vector<int> years = financialYears(m_db);
    if (years.empty()) {
        m_db.close();
        return Status::refused("Company " + companyCode + " has no financial year");
    }
    // Without a requested year, the engine takes the last year that financialYears lists.
    int year = years.back();
    if (finYear != nullptr) {
        const auto found = std::find_if(years.begin(), years.end(),
                                        [&](int y) { return yearText(y) == *finYear; });
        if (found == years.end()) {
            m_db.close();
            return Status::refused("Financial year " + *finYear + " not found in company " +
                                   companyCode);
        }
        year = *found;
    }
    // These run before the Statements are prepared, and any failure closes the file.
    if (!m_db.exec(kVoucherKeyIndex) || !m_db.exec(kItemStockTable) ||
        !m_db.exec(kVoucherBillsTable) || !m_db.exec(kVoucherChallansTable)) {
        const std::string why = m_db.error();
        m_db.close();
        return Status::refused("Company " + companyCode + " cannot be opened: " + why);
    }
    m_statements = std::make_unique<Statements>(m_db);
    if (!m_statements->valid() || !loadCaches()) {
        const std::string why = m_db.error();
        // The statements are dropped before the connection closes, so no prepared statement
        // outlives its connection.
        m_statements.reset();
        m_db.close();
        return Status::refused("Company " + companyCode + " is not a Pelm company file: " + why);
    }
    // These members are set only once every check has passed. m_dataFolder also serves
    // GetAllFinYearsOfSpecificCompCode later.
    m_dataFolder = data;
    m_companyCode = companyCode;
    m_finYear = year;
    return Status::success();
}

void ReferenceEngine::closeCompany() {
    // The group is committed first, and any unreported lost-group message is discarded, so CloseDB
    // must call takeLostGroup before this. m_dataFolder, m_loadedProperties and m_pending survive
    // the close.
    commitGroup();
    m_lostGroup.reset();
    m_statements.reset();
    m_db.close();
    m_companyCode.clear();
    m_finYear = 0;
    m_masters.clear();
    m_series.clear();
    m_seriesKeyByCode.clear();
}

bool ReferenceEngine::loadCaches() {
    // Rebuilds the master cache as lookupKey to code plus an additive flag, true only for bill
    // sundries whose Type is 1. It also rebuilds the series cache and its code-to-key reverse map.
    // A later row with the same key overwrites an earlier one. The function returns false if
    // either query ends with anything but SQLITE_DONE.
    m_masters.clear();
    m_series.clear();
    m_seriesKeyByCode.clear();
    Statement masters = m_db.prepare("SELECT code, type, name, xml FROM masters");
    int rc = masters.step();
    for (; rc == SQLITE_ROW; rc = masters.step()) {
        const auto type = static_cast<target::MasterType>(masters.integer(1));
        m_masters[lookupKey(type, masters.text(2))] = {
            static_cast<std::int32_t>(masters.integer(0)),
            type == target::master_type::kBillSundry && isAdditiveSundryXml(masters.text(3))};
    }
    if (rc != SQLITE_DONE) {
        return false;
    }
    Statement series = m_db.prepare("SELECT code, type, name FROM series");
    for (rc = series.step(); rc == SQLITE_ROW; rc = series.step()) {
        const auto type = static_cast<target::VoucherType>(series.integer(1));
        const std::string key = lookupKey(type, series.text(2));
        const auto code = static_cast<std::int32_t>(series.integer(0));
        m_series[key] = {code, type, series.text(2)};
        m_seriesKeyByCode[code] = key;
    }
    return rc == SQLITE_DONE;
}

Status ReferenceEngine::OpenDB(const std::string& installationPath,
                               const std::string& dataPath,
                               const std::string& companyCode) {
    // The result of the open, success or refusal, is journaled through journalOpen before it is
    // returned.
    Status status = openCompany(installationPath, dataPath, companyCode, nullptr);
    journalOpen(status, args({jsonString(installationPath), jsonString(dataPath),
                              jsonString(companyCode)}));
    return status;
}

Status ReferenceEngine::OpenDB(const std::string& installationPath,
                               const std::string& dataPath,
                               const std::string& companyCode,
                               const std::string& finYear) {
    // Same as the three-argument form, but the financial year is matched as text and journaled as
    // a fourth JSON string.
    Status status = openCompany(installationPath, dataPath, companyCode, &finYear);
    journalOpen(status, args({jsonString(installationPath), jsonString(dataPath),
                              jsonString(companyCode), jsonString(finYear)}));
    return status;
}

// Calls made while no company was open wait in m_pending; the company just opened receives
// them ahead of its own OpenDB. A failed open keeps them waiting for the next one.
void ReferenceEngine::journalOpen(const Status& status, const std::string& arguments) {
    // The queue is swapped out first, so the records replayed below cannot be queued again.
    std::vector<PendingCall> pending;
    pending.swap(m_pending);
    if (!m_statements) {
        m_pending = std::move(pending);
        // With no company open, this record joins the restored queue behind the calls already
        // waiting.
        journal("OpenDB", arguments, nullptr, jsonBool(false), status.message);
        return;
    }
    // The queued calls and the OpenDB record share one savepoint, so they commit or roll back
    // together.
    if (begin()) {
        for (const PendingCall& call : pending) {
            journal(call.op, call.args, call.xml ? &*call.xml : nullptr, call.result, call.error);
        }
        journal("OpenDB", arguments, nullptr, jsonBool(true), "");
        commit();
    }
}

Status ReferenceEngine::CloseDB() {
    // CloseDB journals itself before forcing the group commit, so its own record is part of what
    // is written. The lost reason must be taken before closeCompany discards it.
    journalAlone("CloseDB", "[]", nullptr, jsonBool(true), "");
    const bool written = commitGroup();
    const std::string why = written ? "" : takeLostGroup();
    closeCompany();
    if (!written) {
        return Status::companyUnwritable("The company file cannot be written: " + why);
    }
    return Status::success();
}

Result<std::string> ReferenceEngine::GetCurrentUserName() {
    // Asking with no company open is not an error: it succeeds with an empty name.
    const std::string user = m_statements ? kUserName : "";
    journalAlone("GetCurrentUserName", "[]", nullptr, jsonString(user), "");
    return Result<std::string>::of(user);
}

Result<std::vector<target::CompanyEntry>>
ReferenceEngine::GetCompList(const std::string& dataPath) {
    const std::string arguments = args({jsonString(dataPath)});
    std::error_code ec;
    const std::filesystem::path data(dataPath);
    if (dataPath.empty() || !std::filesystem::is_directory(data, ec)) {
        const std::string why = "Data folder not found: " + pathText(dataPath);
        journalAlone("GetCompList", arguments, nullptr, "null", why);
        return Result<std::vector<target::CompanyEntry>>::failed(Status::refused(why));
    }
    m_dataFolder = data;
    std::vector<target::CompanyEntry> companies;
    for (const auto& entry : std::filesystem::directory_iterator(data, ec)) {
        const std::string code = entry.path().filename().string();
        std::error_code fileError;
        if (!isPlainCode(code) ||
            !std::filesystem::is_regular_file(companyFile(data, code), fileError)) {
            continue;
        }
        Database company;
        if (!company.open(companyFile(data, code), false, true)) {
            continue;
        }
        companies.push_back({companyValue(company, "name"), code});
    }
    std::sort(companies.begin(), companies.end(),
              [](const auto& a, const auto& b) { return a.code < b.code; });
    // The journal result is a JSON array of [name, code] pairs, in the same order as the returned
    // list.
    std::string result = "[";
    for (const target::CompanyEntry& company : companies) {
        result += result.size() > 1 ? "," : "";
        result += "[" + jsonString(company.name) + "," + jsonString(company.code) + "]";
    }
    result += "]";
    journalAlone("GetCompList", arguments, nullptr, result, "");
    return Result<std::vector<target::CompanyEntry>>::of(std::move(companies));
}

Result<std::string> ReferenceEngine::GetCompConfigXML() {
    // Builds <CompanyConfig><Company> from company values and properties and prints only the root
    // element without whitespace. CurFY comes from m_finYear, so year 2023 gives "01-04-2023".
    if (!m_statements) {
        journalAlone("GetCompConfigXML", "[]", nullptr, "null", describeNoCompany());
        return Result<std::string>::failed(Status::error(describeNoCompany()));
    }
    const target::CompanyProperties properties = loadCompanyProperties(m_db);
    pugi::xml_document document;
    pugi::xml_node company = document.append_child("CompanyConfig").append_child("Company");
    const auto add = [&](const char* tag, const std::string& value) {
        company.append_child(tag).text().set(value.c_str());
    };
    add("CompanyName", companyValue(m_db, "name"));
    add("Country", companyValue(m_db, "country"));
    add("State", companyValue(m_db, "state"));
    add("DateType", std::to_string(properties.DateType));
    char curFy[16];
    std::snprintf(curFy, sizeof curFy, "01-04-%04d", m_finYear);
    add("CurFY", curFy);
    add("TimeFormat", companyValue(m_db, "TimeFormat"));
    add("DateSeparator", properties.DateSeperator);
    add("DecimalChar", companyValue(m_db, "DecimalChar"));
    company.append_child("VatGst")
        .append_child("SalesTaxType")
        .text()
        .set(companyValue(m_db, "tax").c_str());
    std::ostringstream text;
    document.document_element().print(text, "", pugi::format_raw);
    journalAlone("GetCompConfigXML", "[]", nullptr, jsonString(text.str()), "");
    return Result<std::string>::of(text.str());
}

// --- Lookups ------------------------------------------------------------------------------------

std::int32_t ReferenceEngine::findMaster(target::MasterType type, std::string_view name) const {
    // Returns 0 for a missing name. That makes 0 the not-found code that mastername2code reports
    // and MasterNameExist tests against.
    const auto found = m_masters.find(lookupKey(type, name));
    return found == m_masters.end() ? 0 : found->second.code;
}

const ReferenceEngine::SeriesEntry* ReferenceEngine::findSeries(target::VoucherType type,
                                                                std::string_view name) const {
    const auto found = m_series.find(lookupKey(type, name));
    return found == m_series.end() ? nullptr : &found->second;
}

Result<std::int32_t> ReferenceEngine::mastername2code(const std::string& name,
                                                      target::MasterType type) {
    // An unknown name is not an error: the call succeeds with code 0.
    const std::string arguments = args({jsonString(name), std::to_string(type)});
    if (!m_statements) {
        journalAlone("mastername2code", arguments, nullptr, "null", describeNoCompany());
        return Result<std::int32_t>::failed(Status::error(describeNoCompany()));
    }
    const std::int32_t code = findMaster(type, name);
    journalAlone("mastername2code", arguments, nullptr, std::to_string(code), "");
    return Result<std::int32_t>::of(code);
}

Result<bool> ReferenceEngine::MasterNameExist(const std::string& name, target::MasterType type) {
    const std::string arguments = args({jsonString(name), std::to_string(type)});
    if (!m_statements) {
        journalAlone("MasterNameExist", arguments, nullptr, "null", describeNoCompany());
        return Result<bool>::failed(Status::error(describeNoCompany()));
    }
    // Existence is answered from the cache, so names are matched in the form nameKey gives them.
    const bool exists = findMaster(type, name) != 0;
    journalAlone("MasterNameExist", arguments, nullptr, jsonBool(exists), "");
    return Result<bool>::of(exists);
}

// Reads the file directly, ordered by code. The loop stops at the first step that does not return
// a row.
Result<std::vector<std::string>> ReferenceEngine::GetMastersCol(target::MasterType type) {
    const std::string arguments = args({std::to_string(type)});
    if (!m_statements) {
        journalAlone("GetMastersCol", arguments, nullptr, "null", describeNoCompany());
        return Result<std::vector<std::string>>::failed(Status::error(describeNoCompany()));
    }
    std::vector<std::string> names;
    Statement query = m_db.prepare("SELECT name FROM masters WHERE type = ?1 ORDER BY code");
    query.bind(1, static_cast<int>(type));
    while (query.step() == SQLITE_ROW) {
        names.push_back(query.text(0));
    }
    std::string result = "[";
    for (const std::string& name : names) {
        result += result.size() > 1 ? "," : "";
        appendJsonString(result, name);
    }
    result += "]";
    journalAlone("GetMastersCol", arguments, nullptr, result, "");
    return Result<std::vector<std::string>>::of(std::move(names));
}

// --- CONFIG -------------------------------------------------------------------------------------

Status ReferenceEngine::ExecuteQuery(const std::string& sql) {
    // Begins the savepoint, compiles the SQL under the guard, refuses anything beyond one CONFIG
    // update, runs it, and journals the change count in the same savepoint.
    const std::string arguments = args({jsonString(sql)});
    if (!m_statements) {
        journalAlone("ExecuteQuery", arguments, nullptr, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    if (!begin()) {
        return Status::error("ExecuteQuery failed: " + m_db.error());
    }
    // Setting an authorizer expires every prepared statement, so the transaction is begun
    // first and the guard is in place only while the caller's statement is compiled.
    QueryGuard guard;
    sqlite3_set_authorizer(m_db.handle(), guardQuery, &guard);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The length is capped at 1 << 30 so that the size fits the int that SQLite takes.
    const int prepared = sqlite3_prepare_v2(
        m_db.handle(), sql.c_str(), static_cast<int>(std::min<std::size_t>(sql.size(), 1 << 30)),
        &raw, &tail);
    // The handle owns the compiled statement, so it is finalized on every return path.
    const sqlite::StatementHandle statement(raw);
    // The compile error is read right away, before removing the authorizer can replace the
    // connection's error text.
    const std::string compileError = prepared != SQLITE_OK ? m_db.error() : std::string();
    sqlite3_set_authorizer(m_db.handle(), nullptr, nullptr);
    std::string why;
    if (prepared != SQLITE_OK || raw == nullptr) {
        // Once the guard has denied something, the fixed refusal wins over SQLite's compile
        // message. A null statement, from empty or comment-only SQL, also lands here.
        why = guard.denied.empty() && prepared != SQLITE_OK
                  ? compileError
                  : std::string("only UPDATE statements on CONFIG are allowed");
    } else if (!guard.updates) {
        why = "only UPDATE statements on CONFIG are allowed";
    } else if (tail != nullptr &&
               std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        why = "one statement at a time";
    } else if (sql.find('\0') != std::string::npos) {
        why = "the statement holds a NUL character";
    }
    if (!why.empty()) {
        // The savepoint is undone first, and journalAlone then opens a fresh savepoint for the
        // refusal record.
        rollback();
        const std::string message = "ExecuteQuery refused: " + why;
        journalAlone("ExecuteQuery", arguments, nullptr, "null", message);
        return Status::error(message);
    }
    // Any rows the statement yields are stepped past until it finishes.
    int rc = sqlite3_step(raw);
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(raw);
    }
    // sqlite3_changes counts the rows changed by the statement that just completed, and that count
    // becomes the journaled result.
    const int changed = sqlite3_changes(m_db.handle());
    if (rc != SQLITE_DONE) {
        const std::string message = "ExecuteQuery failed: " + m_db.error();
        rollback();
        journalAlone("ExecuteQuery", arguments, nullptr, "null", message);
        return Status::error(message);
    }
    journal("ExecuteQuery", arguments, nullptr, std::to_string(changed), "");
    if (!commit()) {
        return Status::error("ExecuteQuery failed: " + m_db.error());
    }
    return Status::success();
}

// --- Second interface object --------------------------------------------------------------------

Result<std::string> ReferenceEngine::GetCompCode() {
    // Gives an empty code when no company is open, and never fails.
    journalAlone("GetCompCode", "[]", nullptr, jsonString(m_companyCode), "");
    return Result<std::string>::of(m_companyCode);
}

Result<std::vector<std::string>>
ReferenceEngine::GetAllFinYearsOfSpecificCompCode(const std::string& companyCode) {
    // Needs a data folder from GetCompList or a previous open. For the open company it reads
    // through the live connection, which also sees the uncommitted group; any other company is
    // opened separately just for this read.
    const std::string arguments = args({jsonString(companyCode)});
    std::string why;
    std::vector<std::string> years;
    std::error_code ec;
    if (m_dataFolder.empty()) {
        why = "No data folder is known: list the companies or open one first";
    } else if (!isPlainCode(companyCode) ||
               !std::filesystem::is_regular_file(companyFile(m_dataFolder, companyCode), ec)) {
        why = "Company " + companyCode + " not found in " + m_dataFolder.string();
    } else if (companyCode == m_companyCode && m_statements) {
        for (const int year : financialYears(m_db)) {
            years.push_back(yearText(year));
        }
    } else {
        Database company;
        if (!company.open(companyFile(m_dataFolder, companyCode), false, true)) {
            why = "Company " + companyCode + " cannot be read: " + company.error();
        } else {
            for (const int year : financialYears(company)) {
                years.push_back(yearText(year));
            }
        }
    }
    if (!why.empty()) {
        journalAlone("GetAllFinYearsOfSpecificCompCode", arguments, nullptr, "null", why);
        return Result<std::vector<std::string>>::failed(Status::error(why));
    }
    std::string result = "[";
    for (const std::string& year : years) {
        result += result.size() > 1 ? "," : "";
        result += jsonString(year);
    }
    result += "]";
    journalAlone("GetAllFinYearsOfSpecificCompCode", arguments, nullptr, result, "");
    return Result<std::vector<std::string>>::of(std::move(years));
}

Result<std::string> ReferenceEngine::GetCompGUID() {
    // The GUID is read from the company's stored values on each call; nothing about it is cached.
    if (!m_statements) {
        journalAlone("GetCompGUID", "[]", nullptr, "null", describeNoCompany());
        return Result<std::string>::failed(Status::error(describeNoCompany()));
    }
    const std::string guid = companyValue(m_db, "guid");
    journalAlone("GetCompGUID", "[]", nullptr, jsonString(guid), "");
    return Result<std::string>::of(guid);
}

Result<std::int16_t> ReferenceEngine::CountryName2Code(const std::string& countryName) {
    // Needs no open company, and journals whatever code the lookup returns.
    const std::int16_t code = countryCode(countryName);
    journalAlone("CountryName2Code", args({jsonString(countryName)}), nullptr, std::to_string(code),
                 "");
    return Result<std::int16_t>::of(code);
}

Result<std::int16_t> ReferenceEngine::StateName2PDCode(const std::string& stateName,
                                                       std::int16_t countryCodeValue) {
    // Nonzero only for country code 1 when the state has tax digits, which are read as a number:
    // "07" gives 7.
    std::int16_t code = 0;
    const std::string_view digits = stateTaxCode(stateName);
    if (countryCodeValue == 1 && !digits.empty()) {
        code = static_cast<std::int16_t>(std::stoi(std::string(digits)));
    }
    journalAlone("StateName2PDCode",
                 args({jsonString(stateName), std::to_string(countryCodeValue)}), nullptr,
                 std::to_string(code), "");
    return Result<std::int16_t>::of(code);
}

Result<std::string> ReferenceEngine::statename2tindigit(const std::string& stateName) {
    // Returns the digits as text, so leading zeros stay, unlike StateName2PDCode: "07" stays "07".
    const std::string digits(stateTaxCode(stateName));
    journalAlone("statename2tindigit", args({jsonString(stateName)}), nullptr, jsonString(digits),
                 "");
    return Result<std::string>::of(digits);
}

Result<std::int32_t>
ReferenceEngine::SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                                     target::VoucherType type) {
    const std::string arguments = args({jsonString(seriesName), std::to_string(type)});
    std::string why;
    if (!m_statements) {
        journalAlone("SaveVchSeriesForMultiSeriesCreation", arguments, nullptr, "null",
                     describeNoCompany());
        return Result<std::int32_t>::failed(Status::error(describeNoCompany()));
    }
    // A series that already exists under the same type and normalized name returns its code as a
    // success, and nothing is inserted.
    if (const SeriesEntry* existing = findSeries(type, seriesName)) {
        journalAlone("SaveVchSeriesForMultiSeriesCreation", arguments, nullptr,
                     std::to_string(existing->code), "");
        return Result<std::int32_t>::of(existing->code);
    }
    const std::string key = nameKey(seriesName);
    // The normalized key must be non-empty, the name valid UTF-8, at most kMaxNameCharacters long
    // with no byte below 0x20, and the voucher type must have an element name.
    if (key.empty()) {
        why = "Series name not given";
    } else if (!isValidUtf8(seriesName) || utf8Length(key) > target::kMaxNameCharacters ||
               std::any_of(key.begin(), key.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        why = "Series name '" + seriesName + "' must be text of at most " +
              std::to_string(target::kMaxNameCharacters) + " characters without control characters";
    } else if (voucherElementName(type).empty()) {
        why = "Unknown voucher type " + std::to_string(type);
    }
    if (!why.empty()) {
        journalAlone("SaveVchSeriesForMultiSeriesCreation", arguments, nullptr, "0", why);
        return Result<std::int32_t>::failed(Status::refused(why));
    }
    std::int32_t code = 0;
    if (begin()) {
        // Only spaces are trimmed from both ends before storing, so "  Main " is stored as "Main".
        const auto first = seriesName.find_first_not_of(' ');
        const std::string name =
            seriesName.substr(first, seriesName.find_last_not_of(' ') - first + 1);
        code = insertSeries(m_db, name, type);
        journal("SaveVchSeriesForMultiSeriesCreation", arguments, nullptr, std::to_string(code),
                code == 0 ? m_db.error() : "");
        // The caches are updated only once the commit succeeds. A failed insert or commit undoes
        // the call and leaves code 0, which is returned as refused.
        if (code == 0 || !commit()) {
            rollback();
            code = 0;
        } else {
            const std::string lookup = lookupKey(type, name);
            m_series[lookup] = {code, type, name};
            m_seriesKeyByCode[code] = lookup;
        }
    }
    if (code == 0) {
        return Result<std::int32_t>::failed(Status::refused("Series could not be created"));
    }
    return Result<std::int32_t>::of(code);
}

Status ReferenceEngine::CopySeriesConfig(std::int16_t sourceKind,
                                         const std::string& sourceName,
                                         std::int32_t seriesCode,
                                         target::VoucherType copyType) {
    const std::string arguments = args({std::to_string(sourceKind), jsonString(sourceName),
                                        std::to_string(seriesCode), std::to_string(copyType)});
    if (!m_statements) {
        journalAlone("CopySeriesConfig", arguments, nullptr, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    // The series must be in the reverse cache, so a code from a series inserted in a lost group is
    // refused after the caches reload.
    if (m_seriesKeyByCode.find(seriesCode) == m_seriesKeyByCode.end()) {
        const std::string why = "Series code " + std::to_string(seriesCode) + " not found";
        journalAlone("CopySeriesConfig", arguments, nullptr, jsonBool(false), why);
        return Status::refused(why);
    }
    if (!begin()) {
        return Status::error("CopySeriesConfig failed: " + m_db.error());
    }
    Statement insert = m_db.prepare("INSERT INTO series_copies(series_code, source_kind, "
                                    "source_name, copy_type) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, seriesCode).bind(2, sourceKind).bind(3, sourceName).bind(4, copyType);
    // The copy row and its journal record share one savepoint, so both are stored or neither is.
    const bool stored = insert.run();
    journal("CopySeriesConfig", arguments, nullptr, jsonBool(stored), stored ? "" : m_db.error());
    if (!stored || !commit()) {
        rollback();
        return Status::refused("CopySeriesConfig failed: " + m_db.error());
    }
    return Status::success();
}

// --- Company and configuration objects ----------------------------------------------------------

Status ReferenceEngine::CompanyLoad(std::string& text) {
    // The arguments are captured before the caller's text is cleared, so the journal keeps what
    // was passed in. The properties loaded here are what companyProperties later returns.
    const std::string arguments = args({jsonString(text)});
    if (!m_statements) {
        journalAlone("Company.Load", arguments, nullptr, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    m_loadedProperties = loadCompanyProperties(m_db);
    text.clear();
    journalAlone("Company.Load", arguments, nullptr, jsonBool(true), "");
    return Status::success();
}

Status ReferenceEngine::CompanySave(const std::string& text) {
    // Stores nothing from the text; only its journal record is written.
    const std::string arguments = args({jsonString(text)});
    if (!m_statements) {
        journalAlone("Company.Save", arguments, nullptr, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    journalAlone("Company.Save", arguments, nullptr, jsonBool(true), "");
    return Status::success();
}

target::CompanyProperties ReferenceEngine::companyProperties() const {
    // Returns the properties from the last successful CompanyLoad. closeCompany does not reset
    // them.
    return m_loadedProperties;
}

Status ReferenceEngine::MastConfigLoad(std::int16_t masterKind) {
    const std::string arguments = args({std::to_string(masterKind)});
    if (!m_statements) {
        journalAlone("MastConfig.Load", arguments, nullptr, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    // Only item and account kinds are accepted. Anything else is refused and journaled with false.
    if (masterKind != target::master_type::kItem && masterKind != target::master_type::kAccount) {
        const std::string why = "Unknown master configuration " + std::to_string(masterKind);
        journalAlone("MastConfig.Load", arguments, nullptr, jsonBool(false), why);
        return Status::refused(why);
    }
    journalAlone("MastConfig.Load", arguments, nullptr, jsonBool(true), "");
    return Status::success();
}

Status ReferenceEngine::MastConfigSave(std::int16_t masterKind) {
    const std::string arguments = args({std::to_string(masterKind)});
    if (!m_statements) {
        journalAlone("MastConfig.Save", arguments, nullptr, "null", describeNoCompany());
        return Status::error(describeNoCompany());
    }
    // Applies the same kind check as MastConfigLoad. Beyond that check, the call writes only its
    // journal record.
    if (masterKind != target::master_type::kItem && masterKind != target::master_type::kAccount) {
        const std::string why = "Unknown master configuration " + std::to_string(masterKind);
        journalAlone("MastConfig.Save", arguments, nullptr, jsonBool(false), why);
        return Status::refused(why);
    }
    journalAlone("MastConfig.Save", arguments, nullptr, jsonBool(true), "");
    return Status::success();
}

} // namespace vantrel::reference_engine
