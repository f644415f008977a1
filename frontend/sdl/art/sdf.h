#pragma once
// 2D vectors and signed distance functions (negative inside) that the art generators build
// shapes from. Distances come out in the units of the point passed in. Internal to the art library.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>
#include <vector>

namespace ct::art {

inline constexpr float kPi = 3.14159265358979f;

struct V2 {
    float x = 0.f, y = 0.f;
};
inline V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline V2 operator-(V2 a) {
    return {-a.x, -a.y};
}
inline V2 operator*(V2 a, float k) {
    return {a.x * k, a.y * k};
}
inline V2 operator*(float k, V2 a) {
    return {a.x * k, a.y * k};
}
inline V2 operator/(V2 a, float k) {
    return {a.x / k, a.y / k};
}
inline float dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float cross(V2 a, V2 b) {
    return a.x * b.y - a.y * b.x;
}
inline float length(V2 a) {
    return std::sqrt(dot(a, a));
}
inline V2 normalize(V2 a) {
    const float l = length(a);
    return l > 0.f ? a / l : V2{};
}
// `p` turned by `angle` radians around `c` (positive turns +x towards +y: clockwise on screen).
inline V2 rotate(V2 p, V2 c, float angle) {
    const float s = std::sin(angle), co = std::cos(angle);
    const V2 d = p - c;
    return {c.x + d.x * co - d.y * s, c.y + d.x * s + d.y * co};
}
inline V2 polar(float radius, float angle) {
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

// ---- combinations ----
inline float unite(float a, float b) {
    return std::min(a, b);
}
inline float intersect(float a, float b) {
    return std::max(a, b);
}
inline float subtract(float a, float b) {
    return std::max(a, -b);
}
// Union with a rounded seam of about `k` units.
inline float smoothUnite(float a, float b, float k) {
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.f, 1.f);
    return b + (a - b) * h - k * h * (1.f - h);
}
// A ring of the shape's outline, `halfWidth` on each side of the edge.
inline float outline(float d, float halfWidth) {
    return std::abs(d) - halfWidth;
}

// ---- primitives ----
inline float sdCircle(V2 p, V2 c, float r) {
    return length(p - c) - r;
}
inline float sdRoundBox(V2 p, V2 c, V2 half, float radius) {
    const V2 q{std::abs(p.x - c.x) - half.x + radius, std::abs(p.y - c.y) - half.y + radius};
    return length({std::max(q.x, 0.f), std::max(q.y, 0.f)}) + std::min(std::max(q.x, q.y), 0.f) - radius;
}
inline float sdSegment(V2 p, V2 a, V2 b) {
    const V2 pa = p - a, ba = b - a;
    const float h = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-12f), 0.f, 1.f);
    return length(pa - ba * h);
}
inline float sdCapsule(V2 p, V2 a, V2 b, float r) {
    return sdSegment(p, a, b) - r;
}
// Close approximation of an axis-aligned ellipse (exact at the axes, good enough for edges).
inline float sdEllipse(V2 p, V2 c, float rx, float ry) {
    const V2 q = p - c;
    const float k0 = length({q.x / rx, q.y / ry});
    const float k1 = length({q.x / (rx * rx), q.y / (ry * ry)});
    if (k1 <= 0.f) return -std::min(rx, ry);
    return k0 * (k0 - 1.f) / k1;
}
// An arc of radius r around c from angle a0 to a1 (radians, a0 < a1), stroked `halfWidth` each side.
float sdArc(V2 p, V2 c, float r, float a0, float a1, float halfWidth);
// Exact distance to a simple polygon (either winding).
float sdPolygon(V2 p, std::span<const V2> v);
inline float sdPolygon(V2 p, std::initializer_list<V2> v) {
    return sdPolygon(p, std::span<const V2>(v));
}
// Distance to a polyline, stroked `halfWidth` each side.
float sdPolyline(V2 p, std::span<const V2> v, float halfWidth);
inline float sdPolyline(V2 p, std::initializer_list<V2> v, float halfWidth) {
    return sdPolyline(p, std::span<const V2>(v), halfWidth);
}
// A heart filling roughly [-0.6, 0.6] × [-0.55, 0.55], lobes up (y grows downwards).
float sdHeart(V2 p);

// ---- point lists ----
// An n-pointed star around c; `rotation` is the angle of the first point (−π/2: pointing up).
std::vector<V2> starPoints(V2 c, float outer, float inner, int n, float rotation);
std::vector<V2> regularPolygon(V2 c, float r, int n, float rotation);

}  // namespace ct::art
