#include "engine/store/sqlite_store.h"

#include "engine/log/log.h"
#include "engine/store/move_aside.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <system_error>

namespace ct {
namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 250;  // another game process on the same folder may hold the write lock

bool isDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs one statement that needs no parameters; on failure fills `why` and says whether the file is damaged.
bool run(sqlite3* db, const char* sql, std::string& why, bool& damaged) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc == SQLITE_OK) return true;
    why = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    damaged = isDamage(rc);
    return false;
}

// First column of the first row of a pragma, as text.
bool pragmaText(sqlite3* db, const char* sql, std::string& out, std::string& why, bool& damaged) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
        sqlite3_finalize(st);
        return true;
    }
    why = sqlite3_errmsg(db);
    damaged = isDamage(rc);
    sqlite3_finalize(st);
    return false;
}

void bindText(sqlite3_stmt* st, int index, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty key or value is still text.
    sqlite3_bind_text(st, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

// The WAL and its index belong with the file they were written for.
void moveSidecars(const fs::path& file, const fs::path& movedTo) {
    std::error_code ec;
    fs::path wal = file.string() + "-wal";
    if (fs::exists(wal, ec)) fs::rename(wal, movedTo.string() + "-wal", ec);
    fs::remove(file.string() + "-shm", ec);
}

}  // namespace

SqliteStore::OpenResult SqliteStore::open(const fs::path& file) {
    std::unique_ptr<SqliteStore> store(new SqliteStore(file));
    bool damaged = false;
    std::string why = store->connect(damaged);
    if (why.empty()) return {std::move(store), {}};
    const std::string name = "settings store " + file.string();
    if (!damaged) return {nullptr, name + " cannot be opened: " + why};

    MoveAsideResult moved = moveAside(file);
    if (!moved.ok) return {nullptr, name + " is damaged (" + why + ") and " + moved.error};
    moveSidecars(file, moved.movedTo);
    log::error(name + " is damaged (" + why + "); moved it to " + moved.movedTo.string() +
               " and starting with default settings");
    why = store->connect(damaged);
    if (!why.empty()) return {nullptr, name + " cannot be created afresh: " + why};
    return {std::move(store), {}};
}

std::string SqliteStore::connect(bool& damaged) {
    damaged = false;
    std::string why;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        damaged = isDamage(rc);
        disconnect();
        return why;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    // Checks that only read come first, so a file that turns out not to be ours is moved aside unchanged.
    // Garbage is noticed by the integrity check (SQLITE_NOTADB), and so is a truncated file.
    std::string check, mode;
    bool ok = pragmaText(db_, "PRAGMA quick_check", check, why, damaged);
    if (ok && check != "ok") {
        why = "integrity check: " + check;
        damaged = true;
        ok = false;
    }
    ok = ok &&
         run(db_, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID",
             why, damaged);
    sqlite3_stmt* all = nullptr;
    if (ok && sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &all, nullptr) != SQLITE_OK) {
        // Our table name with other columns: some other program's database, not ours to read.
        why = std::string("not a settings store: ") + sqlite3_errmsg(db_);
        damaged = true;
        ok = false;
    }
    sqlite3_finalize(all);
    all = nullptr;
    ok = ok && pragmaText(db_, "PRAGMA journal_mode=WAL", mode, why, damaged) &&
         run(db_, "PRAGMA synchronous=NORMAL", why, damaged);
    if (ok && sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &all, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        ok = false;
    }
    if (!ok) {
        disconnect();
        return why;
    }
    if (mode != "wal") log::warn("settings store " + file_.string() + " runs in journal mode '" + mode + "'");

    values_ = ValueMap();
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
        std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(all, 0)));
        switch (sqlite3_column_type(all, 1)) {
            case SQLITE_INTEGER: {
                std::int64_t v = sqlite3_column_int64(all, 1);
                if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                    log::warn("settings store: ignoring \"" + key + "\", " + std::to_string(v) +
                              " does not fit a 32-bit int");
                    break;
                }
                values_.set(key, static_cast<int>(v));
                break;
            }
            case SQLITE_TEXT: {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(all, 1));
                values_.set(key,
                            std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(all, 1))));
                break;
            }
            default:
                log::warn("settings store: ignoring \"" + key + "\", its value is neither int nor text");
        }
    }
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db_);
        damaged = isDamage(rc);
        disconnect();
        return why;
    }

    if (sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", -1,
                           SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, "DELETE FROM settings WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &erase_,
                           nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        disconnect();
        return why;
    }
    if (sqlite3_db_readonly(db_, "main") == 1) {
        healthy_ = false;
        lastError_ = "settings store " + file_.string() + " is read-only: changes will not be saved";
        log::warn(lastError_);
    }
    return {};
}

void SqliteStore::disconnect() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    upsert_ = erase_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

SqliteStore::~SqliteStore() {
    if (db_ && !pending_.empty()) {
        std::string why;
        if (!savePending(why))
            log::error("settings store " + file_.string() + ": " + std::to_string(pending_.size()) +
                       " settings were not saved before closing: " + why);
    }
    disconnect();
}

std::optional<std::string> SqliteStore::findString(std::string_view key) const {
    return values_.findString(key);
}

void SqliteStore::setInt(std::string_view key, int value) {
    values_.set(key, value);
    write(key);
}

void SqliteStore::setString(std::string_view key, std::string_view value) {
    values_.set(key, std::string(value));
    write(key);
}

void SqliteStore::deleteKey(std::string_view key) {
    values_.erase(key);
    write(key);
}

void SqliteStore::write(std::string_view key) {
    std::string why;
    bool ok;
    if (pending_.empty()) {
        ok = saveOne(key, why);
    } else {
        pending_.emplace(key);
        ok = savePending(why);
    }
    if (ok) {
        onSuccess();
    } else {
        pending_.emplace(key);
        onFailure(key, why);
    }
}

bool SqliteStore::saveOne(std::string_view key, std::string& why) {
    sqlite3_stmt* st = upsert_;
    const SettingValue* v = values_.get(key);
    if (!v) {
        st = erase_;
    } else if (const int* i = std::get_if<int>(v)) {
        sqlite3_bind_int(st, 2, *i);
    } else {
        bindText(st, 2, std::get<std::string>(*v));
    }
    bindText(st, 1, key);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) why = sqlite3_errmsg(db_);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE;
}

bool SqliteStore::savePending(std::string& why) {
    bool damaged = false;
    if (!run(db_, "BEGIN IMMEDIATE", why, damaged)) return false;
    bool ok = true;
    for (const std::string& key : pending_) {
        if (!saveOne(key, why)) {
            ok = false;
            break;
        }
    }
    if (ok) ok = run(db_, "COMMIT", why, damaged);
    if (!ok) {
        std::string ignored;
        if (!sqlite3_get_autocommit(db_)) run(db_, "ROLLBACK", ignored, damaged);
        return false;
    }
    pending_.clear();
    return true;
}

void SqliteStore::onFailure(std::string_view key, const std::string& why) {
    healthy_ = false;
    lastError_ = "settings store " + file_.string() + ": could not save \"" + std::string(key) + "\": " + why;
    // Once per run of failures: a full disk would otherwise log every tap.
    if (failedWrites_++ == 0) log::error(lastError_ + " (kept in memory; retried with the next write)");
}

void SqliteStore::onSuccess() {
    if (failedWrites_ > 0) {
        log::info("settings store " + file_.string() + " saves again after " + std::to_string(failedWrites_) +
                  " failed writes");
    }
    failedWrites_ = 0;
    healthy_ = true;
    lastError_.clear();
}

}  // namespace ct
