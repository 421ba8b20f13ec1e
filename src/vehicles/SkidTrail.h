#pragma once
// A skid mark. Once it hangs under the detached parent (it has no grandparent any more), it
// is destroyed after m_PersistTime seconds.
#include "platform/scene.h"

namespace tv {

class SkidTrail : public ComponentT<SkidTrail> {
  public:
    float m_PersistTime = 8;  // seconds a left-behind mark lives

    void Start() override;

  private:
    Routine WatchParent();
};

}  // namespace tv
