#pragma once
// Value types of the ads SDK stand-in: positions, sizes, requests, errors, paid values, rewards.
// Everything here is plain data, copied freely between the game thread and the ad network's
// worker thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ct::ads {

// Where a banner sits on the screen.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
// Each position under the name the configuration and inspect use, in the order above.
inline constexpr std::pair<const char*, AdPosition> kAdPositionNames[] = {
    {"Top", AdPosition::Top},           {"Bottom", AdPosition::Bottom},         {"TopLeft", AdPosition::TopLeft},
    {"TopRight", AdPosition::TopRight}, {"BottomLeft", AdPosition::BottomLeft}, {"BottomRight", AdPosition::BottomRight},
    {"Center", AdPosition::Center}};
inline const char* adPositionName(AdPosition p) {
    for (const auto& [name, q] : kAdPositionNames)
        if (q == p) return name;
    return "?";
}
inline std::optional<AdPosition> adPositionNamed(std::string_view s) {
    for (const auto& [name, p] : kAdPositionNames)
        if (s == name) return p;
    return std::nullopt;
}

// A banner size in density-independent pixels.
struct AdSize {
    int width = 320;
    int height = 50;
    // The standard phone banner, 320 x 50.
    static constexpr AdSize banner() { return {320, 50}; }
};

enum class ScreenOrientation { Portrait, Landscape };

// Whether requests are to be treated as directed at children.
enum class ChildDirectedTreatment { Unspecified, Yes, No };

// Settings applied to every later request.
struct RequestConfiguration {
    ChildDirectedTreatment childDirectedTreatment = ChildDirectedTreatment::Unspecified;
};

// One ad request: targeting keywords, nothing else.
class AdRequest {
public:
    AdRequest() = default;
    AdRequest& addKeyword(std::string keyword) {
        keywords_.push_back(std::move(keyword));
        return *this;
    }
    const std::vector<std::string>& keywords() const { return keywords_; }

private:
    std::vector<std::string> keywords_;
};

// Why a load or a show failed.
struct AdError {
    enum Code : int { Internal = 0, InvalidRequest = 1, Network = 2, NoFill = 3, NotReady = 4, AlreadyUsed = 5 };
    int code = Internal;
    std::string message;
    const std::string& getMessage() const { return message; }
};

// What an ad earned, reported by the paid event.
struct AdValue {
    enum class Precision { Unknown, Estimated, PublisherProvided, Precise };
    std::string currencyCode;     // ISO 4217, e.g. "USD"
    std::int64_t valueMicros = 0; // millionths of one unit of the currency
    Precision precision = Precision::Estimated;
};

// The reward of a rewarded ad watched to its end.
struct Reward {
    std::string type;
    double amount = 0;
};

// The end of initialisation: one entry per adapter of the network (ours has one).
struct InitializationStatus {
    bool ready = false;
    std::string description;
};

}  // namespace ct::ads
