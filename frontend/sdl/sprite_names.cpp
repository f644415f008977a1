#include "frontend/sdl/sprite_names.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ct::sdl {
namespace {

// The whole text must be a number: "3x", "+3" and values too big for int fail, while "-3" passes,
// so callers check the sign themselves.
bool parseInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

// Splits "a/b/c" at its first slash: head "a", rest "b/c" (rest empty when there is no slash).
std::string_view head(std::string_view s, std::string_view& rest) {
    std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) {
        rest = {};
        return s;
    }
    rest = s.substr(slash + 1);
    return s.substr(0, slash);
}

}  // namespace

std::optional<SpriteName> parseSpriteName(std::string_view name) {
    SpriteName out;
    std::string_view rest;
    std::string_view kind = head(name, rest);
    // Looks for the slash itself because `rest` is empty for both "tube" and "tube/"; only the
    // first is accepted.
    const bool hasArgs = name.find('/') != std::string_view::npos;
    auto plain = [&](SpriteShape s) -> std::optional<SpriteName> {
        if (hasArgs) return std::nullopt;
        out.shape = s;
        return out;
    };
    if (kind.empty() || kind == "square") return plain(SpriteShape::Rect);
    if (kind == "tube") return plain(SpriteShape::Tube);
    if (kind == "tube-front") return plain(SpriteShape::TubeFront);
    if (kind == "hand") return plain(SpriteShape::Hand);
    if (kind == "gem") return plain(SpriteShape::Gem);
    if (kind == "star") return plain(SpriteShape::Star);
    if (kind == "lock") return plain(SpriteShape::Lock);
    if (kind == "panel") return plain(SpriteShape::Panel);
    if (kind == "circle") return plain(SpriteShape::Circle);
    if (kind == "background") return plain(SpriteShape::Background);
    if (kind == "spinner") return plain(SpriteShape::Spinner);
    if (kind == "candy") {
        std::string_view skin;
        std::string_view colour = head(rest, skin);
        out.shape = SpriteShape::Candy;
        if (!parseInt(colour, out.colour) || out.colour < 0 || out.colour > 30) return std::nullopt;
        // An empty skin keeps variant 0, so "candy/3" and "candy/3/" parse alike; "candy/3/0/1"
        // fails because the skin text is then "0/1".
        if (!skin.empty() && (!parseInt(skin, out.variant) || out.variant < 0)) return std::nullopt;
        return out;
    }
    if (kind == "confetti") {
        out.shape = SpriteShape::Confetti;
        if (!parseInt(rest, out.variant) || out.variant < 0) return std::nullopt;
        return out;
    }
    if (kind == "icon") {
        if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
        out.shape = SpriteShape::Icon;
        // Copied, since `rest` only points into the caller's name.
        out.icon = std::string(rest);
        return out;
    }
    return std::nullopt;
}

bool isSquareShape(SpriteShape shape) {
    switch (shape) {
        case SpriteShape::Tube:
        case SpriteShape::TubeFront:
        case SpriteShape::Panel:
        case SpriteShape::Background:
        case SpriteShape::Rect:
            return false;
        default:
            return true;
    }
}

int sizeBucket(float px) {
    if (!(px > 8.f)) return 8;  // also catches NaN
    if (px >= 2048.f) return 2048;
    // 8 · 2^(k/4) rounded up to whole pixels, for the smallest k that reaches px. The rounding
    // makes a bucket a hair bigger than 8 · 2^(k/4): a size that is a bucket already (a particle
    // drawn at its bucket) must land on that bucket, not the next one, or its picture is painted
    // a size too big and scaled down at every copy.
    auto bucket = [](float k) { return std::clamp(int(std::ceil(8.f * std::exp2(k / 4.f) - 1e-3f)), 8, 2048); };
    float k = std::ceil(std::log2(px / 8.f) * 4.f - 1e-4f);
    if (k > 0.f && float(bucket(k - 1.f)) >= px) k -= 1.f;
    return bucket(k);
}

float aspectBucket(float aspect) {
    if (!(aspect > 0.f) || !std::isfinite(aspect)) return 1.f;
    aspect = std::clamp(aspect, 1.f / 64.f, 64.f);
    // Rounding in log space makes the steps equal ratios: 1.5 becomes 2^(14/24), about 1.498.
    return std::exp2(std::round(std::log2(aspect) * 24.f) / 24.f);
}

}  // namespace ct::sdl
