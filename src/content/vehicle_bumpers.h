#pragma once
// The bumpers every vehicle template carries: round bars low across the nose and the tail.

namespace tv {

// How far they stand proud of the body box's ends (m).
constexpr float kBumperProud = 0.05f;

}  // namespace tv
