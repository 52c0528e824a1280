#include "source/marg_store.h"

#include "rules/value_rules.h"
#include "source/dbf_reader.h"
#include "source/tables.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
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
struct LegacyIndex {
    std::string_view sql;
    std::string_view name;
    std::string_view table;
    std::string_view column;
};

constexpr LegacyIndex kIndexStatements[] = {
    {"CREATE INDEX itemname_idx ON pro (billname);", "itemname_idx", "pro", "billname"},
    {"CREATE INDEX itemCode_idx ON pro (code);", "itemCode_idx", "pro", "code"},
    {"CREATE INDEX vcn_idx ON mdis (vcn);", "vcn_idx", "mdis", "vcn"},
    {"CREATE INDEX accMaster_idx ON mdis (codeP);", "accMaster_idx", "mdis", "codeP"},
    {"CREATE INDEX invDate_idx ON mdis ([Date]);", "invDate_idx", "mdis", "Date"},
    {"CREATE INDEX vchCode_idx ON dis (Voucher);", "vchCode_idx", "dis", "Voucher"},
    {"CREATE INDEX refsVchCode_idx ON pend (Voucher);", "refsVchCode_idx", "pend", "Voucher"},
    {"CREATE INDEX refsVchCode_idx ON pend (Vcn);", "refsVchCode_idx", "pend", "Vcn"},
    {"CREATE INDEX voucher_idx ON gledger (Voucher);", "voucher_idx", "gledger", "Voucher"},
    {"CREATE INDEX accDate_idx ON gledger ([Date]);", "accDate_idx", "gledger", "Date"},
    {"CREATE INDEX bthItem_idx ON probat (BillName);", "bthItem_idx", "probat", "BillName"},
    {"CREATE INDEX batchName_idx ON probat (BatchNo);", "batchName_idx", "probat", "BatchNo"},
    {"CREATE INDEX accName_idx ON order (Parnam);", "accName_idx", "order", "Parnam"},
    {"CREATE INDEX accCode_idx ON order (ORDNO);", "accCode_idx", "order", "ORDNO"},
    {"CREATE INDEX partyCode_idx ON SaleType (Scode);", "partyCode_idx", "SaleType", "Scode"},
    {"CREATE INDEX Remark_idx ON support (Remark);", "Remark_idx", "support", "Remark"},
};

// Indexes the importers' look-ups need beyond the statements above: the voucher key of a
// header, the challan number a voucher is also found by, the voucher number of a reference,
// account codes and names, item codes of lines, and the ledger remarks (support by LCODE, asked
// once per ledger: without an index each asking reads the whole table).
struct OwnIndex {
    std::string_view table;
    std::string_view column;
};

constexpr OwnIndex kOwnIndexes[] = {
    {"mdis", "Voucher"},    {"mdis", "Challan"},   {"pend", "Vcn"},      {"order", "Parnam"},
    {"order", "ORDNO"},     {"pendings", "ord"},   {"probat", "code"},   {"ACGROUP", "ORDNO"},
    {"SaleType", "Sgcode"}, {"support", "Aliase"}, {"support", "LCODE"},
};

// Dates are "YYYY-MM-DD" text (so they compare as dates); the declared type carries TEXT
// affinity, which stores them without trying them as numbers, and marks the column as a date
// for query results.
constexpr const char* kDateColumnType = "DATE TEXT";

std::string columnType(char dbfType) {
    switch (dbfType) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
        return "NUMERIC";
    case 'D':
        return kDateColumnType;
    case 'L':
        return "BOOLEAN";
    case 'T':
        return "DATETIME";
    case 'G':
    case 'P':
        return "BLOB";
    default:
        // C and M, and types the reader does not know, which it reads as text.
        return "TEXT COLLATE NOCASE";
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Identifier {
    std::string text;
    bool bare = true; // not written [bracketed], "quoted" or `quoted`
};

// Identifiers of an SQL text: bare words, [bracketed] and "quoted" names. String literals
// are skipped so that a value never loads a table.
std::vector<Identifier> identifiersOf(std::string_view sql) {
    std::vector<Identifier> out;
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
            out.push_back({std::string(sql.substr(i + 1, end - i - 1)), false});
            i = end + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = i;
            while (i < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) {
                ++i;
            }
            out.push_back({std::string(sql.substr(start, i - start)), true});
        } else {
            ++i;
        }
    }
    return out;
}

// A bare word SQL reserves is never a table: "ORDER BY" must not load the table `order`,
// which a query has to write [order].
bool isKeyword(const Identifier& identifier) {
    return identifier.bare && sqlite3_keyword_check(identifier.text.data(),
                                                    static_cast<int>(identifier.text.size())) != 0;
}

// The identifiers from the first FROM on: the tables, and the columns a query joins,
// filters or sorts on. Columns only selected are before it and need no index.
std::vector<Identifier> identifiersFromFrom(const std::vector<Identifier>& all) {
    auto from = std::find_if(all.begin(), all.end(), [](const Identifier& id) {
        return id.bare && equalsIgnoreCase(id.text, "FROM");
    });
    return {from, all.end()};
}

bool isBlankRaw(std::string_view raw) {
    return std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// What the store makes of a value the reader read as null.
enum class NullValue {
    Blank,        // nothing was written there
    KeptAsText,   // a number that is not one: kept as its text
    ReadsAsBlank, // a date or logical value that is not one: NULL, and reported
};

NullValue classifyNull(const DbfField& field, std::string_view raw) {
    if (isBlankRaw(raw)) {
        return NullValue::Blank;
    }
    switch (field.type) {
    case 'N':
    case 'F':
        return NullValue::KeptAsText;
    case 'D':
        return NullValue::ReadsAsBlank;
    case 'L':
        // dBASE writes '?' into a logical field nobody has set.
        return raw.find_first_not_of("? ") == std::string_view::npos ? NullValue::Blank
                                                                     : NullValue::ReadsAsBlank;
    default:
        return NullValue::Blank;
    }
}

// The text of a value kept as written: decoded, without the blanks and NULs around it.
std::string_view keptText(std::string_view raw, const std::string& codePage, std::string& out) {
    const std::size_t first = raw.find_first_not_of(std::string_view(" \0", 2));
    const std::size_t last = raw.find_last_not_of(std::string_view(" \0", 2));
    out.clear();
    if (first != std::string_view::npos) {
        decodeToUtf8(raw.substr(first, last - first + 1), codePage, out);
    }
    return out;
}

// The values of one table that are not what their field holds, for the one problem the table
// gets: per field how many and the first of them, and how many records hold any.
class ValueTally {
public:
    explicit ValueTally(const DbfTable& dbf) : m_dbf(dbf), m_fields(dbf.fields().size()) {}

    void note(std::size_t record, std::size_t field, NullValue how, std::string_view text) {
        FieldTally& f = m_fields[field];
        if (f.count++ == 0) {
            f.firstRecord = record;
            f.first = text;
            f.how = how;
        }
        if (m_records == 0 || m_lastRecord != record) {
            ++m_records;
            m_lastRecord = record;
        }
    }

    std::optional<StoreProblem> problem(const std::string& table) const {
        std::string description;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const FieldTally& f = m_fields[i];
            if (f.count == 0) {
                continue;
            }
            const char type = m_dbf.fields()[i].type;
            const char* what = type == 'D' ? "date" : type == 'L' ? "logical value" : "number";
            const bool one = f.count == 1;
            description += description.empty() ? "" : "; ";
            description += "field " + m_dbf.fields()[i].name + " holds " + std::to_string(f.count) +
                           (one ? " value" : " values") + " that " + (one ? "is" : "are") +
                           " not a " + what + " (the first, '" + f.first + "', in record " +
                           std::to_string(f.firstRecord + 1) + "); " +
                           (f.how == NullValue::KeptAsText
                                ? (one ? "it is kept as written, so a record that needs it as a "
                                         "number fails and quotes it"
                                       : "they are kept as written, so a record that needs one "
                                         "as a number fails and quotes it")
                                : (one ? "it reads as blank" : "they read as blank"));
        }
        if (description.empty()) {
            return std::nullopt;
        }
        return StoreProblem{StoreProblem::Kind::Value, table, description + ".", m_records};
    }

private:
    struct FieldTally {
        std::size_t count = 0;
        std::size_t firstRecord = 0;
        std::string first;
        NullValue how = NullValue::Blank;
    };

    const DbfTable& m_dbf;
    std::vector<FieldTally> m_fields;
    std::size_t m_records = 0;
    std::size_t m_lastRecord = 0;
};

// Inserts the live records of a table into its (empty, index-free) SQLite table. Several
// records go into one INSERT: the statement's fixed cost is paid once per batch, not per row.
class RowInserter {
public:
    RowInserter(sqlite3* db, const std::string& table, const DbfTable& dbf, ValueTally& tally)
        : m_db(db), m_table(table), m_dbf(dbf), m_tally(tally), m_fieldCount(dbf.fields().size()),
          m_batchRows(std::max<std::size_t>(1, std::min<std::size_t>(16, 900 / m_fieldCount))),
          m_scratch(m_fieldCount * m_batchRows), m_dates(m_fieldCount * m_batchRows),
          m_values(m_fieldCount * m_batchRows) {}

    // REQUIRES: the table has at least one field, and a transaction is open.
    bool insertAll(std::string& error) {
        m_batch = sqlite::prepare(m_db, insertSql(m_batchRows), error);
        if (!m_batch) {
            return false;
        }
        m_single = sqlite::prepare(m_db, insertSql(1), error);
        if (!m_single) {
            return false;
        }
        const std::size_t slots = m_dbf.recordSlots();
        std::vector<std::size_t> pending;
        pending.reserve(m_batchRows);
        for (std::size_t record = 0; record < slots; ++record) {
            if (m_dbf.isDeleted(record)) {
                continue;
            }
            pending.push_back(record);
            if (pending.size() == m_batchRows) {
                if (!insert(m_batch.get(), pending, error)) {
                    return false;
                }
                pending.clear();
            }
        }
        // The records of an unfinished batch go one by one.
        for (std::size_t record : pending) {
            if (!insert(m_single.get(), std::span<const std::size_t>(&record, 1), error)) {
                return false;
            }
        }
        return true;
    }

private:
    std::string insertSql(std::size_t rows) const {
        std::string sql = "INSERT INTO " + quoteIdentifier(m_table) + " VALUES ";
        for (std::size_t r = 0; r < rows; ++r) {
            sql += r == 0 ? "(" : ",(";
            for (std::size_t i = 0; i < m_fieldCount; ++i) {
                sql += i == 0 ? "?" : ",?";
            }
            sql += ")";
        }
        return sql;
    }

    bool insert(sqlite3_stmt* statement, std::span<const std::size_t> records, std::string& error) {
        bool bound = true;
        for (std::size_t slot = 0; slot < records.size(); ++slot) {
            bound = bindRecord(statement, records[slot], slot) && bound;
        }
        const int rc = bound ? sqlite3_step(statement) : SQLITE_MISUSE;
        if (rc != SQLITE_DONE) {
            error = m_dbf.path().filename().string() + ": " +
                    (bound ? sqlite::lastError(m_db) : "a value could not be bound");
        }
        sqlite3_reset(statement);
        return rc == SQLITE_DONE;
    }

    // Every bound value must stay put until the statement is stepped, so each field of each
    // record of a batch has its own scratch text and date buffer.
    bool bindRecord(sqlite3_stmt* statement, std::size_t record, std::size_t slot) {
        const std::size_t base = slot * m_fieldCount;
        std::span<DbfValue> values(m_values.data() + base, m_fieldCount);
        std::span<std::string> scratch(m_scratch.data() + base, m_fieldCount);
        m_dbf.decodeRecord(record, values, scratch);
        bool ok = true;
        for (std::size_t field = 0; field < m_fieldCount; ++field) {
            const int column = static_cast<int>(base + field) + 1;
            const DbfValue& value = values[field];
            int rc = SQLITE_OK;
            switch (value.kind) {
            case DbfValue::Kind::Null:
                rc = bindNull(statement, column, record, field, scratch[field]);
                break;
            case DbfValue::Kind::Text:
            case DbfValue::Kind::DateTime:
                rc = sqlite3_bind_text(statement, column, value.text.data(),
                                       static_cast<int>(value.text.size()), SQLITE_STATIC);
                break;
            case DbfValue::Kind::Number:
                if (std::isfinite(value.number)) {
                    rc = sqlite3_bind_double(statement, column, value.number);
                } else {
                    // Digits beyond any double ("9e999") are no amount: kept as their text,
                    // as a number that cannot be read is, so a record using it fails by name.
                    const std::string_view text =
                        keptText(m_dbf.raw(record, field), m_dbf.codePage(), scratch[field]);
                    m_tally.note(record, field, NullValue::KeptAsText, text);
                    rc = sqlite3_bind_text(statement, column, text.data(),
                                           static_cast<int>(text.size()), SQLITE_STATIC);
                }
                break;
            case DbfValue::Kind::Integer:
                rc = sqlite3_bind_int64(statement, column, value.integer);
                break;
            case DbfValue::Kind::Bool:
                rc = sqlite3_bind_int(statement, column, value.boolean ? 1 : 0);
                break;
            case DbfValue::Kind::Date:
                writeIsoDate(value.date, m_dates[base + field].data());
                rc = sqlite3_bind_text(statement, column, m_dates[base + field].data(), 10,
                                       SQLITE_STATIC);
                break;
            case DbfValue::Kind::Binary:
                rc = sqlite3_bind_blob(statement, column, value.text.data(),
                                       static_cast<int>(value.text.size()), SQLITE_STATIC);
                break;
            }
            ok = ok && rc == SQLITE_OK;
        }
        return ok;
    }

    // A null is NULL unless it is a number the reader could not read: that one keeps its
    // text (in the field's scratch, which a null value leaves unused).
    int bindNull(sqlite3_stmt* statement,
                 int column,
                 std::size_t record,
                 std::size_t field,
                 std::string& scratch) {
        const std::string_view raw = m_dbf.raw(record, field);
        const NullValue how = classifyNull(m_dbf.fields()[field], raw);
        if (how == NullValue::Blank) {
            return sqlite3_bind_null(statement, column);
        }
        const std::string_view text = keptText(raw, m_dbf.codePage(), scratch);
        m_tally.note(record, field, how, text);
        if (how == NullValue::ReadsAsBlank) {
            return sqlite3_bind_null(statement, column);
        }
        return sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                                 SQLITE_STATIC);
    }

    sqlite3* m_db;
    const std::string& m_table;
    const DbfTable& m_dbf;
    ValueTally& m_tally;
    const std::size_t m_fieldCount;
    const std::size_t m_batchRows;
    std::vector<std::string> m_scratch;
    std::vector<std::array<char, 10>> m_dates;
    std::vector<DbfValue> m_values;
    sqlite::StatementHandle m_batch;
    sqlite::StatementHandle m_single;
};

// Whether a value reads as blank to a query: a null the store keeps NULL, or spaces only.
bool isBlankValue(const DbfTable& dbf,
                  std::size_t record,
                  std::size_t field,
                  const DbfValue& value) {
    switch (value.kind) {
    case DbfValue::Kind::Null:
        return classifyNull(dbf.fields()[field], dbf.raw(record, field)) != NullValue::KeptAsText;
    case DbfValue::Kind::Text:
        return rules::isBlank(value.text);
    default:
        return false;
    }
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
    case Kind::Null:
        return 0;
    case Kind::Text:
    case Kind::Date:
        break;
    }
    const std::string_view text = rules::trim(m_text);
    if (text.empty()) {
        return 0;
    }
    // from_chars takes "inf" and "nan" and refuses a leading '+': the sign is read here, and
    // only a numeral counts as a number.
    const std::size_t sign = text.front() == '-' || text.front() == '+' ? 1 : 0;
    if (sign == text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[sign])) || text[sign] == '.')) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + sign, end, value);
    if (ec != std::errc() || ptr != end) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return text.front() == '-' ? -value : value;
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

double cellNumber(const Value& value, std::string_view table, std::string_view column) {
    const double number = value.number();
    if (std::isnan(number)) {
        throw rules::ValueError(std::string(table) + "." + std::string(column) + " '" +
                                value.textValue() + "' is not a number");
    }
    return number;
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
    // Statements before the connection they were prepared on.
    m_statements.clear();
    m_db.reset();
    m_tables.clear();
    m_indexes.clear();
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

void MargStore::addProblem(StoreProblem problem) const {
    m_problems.push_back(std::move(problem));
}

void MargStore::addQueryProblem(std::string description, std::string table) {
    m_lastQueryError = description;
    addProblem({StoreProblem::Kind::Query, std::move(table), std::move(description), 0});
}

void MargStore::recordTableProblems(const TableState& table, const DbfTable& dbf) const {
    if (table.problemsRecorded) {
        return;
    }
    table.problemsRecorded = true;
    for (const DbfProblem& problem : dbf.problems()) {
        addProblem({StoreProblem::Kind::Table, table.name, problem.description, problem.records});
    }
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
    recordTableProblems(*t, *dbf);
    return dbf->liveRecordCount();
}

bool MargStore::open(const std::filesystem::path& folder) {
    close();
    auto fail = [&](std::string description) {
        close();
        addProblem({StoreProblem::Kind::Open, {}, std::move(description), 0});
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
    // Name order decides which of two files that differ only in case is read, whatever
    // order the directory lists them in.
    std::sort(files.begin(), files.end());

    // Counting every allocation costs a lock and a counter per value loaded. SQLite takes this
    // only before it starts; once started (by an earlier store), the call changes nothing,
    // which costs speed only.
    static const int memoryStatusOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)memoryStatusOff;
    // An empty file name gives SQLite a private on-disk temporary database: the store
    // spills to TMPDIR instead of holding tables in memory, and leaves nothing behind.
    std::string error;
    m_db = sqlite::openDatabase(
        "", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, error);
    if (!m_db) {
        return fail("cannot create the working database: " + error);
    }
    error = sqlite::exec(
        m_db.get(),
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
        "PRAGMA temp_store=FILE; PRAGMA cache_size=-16384; PRAGMA page_size=" PAGE_SIZE ";");
    if (!error.empty()) {
        return fail("cannot set up the working database: " + error);
    }
    m_folder = folder;
    addTables(files);
    planIndexes();
    return true;
}

void MargStore::addTables(const std::vector<std::filesystem::path>& files) {
    auto liveRecords = [](const std::filesystem::path& file) -> std::optional<std::size_t> {
        std::string error;
        std::unique_ptr<DbfTable> dbf = DbfTable::open(file, error);
        return dbf ? std::optional(dbf->liveRecordCount()) : std::nullopt;
    };
    auto described = [](const std::filesystem::path& file, std::optional<std::size_t> records) {
        return file.filename().string() +
               (records ? " (" + std::to_string(*records) + " records)" : " (unreadable)");
    };
    for (const std::filesystem::path& file : files) {
        TableState table;
        table.name = file.stem().string();
        table.file = file;
        if (const TableState* kept = findTable(table.name)) {
            const std::optional<std::size_t> ignored = liveRecords(file);
            addProblem({StoreProblem::Kind::Table, kept->name,
                        "two files hold this table, their names differing only in case: " +
                            described(kept->file, liveRecords(kept->file)) + " is read and " +
                            described(file, ignored) +
                            " is ignored; remove or rename the one that is not the export's.",
                        ignored.value_or(0)});
            continue;
        }
        std::string error;
        if (!createSchema(table, error)) {
            // The table stays unknown to SQLite; a query naming it fails and says why.
            addProblem({StoreProblem::Kind::Table, table.name, error, 0});
        }
        m_tables.push_back(std::move(table));
    }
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
    if (std::string failed = sqlite::exec(m_db.get(), sql); !failed.empty()) {
        error = table.file.filename().string() + ": " + failed;
        return false;
    }
    table.created = true;
    return true;
}

// The statements are run now, on the empty tables, so that the opening reports the ones that
// fail as it always has; the indexes they make are set aside when their table loads and built
// again when a query needs them.
void MargStore::planIndexes() {
    for (const LegacyIndex& index : kIndexStatements) {
        const std::string sql(index.sql);
        if (std::string error = sqlite::exec(m_db.get(), sql); !error.empty()) {
            addProblem(
                {StoreProblem::Kind::Index, std::string(index.table), sql + " - " + error, 0});
            continue;
        }
        const TableState* table = findTable(index.table);
        m_indexes.push_back(
            {std::string(index.name), table->name, std::string(index.column), sql, true, false});
    }
    for (const OwnIndex& index : kOwnIndexes) {
        const TableState* table = findTable(index.table);
        if (table == nullptr || !table->created ||
            std::none_of(table->columns.begin(), table->columns.end(),
                         [&](const std::string& c) { return equalsIgnoreCase(c, index.column); }) ||
            std::any_of(m_indexes.begin(), m_indexes.end(), [&](const IndexPlan& plan) {
                return equalsIgnoreCase(plan.table, index.table) &&
                       equalsIgnoreCase(plan.column, index.column);
            })) {
            continue;
        }
        std::string name = "vantrel_" + lower(index.table) + "_" + lower(index.column);
        std::string sql = "CREATE INDEX IF NOT EXISTS " + quoteIdentifier(name) + " ON " +
                          quoteIdentifier(table->name) + " (" + quoteIdentifier(index.column) + ")";
        m_indexes.push_back({std::move(name), table->name, std::string(index.column),
                             std::move(sql), false, false});
    }
}

// Rows go in without indexes: building an index afterwards is one sort instead of a B-tree
// insert per row, and only the indexes a query uses are built at all.
bool MargStore::setIndexesAside(const TableState& table, std::string& error) {
    for (IndexPlan& index : m_indexes) {
        if (!index.built || index.table != table.name) {
            continue;
        }
        error = sqlite::exec(m_db.get(), "DROP INDEX " + quoteIdentifier(index.name));
        if (!error.empty()) {
            error = table.file.filename().string() + ": " + error;
            return false;
        }
        index.built = false;
    }
    return true;
}

void MargStore::ensureIndexes(std::string_view sql) {
    const std::vector<Identifier> used = identifiersFromFrom(identifiersOf(sql));
    auto names = [&](std::string_view name) {
        return std::any_of(used.begin(), used.end(),
                           [&](const Identifier& id) { return equalsIgnoreCase(id.text, name); });
    };
    for (IndexPlan& index : m_indexes) {
        if (index.built || index.failed || !names(index.table) || !names(index.column)) {
            continue;
        }
        const TableState* table = findTable(index.table);
        if (table == nullptr || !table->loaded) {
            continue;
        }
        if (std::string error = sqlite::exec(m_db.get(), index.sql); !error.empty()) {
            index.failed = true;
            addProblem({StoreProblem::Kind::Index, index.table, index.sql + " - " + error, 0});
            continue;
        }
        index.built = true;
    }
}

bool MargStore::loadTable(std::string_view name, double* loadSeconds, double* indexSeconds) {
    TableState* table = findTable(name);
    if (table == nullptr) {
        addQueryProblem("the export has no table " + std::string(name), std::string(name));
        return false;
    }
    if (table->loaded) {
        return true;
    }
    std::string error;
    auto start = std::chrono::steady_clock::now();
    if (!setIndexesAside(*table, error)) {
        addQueryProblem(error, table->name);
        return false;
    }
    if (indexSeconds != nullptr) {
        *indexSeconds = secondsSince(start);
    }
    if (!fillTable(*table, error, loadSeconds)) {
        addQueryProblem(error, table->name);
        return false;
    }
    return true;
}

bool MargStore::fillTable(TableState& table, std::string& error, double* loadSeconds) {
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<DbfTable> dbf = DbfTable::open(table.file, error);
    if (!dbf) {
        return false;
    }
    recordTableProblems(table, *dbf);
    if (!table.created) {
        error = table.file.filename().string() + " has no fields to read";
        return false;
    }
    if (!setIndexesAside(table, error)) {
        return false;
    }
    if (std::string failed = sqlite::exec(m_db.get(), "BEGIN"); !failed.empty()) {
        error = table.file.filename().string() + ": " + failed;
        return false;
    }
    ValueTally tally(*dbf);
    RowInserter inserter(m_db.get(), table.name, *dbf, tally);
    bool ok = inserter.insertAll(error);
    if (std::string failed = sqlite::exec(m_db.get(), ok ? "COMMIT" : "ROLLBACK");
        !failed.empty() && ok) {
        error = table.file.filename().string() + ": " + failed;
        ok = false;
    }
    if (loadSeconds != nullptr) {
        *loadSeconds = secondsSince(start);
    }
    if (!ok) {
        return false;
    }
    if (std::optional<StoreProblem> values = tally.problem(table.name)) {
        addProblem(std::move(*values));
    }
    table.loaded = true;
    return true;
}

bool MargStore::ensureLoaded(std::string_view sql) {
    for (const Identifier& identifier : identifiersOf(sql)) {
        if (isKeyword(identifier)) {
            continue;
        }
        TableState* table = findTable(identifier.text);
        if (table == nullptr || table->loaded) {
            continue;
        }
        std::string error;
        if (!fillTable(*table, error, nullptr)) {
            addQueryProblem(error, table->name);
            return false;
        }
    }
    return true;
}

MargStore::Prepared* MargStore::prepare(std::string_view sql, std::string& error) {
    sqlite::StatementHandle statement = sqlite::prepare(m_db.get(), sql, error);
    if (!statement) {
        return nullptr;
    }
    if (sqlite3_stmt_readonly(statement.get()) == 0) {
        error = "the export store only answers SELECT statements";
        return nullptr;
    }
    Prepared prepared;
    auto columns = std::make_shared<std::vector<std::string>>();
    const int columnCount = sqlite3_column_count(statement.get());
    for (int c = 0; c < columnCount; ++c) {
        const char* name = sqlite3_column_name(statement.get(), c);
        if (name == nullptr) {
            error = "out of memory";
            return nullptr;
        }
        columns->emplace_back(name);
        const char* declared = sqlite3_column_decltype(statement.get(), c);
        prepared.isDate.push_back(declared != nullptr &&
                                  equalsIgnoreCase(declared, kDateColumnType));
    }
    prepared.statement = std::move(statement);
    prepared.columns = std::move(columns);
    return &m_statements.emplace(std::string(sql), std::move(prepared)).first->second;
}

std::optional<QueryResult> MargStore::query(std::string_view sql,
                                            const std::vector<Param>& params) {
    if (!m_db) {
        addQueryProblem("the Marg export store is not open");
        return std::nullopt;
    }
    Prepared* prepared = nullptr;
    if (auto found = m_statements.find(sql); found != m_statements.end()) {
        prepared = &found->second;
    } else {
        // Tables load on first use and indexes are built for the first statement that can use
        // them; a statement is prepared once its tables are there.
        if (!ensureLoaded(sql)) {
            return std::nullopt;
        }
        ensureIndexes(sql);
        std::string error;
        prepared = prepare(sql, error);
        if (prepared == nullptr) {
            addQueryProblem(error);
            return std::nullopt;
        }
    }
    sqlite3_stmt* statement = prepared->statement.get();
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(statement)) {
        addQueryProblem("the query takes " +
                        std::to_string(sqlite3_bind_parameter_count(statement)) +
                        " values but was given " + std::to_string(params.size()));
        return std::nullopt;
    }

    // Whatever the outcome, the statement is left ready for its next use.
    struct Rewind {
        sqlite3_stmt* statement;

        ~Rewind() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } rewind{statement};

    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const int rc = std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    return sqlite3_bind_null(statement, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(statement, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(statement, index, v);
                } else {
                    return sqlite3_bind_text(statement, index, v.data(), static_cast<int>(v.size()),
                                             SQLITE_STATIC);
                }
            },
            params[i].value());
        if (rc != SQLITE_OK) {
            addQueryProblem("value " + std::to_string(index) +
                            " could not be given to the query: " + sqlite::lastError(m_db.get()));
            return std::nullopt;
        }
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
            case SQLITE_FLOAT: {
                // A numeric column turns a text such as "9e999" into infinity, which is no
                // amount: it comes back as text, so reading it as a number fails by name.
                const double number = sqlite3_column_double(statement, c);
                if (std::isfinite(number)) {
                    cells.push_back(Value::real(number));
                } else {
                    cells.push_back(Value::text(number > 0 ? "Inf" : number < 0 ? "-Inf" : "NaN"));
                }
                break;
            }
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
        addQueryProblem(sqlite::lastError(m_db.get()));
        return std::nullopt;
    }
    return QueryResult(prepared->columns, std::move(cells));
}

std::optional<bool> MargStore::anyNonBlank(std::string_view table, std::string_view column) {
    if (!m_db) {
        addQueryProblem("the Marg export store is not open");
        return std::nullopt;
    }
    const TableState* t = findTable(table);
    if (t == nullptr) {
        addQueryProblem("the export has no table " + std::string(table), std::string(table));
        return std::nullopt;
    }
    std::string error;
    std::unique_ptr<DbfTable> dbf = DbfTable::open(t->file, error);
    if (!dbf) {
        addQueryProblem(error, t->name);
        return std::nullopt;
    }
    recordTableProblems(*t, *dbf);
    const int field = dbf->fieldIndex(column);
    if (field < 0) {
        addQueryProblem(t->file.filename().string() + " has no field " + std::string(column),
                        t->name);
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(field);
    std::string scratch;
    const std::size_t slots = dbf->recordSlots();
    for (std::size_t record = 0; record < slots; ++record) {
        if (!dbf->isDeleted(record) &&
            !isBlankValue(*dbf, record, index, dbf->decode(record, index, scratch))) {
            return true;
        }
    }
    return false;
}

} // namespace vantrel::source
