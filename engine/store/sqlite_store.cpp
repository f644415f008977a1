#include "engine/store/sqlite_store.h"

#include "engine/log/log.h"
#include "engine/store/move_aside.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace ct {
namespace fs = std::filesystem;

namespace {

// Off the main thread, so waiting out another program that holds the file costs no frame.
constexpr int kBusyTimeoutMs = 1000;
// WAL pages after which the writer checkpoints once it is idle (SQLite's own automatic threshold).
constexpr int kCheckpointPages = 1000;
// As SQLite keeps it in sqlite_schema; an earlier build made exactly this table and nothing else.
constexpr const char* kTableSql = "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

bool isDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// SQLite's integrity messages span lines; ours are one line each.
std::string oneLine(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += "; ";
        gap = false;
        out += c;
    }
    return out;
}

struct Failure {
    std::string why;
    bool damaged = false;
};

// Runs one statement that needs no parameters.
bool run(sqlite3* db, const char* sql, Failure& f) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc == SQLITE_OK) return true;
    f.why = oneLine(err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    f.damaged = isDamage(rc);
    return false;
}

// The first column of each row of `sql`, as text.
bool column(sqlite3* db, const char* sql, std::vector<std::string>& out, Failure& f) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) return true;
    f.why = oneLine(sqlite3_errmsg(db));
    f.damaged = isDamage(rc);
    return false;
}

bool pragmaInt(sqlite3* db, const char* sql, long long& out, Failure& f) {
    std::vector<std::string> rows;
    if (!column(db, sql, rows, f)) return false;
    out = rows.empty() ? 0 : std::stoll(rows[0]);
    return true;
}

void bindText(sqlite3_stmt* st, int index, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty key or value is still text.
    sqlite3_bind_text(st, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

// Adds the current row (key, value) of `st` to `out`; values that are not a 32-bit int or text are skipped.
void takeRow(sqlite3_stmt* st, ValueMap& out) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_column_int64(st, 1);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                log::warn("settings store: ignoring \"" + key + "\", " + std::to_string(v) +
                          " does not fit a 32-bit int");
                return;
            }
            out.set(key, static_cast<int>(v));
            return;
        }
        case SQLITE_TEXT: {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            out.set(key, std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 1))));
            return;
        }
        default:
            log::warn("settings store: ignoring \"" + key + "\", its value is neither int nor text");
    }
}

// Reads rows of `sql` into `out` until the end or the first error; returns the final result code.
int readRows(sqlite3* db, const char* sql, ValueMap& out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        takeRow(st, out);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

// A key strictly between `lo` and `hi` (nullopt: above every key), in SQLite's byte order, or nullopt
// when none is short enough to try. Keys are read as base-256 fractions and averaged.
std::optional<std::string> between(const std::string& lo, const std::optional<std::string>& hi) {
    const std::size_t n = std::max(lo.size(), hi ? hi->size() : 0) + 1;
    if (n > 256) return std::nullopt;
    std::vector<unsigned> sum(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        unsigned a = i < lo.size() ? static_cast<unsigned char>(lo[i]) : 0;
        unsigned b = hi ? (i < hi->size() ? static_cast<unsigned char>((*hi)[i]) : 0) : 0xff;
        sum[i + 1] += a + b;
        sum[i] += sum[i + 1] >> 8;
        sum[i + 1] &= 0xff;
    }
    std::string mid(n, '\0');
    unsigned carry = sum[0];
    for (std::size_t i = 0; i < n; ++i) {
        unsigned v = (carry << 8) | sum[i + 1];
        mid[i] = static_cast<char>(v >> 1);
        carry = v & 1;
    }
    while (mid.size() > lo.size() + 1 && mid.back() == '\0') mid.pop_back();
    if (!(lo < mid) || (hi && !(mid < *hi))) return std::nullopt;
    return mid;
}

// Reads every row it can from a damaged table. A read that meets an unreadable page stops there;
// the gap after it is searched by seeking to keys in the middle of it, and each seek that lands on
// a readable page reads on from there in both directions, so the rows of every page that can still
// be reached from the table's root are found. Bounded: a table torn everywhere costs no more than
// a few thousand seeks.
class Salvage {
public:
    explicit Salvage(sqlite3* db) {
        // Lets SQLite read a file shorter than its header says (pages past the end read as damaged);
        // this connection only reads, and the file is moved aside after.
        Failure ignored;
        run(db, "PRAGMA writable_schema=ON", ignored);
        sqlite3_prepare_v2(db, "SELECT key, value FROM settings WHERE key >= ?1 ORDER BY key", -1, &up_,
                           nullptr);
        sqlite3_prepare_v2(db, "SELECT key, value FROM settings WHERE key < ?1 ORDER BY key DESC", -1, &down_,
                           nullptr);
    }
    ~Salvage() {
        sqlite3_finalize(up_);
        sqlite3_finalize(down_);
    }
    Salvage(const Salvage&) = delete;
    Salvage& operator=(const Salvage&) = delete;

    ValueMap rows() {
        if (!up_ || !down_) return {};
        Run r = read(up_, "", std::nullopt, std::nullopt);
        if (r.stopped) search(r.last.value_or(""), std::nullopt);
        return std::move(rows_);
    }

private:
    struct Run {
        bool started = false;             // the seek itself read
        bool stopped = false;             // ended on an unreadable page
        std::optional<std::string> last;  // the last key read
    };

    // Reads from `from` (up or down) until the end, an error, or a key at or past `limit`.
    Run read(sqlite3_stmt* st, const std::string& from, const std::optional<std::string>& lo,
             const std::optional<std::string>& hi) {
        Run r;
        bindText(st, 1, from);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            r.started = true;
            if ((hi && key >= *hi) || (lo && key <= *lo)) break;
            takeRow(st, rows_);
            r.last = std::move(key);
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) r.stopped = true;
        if (rc == SQLITE_DONE) r.started = true;
        sqlite3_reset(st);
        return r;
    }

    // Rows strictly between `lo` (read) and `hi` (read, or nullopt: the end), past unreadable pages.
    void search(const std::string& lo, const std::optional<std::string>& hi) {
        if (seeks_ >= kMaxSeeks) return;
        std::optional<std::string> mid = between(lo, hi);
        if (!mid) return;
        ++seeks_;
        Run up = read(up_, *mid, lo, hi);
        if (!up.started) {  // on an unreadable page: the rows are on either side of it
            search(*mid, hi);
            search(lo, *mid);
            return;
        }
        if (up.stopped) search(up.last.value_or(*mid), hi);
        Run down = read(down_, *mid, lo, hi);
        if (down.stopped) search(lo, down.last.value_or(*mid));
    }

    static constexpr int kMaxSeeks = 4096;
    sqlite3_stmt* up_ = nullptr;
    sqlite3_stmt* down_ = nullptr;
    ValueMap rows_;
    int seeks_ = 0;
};

ValueMap salvage(sqlite3* db) {
    return Salvage(db).rows();
}

// A file cut inside a page (a partial copy, a full disk) reads that page's missing tail as zeros, and
// rows crossing the cut would come back with their values' tails zeroed. Salvage then reads from a
// copy cut back to whole pages (its WAL beside it), so what is kept is what was written.
ValueMap salvageWholePages(sqlite3* db, const fs::path& file) {
    long long pageSize = 0;
    Failure ignored;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || !pragmaInt(db, "PRAGMA page_size", pageSize, ignored) || pageSize <= 0 ||
        size % std::uintmax_t(pageSize) == 0)
        return salvage(db);
    const fs::path copy = file.string() + ".salvage-" + std::to_string(::getpid());
    const fs::path wal = file.string() + "-wal";
    ValueMap rows;
    if (fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec) && !ec) {
        fs::resize_file(copy, size - size % std::uintmax_t(pageSize), ec);
        if (!ec && fs::exists(wal, ec))
            fs::copy_file(wal, copy.string() + "-wal", fs::copy_options::overwrite_existing, ec);
        sqlite3* c = nullptr;
        if (!ec && sqlite3_open_v2(copy.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            rows = salvage(c);
        sqlite3_close(c);
    }
    for (const char* tail : {"", "-wal", "-shm"}) fs::remove(copy.string() + tail, ec);
    return rows;
}

enum class Kind { New, Ours, Unstamped, Foreign, Newer };

// What the open file is, from reads alone.
bool identify(sqlite3* db, Kind& kind, std::string& detail, Failure& f) {
    long long appId = 0, format = 0;
    std::vector<std::string> tables;
    if (!pragmaInt(db, "PRAGMA application_id", appId, f) ||
        !pragmaInt(db, "PRAGMA user_version", format, f) ||
        !column(db, "SELECT type || ' ' || name || char(10) || coalesce(sql, '') FROM sqlite_schema", tables,
                f))
        return false;
    bool ourTable = false;
    std::vector<std::string> others;
    for (const std::string& t : tables) {
        const auto nl = t.find('\n');
        if (t.substr(0, nl) == "table settings" && t.substr(nl + 1) == kTableSql)
            ourTable = true;
        else
            others.push_back(t.substr(0, nl));
    }
    if (appId == SqliteStore::kApplicationId) {
        kind = format > SqliteStore::kFormat ? Kind::Newer : Kind::Ours;
        detail = "format " + std::to_string(format) + ", this build reads up to " +
                 std::to_string(SqliteStore::kFormat);
        return true;
    }
    if (appId == 0 && format == 0 && others.empty()) {
        kind = ourTable ? Kind::Unstamped : Kind::New;
        return true;
    }
    kind = Kind::Foreign;
    if (appId != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08llx", static_cast<unsigned long long>(appId) & 0xffffffffULL);
        detail = std::string("application id ") + hex;
    } else {
        detail = "holds " +
                 (others.empty() ? std::string("user_version ") + std::to_string(format) : std::string());
        for (std::size_t i = 0; i < others.size() && i < 4; ++i) detail += (i ? ", " : "") + others[i];
        if (others.size() > 4) detail += ", ...";
    }
    return true;
}

// The WAL belongs with the file it was written for; the index is rebuilt from it.
void moveSidecars(const fs::path& file, const fs::path& movedTo) {
    std::error_code ec;
    fs::path wal = file.string() + "-wal";
    if (fs::exists(wal, ec)) fs::rename(wal, movedTo.string() + "-wal", ec);
    fs::remove(file.string() + "-shm", ec);
}

bool emptyFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && fs::file_size(p, ec) == 0;
}

}  // namespace

struct SqliteStore::Connected {
    std::string refused;  // not ours: leave it alone
    Failure failure;      // could not open, or damaged (failure.damaged)
    ValueMap salvaged;    // when damaged: what still reads
    bool ok() const { return refused.empty() && failure.why.empty(); }
};

SqliteStore::OpenResult SqliteStore::open(const fs::path& file) {
    const std::string name = "settings store " + file.string();
    const fs::path wal = file.string() + "-wal", shm = file.string() + "-shm";
    std::error_code ec;
    const bool hadWal = fs::exists(wal, ec), hadShm = fs::exists(shm, ec);
    const bool wasEmpty = emptyFile(file) && !hadWal;
    std::unique_ptr<SqliteStore> store(new SqliteStore(file));
    Connected c = store->connect();
    const bool damaged = c.failure.damaged;
    if (!c.refused.empty()) {
        // Looking into a WAL-mode database creates its side files: take away the ones that were not there.
        if (!hadWal) fs::remove(wal, ec);
        if (!hadShm) fs::remove(shm, ec);
        return {nullptr, name + " " + c.refused};
    }
    if (!c.failure.why.empty() && !c.failure.damaged)
        return {nullptr, name + " cannot be opened: " + c.failure.why};
    if (c.failure.damaged) {
        MoveAsideResult moved = moveAside(file);
        if (!moved.ok) return {nullptr, name + " is damaged (" + c.failure.why + ") and " + moved.error};
        moveSidecars(file, moved.movedTo);
        const Failure damage = c.failure;
        ValueMap kept = std::move(c.salvaged);
        c = store->connect();
        if (!c.ok()) return {nullptr, name + " cannot be created afresh: " + c.refused + c.failure.why};
        log::error(name + " was damaged (" + damage.why + "); moved it to " + moved.movedTo.string() +
                   " and kept the " + std::to_string(kept.size()) + " settings that could still be read");
        store->values_ = std::move(kept);
    } else if (wasEmpty) {
        log::warn(name +
                  " was an empty file (a first start that stopped before saving); taken as a new store");
    }
    store->writer_ = std::thread(&SqliteStore::writerLoop, store.get());
    if (damaged) {  // what was kept goes to the disk before the game starts
        for (const auto& [key, value] : store->values_.all()) store->queue(key);
        store->flush();
    }
    return {std::move(store), {}};
}

SqliteStore::Connected SqliteStore::connect() {
    Connected c;
    Failure& f = c.failure;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        f.why = oneLine(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        f.damaged = isDamage(rc);
        disconnect();
        return c;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Until the file is known to be ours and sound, closing must not checkpoint anything into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    Kind kind = Kind::New;
    std::string detail;
    bool ok = identify(db_, kind, detail, f);
    if (ok && kind == Kind::Foreign) {
        c.refused = "is another program's SQLite database (" + detail +
                    "); left it untouched: move it away or choose another --data-dir";
    } else if (ok && kind == Kind::Newer) {
        c.refused = "was written by a newer version of the game (" + detail +
                    "); left it untouched: run that version, or choose another --data-dir";
    }
    if (!c.refused.empty()) {
        disconnect();
        return c;
    }

    // Checked before anything is written to it: a damaged file is moved aside as it was found.
    std::vector<std::string> check;
    if (ok && kind != Kind::New) ok = column(db_, "PRAGMA quick_check", check, f);
    if (ok && kind != Kind::New && (check.empty() || check[0] != "ok")) {
        std::string all;
        for (const std::string& line : check) all += (all.empty() ? "" : "; ") + line;
        f.why = "integrity check: " + oneLine(all);
        f.damaged = true;
        ok = false;
    }
    // The stamp and the table in one transaction: a kill during the first start leaves an empty file.
    const std::string stamp = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                              "; PRAGMA user_version=" + std::to_string(kFormat) + ";";
    if (ok && kind == Kind::New)
        ok = run(db_, ("BEGIN IMMEDIATE; " + stamp + " " + kTableSql + "; COMMIT").c_str(), f);
    else if (ok && kind == Kind::Unstamped)
        ok = run(db_, ("BEGIN IMMEDIATE; " + stamp + " COMMIT").c_str(), f);
    std::vector<std::string> mode;
    ok = ok && column(db_, "PRAGMA journal_mode=WAL", mode, f) && run(db_, "PRAGMA synchronous=FULL", f) &&
         run(db_, "PRAGMA wal_autocheckpoint=0", f);
    if (ok && (mode.empty() || mode[0] != "wal"))
        log::warn("settings store " + file_.string() + " runs in journal mode '" +
                  (mode.empty() ? "" : mode[0]) + "'");

    if (ok) {
        values_ = ValueMap();
        rc = readRows(db_, "SELECT key, value FROM settings", values_);
        if (rc != SQLITE_DONE) {
            f.why = oneLine(sqlite3_errmsg(db_));
            f.damaged = isDamage(rc);
            ok = false;
        }
    }
    if (!ok && f.damaged) c.salvaged = salvageWholePages(db_, file_);
    if (ok && (sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", -1,
                                  SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) != SQLITE_OK ||
               sqlite3_prepare_v3(db_, "DELETE FROM settings WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                  &erase_, nullptr) != SQLITE_OK)) {
        f.why = oneLine(sqlite3_errmsg(db_));
        ok = false;
    }
    if (!ok) {
        disconnect();
        return c;
    }
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<SqliteStore*>(self)->walPages_ = pages;
            return SQLITE_OK;
        },
        this);
    if (sqlite3_db_readonly(db_, "main") == 1)
        log::warn("settings store " + file_.string() + " is read-only: changes will not be saved");
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);  // a clean close folds the WAL in
    return c;
}

void SqliteStore::disconnect() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    upsert_ = erase_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

std::optional<ValueMap> SqliteStore::readSnapshot(const fs::path& file, std::string& why) {
    std::error_code ec;
    if (!fs::exists(file, ec) || emptyFile(file)) return ValueMap();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Failure f;
    Kind kind = Kind::New;
    std::string detail;
    std::optional<ValueMap> rows;
    if (rc != SQLITE_OK) {
        f.why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    } else {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (identify(db, kind, detail, f)) {
            if (kind == Kind::New) {
                rows.emplace();
            } else if (kind == Kind::Ours || kind == Kind::Unstamped) {
                rows.emplace();
                if (readRows(db, "SELECT key, value FROM settings", *rows) != SQLITE_DONE) {
                    f.why = sqlite3_errmsg(db);
                    rows.reset();
                }
            } else {
                f.why = "not a settings store of this game (" + detail + ")";
            }
        }
    }
    if (db) sqlite3_close(db);
    if (!rows) why = "settings store " + file.string() + " cannot be read: " + oneLine(f.why);
    return rows;
}

SqliteStore::~SqliteStore() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        writer_.join();
        if (unsaved_ > 0)
            log::error("closed with " + std::to_string(unsaved_) +
                       (unsaved_ == 1 ? " setting" : " settings") + " not saved: " + lastError_);
    }
    disconnect();
}

std::optional<std::string> SqliteStore::findString(std::string_view key) const {
    return values_.findString(key);
}

void SqliteStore::setInt(std::string_view key, int value) {
    values_.set(key, value);
    queue(key);
}

void SqliteStore::setString(std::string_view key, std::string_view value) {
    values_.set(key, std::string(value));
    queue(key);
}

void SqliteStore::deleteKey(std::string_view key) {
    values_.erase(key);
    queue(key);
}

void SqliteStore::queue(std::string_view key) {
    std::optional<SettingValue> value;
    if (const SettingValue* v = values_.get(key)) value = *v;
    {
        std::lock_guard lock(mutex_);
        if (auto it = waiting_.find(key); it != waiting_.end())
            it->second = std::move(value);
        else
            waiting_.emplace(std::string(key), std::move(value));
        ++queued_;
    }
    wake_.notify_one();
}

bool SqliteStore::flush() {
    std::unique_lock lock(mutex_);
    if (unsaved_ > 0 && waiting_.empty()) {  // what failed is tried again before the answer
        retry_ = true;
        ++queued_;
        wake_.notify_one();
    }
    const std::uint64_t target = queued_;
    done_.wait(lock, [&] { return attempted_ >= target; });
    return unsaved_ == 0;
}

bool SqliteStore::healthy() const {
    std::lock_guard lock(mutex_);
    return unsaved_ == 0;
}

std::string SqliteStore::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::size_t SqliteStore::unsavedKeys() const {
    std::lock_guard lock(mutex_);
    return unsaved_;
}

void SqliteStore::writerLoop() {
    std::unique_lock lock(mutex_);
    bool triedAtClose = false;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || retry_ || !waiting_.empty(); });
        const bool retry = std::exchange(retry_, false);
        // Woken with nothing new and no retry asked: the store is closing, and retries what failed, once.
        if (waiting_.empty() && !retry && (unsavedBatch_.empty() || triedAtClose)) break;
        triedAtClose = triedAtClose || stop_;
        // Taken in O(1), so a write on the main thread never waits for more than a swap.
        Changes taken;
        taken.swap(waiting_);
        const std::uint64_t through = queued_;
        lock.unlock();
        if (unsavedBatch_.empty()) {
            unsavedBatch_.swap(taken);
        } else {
            for (auto& [key, value] : taken) unsavedBatch_.insert_or_assign(key, std::move(value));
        }
        taken = Changes();  // freed here, not under the lock

        std::string why;
        const bool saved = commit(unsavedBatch_, why);
        if (saved) unsavedBatch_.clear();

        lock.lock();
        attempted_ = through;
        unsaved_ = unsavedBatch_.size();
        if (saved) {
            if (failedSaves_ > 0)
                log::info("settings store " + file_.string() + " saves again after " +
                          std::to_string(failedSaves_) + " failed attempts");
            failedSaves_ = 0;
            lastError_.clear();
        } else {
            lastError_ = "settings store " + file_.string() + ": could not save " + std::to_string(unsaved_) +
                         (unsaved_ == 1 ? " setting" : " settings") + " (\"" + unsavedBatch_.begin()->first +
                         "\"...): " + why;
            // Once per run of failures: a full disk would otherwise log every tap.
            if (failedSaves_++ == 0)
                log::error(lastError_ + " (kept in memory; retried with the next write)");
        }
        done_.notify_all();
        if (saved && waiting_.empty() && !stop_) {
            lock.unlock();
            checkpointIfDue();
            lock.lock();
        }
    }
}

bool SqliteStore::commit(const Changes& changes, std::string& why) {
    Failure f;
    if (!run(db_, "BEGIN IMMEDIATE", f)) {
        why = f.why;
        return false;
    }
    bool ok = true;
    for (const auto& [key, value] : changes) {
        sqlite3_stmt* st = value ? upsert_ : erase_;
        if (value) {
            if (const int* i = std::get_if<int>(&*value))
                sqlite3_bind_int(st, 2, *i);
            else
                bindText(st, 2, std::get<std::string>(*value));
        }
        bindText(st, 1, key);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE) {
            why = oneLine(sqlite3_errmsg(db_));
            ok = false;
            break;
        }
    }
    if (ok && !run(db_, "COMMIT", f)) {
        why = f.why;
        ok = false;
    }
    if (!ok && !sqlite3_get_autocommit(db_)) run(db_, "ROLLBACK", f);
    return ok;
}

void SqliteStore::checkpointIfDue() {
    if (walPages_ < kCheckpointPages) return;
    int logPages = 0, copied = 0;
    if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied) == SQLITE_OK &&
        copied == logPages)
        walPages_ = 0;
}

}  // namespace ct
