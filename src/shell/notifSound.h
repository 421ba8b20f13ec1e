#pragma once
// Plays its sound whenever its object (the achievement notification) is shown.
#include "platform/audio.h"
#include "platform/scene.h"

namespace tv {

class notifSound : public ComponentT<notifSound> {
  public:
    Ref<AudioSource> sound;
    void OnEnable() override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
