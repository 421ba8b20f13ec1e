/*
 * Gives a car a looping engine sound that exists only while the main camera is within
 * maxRolloffDistance and the run is not paused. Update compares distances, creates or destroys the
 * source through StartSound and StopSound, then bends its pitch with the car's speed. Without a
 * main camera nothing changes, so a source already playing keeps its last settings.
 */
#include "vehicles/CarAudio.h"

#include <algorithm>
#include <cmath>

#include "gameplay/run_state.h"
#include "platform/log.h"
#include "platform/render.h"
#include "vehicles/CarController.h"

namespace tv {

// A copy from a template must not repeat the template's draws.
void CarAudio::Awake() {
    random_ = Random();
}

void CarAudio::StartSound() {
    m_CarController = GetComponent<CarController>();
    AudioSource* s = gameObject().AddComponent<AudioSource>();
    s->clip = highAccelClip;
    s->volume = 0;
    s->loop = true;
    const float len = highAccelClip ? highAccelClip->length() : 0.0f;
    // A random offset keeps cars that share a clip from sounding in step; a missing or empty clip
    // starts at 0.
    s->setTime(len > 0 ? random_.Range(0.0f, len) : 0.0f);
    s->minDistance = 5;
    s->maxDistance = maxRolloffDistance;
    s->dopplerLevel = 0;
    s->Play();
    m_HighAccel = s;
    m_StartedSound = true;
}

void CarAudio::StopSound() {
    // Takes every AudioSource on this object, not just m_HighAccel.
    for (AudioSource* s : gameObject().GetComponents<AudioSource>()) scene().Destroy(s);
    m_StartedSound = false;
}

void CarAudio::Update() {
    Camera* cam = Camera::main(scene());
    if (!cam) return;  // nothing hears it
    const Vec3 d = cam->transform().position() - transform().position();
    const float d2 = glm::dot(d, d);
    const float max2 = maxRolloffDistance * maxRolloffDistance;
    const bool paused = RunState::of(scene()).paused;

    // Distances are compared squared, which saves a root. At exactly the limit neither test fires
    // on distance, so the sound stays as it was.
    if (m_StartedSound && (d2 > max2 || paused)) StopSound();
    if (!m_StartedSound && d2 < max2 && !paused) StartSound();
    if (!m_StartedSound) return;

    AudioSource* src = m_HighAccel.get();
    if (!src) {
        // Someone removed our source (the driver control silences replays): start afresh
        // next time instead of touching a dead one.
        m_StartedSound = false;
        return;
    }
    const float speed = m_CarController ? std::fabs(m_CarController->CurrentSpeed()) : 0.0f;
    // Blends the new pitch into the last one. With the defaults, 60 km/h and a last pitch of 1, p
    // is 0.05 * (1 + 60 / 20) + 0.95 = 1.15, and the source gets 1.15 * 0.25 = 0.2875. That scaled
    // value is what the next frame blends with.
    const float p = std::min(lowPitchMax, pitchSpeed * (lowPitchMin + speed / flatoutSpeed) +
                                              src->pitch * (1 - pitchSpeed));
    if (engineSoundStyle == 0) {
        src->pitch = p * pitchMultiplier * highPitchMultiplier;
        src->dopplerLevel = useDoppler ? dopplerLevel : 0;
        src->volume = carVolume;
    }
}

void CarAudio::OnCloned(const CloneMap& m) {
    m.fix(m_HighAccel);
    m.fix(m_CarController);
}

}  // namespace tv
