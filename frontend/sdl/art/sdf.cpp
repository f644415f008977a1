/*
 * Measures signed distances to shapes, negative inside, and builds corner lists for stars and
 * regular polygons. Results are in the unit of the input points, so callers scale them to pixels
 * before filling. The point lists can go straight into sdPolygon.
 */
#include "frontend/sdl/art/sdf.h"

namespace ct::art {

float sdArc(V2 p, V2 c, float r, float a0, float a1, float halfWidth) {
    const V2 d = p - c;
    float a = std::atan2(d.y, d.x);
    // Bring the angle into [a0, a0 + 2π) before testing the span.
    while (a < a0) a += 2.f * kPi;
    while (a >= a0 + 2.f * kPi) a -= 2.f * kPi;
    // For a span of π to 2π, a point straight above the centre has angle -π/2, which becomes 3π/2
    // and lies inside. Past the ends, the distance to the nearer end point gives round caps.
    if (a <= a1) return std::abs(length(d) - r) - halfWidth;
    const float e0 = length(p - (c + polar(r, a0))), e1 = length(p - (c + polar(r, a1)));
    return std::min(e0, e1) - halfWidth;
}

float sdPolygon(V2 p, std::span<const V2> v) {
    const std::size_t n = v.size();
    // Too few corners enclose nothing; the huge distance leaves the shape undrawn.
    if (n < 3) return 1e9f;
    float d = dot(p - v[0], p - v[0]);
    float s = 1.f;
    for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
        const V2 e = v[j] - v[i], w = p - v[i];
        // Vector to the nearest point of this edge. The 1e-12 floor avoids dividing by zero when
        // two corners coincide.
        const V2 b = w - e * std::clamp(dot(w, e) / std::max(dot(e, e), 1e-12f), 0.f, 1.f);
        d = std::min(d, dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        // The sign flips at each edge crossed by a horizontal ray from p, so an odd count means
        // inside and either winding works.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

float sdPolyline(V2 p, std::span<const V2> v, float halfWidth) {
    float d = 1e9f;
    for (std::size_t i = 1; i < v.size(); ++i) d = std::min(d, sdSegment(p, v[i - 1], v[i]));
    return d - halfWidth;
}

float sdHeart(V2 p) {
    // The classic two-arc heart, built with the tip at the origin and y up; flip and centre it.
    V2 q{std::abs(p.x), 0.55f - p.y};
    auto dot2 = [](V2 a) { return dot(a, a); };
    // Beyond this line the nearest outline is the upper arc, centred at (0.25, 0.75) with radius
    // √2/4.
    if (q.y + q.x > 1.f) return std::sqrt(dot2(q - V2{0.25f, 0.75f})) - std::sqrt(2.f) / 4.f;
    const float m = 0.5f * std::max(q.x + q.y, 0.f);
    const float d = std::sqrt(std::min(dot2(q - V2{0.f, 1.f}), dot2(q - V2{m, m})));
    return q.x - q.y > 0.f ? d : -d;
}

std::vector<V2> starPoints(V2 c, float outer, float inner, int n, float rotation) {
    std::vector<V2> pts;
    pts.reserve(std::size_t(n) * 2);
    for (int i = 0; i < 2 * n; ++i) {
        // Corners alternate between outer and inner radius, so a five-pointed star steps by 36
        // degrees.
        const float a = rotation + float(i) * kPi / float(n);
        pts.push_back(c + polar(i % 2 == 0 ? outer : inner, a));
    }
    return pts;
}

std::vector<V2> regularPolygon(V2 c, float r, int n, float rotation) {
    std::vector<V2> pts;
    pts.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) pts.push_back(c + polar(r, rotation + float(i) * 2.f * kPi / float(n)));
    return pts;
}

}  // namespace ct::art
