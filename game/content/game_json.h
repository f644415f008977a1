#pragma once
// data/game.json: the scene values of the game's components, one object per component name
// ("AdsController": {...}, "AppRating": {...}). Read when the scenes are registered, before the
// first one is built; a missing file, section or key leaves the defaults, a wrong type is an error
// naming file, section and key.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ct {

class GameJson {
public:
    // False with `error` when the file exists but is not a JSON object.
    bool load(const std::filesystem::path& file, std::string& error);

    // Each reads section.key into `out` when present; false with `error` on a wrong type (of the
    // value, or of a section that is not an object).
    bool read(const std::string& section, const std::string& key, std::string& out, std::string& error) const;
    bool read(const std::string& section, const std::string& key, int& out, std::string& error) const;
    bool read(const std::string& section, const std::string& key, float& out, std::string& error) const;
    bool read(const std::string& section, const std::string& key, bool& out, std::string& error) const;
    bool read(const std::string& section, const std::string& key, std::vector<int>& out, std::string& error) const;

    const std::filesystem::path& file() const { return file_; }

private:
    struct Doc;
    std::shared_ptr<const Doc> doc_;
    std::filesystem::path file_;
};

}  // namespace ct
