// Camera data sets are files on disk that a player or a mod can edit: the reader must refuse
// bad text with a one-line reason, and whatever it accepts must be a view the rig can use.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/camera_rig.h"

namespace {

bool finite(const tv::CameraRigData& d) {
    for (float v : {d.distance, d.minDistance, d.maxDistance, d.height, d.pitch, d.minPitch,
                    d.maxPitch, d.yawOffset, d.followSpeed, d.rotationSpeed, d.orbitSensitivity,
                    d.zoomSensitivity, d.fieldOfView, d.collisionRadius})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto d = tv::parseCameraRigData("fuzz", text, &error);
    if (!d) {
        // The reason goes into one log line.
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (d->name != "fuzz" || d->mode < 0 || d->mode > 3 || !finite(*d)) std::abort();
    // The rig clamps zoom and pitch between these limits; std::clamp needs lo <= hi.
    if (d->minDistance < 0 || d->minDistance > d->maxDistance || d->distance < d->minDistance ||
        d->distance > d->maxDistance)
        std::abort();
    if (d->minPitch > d->maxPitch || d->pitch < d->minPitch || d->pitch > d->maxPitch ||
        d->minPitch < -89 || d->maxPitch > 90)
        std::abort();
    if (d->fieldOfView < 10 || d->fieldOfView > 120) std::abort();
    return 0;
}
