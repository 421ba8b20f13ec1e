#pragma once
// The camera rig: one component that places its object (the camera) after a target in one of
// four modes. Each mode reads its own data slot every frame, so writing a slot takes effect
// at once. Data sets are small text files under data/ (see loadCameraDataSets).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/physics.h"
#include "platform/scene.h"

namespace tv {

class Resources;

// Tunables of one camera view. Distances in m, angles in degrees, speeds per second.
struct CameraRigData {
    std::string name;               // file name without extension
    int mode = 0;                   // the mode this set is meant for (0 orbit, 3 top-down, ...)
    float distance = 8;             // (m) start distance from the target
    float minDistance = 3;          // (m) zoom limits
    float maxDistance = 20;         // (m)
    float height = 1.5f;            // (m) look-at point above the target's origin
    float pitch = 20;               // (deg) start pitch, above the horizon
    float minPitch = -10;           // (deg)
    float maxPitch = 80;            // (deg)
    float yawOffset = 0;            // (deg) start yaw relative to the target's heading
    float followSpeed = 6;          // (1/s) share of the gap closed per second, position
    float rotationSpeed = 4;        // (1/s) same for the yaw behind a moving target
    float orbitSensitivity = 0.3f;  // (deg per pixel) pointer drag
    float zoomSensitivity = 1;      // (m per wheel step or per 100 px of pinch)
    float fieldOfView = 60;         // (deg)
    float collisionRadius = 0.3f;   // (m) kept between the camera and a building
    bool autoRotate = true;         // swing behind the target when it moves
};
using CameraRigDataPtr = std::shared_ptr<const CameraRigData>;

// Parses one data set; on a bad file returns null and sets *error to a one-line reason.
CameraRigDataPtr parseCameraRigData(std::string_view name, std::string_view text,
                                    std::string* error);
// Every data set of a resource folder in name order. A bad file is logged and its place is
// taken by `fallback` named after the file, so the entries keep their positions.
std::vector<CameraRigDataPtr> loadCameraDataSets(const Resources& res, std::string_view folder,
                                                 const CameraRigData& fallback = {});

// Round shapes that hide a vehicle from the camera though nothing collides with them: tree
// crowns, which vehicles drive under. Whoever builds them adds them to the scene's set. The
// view from above counts them as hiding the vehicle; the orbit behind it does not move for
// them (it sees the vehicle through the leaves instead, drawn see-through).
class CameraKeepOut : public SceneSystem {
  public:
    struct Sphere {
        Vec3 center{0};
        float radius = 0;
    };
    // The scene's set, made on first use.
    static CameraKeepOut& of(Scene& scene);

    void add(const Sphere& s) { spheres_.push_back(s); }
    const std::vector<Sphere>& spheres() const { return spheres_; }
    // How far from `from` along the unit `dir` (up to reach) the way is clear of every sphere
    // grown by margin. A sphere that holds `from` does not stop it.
    float clearDistance(const Vec3& from, const Vec3& dir, float margin, float reach) const;

  private:
    std::vector<Sphere> spheres_;
};

class CameraRig : public ComponentT<CameraRig> {
  public:
    enum Mode { ThirdPerson = 0, FirstPerson = 1, Strategy = 2, TopDown = 3 };
    static constexpr const char* ACTIVE_AWAKE_CAM = "ActiveAwakeCam";

    // Current mode; written directly by the game, runs from the next frame on.
    int mode = ThirdPerson;
    // Followed and looked at in the active mode.
    Ref<GameObject> target;

    // One data slot per mode, read every frame.
    struct DataHolder {
        CameraRigDataPtr rpg;          // mode 0
        CameraRigDataPtr firstPerson;  // mode 1
        CameraRigDataPtr strategy;     // mode 2
        CameraRigDataPtr topDown;      // mode 3
        CameraRigDataPtr forMode(int m) const;
    } data;

    // Orbit and zoom requests for this frame (canvas units), consumed every frame. The rig
    // adds what it reads itself: a drag with one finger or the mouse that starts on the 3D
    // view (not on a UI element) orbits, two such fingers pinch, the mouse wheel zooms.
    struct PointerInput {
        bool dragging = false;
        Vec2 dragDelta{0};  // pointer movement while dragging
        float zoom = 0;     // wheel steps or pinch (positive zooms in)
    } input;
    bool readPointers = true;

    // Layers whose colliders stop the camera and hide the target from it. The level leaves
    // out its posts and trunks: thin things neither pull the camera in nor count as hiding
    // the vehicle.
    std::uint32_t blockingLayers = kDefaultRaycastLayers;

    void SetTarget(GameObject* t);
    void SetTarget(Transform* t) { SetTarget(t ? &t->gameObject() : nullptr); }

    // The mode's start state (distance, pitch, yaw behind the target) and a snap to it.
    void InitMode(int m);
    int initialisedMode() const { return initMode_; }

    // State of the orbit, for tests and the HUD.
    float orbitYaw() const { return yaw_; }
    float orbitPitch() const { return pitch_; }
    float orbitDistance() const { return dist_; }
    // (deg) how far the view is tilted up beyond its pitch right now: over the followed
    // vehicle when a wall leaves no room behind it, or past what hides it from above.
    float lift() const { return lift_; }

    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;

  private:
    void follow(const CameraRigData& d, float dt, bool behindTarget);
    // Third person: behind the vehicle, pulled in before walls, lifted over the vehicle when
    // there is no room behind it.
    void placeOrbit(const CameraRigData& d, float dt);
    // Top-down: tilted up towards straight down while something tall hides the vehicle.
    void placeAbove(const CameraRigData& d, float dt);
    // From above, whatever still stands between the camera and the vehicle is drawn
    // see-through (the camera's SeeThrough round the vehicle's bodies).
    void showThrough();
    // Behind the vehicle, tree crowns, posts and trunks between the camera and the vehicle
    // likewise (they do not stop the camera).
    void showThroughCrowns();
    Bounds targetBounds() const;
    static constexpr float kSeeThroughMinRadius = 3.5f;
    void place(float pitch, float distance);
    Vec3 backAt(float pitch) const;

    // The followed vehicle's bodies (its own and a trailer's) and a box round each body's
    // solid colliders in that body's axes; measured when the target changes.
    void measureTarget();
    // How far from the pivot along the unit `dir` a sphere of radius r gets before a
    // building or another vehicle; at most reach.
    float clearance(const Vec3& dir, float r, float reach) const;
    // Along `dir` from the pivot: where the way leaves the last of the vehicle's boxes (grown
    // by margin) that it enters before `reach`; 0 when it meets none.
    float pastTarget(const Vec3& dir, float margin, float reach) const;
    // How many of the vehicle's top centre, front and back an eye there sees.
    int pointsSeenFrom(const Vec3& eye) const;
    struct BodyBox {
        Ref<Rigidbody> body;
        Bounds local;
    };
    std::vector<BodyBox> boxes_;
    void firstPerson(const CameraRigData& d);
    void applyPointer(const CameraRigData& d);
    // Folds this frame's pointer events and wheel into `input`; true while an orbit drag is
    // held.
    bool gatherPointers();

    struct Finger {
        int id;
        Vec2 last;
        bool orbit;  // began on the 3D view
    };
    std::vector<Finger> fingers_;
    float pinchSpan_ = -1;
    bool pointerDrag_ = false;

    int initMode_ = -1;
    int lastMode_ = -1;          // the mode placed last frame
    bool resetPending_ = false;  // InitMode asked for the mode's start state
    const CameraRigData* lastData_ = nullptr;
    Ref<GameObject> lastTarget_;
    Vec3 pivot_{0};
    Vec3 lastTargetPos_{0};
    float yaw_ = 0, pitch_ = 20, dist_ = 8;  // current orbit
    float pitchGoal_ = 20, distGoal_ = 8;    // where zoom and drag want it
    float shownDist_ = 8;                    // after pulling in before buildings
    float lift_ = 0;                         // (deg) added to pitch_, see lift()
    float sinceDrag_ = 1e9f;                 // (s) since the pointer last orbited
    int warnedMode_ = -1;
};

}  // namespace tv
