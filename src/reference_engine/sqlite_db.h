// Thin owners of SQLite handles for the reference engine: a connection and prepared statements
// that reset themselves for reuse. Failures are reported as a false result plus the connection's
// error text; nothing here throws.
#pragma once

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
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_stmt != nullptr; }

    sqlite3_stmt* handle() const { return m_stmt; }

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
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (and with `create`, creates) the file. False with error() set on failure.
    bool open(const std::filesystem::path& file, bool create, bool readOnly = false);
    void close();

    bool isOpen() const { return m_db != nullptr; }

    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without results.
    bool exec(std::string_view sql);

    Statement prepare(std::string_view sql) const { return Statement(m_db, sql); }

    std::string error() const;

    // True when the last failure says the file cannot take writes at all (read-only, full,
    // unreadable or locked away), rather than that one statement was wrong.
    bool cannotWrite() const;

private:
    sqlite3* m_db = nullptr;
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
