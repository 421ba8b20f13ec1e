#pragma once
// Per-wheel effects: tyre smoke with a skid mark, and dirt spray on "slow trap" ground.
#include "platform/scene.h"

namespace tv {

class ParticleSystem;
class WheelCollider;

class WheelEffects : public ComponentT<WheelEffects> {
  public:
    Ref<GameObject> skidTrailTemplate;  // the skid mark to lay (a TrailRenderer + SkidTrail)
    Ref<ParticleSystem> skidParticles;  // shared smoke of the vehicle
    Ref<ParticleSystem> dirtParticles;  // found on this object or below at creation
    bool skidding = false;              // a skid mark is being laid
    bool dirteing = false;              // dirt is being sprayed
    Ref<GameObject> m_SkidTrail;
    Ref<WheelCollider> m_WheelCollider;

    // Shared parent of the marks left behind, one per scene ("Skid Trails - Detached");
    // created on first use when `create` is set.
    static GameObject* skidTrailsDetachedParent(Scene& scene, bool create = false);

    void Awake() override;
    void Start() override;
    void OnCloned(const CloneMap& m) override;

    void EmitTyreSmoke();
    void EndSkidTrail();
    void EmitTyreDirt();
    void StopTyreDirt();

  private:
    Routine StartSkidTrail();
};

}  // namespace tv
