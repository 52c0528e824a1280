/*
 * Wraps a SQLite connection, its prepared statements and a write transaction so that every failure
 * comes back as false or a result code, never as an exception. A Statement is prepared once, then
 * bound, stepped and reset with its bindings cleared, so one object serves call after call.
 * Database opens the file with a busy timeout and extended result codes, which cannotWrite reads
 * to tell a file that refuses all writes from one bad statement. Transaction takes the write lock
 * when built and rolls back when destroyed unless commit succeeded.
 */
#include "reference_engine/sqlite_db.h"

#include <utility>

namespace vantrel::reference_engine {

// On failure m_stmt stays empty, so valid() is false and step() answers SQLITE_MISUSE; any raw
// handle left behind is finalized instead of leaked.
Statement::Statement(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    // A statement the engine keeps for its life: persistent, so SQLite plans for reuse.
    if (db != nullptr &&
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &raw, nullptr) == SQLITE_OK) {
        m_stmt.reset(raw);
    } else {
        sqlite3_finalize(raw);
    }
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_stmt.get(), index, value);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    sqlite3_bind_double(m_stmt.get(), index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text64(m_stmt.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view may die right after the
    // bind.
    sqlite3_bind_blob64(m_stmt.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(m_stmt.get(), index);
    return *this;
}

int Statement::step() {
    // An unprepared statement reports SQLITE_MISUSE, so run() on it returns false rather than
    // touching a null handle.
    return m_stmt == nullptr ? SQLITE_MISUSE : sqlite3_step(m_stmt.get());
}

// Result rows are stepped past and dropped; the reset runs on success and failure alike, so a
// failed run never leaves the statement mid-step or holding old bindings.
bool Statement::run() {
    int rc = step();
    while (rc == SQLITE_ROW) {
        rc = step();
    }
    const bool ok = rc == SQLITE_DONE;
    reset();
    return ok;
}

void Statement::reset() {
    if (m_stmt != nullptr) {
        sqlite3_reset(m_stmt.get());
        sqlite3_clear_bindings(m_stmt.get());
    }
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt.get(), column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt.get(), column);
}

std::string Statement::text(int column) const {
    // Read as blob bytes with their count, so embedded NUL bytes survive and no text conversion
    // happens; a NULL column gives an empty string.
    const void* bytes = sqlite3_column_blob(m_stmt.get(), column);
    const int size = sqlite3_column_bytes(m_stmt.get(), column);
    return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

bool Database::open(const std::filesystem::path& file, bool create, bool readOnly) {
    // Any connection already held is closed first; `create` is ignored for a read-only open.
    close();
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) {
        flags |= SQLITE_OPEN_CREATE;
    }
    m_db = sqlite::openDatabase(file.string(), flags, m_openError);
    if (!m_db) {
        return false;
    }
    // Waits up to 5000 ms for another connection's lock before a call fails as busy; extended
    // codes let cannotWrite see subcodes such as an I/O write error.
    sqlite3_busy_timeout(m_db.get(), 5000);
    sqlite3_extended_result_codes(m_db.get(), 1);
    return true;
}

void Database::close() {
    m_db.reset();
}

bool Database::exec(std::string_view sql) {
    return m_db != nullptr && sqlite::exec(m_db.get(), std::string(sql)).empty();
}

std::string Database::error() const {
    return m_db != nullptr ? sqlite::lastError(m_db.get()) : m_openError;
}

bool Database::cannotWrite() const {
    // Reads the connection's last extended code, so it means something only right after a failed
    // call.
    return m_db != nullptr && fileCannotTakeWrites(sqlite3_extended_errcode(m_db.get()));
}

bool fileCannotTakeWrites(int resultCode) {
    // Keeping the low byte turns an extended code into its primary one, so any SQLITE_IOERR
    // subcode matches SQLITE_IOERR.
    switch (resultCode & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

Transaction::Transaction(Database& db) : m_db(db) {
    // IMMEDIATE takes the write lock now, so a locked or read-only file fails here, after the busy
    // timeout, and begun() reports it before any record is written.
    m_begun = m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (m_begun && !m_done) {
        m_db.exec("ROLLBACK");
    }
}

bool Transaction::commit() {
    if (!m_begun || m_done) {
        return false;
    }
    // A failed COMMIT leaves m_done false, so the destructor still rolls the transaction back.
    m_done = m_db.exec("COMMIT");
    return m_done;
}

} // namespace vantrel::reference_engine
