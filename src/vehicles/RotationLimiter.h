#pragma once
// Marks a part whose rotation is limited; carries its setting and nothing else.
#include "platform/scene.h"

namespace tv {

class RotationLimiter : public ComponentT<RotationLimiter> {
  public:
    bool lower = false;
};

}  // namespace tv
