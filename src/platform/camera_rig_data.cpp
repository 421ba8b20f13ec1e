// The camera data-set reader, apart from the rig so that it builds (and fuzzes) without the
// scene, physics and rendering.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/camera_rig.h"

namespace tv {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text; a blank
// string gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Writes out only on success. The copy is there because strtof needs a terminated string, while v
// is a slice of a larger text.
bool parseFloat(std::string_view v, float& out) {
    if (v.empty() || v.size() > 32) return false;
    std::string tmp(v);
    char* end = nullptr;
    float f = std::strtof(tmp.c_str(), &end);
    // The end check refuses trailing characters such as "1.5m"; isfinite refuses "inf", "nan" and
    // overflow such as "1e50".
    if (end != tmp.c_str() + tmp.size() || !std::isfinite(f)) return false;
    out = f;
    return true;
}

// 'text', built by appending (GCC 12 warns falsely on "'" + std::string).
std::string quoted(std::string_view v) {
    std::string s;
    s.reserve(v.size() + 2);
    s.push_back('\'');
    s.append(v);
    s.push_back('\'');
    return s;
}

// %g keeps the range limits short in messages: 500 prints as "500", where std::to_string would
// give "500.000000".
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// A settable float: the member it goes to and the inclusive range it must lie in.
struct FloatKey {
    float CameraRigData::*field;
    float lo, hi;
};

// One row per float key, so a new float setting needs a row here and no new branch in the parser.
// The string_view keys point at literals, which outlive the map.
const std::map<std::string_view, FloatKey>& floatKeys() {
    static const std::map<std::string_view, FloatKey> keys{
        {"distance", {&CameraRigData::distance, 0.0f, 500.0f}},
        {"min_distance", {&CameraRigData::minDistance, 0.0f, 500.0f}},
        {"max_distance", {&CameraRigData::maxDistance, 0.0f, 500.0f}},
        {"height", {&CameraRigData::height, -50.0f, 200.0f}},
        {"pitch", {&CameraRigData::pitch, -89.0f, 90.0f}},
        {"min_pitch", {&CameraRigData::minPitch, -89.0f, 90.0f}},
        {"max_pitch", {&CameraRigData::maxPitch, -89.0f, 90.0f}},
        {"yaw_offset", {&CameraRigData::yawOffset, -360.0f, 360.0f}},
        {"follow_speed", {&CameraRigData::followSpeed, 0.0f, 100.0f}},
        {"rotation_speed", {&CameraRigData::rotationSpeed, 0.0f, 100.0f}},
        {"orbit_sensitivity", {&CameraRigData::orbitSensitivity, 0.0f, 10.0f}},
        {"zoom_sensitivity", {&CameraRigData::zoomSensitivity, 0.0f, 100.0f}},
        {"field_of_view", {&CameraRigData::fieldOfView, 10.0f, 120.0f}},
        {"collision_radius", {&CameraRigData::collisionRadius, 0.0f, 5.0f}},
    };
    return keys;
}

}  // namespace

// Walks the text line by line and stops at the first error, returning null with the reason in
// error if that is given. Keys may come in any order; those left out keep the values a new
// CameraRigData starts with.
CameraRigDataPtr parseCameraRigData(std::string_view name, std::string_view text,
                                    std::string* error) {
    auto fail = [&](int line, const std::string& why) -> CameraRigDataPtr {
        // A line of 0 marks an error of the whole set, which gets no line prefix.
        if (error) *error = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
        return nullptr;
    };
    auto d = std::make_shared<CameraRigData>();
    d->name = std::string(name);
    bool haveMode = false;
    std::map<std::string, int, std::less<>> seen;
    int lineNo = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        // Cutting before the trim makes "distance = 5 # far" read as "distance = 5", and a line
        // with only a comment count as blank.
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail(lineNo, "expected 'key = value'");
        std::string_view key = trim(line.substr(0, eq));
        std::string_view val = trim(line.substr(eq + 1));
        if (key.empty()) return fail(lineNo, "missing key before '='");
        if (auto it = seen.find(key); it != seen.end())
            return fail(lineNo, quoted(key) + " given twice (first on line " +
                                    std::to_string(it->second) + ")");
        seen.emplace(std::string(key), lineNo);
        if (key == "mode") {
            int m = -1;
            auto [p, ec] = std::from_chars(val.data(), val.data() + val.size(), m);
            // from_chars stops at the first character that is no digit, so the pointer check
            // refuses "2x"; an empty value sets ec.
            if (ec != std::errc() || p != val.data() + val.size() || m < 0 || m > 3)
                return fail(lineNo, "mode must be 0, 1, 2 or 3, got " + quoted(val));
            d->mode = m;
            haveMode = true;
        } else if (key == "auto_rotate") {
            if (val == "true" || val == "1")
                d->autoRotate = true;
            else if (val == "false" || val == "0")
                d->autoRotate = false;
            else
                return fail(lineNo, "auto_rotate must be true or false, got " + quoted(val));
        } else if (auto it = floatKeys().find(key); it != floatKeys().end()) {
            float f = 0;
            if (!parseFloat(val, f))
                return fail(lineNo, std::string(key) + " needs a number, got " + quoted(val));
            // parseFloat has refused NaN, which would slip through both comparisons.
            if (f < it->second.lo || f > it->second.hi)
                return fail(lineNo, std::string(key) + " " + std::string(val) + " is outside " +
                                        number(it->second.lo) + " .. " + number(it->second.hi));
            (*d).*(it->second.field) = f;
        } else {
            return fail(lineNo, "unknown key " + quoted(key));
        }
    }
    if (!haveMode) return fail(0, "missing 'mode'");
    // Checks between fields wait until all lines are read, since key order is free and values left
    // out count too. min_distance = 10 with max_distance = 5 passes both range checks above and
    // fails here.
    if (d->minDistance > d->maxDistance) return fail(0, "min_distance is above max_distance");
    if (d->distance < d->minDistance || d->distance > d->maxDistance)
        return fail(0, "distance lies outside min_distance .. max_distance");
    if (d->minPitch > d->maxPitch) return fail(0, "min_pitch is above max_pitch");
    if (d->pitch < d->minPitch || d->pitch > d->maxPitch)
        return fail(0, "pitch lies outside min_pitch .. max_pitch");
    return d;
}

}  // namespace tv
