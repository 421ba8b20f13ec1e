#pragma once
// What the game drives of the picture: meshes, materials, renderers, cameras, lights,
// particle systems and animators. Drawing is the renderer backend's; the state is here.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace tv {

struct Bounds {
    Vec3 min{0}, max{0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    bool Contains(const Vec3& p) const {
        return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y &&
               p.z <= max.z;
    }
    void Encapsulate(const Vec3& p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    Bounds transformed(const Mat4& m) const;
};

struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Color> colors;  // optional per-vertex tint
    std::vector<std::uint32_t> indices;
    Bounds bounds;
    std::uint64_t id = 0;  // unique, for the backend's caches
    // Fewer triangles of the same shape, drawn instead when the mesh covers few pixels.
    std::shared_ptr<const Mesh> coarse;
    void recalcBounds();
};
using MeshPtr = std::shared_ptr<const Mesh>;
MeshPtr makeMesh(Mesh m);

struct Material {
    std::string name;
    Color color = Color::white();
    Color emissionColor = Color::clear();
    bool transparent = false;
    bool unlit = false;
};
using MaterialPtr = std::shared_ptr<Material>;

class Renderer : public ComponentT<Renderer> {
  public:
    MeshPtr mesh;
    bool castShadows = true;

    // Instanced on first access, as the engine does: the shared one is left alone.
    Material& material();
    const MaterialPtr& sharedMaterial() const { return materials_.empty() ? null_ : materials_[0]; }
    void setSharedMaterial(MaterialPtr m);
    std::vector<MaterialPtr>& sharedMaterials() { return materials_; }
    std::vector<MaterialPtr>& materials();  // instances every slot

    Bounds bounds() const;  // world space
    // Inside the view frustum of any enabled camera of the scene.
    bool isVisible() const;

  private:
    std::vector<MaterialPtr> materials_;
    std::vector<bool> instanced_;
    static inline const MaterialPtr null_{};
};

struct RenderTexture {
    int width = 256, height = 256;
    std::string name;
};
using RenderTexturePtr = std::shared_ptr<RenderTexture>;

class Camera : public ComponentT<Camera> {
  public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 50;
    float depth = 0;
    Color backgroundColor{0.45f, 0.62f, 0.82f, 1};
    RenderTexturePtr targetTexture;
    float aspect = 16.0f / 9.0f;
    // Layers this camera draws, one bit per object layer.
    std::uint32_t cullingMask = ~0u;
    // The least ambient light its view takes, channel by channel: a map keeps the streets
    // readable by night while the scene's sun, lamps and fog still darken it. Black (the
    // default) leaves the scene's ambient alone.
    Color ambientFloor = Color::black();
    // Markers only the minimap shows (the vehicles' locators, the finish locator).
    static constexpr int kMinimapLayer = 8;
    // A point this camera must always show (the followed vehicle, from above): what casts
    // shadows and stands within a cone from the camera, `radius` wide at the point, up to
    // `clearance` before it, is drawn see-through. Off while radius is 0.
    struct SeeThrough {
        Vec3 target{0};
        float radius = 0;
        float clearance = 3;
    } seeThrough;

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const;
    bool sees(const Bounds& worldBounds) const;
    // Viewport point (0..1, y up) and depth for a world point.
    Vec3 WorldToViewportPoint(const Vec3& p) const;
    static Camera* main(const Scene& scene);  // tagged "MainCamera", enabled

  private:
    // Both matrices as last worked out, for callers that ask point after point: the view
    // while the camera's pose version is the same, the projection while its settings are.
    // A copy starts without them.
    struct Cached {
        Mat4 view{1}, projection{1};
        std::uint64_t viewVersion = 0;  // 0: none (pose versions start at 1)
        bool hasProjection = false;
        bool orthographic = false;
        float settings[5] = {0, 0, 0, 0, 0};
        Cached() = default;
        Cached(const Cached&) {}
        Cached& operator=(const Cached&) {
            viewVersion = 0;
            hasProjection = false;
            return *this;
        }
    };
    mutable Cached cached_;
};

class Light : public ComponentT<Light> {
  public:
    enum class Type { Directional, Point, Spot };
    Type type = Type::Point;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    bool shadows = false;
};

// Particle emitter state; the backend simulates and draws the particles.
class ParticleSystem : public ComponentT<ParticleSystem> {
  public:
    struct Settings {
        float duration = 1;
        bool loop = true;
        float emissionRate = 10;  // per second while emitting
        float startLifetime = 1;
        float startSpeed = 2;
        float startSize = 0.5f;
        Color startColor = Color::white();
        int maxParticles = 200;
        float gravity = 0;    // a multiple of the earth's pull
        int burstOnPlay = 0;  // particles thrown out at once by every Play (an explosion)
        enum class Kind { Smoke, Dirt, Fire, Rain, Spark } kind = Kind::Smoke;
    } settings;

    // Stopped until played: most of a run's effects stand still most of the time.
    ParticleSystem() { setHooksIdle(true); }

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, bool clearParticles = false);
    void Pause(bool withChildren = true);
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emitting_; }
    bool isPaused() const { return paused_; }
    int emitCount() const { return emitted_; }
    float playTime() const { return time_; }

    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

    // Bursts requested since the backend last looked (the backend clears them).
    int pendingBurst = 0;
    // Starts playing whenever it becomes active (rain that the ambience shows and hides).
    bool playOnEnable = false;

  private:
    void forEach(bool withChildren, void (ParticleSystem::*fn)());
    void playSelf();
    void stopSelf();
    void pauseSelf();
    bool playing_ = false, emitting_ = false, paused_ = false;
    float time_ = 0;
    int emitted_ = 0;
};

// Soft clouds drifting with the wind in a layer under the camera that looks at them: the
// backend draws them over the picture of the main camera when it looks through a perspective
// lens (never in orthographic views such as the minimap), lit by the scene's light. The
// pattern repeats every `tile` metres around the camera, so the sky never runs out.
class CloudLayer : public ComponentT<CloudLayer> {
  public:
    int count = 40;    // clouds in one tile
    float tile = 120;  // (m) side of the repeating square
    // The layer sits this share of the camera's height above the ground below the camera,
    // and at least minDepth below it.
    float depthShare = 0.45f;
    float minDepth = 12;               // (m)
    float minSize = 12, maxSize = 22;  // (m) across
    Vec2 wind{2.5f, 1.0f};             // (m/s) drift over the ground, x and z
    Color color{1, 1, 1, 0.5f};        // alpha: the opacity of a cloud's thickest part
    std::uint32_t seed = 7;
};

// Solid boxes that hide what is behind them from the main camera (a city's buildings): the
// backend leaves out whatever they hide entirely. Each box must lie wholly inside opaque
// geometry that is drawn whenever the box is in view. World space, axis-aligned.
class Occluders : public ComponentT<Occluders> {
  public:
    std::vector<Bounds> boxes;
};

// Plays its object's clip while enabled, at `speed` (0 holds the pose, 2 plays twice as fast).
// The one clip the game has is a wheel spin: the object turns about its local `spinAxis`,
// `spinRate` radians a second at speed 1, from the pose it had when the animator was enabled.
class Animator : public ComponentT<Animator> {
  public:
    Animator() = default;
    // A copy plays on its own: a group is formed on the objects that play together.
    Animator(const Animator& o);

    float speed = 1;
    Vec3 spinAxis{1, 0, 0};
    float spinRate = 0;                           // (rad/s) at speed 1
    float playedAngle() const { return angle_; }  // (rad) since enabled, within one turn

    // Animators that start, stop and change speed together (one vehicle's wheels): while
    // the first of the group plays, it turns the others too, working their shared turn out
    // once. One that is out of step with the first (another speed, enabled later) still
    // plays as it would alone. A member leaves its earlier group.
    static void playTogether(const std::vector<Animator*>& group);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

  private:
    // The clip alone, by this frame's step.
    void play(float dt);
    void leaveGroup();
    // A member waits for its lead's Update while the lead plays.
    void followLead();

    Quat rest_{1, 0, 0, 0};
    float angle_ = 0;
    Ref<Animator> lead_;                    // a member: the first of its group
    std::vector<Ref<Animator>> followers_;  // the first: the rest of the group
};

class Animation : public ComponentT<Animation> {
  public:
    std::string clip;
    bool Play(const std::string& name = {});
    bool isPlaying() const { return playing_; }
    int playCount() const { return plays_; }
    float length = 1;
    void Update() override;

  private:
    bool playing_ = false;
    float t_ = 0;
    int plays_ = 0;
};

}  // namespace tv
