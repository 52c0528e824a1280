// Thin owners of SQLite handles for the reference engine: a connection and prepared statements
// that reset themselves for reuse. Failures are reported as a false result plus the connection's
// error text; nothing here throws.
#pragma once

#include "sqlite/sqlite_handles.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::reference_engine {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);

    bool valid() const { return m_stmt != nullptr; }

    sqlite3_stmt* handle() const { return m_stmt.get(); }

    // Parameters count from 1. Text is copied by SQLite.
    Statement& bind(int index, std::int64_t value);

    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }

    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Runs to completion; true when the statement finished without error.
    bool run();
    // Clears bindings and rewinds, ready for the next use.
    void reset();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    sqlite::StatementHandle m_stmt;
};

class Database {
public:
    Database() = default;

    // Opens (and with `create`, creates) the file. False with error() set on failure.
    bool open(const std::filesystem::path& file, bool create, bool readOnly = false);
    void close();

    bool isOpen() const { return m_db != nullptr; }

    sqlite3* handle() const { return m_db.get(); }

    // Runs one or more statements without results.
    bool exec(std::string_view sql);

    Statement prepare(std::string_view sql) const { return Statement(m_db.get(), sql); }

    std::string error() const;

    // True when the last failure says the file cannot take writes at all (read-only, full,
    // unreadable or locked away), rather than that one statement was wrong.
    bool cannotWrite() const;

private:
    sqlite::DatabaseHandle m_db;
    std::string m_openError;
};

// True for the SQLite result codes that mean the file itself refuses writes.
bool fileCannotTakeWrites(int resultCode);

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return m_begun; }

    bool commit();

private:
    Database& m_db;
    bool m_begun = false;
    bool m_done = false;
};

} // namespace vantrel::reference_engine
