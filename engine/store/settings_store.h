#pragma once
// The persistent settings store the game keeps its progress in: 32-bit ints and strings by key.
//
// A key holds one value with its type. Writing an int to a key that held a string replaces the
// string (and the other way round); reading an int from a key that holds a string returns the
// fallback, as if the key were absent. All calls are main-thread only.
//
// The promise, and where the time goes:
// - A write returns at once (it updates memory and hands the change to the store's writer). It does
//   not wait for the disk, so no frame waits for a commit, a sync or a checkpoint.
// - A write is saved when the store has committed it and synced it to the disk: then it survives a
//   killed process and a power cut alike. That happens a fraction of a millisecond after the call
//   (one synced commit), in the order the writes were made; flush() waits for it. A process killed
//   inside that window loses the writes not yet saved, never an earlier one, and never the file.
// - Whatever the game is told is saved was saved: flush() returns true only when every write made
//   before it is on the disk. The automation driver flushes before each reply, so a value a reply
//   shows is durable. A write that cannot be saved (disk full, read-only, locked by another program)
//   makes flush() and healthy() false and stays readable in memory for this run; it is retried with
//   the next write and when the store closes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ct {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Reads: cheap (served from memory), never fail.
    int getInt(std::string_view key, int fallback = 0) const { return findInt(key).value_or(fallback); }
    std::string getString(std::string_view key, std::string_view fallback = "") const;
    virtual std::optional<int> findInt(std::string_view key) const = 0;  // empty: absent or a string
    virtual std::optional<std::string> findString(std::string_view key) const = 0;  // empty: absent or int
    virtual bool hasKey(std::string_view key) const = 0;  // holds a value of either type

    // Writes: queued for saving when they return (see the promise above).
    virtual void setInt(std::string_view key, int value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void deleteKey(std::string_view key) = 0;

    // Waits until every write made so far is saved or has failed (changes that failed before are
    // tried once more); returns healthy().
    virtual bool flush() = 0;

    // Write health, as of the last save attempt: false while some change could not be saved.
    virtual bool healthy() const = 0;
    // One line: why the last failed save failed; empty when healthy.
    virtual std::string lastError() const = 0;
    // Keys whose latest change is not on the disk after a failure.
    virtual std::size_t unsavedKeys() const = 0;

    // One line for the player while this store is not saving (another game holds the folder, or a
    // save failed); empty while it saves. Main thread, cheap: a screen may read it every frame.
    virtual std::string playerNotice() const {
        return healthy() ? std::string() : "Progress not saved: " + lastError();
    }
    // Called about once a second by the frame loop's owner: a store waiting for its folder tries again.
    virtual void retry() {}
};

inline std::string SettingsStore::getString(std::string_view key, std::string_view fallback) const {
    if (auto v = findString(key)) return std::move(*v);
    return std::string(fallback);
}

}  // namespace ct
