/*
 * Loads one JSON object from disk and hands out single values by section and key. load keeps the
 * parsed document, and the read overloads pass it to one shared lookup together with a small
 * converter for their type. Absence at any level counts as success and leaves the caller's default
 * in place, while a value of the wrong kind gives false and a message. Call load first; without a
 * document each read succeeds and changes nothing.
 */
#include "game/content/game_json.h"

#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

namespace ct {

// Defined here so that the header needs only a forward declaration and its users do not pull in
// the JSON library.
struct GameJson::Doc {
    nlohmann::json root;
};

bool GameJson::load(const std::filesystem::path& file, std::string& error) {
    file_ = file;
    // The old document goes first, so after a failed load the reads give defaults, not values from
    // an earlier file.
    doc_.reset();
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return true;  // defaults everywhere
    std::ifstream in(file);
    auto doc = std::make_shared<Doc>();
    // With exceptions off, bad syntax yields a discarded value, which the next test treats like a
    // root that is not an object.
    doc->root = nlohmann::json::parse(in, nullptr, false);
    if (doc->root.is_discarded() || !doc->root.is_object()) {
        error = file.string() + ": not a JSON object";
        return false;
    }
    doc_ = std::move(doc);
    return true;
}

namespace {

// Reads section.key into `out` through `convert`, which fills `out` and answers nullptr when the value
// fits, or what the value must be when it does not. An absent section or key leaves `out` as it is.
template <class T, class Convert>
bool readWith(const nlohmann::json* root, const std::filesystem::path& file, const std::string& section,
              const std::string& key, T& out, std::string& error, Convert convert) {
    // No document was loaded, so the caller's default stands.
    if (!root) return true;
    auto s = root->find(section);
    if (s == root->end()) return true;
    if (!s->is_object()) {
        error = file.string() + ": " + section + " must be an object";
        return false;
    }
    auto v = s->find(key);
    if (v == s->end()) return true;
    // The converter must leave out untouched when it returns a text, so that a refused value does
    // not disturb the default.
    if (const char* want = convert(*v, out)) {
        error = file.string() + ": " + section + "." + key + " must be " + want;
        return false;
    }
    return true;
}

}  // namespace

bool GameJson::read(const std::string& section, const std::string& key, std::string& out, std::string& error) const {
    return readWith(doc_ ? &doc_->root : nullptr, file_, section, key, out, error,
                    [](const nlohmann::json& v, std::string& o) -> const char* {
                        if (!v.is_string()) return "a string";
                        o = v.get<std::string>();
                        return nullptr;
                    });
}

bool GameJson::read(const std::string& section, const std::string& key, int& out, std::string& error) const {
    return readWith(doc_ ? &doc_->root : nullptr, file_, section, key, out, error,
                    [](const nlohmann::json& v, int& o) -> const char* {
                        // Goes by how the number is written: 5 passes, while 5.0 is stored as a
                        // floating value and is refused.
                        if (!v.is_number_integer()) return "a whole number";
                        const auto n = v.get<long long>();
                        // Compared before narrowing, so 3000000000 is refused instead of being cut
                        // down to some other int.
                        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                            return "a 32-bit whole number";
                        o = int(n);
                        return nullptr;
                    });
}

bool GameJson::read(const std::string& section, const std::string& key, float& out, std::string& error) const {
    return readWith(doc_ ? &doc_->root : nullptr, file_, section, key, out, error,
                    [](const nlohmann::json& v, float& o) -> const char* {
                        if (!v.is_number()) return "a number";
                        const double d = v.get<double>();
                        // Whole numbers are accepted too. The limit includes its edge: 1e9 passes
                        // and 1.1e9 does not.
                        if (!std::isfinite(d) || std::fabs(d) > 1e9) return "a number of sensible size";
                        o = float(d);
                        return nullptr;
                    });
}

bool GameJson::read(const std::string& section, const std::string& key, std::vector<int>& out,
                    std::string& error) const {
    return readWith(doc_ ? &doc_->root : nullptr, file_, section, key, out, error,
                    [](const nlohmann::json& v, std::vector<int>& o) -> const char* {
                        constexpr std::size_t kMaxItems = 1000;  // a scene value, not a data file
                        // A list of 1000 items passes and one of 1001 is refused before any item
                        // is looked at. An empty list is valid and replaces the default.
                        if (!v.is_array() || v.size() > kMaxItems) return "a list of whole numbers";
                        // Collected aside and moved over at the end, so a bad item late in the
                        // list leaves the caller's vector whole.
                        std::vector<int> items;
                        for (const auto& item : v) {
                            if (!item.is_number_integer() || item.get<long long>() < 0 ||
                                item.get<long long>() > 1000000000)
                                return "a list of whole numbers from 0 to 1000000000";
                            items.push_back(int(item.get<long long>()));
                        }
                        o = std::move(items);
                        return nullptr;
                    });
}

bool GameJson::read(const std::string& section, const std::string& key, bool& out, std::string& error) const {
    return readWith(doc_ ? &doc_->root : nullptr, file_, section, key, out, error,
                    [](const nlohmann::json& v, bool& o) -> const char* {
                        // Only the JSON words true and false pass; 0, 1 and quoted text are
                        // refused.
                        if (!v.is_boolean()) return "true or false";
                        o = v.get<bool>();
                        return nullptr;
                    });
}

}  // namespace ct
