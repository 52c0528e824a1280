// The Marg export store: the folder of dBASE tables the exporter writes, loaded into an
// embedded SQLite database that answers the importers' SELECTs.
//
// - Nothing is written into the export folder: the database is a private temporary file
//   (under TMPDIR) that disappears when the store closes or is opened again.
// - Tables are loaded on first use: opening a folder reads only the table headers, so
//   reading the company name from `support` is quick however large `dis` is.
// - Text columns compare without regard to case (COLLATE NOCASE); dates are stored as
//   "YYYY-MM-DD" so that they compare as dates; blank C values are "", blank numbers and
//   dates are NULL (see source/dbf_reader.h for how each type reads).
// - A number the reader cannot read ("34A114.63" in an N field) keeps its text, trimmed, so
//   an importer reading it as a number fails for that record and quotes it; it never reads
//   as 0. A date or logical value that cannot be read is NULL: a text there would compare
//   with real dates in a date range. Either way the table gets one problem of kind Value.
// - Indexes are built when a query first filters, joins or sorts on their column, not when
//   a table loads.
// - Values are bound parameters, never spliced into SQL text.
// - Whatever goes wrong is kept as a StoreProblem (problems()); a failed query yields no
//   result (std::nullopt), never an empty one.
#pragma once

#include "sqlite/sqlite_handles.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::source {

class DbfTable;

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

    // Integer and Real kinds: the number. Null: 0 (a blank number). Text and Date: the number
    // the whole text spells, blanks around it allowed, 0 for a blank text, and NaN for any
    // other text: a number field keeps a value the export wrote wrongly as its text
    // ("34A114.63"), and NaN (std::isnan) tells a caller so instead of passing for 0.
    double number() const;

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
// The number in a cell as Value::number reads it (0 for a null or a blank). Throws
// rules::ValueError naming "<table>.<column>" and the text when the cell holds a text that is no
// number (a value the reader could not read keeps its text for this), so the record it belongs
// to fails instead of taking a zero.
double cellNumber(const Value& value, std::string_view table, std::string_view column);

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

// Something the store could not do, or something wrong with the export it had to work around.
struct StoreProblem {
    enum class Kind {
        Open,  // the folder cannot be read as an export; the store is not open
        Index, // an index statement failed; queries still answer, perhaps slower
        Query, // a query or question had no answer (its result is std::nullopt)
        Table, // a table's file is damaged, ambiguous or unreadable: records or values are lost
        Value, // values that are not what their field holds (see the header comment)
    };

    Kind kind = Kind::Query;
    std::string table;       // the table as the export names its file's stem; "" for the store
    std::string description; // what is wrong, in words a user understands; for Index the
                             // statement, " - ", then SQLite's reason
    std::size_t records = 0; // records affected; 0 when it cannot be told

    friend bool operator==(const StoreProblem&, const StoreProblem&) = default;
};

class MargStore {
public:
    MargStore();
    ~MargStore();
    MargStore(const MargStore&) = delete;
    MargStore& operator=(const MargStore&) = delete;

    // Opens the export folder (replacing any earlier opening): reads each table's header and
    // runs the index statements. Returns false, with a problem of kind Open, when the folder
    // cannot be read or holds no table. Each failing index statement is a problem of kind
    // Index and is skipped; each table file that cannot be read, or that shares its name but
    // for case with another (the first in name order is read), a problem of kind Table.
    bool open(const std::filesystem::path& folder);
    void close();
    bool isOpen() const;

    const std::filesystem::path& folder() const { return m_folder; }

    // Runs one SELECT with `params` bound to its "?" placeholders, in order. Loads the tables
    // it names first, and builds the indexes its conditions and order can use. No result when
    // the store is closed or the query fails (then a problem of kind Query says why).
    std::optional<QueryResult> query(std::string_view sql, const std::vector<Param>& params = {});

    // Whether any live record of the table has a non-blank value in the column, answered from
    // the file without loading the table into the database. Blank as a query would see it: a
    // null, or a text of spaces only. std::nullopt, with a problem of kind Query, when the
    // store is closed, the table is missing or unreadable, or it has no such column.
    std::optional<bool> anyNonBlank(std::string_view table, std::string_view column);

    // Every problem since the store was made, in the order met; opening it again keeps them.
    // A table's own problems (kinds Table and Value) are recorded once per opening, the first
    // time its file is read through (loaded, counted or scanned).
    const std::vector<StoreProblem>& problems() const { return m_problems; }

    // The description of the most recent failed query or question ("" when none has failed).
    std::string_view lastQueryError() const { return m_lastQueryError; }

    // True when the export folder holds the table (names match without regard to case).
    bool hasTable(std::string_view table) const;
    // The table's file, or an empty path when the folder lacks it.
    std::filesystem::path tableFile(std::string_view table) const;
    // Live rows of the table counted from its file without loading it; nullopt when the
    // table is missing or unreadable (then `error` says why). Records the table's problems.
    std::optional<std::size_t> sourceRowCount(std::string_view table,
                                              std::string* error = nullptr) const;

    // Loads one table now (normally done on first use). `loadSeconds`/`indexSeconds`, when
    // given, receive the time spent inserting rows and setting the table's indexes aside
    // (each is rebuilt when a query first needs it). Returns false, with a problem of kind
    // Query, when the file cannot be read.
    bool loadTable(std::string_view table,
                   double* loadSeconds = nullptr,
                   double* indexSeconds = nullptr);

private:
    // A statement prepared once and kept while the store is open, with what every result of
    // it shares.
    struct Prepared {
        sqlite::StatementHandle statement;
        std::shared_ptr<const std::vector<std::string>> columns;
        std::vector<bool> isDate;
    };

    struct TableState {
        std::string name; // as SQLite knows it: the file's stem
        std::filesystem::path file;
        bool created = false; // schema exists
        bool loaded = false;
        // The file's own problems have been recorded. Mutable: counting a table's rows
        // records them too, and that answers without changing the store.
        mutable bool problemsRecorded = false;
        std::vector<std::string> columns;
    };

    // An index the importers' look-ups use, built when a query first needs it.
    struct IndexPlan {
        std::string name;
        std::string table;
        std::string column;
        std::string sql;
        bool built = false;  // exists in the database now
        bool failed = false; // its statement failed; not tried again
    };

    TableState* findTable(std::string_view name);
    const TableState* findTable(std::string_view name) const;
    void addTables(const std::vector<std::filesystem::path>& files);
    bool createSchema(TableState& table, std::string& error);
    void planIndexes();
    bool ensureLoaded(std::string_view sql);
    void ensureIndexes(std::string_view sql);
    bool setIndexesAside(const TableState& table, std::string& error);
    bool fillTable(TableState& table, std::string& error, double* loadSeconds);
    Prepared* prepare(std::string_view sql, std::string& error);
    void recordTableProblems(const TableState& table, const DbfTable& dbf) const;
    void addProblem(StoreProblem problem) const;
    void addQueryProblem(std::string description, std::string table = {});

    std::filesystem::path m_folder;
    sqlite::DatabaseHandle m_db;
    std::vector<TableState> m_tables;
    std::vector<IndexPlan> m_indexes;
    std::map<std::string, Prepared, std::less<>> m_statements;
    // Mutable with TableState::problemsRecorded: a look at a file records what it found.
    mutable std::vector<StoreProblem> m_problems;
    std::string m_lastQueryError;
};

} // namespace vantrel::source
