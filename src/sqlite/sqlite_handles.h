// Owning handles for SQLite's connection and statement objects, and checked helpers that turn
// a failed call into SQLite's own error text. Header-only, so that any layer that talks to
// SQLite can use it without linking anything of ours; nothing here throws.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::sqlite {

struct CloseDatabase {
    // close_v2: a statement still alive by mistake delays the close instead of leaking it.
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

// Owns a connection; closing it is the handle's job, on every path.
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;
// Owns a prepared statement. REQUIRES: destroyed before the connection it was prepared on.
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// SQLite's message for the connection's latest failure ("out of memory" without a connection).
inline std::string lastError(sqlite3* db) {
    return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

// Opens a connection (`file` as sqlite3_open_v2 takes it; "" is a private temporary
// database). An empty handle and `error` set when it cannot be opened.
inline DatabaseHandle openDatabase(const std::string& file, int flags, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    DatabaseHandle db(raw); // a failed open still hands back a connection to close
    if (rc != SQLITE_OK) {
        error = lastError(raw);
        return {};
    }
    return db;
}

// Runs SQL text of one or more statements whose rows, if any, are not wanted. Returns "" when
// every statement ran, else SQLite's error text.
[[nodiscard]] inline std::string exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
        return {};
    }
    std::string error = message != nullptr ? message : lastError(db);
    sqlite3_free(message);
    return error.empty() ? std::string("the statement failed") : error;
}

// Prepares the first statement of `sql`. An empty handle and `error` set when SQLite refuses
// it, and also when the text holds no statement at all (only blanks or a comment).
[[nodiscard]] inline StatementHandle
prepare(sqlite3* db, std::string_view sql, std::string& error) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    StatementHandle statement(raw);
    if (rc != SQLITE_OK) {
        error = lastError(db);
        return {};
    }
    if (!statement) {
        error = "the statement is empty";
    }
    return statement;
}

} // namespace vantrel::sqlite
