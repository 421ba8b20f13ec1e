#include "vehicles/SkidTrail.h"

namespace tv {

void SkidTrail::Start() {
    StartCoroutine(WatchParent());
}

Routine SkidTrail::WatchParent() {
    for (;;) {
        co_await NextFrame{};
        Transform* p = transform().parent();
        // Under the detached parent the mark has no grandparent: it was left behind.
        if (p && !p->parent()) {
            scene().Destroy(&gameObject(), m_PersistTime);
            co_return;
        }
    }
}

}  // namespace tv
