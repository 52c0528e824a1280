#include "source/marg_store.h"

#include "rules/value_rules.h"
#include "source/dbf_reader.h"
#include "source/tables.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <span>
#include <stdexcept>

#ifndef PAGE_SIZE
#define PAGE_SIZE "4096"
#endif
namespace vantrel::source {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

// The statements the export store has always been given, in their order and with their
// original text. Three of them fail by their own wording: 8 repeats the name of 7, and 13
// and 14 name the table `order` without brackets, which no SQL engine accepts. Their log
// entries are kept as they are; the indexes they meant are built under names of our own.
constexpr std::string_view kIndexStatements[] = {
    "CREATE INDEX itemname_idx ON pro (billname);",
    "CREATE INDEX itemCode_idx ON pro (code);",
    "CREATE INDEX vcn_idx ON mdis (vcn);",
    "CREATE INDEX accMaster_idx ON mdis (codeP);",
    "CREATE INDEX invDate_idx ON mdis ([Date]);",
    "CREATE INDEX vchCode_idx ON dis (Voucher);",
    "CREATE INDEX refsVchCode_idx ON pend (Voucher);",
    "CREATE INDEX refsVchCode_idx ON pend (Vcn);",
    "CREATE INDEX voucher_idx ON gledger (Voucher);",
    "CREATE INDEX accDate_idx ON gledger ([Date]);",
    "CREATE INDEX bthItem_idx ON probat (BillName);",
    "CREATE INDEX batchName_idx ON probat (BatchNo);",
    "CREATE INDEX accName_idx ON order (Parnam);",
    "CREATE INDEX accCode_idx ON order (ORDNO);",
    "CREATE INDEX partyCode_idx ON SaleType (Scode);",
    "CREATE INDEX Remark_idx ON support (Remark);",
};

// Indexes the importers' look-ups need beyond the statements above: the voucher key of a
// header, the voucher number of a reference, account codes and names, item codes of lines.
struct OwnIndex {
    std::string_view table;
    std::string_view column;
};

constexpr OwnIndex kOwnIndexes[] = {
    {"mdis", "Voucher"},  {"pend", "Vcn"},        {"order", "Parnam"},
    {"order", "ORDNO"},   {"pendings", "ord"},    {"probat", "code"},
    {"ACGROUP", "ORDNO"}, {"SaleType", "Sgcode"}, {"support", "Aliase"},
};

// Dates are "YYYY-MM-DD" text (so they compare as dates); the declared type carries TEXT
// affinity, which stores them without trying them as numbers, and marks the column as a date
// for query results.
constexpr const char* kDateColumnType = "DATE TEXT";

std::string columnType(char dbfType) {
    switch (dbfType) {
    case 'C':
    case 'M':
        return "TEXT COLLATE NOCASE";
    case 'D':
        return kDateColumnType;
    case 'L':
        return "BOOLEAN";
    case 'T':
        return "DATETIME";
    default:
        return "NUMERIC";
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Identifiers of an SQL text: bare words, [bracketed] and "quoted" names. String literals
// are skipped so that a value never loads a table.
std::vector<std::string> identifiersOf(std::string_view sql) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < sql.size();) {
        char c = sql[i];
        if (c == '\'') {
            std::size_t end = sql.find('\'', i + 1);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (c == '[' || c == '"' || c == '`') {
            char close = c == '[' ? ']' : c;
            std::size_t end = sql.find(close, i + 1);
            if (end == std::string_view::npos) {
                break;
            }
            out.emplace_back(sql.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = i;
            while (i < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) {
                ++i;
            }
            out.emplace_back(sql.substr(start, i - start));
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

Value Value::integer(std::int64_t v) {
    Value out;
    out.m_kind = Kind::Integer;
    out.m_integer = v;
    out.m_real = static_cast<double>(v);
    return out;
}

Value Value::real(double v) {
    Value out;
    out.m_kind = Kind::Real;
    out.m_real = v;
    return out;
}

Value Value::text(std::string v) {
    Value out;
    out.m_kind = Kind::Text;
    out.m_text = std::move(v);
    return out;
}

Value Value::date(std::string isoDate) {
    Value out;
    out.m_kind = Kind::Date;
    out.m_text = std::move(isoDate);
    return out;
}

double Value::number() const {
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Real:
        return m_real;
    case Kind::Text:
        return std::strtod(m_text.c_str(), nullptr);
    default:
        return 0;
    }
}

std::string columnText(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
    case Value::Kind::Real:
        return rules::decimalText(value.number());
    default:
        return value.textValue();
    }
}

std::string columnTextTrimmed(const Value& value) {
    return std::string(rules::trim(columnText(value)));
}

QueryResult::QueryResult(std::vector<std::string> columns, std::vector<Value> cells)
    : m_columns(std::make_shared<const std::vector<std::string>>(std::move(columns))),
      m_cells(std::move(cells)) {}

QueryResult::QueryResult(std::shared_ptr<const std::vector<std::string>> columns,
                         std::vector<Value> cells)
    : m_columns(std::move(columns)), m_cells(std::move(cells)) {}

int QueryResult::columnIndex(std::string_view column) const {
    for (std::size_t i = 0; i < m_columns->size(); ++i) {
        if (equalsIgnoreCase((*m_columns)[i], column)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const Value& QueryResult::at(std::size_t row, std::size_t column) const {
    return m_cells[row * m_columns->size() + column];
}

const Value& QueryResult::at(std::size_t row, std::string_view column) const {
    int index = columnIndex(column);
    if (index < 0) {
        throw std::out_of_range("the query result has no column " + std::string(column));
    }
    if (row >= rowCount()) {
        throw std::out_of_range("the query result has no row " + std::to_string(row + 1));
    }
    return at(row, static_cast<std::size_t>(index));
}

std::string QueryResult::text(std::size_t row, std::string_view column) const {
    return columnText(at(row, column));
}

std::string QueryResult::trimmedText(std::string_view column, std::size_t row) const {
    return columnTextTrimmed(at(row, column));
}

std::string optionalColumnText(const QueryResult& result, std::size_t row, std::string_view code) {
    std::string column = "O_" + lower(code);
    if (!result.fieldExists(column) || row >= result.rowCount()) {
        return "0";
    }
    return result.trimmedText(column, row);
}

std::string isoDate(int year, int month, int day) {
    // The same form the loader writes dates in, so a bound date compares with a stored one.
    std::string text(10, '\0');
    writeIsoDate(DbfDate{year % 10000, month % 100, day % 100}, text.data());
    return text;
}

MargStore::MargStore() = default;

MargStore::~MargStore() {
    close();
}

void MargStore::close() {
    for (auto& [sql, prepared] : m_statements) {
        sqlite3_finalize(prepared.statement);
    }
    m_statements.clear();
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_tables.clear();
    m_loadWarnings.clear();
    m_folder.clear();
}

bool MargStore::isOpen() const {
    return m_db != nullptr;
}

MargStore::TableState* MargStore::findTable(std::string_view name) {
    for (TableState& t : m_tables) {
        if (equalsIgnoreCase(t.name, name)) {
            return &t;
        }
    }
    return nullptr;
}

const MargStore::TableState* MargStore::findTable(std::string_view name) const {
    return const_cast<MargStore*>(this)->findTable(name);
}

bool MargStore::hasTable(std::string_view table) const {
    return findTable(table) != nullptr;
}

std::filesystem::path MargStore::tableFile(std::string_view table) const {
    const TableState* t = findTable(table);
    return t == nullptr ? std::filesystem::path{} : t->file;
}

std::optional<std::size_t> MargStore::sourceRowCount(std::string_view table,
                                                     std::string* error) const {
    const TableState* t = findTable(table);
    if (t == nullptr) {
        if (error != nullptr) {
            *error = "the export has no table " + std::string(table);
        }
        return std::nullopt;
    }
    std::string openError;
    std::unique_ptr<DbfTable> dbf = DbfTable::open(t->file, openError);
    if (!dbf) {
        if (error != nullptr) {
            *error = openError;
        }
        return std::nullopt;
    }
    return dbf->liveRecordCount();
}

bool MargStore::exec(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool MargStore::open(const std::filesystem::path& folder, std::string& errorText) {
    close();
    auto fail = [&](const std::string& description) {
        close();
        errorText += "Error in OpenDBCon: " + description + "_";
        return false;
    };

    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return fail("'" + folder.string() + "' is not an existing folder");
    }
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && equalsIgnoreCase(it->path().extension().string(), ".dbf")) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        return fail("cannot read the folder '" + folder.string() + "': " + ec.message());
    }
    if (files.empty()) {
        return fail("'" + folder.string() + "' holds no dBASE tables (.dbf files)");
    }
    std::sort(files.begin(), files.end());

    // An empty file name gives SQLite a private on-disk temporary database: the store
    // spills to TMPDIR instead of holding tables in memory, and leaves nothing behind.
    if (sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string description = m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
        return fail("cannot create the working database: " + description);
    }
    std::string error;
    // Counting every allocation costs a lock and a counter per value loaded.
    static const bool memoryStatusOff = [] {
        return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    }();
    (void)memoryStatusOff;
    if (!exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
              "PRAGMA temp_store=FILE; PRAGMA cache_size=-16384; PRAGMA page_size=" PAGE_SIZE ";",
              error)) {
        return fail("cannot set up the working database: " + error);
    }
    m_folder = folder;

    for (const std::filesystem::path& file : files) {
        TableState table;
        table.name = file.stem().string();
        table.file = file;
        if (findTable(table.name) != nullptr) {
            m_loadWarnings.push_back("two files hold the table " + table.name + "; " +
                                     file.filename().string() + " is ignored");
            continue;
        }
        if (!createSchema(table, error)) {
            // The table stays unknown to SQLite; a query naming it fails and says why.
            m_loadWarnings.push_back(error);
        }
        m_tables.push_back(std::move(table));
    }
    createIndexes(errorText);
    return true;
}

bool MargStore::createSchema(TableState& table, std::string& error) {
    std::string openError;
    std::unique_ptr<DbfTable> dbf = DbfTable::open(table.file, openError);
    if (!dbf) {
        error = openError;
        return false;
    }
    std::string sql = "CREATE TABLE " + quoteIdentifier(table.name) + " (";
    for (const DbfField& field : dbf->fields()) {
        std::string name = field.name;
        if (name.empty()) {
            name = "field" + std::to_string(table.columns.size() + 1);
        }
        // A repeated field name would make the CREATE fail; the later one gets a suffix.
        std::string unique = name;
        for (int n = 2;
             std::any_of(table.columns.begin(), table.columns.end(),
                         [&](const std::string& c) { return equalsIgnoreCase(c, unique); });
             ++n) {
            unique = name + "_" + std::to_string(n);
        }
        if (!table.columns.empty()) {
            sql += ", ";
        }
        sql += quoteIdentifier(unique) + " " + columnType(field.type);
        table.columns.push_back(unique);
    }
    if (table.columns.empty()) {
        error = table.file.filename().string() + " has no fields";
        return false;
    }
    sql += ")";
    if (!exec(sql, error)) {
        error = table.file.filename().string() + ": " + error;
        return false;
    }
    table.created = true;
    return true;
}

void MargStore::createIndexes(std::string& errorText) {
    for (std::string_view statement : kIndexStatements) {
        std::string error;
        if (!exec(std::string(statement), error)) {
            errorText += "Error creating index: ";
            errorText += statement;
            errorText += " - " + error + "_";
        }
    }
    for (const OwnIndex& index : kOwnIndexes) {
        TableState* table = findTable(index.table);
        if (table == nullptr || !table->created ||
            std::none_of(table->columns.begin(), table->columns.end(),
                         [&](const std::string& c) { return equalsIgnoreCase(c, index.column); })) {
            continue;
        }
        std::string name = "vantrel_" + lower(index.table) + "_" + lower(index.column);
        std::string error;
        exec("CREATE INDEX IF NOT EXISTS " + quoteIdentifier(name) + " ON " +
                 quoteIdentifier(table->name) + " (" + quoteIdentifier(index.column) + ")",
             error);
    }
}

bool MargStore::loadTable(std::string_view name, double* loadSeconds, double* indexSeconds) {
    TableState* table = findTable(name);
    if (table == nullptr) {
        addQueryError("the export has no table " + std::string(name));
        return false;
    }
    if (table->loaded) {
        return true;
    }
    std::string error;
    if (!fillTable(*table, error, loadSeconds, indexSeconds)) {
        addQueryError(error);
        return false;
    }
    return true;
}

bool MargStore::fillTable(TableState& table,
                          std::string& error,
                          double* loadSeconds,
                          double* indexSeconds) {
    if (!table.created) {
        std::unique_ptr<DbfTable> dbf = DbfTable::open(table.file, error);
        if (dbf) {
            error = table.file.filename().string() + " cannot be read";
        }
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<DbfTable> dbf = DbfTable::open(table.file, error);
    if (!dbf) {
        return false;
    }
    for (const std::string& warning : dbf->warnings()) {
        m_loadWarnings.push_back(warning);
    }

    // Rows go in without indexes and the indexes are built afterwards: one sort instead of
    // a B-tree insert per row.
    std::vector<std::string> indexSql;
    {
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(m_db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                           "tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL",
                           -1, &list, nullptr);
        sqlite3_bind_text(list, 1, table.name.c_str(), -1, SQLITE_STATIC);
        std::vector<std::string> names;
        while (sqlite3_step(list) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
            indexSql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
        }
        sqlite3_finalize(list);
        for (const std::string& index : names) {
            exec("DROP INDEX " + quoteIdentifier(index), error);
        }
    }

    const std::size_t fieldCount = dbf->fields().size();
    // Several rows per INSERT: the statement's fixed cost is paid once per batch, not per row.
    const std::size_t batchRows =
        std::max<std::size_t>(1, std::min<std::size_t>(16, 900 / fieldCount));
    auto insertSql = [&](std::size_t rows) {
        std::string sql = "INSERT INTO " + quoteIdentifier(table.name) + " VALUES ";
        for (std::size_t r = 0; r < rows; ++r) {
            sql += r == 0 ? "(" : ",(";
            for (std::size_t i = 0; i < fieldCount; ++i) {
                sql += i == 0 ? "?" : ",?";
            }
            sql += ")";
        }
        return sql;
    };
    sqlite3_stmt* batch = nullptr;
    sqlite3_stmt* single = nullptr;
    if (sqlite3_prepare_v2(m_db, insertSql(batchRows).c_str(), -1, &batch, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_db, insertSql(1).c_str(), -1, &single, nullptr) != SQLITE_OK) {
        error = table.file.filename().string() + ": " + sqlite3_errmsg(m_db);
        sqlite3_finalize(batch);
        sqlite3_finalize(single);
        return false;
    }
    exec("BEGIN", error);
    // One scratch text and one date buffer per field of every row of a batch: every bound
    // value must stay put until the batch is stepped.
    std::vector<std::string> scratch(fieldCount * batchRows);
    std::vector<std::array<char, 10>> dates(fieldCount * batchRows);
    std::vector<DbfValue> values(fieldCount * batchRows);
    // A number, date or logical the reader cannot make sense of reads as blank, like Marg's own
    // engine reads it; the store error text says where, so the value is not lost silently.
    constexpr std::size_t kUnreadableShown = 20;
    std::size_t unreadable = 0;
    const std::string fileName = table.file.filename().string();
    auto noteUnreadable = [&](std::size_t record, std::size_t field) {
        const std::string_view raw = dbf->raw(record, field);
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' ' || c == '\0'; })) {
            return; // a blank value: nothing to report, and by far the common case
        }
        const DbfField& f = dbf->fields()[field];
        if (f.type != 'N' && f.type != 'F' && f.type != 'D' && f.type != 'L') {
            return;
        }
        if (++unreadable > kUnreadableShown) {
            return;
        }
        std::string shown;
        decodeToUtf8(raw, dbf->codePage(), shown);
        addQueryError(fileName + " record " + std::to_string(record + 1) + ": field " + f.name +
                      " holds '" + std::string(rules::trim(shown)) + "', which is not a " +
                      (f.type == 'D'   ? "date"
                       : f.type == 'L' ? "logical value"
                                       : "number") +
                      "; it reads as blank");
    };
    auto bindRow = [&](sqlite3_stmt* statement, std::size_t record, std::size_t slot,
                       bool firstTime) {
        const std::size_t base = slot * fieldCount;
        std::span<DbfValue> rowValues(values.data() + base, fieldCount);
        dbf->decodeRecord(record, rowValues,
                          std::span<std::string>(scratch.data() + base, fieldCount));
        for (std::size_t field = 0; field < fieldCount; ++field) {
            const int column = static_cast<int>(base + field) + 1;
            const DbfValue& value = rowValues[field];
            switch (value.kind) {
            case DbfValue::Kind::Null:
                sqlite3_bind_null(statement, column);
                if (firstTime) {
                    noteUnreadable(record, field);
                }
                break;
            case DbfValue::Kind::Text:
            case DbfValue::Kind::DateTime:
                sqlite3_bind_text(statement, column, value.text.data(),
                                  static_cast<int>(value.text.size()), SQLITE_STATIC);
                break;
            case DbfValue::Kind::Number:
                sqlite3_bind_double(statement, column, value.number);
                break;
            case DbfValue::Kind::Integer:
                sqlite3_bind_int64(statement, column, value.integer);
                break;
            case DbfValue::Kind::Bool:
                sqlite3_bind_int(statement, column, value.boolean ? 1 : 0);
                break;
            case DbfValue::Kind::Date:
                writeIsoDate(value.date, dates[base + field].data());
                sqlite3_bind_text(statement, column, dates[base + field].data(), 10, SQLITE_STATIC);
                break;
            case DbfValue::Kind::Binary:
                sqlite3_bind_blob(statement, column, value.text.data(),
                                  static_cast<int>(value.text.size()), SQLITE_STATIC);
                break;
            }
        }
    };
    bool ok = true;
    auto step = [&](sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            error = table.file.filename().string() + ": " + sqlite3_errmsg(m_db);
            ok = false;
        }
        sqlite3_reset(statement);
    };
    const std::size_t slots = dbf->recordSlots();
    std::vector<std::size_t> pending;
    pending.reserve(batchRows);
    for (std::size_t record = 0; record < slots && ok; ++record) {
        if (dbf->isDeleted(record)) {
            continue;
        }
        bindRow(batch, record, pending.size(), true);
        pending.push_back(record);
        if (pending.size() == batchRows) {
            step(batch);
            pending.clear();
        }
    }
    // The rows of an unfinished batch go one by one.
    for (std::size_t i = 0; i < pending.size() && ok; ++i) {
        bindRow(single, pending[i], 0, false);
        step(single);
    }
    sqlite3_finalize(batch);
    sqlite3_finalize(single);
    if (unreadable > kUnreadableShown) {
        addQueryError(fileName + ": " + std::to_string(unreadable - kUnreadableShown) +
                      " more values that are not what their field holds read as blank");
    }
    std::string commitError;
    exec(ok ? "COMMIT" : "ROLLBACK", commitError);
    if (loadSeconds != nullptr) {
        *loadSeconds = secondsSince(start);
    }
    auto indexStart = std::chrono::steady_clock::now();
    for (const std::string& sql : indexSql) {
        std::string indexError;
        exec(sql, indexError);
    }
    if (indexSeconds != nullptr) {
        *indexSeconds = secondsSince(indexStart);
    }
    table.loaded = ok;
    return ok;
}

bool MargStore::ensureLoaded(std::string_view sql) {
    for (const std::string& identifier : identifiersOf(sql)) {
        TableState* table = findTable(identifier);
        if (table == nullptr || table->loaded) {
            continue;
        }
        std::string error;
        if (!fillTable(*table, error, nullptr, nullptr)) {
            addQueryError(error);
            return false;
        }
    }
    return true;
}

MargStore::Prepared* MargStore::prepare(std::string_view sql, std::string& error) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
        return &found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        error = sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    if (statement == nullptr) {
        error = "the query is empty";
        return nullptr;
    }
    if (sqlite3_stmt_readonly(statement) == 0) {
        sqlite3_finalize(statement);
        error = "the export store only answers SELECT statements";
        return nullptr;
    }
    Prepared prepared;
    prepared.statement = statement;
    auto columns = std::make_shared<std::vector<std::string>>();
    const int columnCount = sqlite3_column_count(statement);
    for (int c = 0; c < columnCount; ++c) {
        columns->emplace_back(sqlite3_column_name(statement, c));
        const char* declared = sqlite3_column_decltype(statement, c);
        prepared.isDate.push_back(declared != nullptr &&
                                  equalsIgnoreCase(declared, kDateColumnType));
    }
    prepared.columns = std::move(columns);
    return &m_statements.emplace(std::string(sql), std::move(prepared)).first->second;
}

void MargStore::addQueryError(std::string_view description) {
    m_errorText += "Error : ";
    m_errorText += description;
    m_errorText += "_";
}

std::optional<QueryResult> MargStore::query(std::string_view sql,
                                            const std::vector<Param>& params) {
    if (m_db == nullptr) {
        addQueryError("the Marg export store is not open");
        return std::nullopt;
    }
    std::string error;
    Prepared* prepared = prepare(sql, error);
    if (prepared == nullptr) {
        // A table that could not be read says so better than "no such table".
        if (ensureLoaded(sql)) {
            addQueryError(error);
        }
        return std::nullopt;
    }
    // Tables load on first use; a statement checks its tables once, not at every run.
    if (!prepared->tablesLoaded) {
        if (!ensureLoaded(sql)) {
            return std::nullopt;
        }
        prepared->tablesLoaded = true;
    }
    sqlite3_stmt* statement = prepared->statement;
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(statement)) {
        addQueryError("the query takes " + std::to_string(sqlite3_bind_parameter_count(statement)) +
                      " values but was given " + std::to_string(params.size()));
        return std::nullopt;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    sqlite3_bind_null(statement, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    sqlite3_bind_int64(statement, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    sqlite3_bind_double(statement, index, v);
                } else {
                    sqlite3_bind_text(statement, index, v.data(), static_cast<int>(v.size()),
                                      SQLITE_STATIC);
                }
            },
            params[i].value());
    }

    const int columnCount = static_cast<int>(prepared->columns->size());
    const std::vector<bool>& isDate = prepared->isDate;
    std::vector<Value> cells;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columnCount; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                cells.push_back(Value::integer(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                cells.push_back(Value::real(sqlite3_column_double(statement, c)));
                break;
            case SQLITE_NULL:
                cells.emplace_back();
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                std::string value(text,
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
                cells.push_back(isDate[c] ? Value::date(std::move(value))
                                          : Value::text(std::move(value)));
            }
            }
        }
    }
    if (rc != SQLITE_DONE) {
        addQueryError(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return std::nullopt;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return QueryResult(prepared->columns, std::move(cells));
}

} // namespace vantrel::source
