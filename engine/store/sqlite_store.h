#pragma once
// The settings store on disk: one SQLite file in WAL mode, stamped as ours, written by its own thread.
//
// open() identifies, checks and loads the whole file on the calling thread; reads are served from
// memory from then on. Writes go to a writer thread that commits what is waiting in one transaction
// with synchronous=FULL (synced before it counts as saved) and checkpoints the WAL only when nothing
// waits, so neither a commit nor a checkpoint ever runs on the main thread. The promise is in
// settings_store.h.
//
// What open() does with the file it finds:
// - nothing there, a 0-byte file, or an SQLite database with no tables and no stamp: a new store.
//   A 0-byte file is what a kill during the very first start leaves behind (SQLite creates the file
//   before its first commit); the log says it was taken as new.
// - ours (application_id kApplicationId, user_version up to kFormat), or an unstamped store of an
//   earlier build (our one table and nothing else): loaded, and stamped if it was not.
// - another program's SQLite database, or ours from a newer version of the game: refused and left
//   exactly as it was (OpenResult::error says which); the caller stops.
// - damaged (not a database, truncated, pages that fail the check or cannot be read): the rows that
//   still read are copied into a fresh store, the damaged file (and its WAL) is moved aside to
//   "<name>.corrupt-<UTC time>" byte for byte, and one log line says how many settings were kept.
//   Rows are read forwards up to the first unreadable page and backwards down to the last, so one bad
//   page in the middle loses only the rows on it; a bad first page or table root loses them all.
//
// One process at a time: the data folder's lock (data_dir.h) keeps other game processes out, and
// readSnapshot() serves a game that did not get the lock. Main thread only, like every store.
#include "engine/store/settings_store.h"
#include "engine/store/value_map.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace ct {

class SqliteStore final : public SettingsStore {
public:
    static constexpr std::int32_t kApplicationId = 0x43547562;  // "CTub" in the file header
    static constexpr int kFormat = 1;                           // user_version: the table's layout

    struct OpenResult {
        std::unique_ptr<SqliteStore> store;  // null when the file could not be used
        std::string error;                   // one line naming the file and the cause, when store is null
    };
    // Opens or creates the store at `file` (its folder must exist). Never throws.
    static OpenResult open(const std::filesystem::path& file);

    // The values saved in `file`, read without writing anything; nullopt (and `why`) when it cannot be
    // read or is not ours. An absent file reads as empty.
    static std::optional<ValueMap> readSnapshot(const std::filesystem::path& file, std::string& why);

    ~SqliteStore() override;  // saves what is still waiting, then closes
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::optional<int> findInt(std::string_view key) const override { return values_.findInt(key); }
    std::optional<std::string> findString(std::string_view key) const override;
    bool hasKey(std::string_view key) const override { return values_.has(key); }

    void setInt(std::string_view key, int value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;

    bool flush() override;
    bool healthy() const override;
    std::string lastError() const override;
    std::size_t unsavedKeys() const override;

    const std::filesystem::path& file() const { return file_; }
    std::size_t keyCount() const { return values_.size(); }

private:
    using Changes = std::map<std::string, std::optional<SettingValue>, std::less<>>;  // nullopt: deleted
    struct Connected;

    explicit SqliteStore(std::filesystem::path file) : file_(std::move(file)) {}
    Connected connect();  // opens, identifies, checks and loads
    void disconnect();
    void queue(std::string_view key);  // hands the in-memory state of `key` to the writer
    void writerLoop();
    bool commit(const Changes& changes, std::string& why);  // writer thread: one synced transaction
    void checkpointIfDue();                                 // writer thread, when nothing waits

    std::filesystem::path file_;
    ValueMap values_;  // main thread

    // The connection: the opening thread's until the writer starts, then the writer's alone.
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    int walPages_ = 0;      // pages in the WAL after the last commit
    Changes unsavedBatch_;  // writer thread: changes whose save failed, retried with the next one

    mutable std::mutex mutex_;      // guards everything below
    std::condition_variable wake_;  // the writer: changes are waiting, or stop
    std::condition_variable done_;  // flush(): an attempt finished
    Changes waiting_;
    std::uint64_t queued_ = 0;     // writes handed over so far
    std::uint64_t attempted_ = 0;  // writes the writer has tried to save (saved, or failed)
    bool stop_ = false;
    bool retry_ = false;  // flush() asks to try failed changes again
    std::size_t unsaved_ = 0;
    std::string lastError_;
    int failedSaves_ = 0;  // in the current run of failures

    std::thread writer_;
};

}  // namespace ct
