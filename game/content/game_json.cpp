#include "game/content/game_json.h"

#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

namespace ct {

struct GameJson::Doc {
    nlohmann::json root;
};

bool GameJson::load(const std::filesystem::path& file, std::string& error) {
    file_ = file;
    doc_.reset();
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return true;  // defaults everywhere
    std::ifstream in(file);
    auto doc = std::make_shared<Doc>();
    doc->root = nlohmann::json::parse(in, nullptr, false);
    if (doc->root.is_discarded() || !doc->root.is_object()) {
        error = file.string() + ": not a JSON object";
        return false;
    }
    doc_ = std::move(doc);
    return true;
}

bool GameJson::has(const std::string& section) const {
    return doc_ && doc_->root.contains(section) && doc_->root[section].is_object();
}

namespace {

const nlohmann::json* find(const nlohmann::json* root, const std::string& section, const std::string& key) {
    if (!root) return nullptr;
    auto s = root->find(section);
    if (s == root->end() || !s->is_object()) return nullptr;
    auto v = s->find(key);
    return v == s->end() ? nullptr : &*v;
}

bool wrong(const std::filesystem::path& file, const std::string& section, const std::string& key, const char* want,
           std::string& error) {
    error = file.string() + ": " + section + "." + key + " must be " + want;
    return false;
}

}  // namespace

bool GameJson::read(const std::string& section, const std::string& key, std::string& out, std::string& error) const {
    const nlohmann::json* v = find(doc_ ? &doc_->root : nullptr, section, key);
    if (!v) return true;
    if (!v->is_string()) return wrong(file_, section, key, "a string", error);
    out = v->get<std::string>();
    return true;
}

bool GameJson::read(const std::string& section, const std::string& key, int& out, std::string& error) const {
    const nlohmann::json* v = find(doc_ ? &doc_->root : nullptr, section, key);
    if (!v) return true;
    if (!v->is_number_integer()) return wrong(file_, section, key, "a whole number", error);
    const auto n = v->get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return wrong(file_, section, key, "a 32-bit whole number", error);
    out = int(n);
    return true;
}

bool GameJson::read(const std::string& section, const std::string& key, float& out, std::string& error) const {
    const nlohmann::json* v = find(doc_ ? &doc_->root : nullptr, section, key);
    if (!v) return true;
    if (!v->is_number()) return wrong(file_, section, key, "a number", error);
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e9) return wrong(file_, section, key, "a number of sensible size", error);
    out = float(d);
    return true;
}

bool GameJson::read(const std::string& section, const std::string& key, std::vector<int>& out,
                    std::string& error) const {
    const nlohmann::json* v = find(doc_ ? &doc_->root : nullptr, section, key);
    if (!v) return true;
    constexpr std::size_t kMaxItems = 1000;  // a scene value, not a data file
    if (!v->is_array() || v->size() > kMaxItems) return wrong(file_, section, key, "a list of whole numbers", error);
    std::vector<int> items;
    for (const auto& item : *v) {
        if (!item.is_number_integer() || item.get<long long>() < 0 || item.get<long long>() > 1000000000)
            return wrong(file_, section, key, "a list of whole numbers from 0 to 1000000000", error);
        items.push_back(int(item.get<long long>()));
    }
    out = std::move(items);
    return true;
}

bool GameJson::read(const std::string& section, const std::string& key, bool& out, std::string& error) const {
    const nlohmann::json* v = find(doc_ ? &doc_->root : nullptr, section, key);
    if (!v) return true;
    if (!v->is_boolean()) return wrong(file_, section, key, "true or false", error);
    out = v->get<bool>();
    return true;
}

}  // namespace ct
