/*
 * Writes go to the map first and then through changed(), so a read sees them at once, saved or
 * not.
 */
#include "engine/store/memory_store.h"

namespace ct {

std::optional<std::string> MemoryStore::findString(std::string_view key) const {
    return values_.findString(key);
}

void MemoryStore::setInt(std::string_view key, int value) {
    values_.set(key, value);
    changed(key);
}

void MemoryStore::setString(std::string_view key, std::string_view value) {
    values_.set(key, std::string(value));
    changed(key);
}

void MemoryStore::deleteKey(std::string_view key) {
    values_.erase(key);
    changed(key);
}

// Deletions count too, and a key written repeatedly counts once.
void MemoryStore::changed(std::string_view key) {
    if (!whyNotSaved_.empty() && !unsaved_.contains(key)) unsaved_.emplace(key);
}

}  // namespace ct
