/*
 * Serves settings from memory until the data folder's lock can be taken, then hands every call to
 * the store opened there. saving_ is the switch: while it is null, reads and writes use values_,
 * and changed_ collects the touched keys; retry() replays those keys into the opened store and
 * sets saving_, which is never unset.
 */
#include "engine/store/handover_store.h"

#include "engine/log/log.h"
#include "engine/store/sqlite_store.h"

namespace ct {

HandoverStore::HandoverStore(std::filesystem::path dataDir, ValueMap snapshot, std::string holder, Merge merge)
    : dir_(std::move(dataDir)), values_(std::move(snapshot)), holder_(std::move(holder)), merge_(std::move(merge)) {}

HandoverStore::~HandoverStore() = default;

std::optional<int> HandoverStore::findInt(std::string_view key) const {
    return saving_ ? saving_->findInt(key) : values_.findInt(key);
}
std::optional<std::string> HandoverStore::findString(std::string_view key) const {
    return saving_ ? saving_->findString(key) : values_.findString(key);
}
bool HandoverStore::hasKey(std::string_view key) const { return saving_ ? saving_->hasKey(key) : values_.has(key); }

void HandoverStore::setInt(std::string_view key, int value) {
    if (saving_) return saving_->setInt(key, value);
    values_.set(key, value);
    changed_.emplace(key);
}
void HandoverStore::setString(std::string_view key, std::string_view value) {
    if (saving_) return saving_->setString(key, value);
    values_.set(key, std::string(value));
    changed_.emplace(key);
}
void HandoverStore::deleteKey(std::string_view key) {
    if (saving_) return saving_->deleteKey(key);
    values_.erase(key);
    // Recorded even though the value is gone: retry() tells a deletion by a changed key with no
    // value.
    changed_.emplace(key);
}

// Nothing can be written while waiting, so this succeeds only if no key was changed.
bool HandoverStore::flush() { return saving_ ? saving_->flush() : changed_.empty(); }
bool HandoverStore::healthy() const { return saving_ ? saving_->healthy() : changed_.empty(); }
std::size_t HandoverStore::unsavedKeys() const { return saving_ ? saving_->unsavedKeys() : changed_.size(); }

std::string HandoverStore::lastError() const {
    if (saving_) return saving_->lastError();
    if (changed_.empty()) return {};
    return "settings are not saved yet: " + dir_.string() + " is in use by " + holder_ +
           (openError_.empty() ? "" : " (" + openError_ + ")");
}

std::string HandoverStore::playerNotice() const {
    if (saving_) return saving_->playerNotice();
    return "Not saving: another copy of the game is using this data folder. Your progress is kept and "
           "saved once that copy closes.";
}

void HandoverStore::retry() {
    if (saving_) return;
    // Skipped when an earlier retry got the lock but could not open the store: a second flock
    // through a new descriptor would conflict with the one held here.
    if (!lock_.held()) lock_ = tryLockDataDir(dir_);
    if (!lock_.held()) return;
    SqliteStore::OpenResult opened = SqliteStore::open(settingsFile(dir_));
    if (!opened.store) {
        // Retries repeat, so the same failure is logged once and again only when its text changes.
        if (openError_ != opened.error) log::error("settings: " + opened.error);
        openError_ = opened.error;
        return;  // the lock is kept: the next retry opens again
    }
    // The other game's last values stand, but for the keys this one changed: those take the merge.
    SettingsStore& disk = *opened.store;
    for (const std::string& key : changed_) {
        // Null means deleted here, and the deletion wins without asking the merge.
        const SettingValue* mine = values_.get(key);
        if (!mine) {
            disk.deleteKey(key);
            continue;
        }
        std::optional<SettingValue> saved;
        // A key holds an int or a string, so both are tried; saved stays empty when the key is
        // absent from the disk.
        if (auto i = disk.findInt(key))
            saved = *i;
        else if (auto s = disk.findString(key))
            saved = *s;
        // If the disk now has 7 and this game has 5, a merge that keeps the larger writes 7; with
        // no merge, 5 is written.
        const SettingValue merged = merge_ ? merge_(key, saved ? &*saved : nullptr, *mine) : *mine;
        if (const int* i = std::get_if<int>(&merged))
            disk.setInt(key, *i);
        else
            disk.setString(key, std::get<std::string>(merged));
    }
    log::info("settings: " + dir_.string() + " is free again; saving from now on, " + std::to_string(changed_.size()) +
              " changed settings merged into it");
    // Comes after the loop and the log line, which still need values_ and changed_. From here the
    // memory copy is no longer read, so it is dropped.
    saving_ = std::move(opened.store);
    changed_.clear();
    values_ = ValueMap();
}

}  // namespace ct
