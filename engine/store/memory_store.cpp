#include "engine/store/memory_store.h"

namespace ct {

std::optional<std::string> MemoryStore::findString(std::string_view key) const {
    return values_.findString(key);
}

void MemoryStore::setString(std::string_view key, std::string_view value) {
    values_.set(key, std::string(value));
}

}  // namespace ct
