// The Marg export store: the folder of dBASE tables the exporter writes, loaded into an
// embedded SQLite database that answers the importers' SELECTs.
//
// - Nothing is written into the export folder: the database is a private temporary file
//   (under TMPDIR) that disappears when the store closes or is opened again.
// - Tables are loaded on first use: opening a folder reads only the table headers, so
//   reading the company name from `support` is quick however large `dis` is.
// - Text columns compare without regard to case (COLLATE NOCASE); dates are stored as
//   "YYYY-MM-DD" so that they compare as dates; blank C values are "" and blank or
//   unreadable numbers and dates are NULL (see source/dbf_reader.h for how each type reads).
// - Values are bound parameters, never spliced into SQL text.
// - A failed query yields no result (std::nullopt), never an empty one, and appends
//   "Error : <description>_" to the store error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel::source {

// One value of a query result.
class Value {
public:
    enum class Kind { Null, Integer, Real, Text, Date };

    Value() = default;
    static Value integer(std::int64_t v);
    static Value real(double v);
    static Value text(std::string v);
    static Value date(std::string isoDate); // "YYYY-MM-DD"

    Kind kind() const { return m_kind; }

    bool isNull() const { return m_kind == Kind::Null; }

    bool isNumber() const { return m_kind == Kind::Integer || m_kind == Kind::Real; }

    double number() const; // 0 for null; a text's leading number, as SQLite reads it

    const std::string& textValue() const { return m_text; } // Text and Date kinds

private:
    Kind m_kind = Kind::Null;
    std::int64_t m_integer = 0;
    double m_real = 0;
    std::string m_text;
};

// "" for null, else the value as text: numbers in decimal text ("0" for zero, "12.5"),
// dates as "YYYY-MM-DD", text unchanged.
std::string columnText(const Value& value);
// columnText with leading and trailing blanks removed.
std::string columnTextTrimmed(const Value& value);

// A forward-readable snapshot of a query's rows. Column names match without regard to case.
class QueryResult {
public:
    QueryResult(std::vector<std::string> columns, std::vector<Value> cells);
    // Results of one prepared statement share its column names.
    QueryResult(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> cells);

    const std::vector<std::string>& columns() const { return *m_columns; }

    std::size_t rowCount() const {
        return m_columns->empty() ? 0 : m_cells.size() / m_columns->size();
    }

    bool empty() const { return rowCount() == 0; }

    bool fieldExists(std::string_view column) const { return columnIndex(column) >= 0; }

    int columnIndex(std::string_view column) const; // first match, -1 when absent

    const Value& at(std::size_t row, std::size_t column) const; // REQUIRES: in range
    // The value of a named column. Throws std::out_of_range naming the column when the
    // result has no such column (callers that read optional columns ask fieldExists first).
    const Value& at(std::size_t row, std::string_view column) const;
    std::string text(std::size_t row, std::string_view column) const; // columnText
    std::string trimmedText(std::string_view column,
                            std::size_t row = 0) const; // columnTextTrimmed

private:
    std::shared_ptr<const std::vector<std::string>> m_columns;
    std::vector<Value> m_cells;
};

// The trimmed text of column "O_" + the lower-cased code in `row`, or "0" when the result
// has no such column (older exports lack some material-centre columns).
std::string optionalColumnText(const QueryResult& result, std::size_t row, std::string_view code);

// A bound parameter: null, a whole number, a number or a text. Dates are bound as
// "YYYY-MM-DD" text (see isoDate).
class Param {
public:
    using Holder = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

    Param(std::nullptr_t) : m_value(nullptr) {}

    Param(int v) : m_value(std::int64_t{v}) {}

    Param(long v) : m_value(std::int64_t{v}) {}

    Param(long long v) : m_value(static_cast<std::int64_t>(v)) {}

    Param(double v) : m_value(v) {}

    Param(const char* v) : m_value(std::string(v)) {}

    Param(std::string_view v) : m_value(std::string(v)) {}

    Param(std::string v) : m_value(std::move(v)) {}

    const Holder& value() const { return m_value; }

private:
    Holder m_value;
};

std::string isoDate(int year, int month, int day);

class MargStore {
public:
    MargStore();
    ~MargStore();
    MargStore(const MargStore&) = delete;
    MargStore& operator=(const MargStore&) = delete;

    // Opens the export folder (replacing any earlier opening) and runs the index statements.
    // On failure appends "Error in OpenDBCon: <description>_" to `errorText` and returns
    // false; a failing index statement appends "Error creating index: <statement> - <description>_"
    // to `errorText` and is skipped.
    bool open(const std::filesystem::path& folder, std::string& errorText);
    void close();
    bool isOpen() const;

    const std::filesystem::path& folder() const { return m_folder; }

    // Runs one SELECT with `params` bound to its "?" placeholders, in order. Loads the tables
    // it names first. No result when the store is closed or the query fails (then the store
    // error text gains an entry).
    std::optional<QueryResult> query(std::string_view sql, const std::vector<Param>& params = {});

    // Failed queries since the program started, each "Error : <description>_". Opening the
    // store again keeps it: the conversion log appends it when the log file is written.
    const std::string& errorText() const { return m_errorText; }

    // True when the export folder holds the table (names match without regard to case).
    bool hasTable(std::string_view table) const;
    // The table's file, or an empty path when the folder lacks it.
    std::filesystem::path tableFile(std::string_view table) const;
    // Live rows of the table counted from its file without loading it; nullopt when the
    // table is missing or unreadable (then `error` says why).
    std::optional<std::size_t> sourceRowCount(std::string_view table,
                                              std::string* error = nullptr) const;

    // Loads one table now (normally done on first use). `loadSeconds`/`indexSeconds`, when
    // given, receive the time spent inserting rows and rebuilding the table's indexes.
    // Returns false and appends to the store error text when the file cannot be read.
    bool loadTable(std::string_view table,
                   double* loadSeconds = nullptr,
                   double* indexSeconds = nullptr);

    // Problems met while loading tables that did not stop the load (a memo file missing,
    // a record count higher than the file holds), one sentence each.
    const std::vector<std::string>& loadWarnings() const { return m_loadWarnings; }

private:
    // A statement prepared once and kept for the program's life, with what every result of it
    // shares.
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        std::shared_ptr<const std::vector<std::string>> columns;
        std::vector<bool> isDate;
        bool tablesLoaded = false; // every table the statement names has been loaded
    };

    struct TableState {
        std::string name; // as SQLite knows it: the file's stem
        std::filesystem::path file;
        bool created = false; // schema exists
        bool loaded = false;
        std::vector<std::string> columns;
    };

    TableState* findTable(std::string_view name);
    const TableState* findTable(std::string_view name) const;
    bool createSchema(TableState& table, std::string& error);
    void createIndexes(std::string& errorText);
    bool ensureLoaded(std::string_view sql);
    bool
    fillTable(TableState& table, std::string& error, double* loadSeconds, double* indexSeconds);
    Prepared* prepare(std::string_view sql, std::string& error);
    bool exec(const std::string& sql, std::string& error);
    void addQueryError(std::string_view description);

    std::filesystem::path m_folder;
    sqlite3* m_db = nullptr;
    std::vector<TableState> m_tables;
    std::map<std::string, Prepared, std::less<>> m_statements;
    std::string m_errorText;
    std::vector<std::string> m_loadWarnings;
};

} // namespace vantrel::source
