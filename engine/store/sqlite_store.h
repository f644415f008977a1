#pragma once
// The settings store on disk: one SQLite file in WAL mode, every write its own committed transaction.
//
// All values are loaded into memory when the file is opened, so reads never touch the disk. A file that
// is not a readable database is moved aside ("<name>.corrupt-<time>") and the store starts empty. A write
// that cannot be saved (disk full, read-only, locked) is logged once, reported by healthy()/lastError(),
// kept in memory for this run and saved again with the next write that succeeds.
//
// Two processes may share one file (each sees the other's writes only after reopening). Main thread only.
#include "engine/store/settings_store.h"
#include "engine/store/value_map.h"

#include <filesystem>
#include <memory>
#include <set>

struct sqlite3;
struct sqlite3_stmt;

namespace ct {

class SqliteStore final : public SettingsStore {
public:
    struct OpenResult {
        std::unique_ptr<SqliteStore> store;  // null when the file could not be opened at all
        std::string error;                   // one line naming the file and the cause, when store is null
    };
    // Opens or creates the store at `file` (its folder must exist). Never throws.
    static OpenResult open(const std::filesystem::path& file);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::optional<int> findInt(std::string_view key) const override { return values_.findInt(key); }
    std::optional<std::string> findString(std::string_view key) const override;
    bool hasKey(std::string_view key) const override { return values_.has(key); }

    void setInt(std::string_view key, int value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;

    bool healthy() const override { return healthy_; }
    std::string lastError() const override { return lastError_; }

    const std::filesystem::path& file() const { return file_; }
    std::size_t keyCount() const { return values_.size(); }

private:
    explicit SqliteStore(std::filesystem::path file) : file_(std::move(file)) {}
    std::string connect(bool& damaged);  // opens, checks and loads; empty on success, else why not
    void disconnect();
    void write(std::string_view key);                      // saves the in-memory state of `key`
    bool saveOne(std::string_view key, std::string& why);  // one autocommitted statement
    bool savePending(std::string& why);                    // every pending key in one transaction
    void onFailure(std::string_view key, const std::string& why);
    void onSuccess();

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    ValueMap values_;
    std::set<std::string, std::less<>> pending_;  // keys whose last write failed
    bool healthy_ = true;
    std::string lastError_;
    int failedWrites_ = 0;  // in the current run of failures
};

}  // namespace ct
