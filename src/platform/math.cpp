/*
 * Rotation and scalar helpers over glm, with no shared state. Angles go in and out in degrees and
 * become radians only for the trigonometry. quatFromEuler and eulerFromQuat must agree on the y *
 * x * z order.
 */
#include "platform/math.h"

#include <algorithm>
#include <cmath>

namespace tv {

Quat quatFromEuler(const Vec3& deg) {
    const Quat qx = glm::angleAxis(deg.x * kDeg2Rad, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(deg.y * kDeg2Rad, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(deg.z * kDeg2Rad, Vec3(0, 0, 1));
    return qy * qx * qz;
}

Vec3 eulerFromQuat(const Quat& qIn) {
    const Quat q = glm::normalize(qIn);
    // Inverse of y * x * z.
    const glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]
    float sx = -m[2][1];
    // Rounding can push the sine just past 1, where asin gives NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With x near 90 degrees up or down, y and z turn about the same line, so y takes the
        // whole turn.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    auto wrap = [](float d) {
        d = std::fmod(d, 360.0f);
        if (d < 0) d += 360.0f;
        // A tiny negative plus 360 can round to exactly 360, which must read as 0.
        if (d >= 360.0f) d -= 360.0f;
        return d;
    };
    return {wrap(x * kRad2Deg), wrap(y * kRad2Deg), wrap(z * kRad2Deg)};
}

Quat lookRotation(const Vec3& dirIn, const Vec3& upIn) {
    float len = glm::length(dirIn);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    Vec3 f = dirIn / len;
    Vec3 r = glm::cross(upIn, f);
    // An up parallel to the direction gives no sideways vector, so other axes are tried.
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1), f);
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

float angleBetween(const Vec3& a, const Vec3& b) {
    float d = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (d < 1e-15f) return 0;
    float c = std::clamp(glm::dot(a, b) / d, -1.0f, 1.0f);
    return std::acos(c) * kRad2Deg;
}

float signedAngle(const Vec3& a, const Vec3& b, const Vec3& axis) {
    float ang = angleBetween(a, b);
    // The axis decides only the sign: from x to y around z is +90.
    float s = glm::dot(axis, glm::cross(a, b));
    return s < 0 ? -ang : ang;
}

float repeat(float t, float length) {
    // Floor makes negatives wrap upwards: repeat(-1, 5) is 4.
    return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float moveTowards(float c, float t, float d) {
    if (std::fabs(t - c) <= d) return t;
    return c + (t > c ? d : -d);
}
Vec3 moveTowards(const Vec3& c, const Vec3& t, float d) {
    Vec3 v = t - c;
    float len = glm::length(v);
    if (len <= d || len == 0) return t;
    return c + v / len * d;
}

}  // namespace tv
