#pragma once
// Our stand-in for the Android runtime behind the engine's Java bridge: classes looked up by
// name, static fields, objects and method calls, the hosting activity with its application
// context, the activity's run-on-UI-thread queue and the toast class. The UI side's queue is
// drained once per frame after the game's own work; shown toasts queue up as Android's do,
// each for its own duration. The desktop backend draws `visible()`; headless runs keep the
// same record for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/scene.h"

namespace tv::android {

// The engine's player class, whose static "currentActivity" is the hosting activity.
inline constexpr std::string_view kPlayerClass = "org.tarvock.engine.TarvockPlayer";

struct Instance;  // an object of the runtime
struct Value;     // an argument or a result crossing the bridge

class JavaObject {
  public:
    JavaObject() = default;
    // Creates an object of a class the runtime knows ("java.lang.String" with a text).
    template <class... A>
    explicit JavaObject(std::string_view className, A&&... args)
        : JavaObject(construct(className, {Value(std::forward<A>(args))...})) {}

    explicit operator bool() const { return obj_ != nullptr; }
    std::string className() const;
    // The text of a "java.lang.String", else empty.
    std::string text() const;

    template <class R = void, class... A>
    R Call(std::string_view method, A&&... args) const;

  private:
    friend class JavaClass;
    friend class Runtime;
    explicit JavaObject(std::shared_ptr<Instance> o) : obj_(std::move(o)) {}
    static JavaObject construct(std::string_view className, std::vector<Value> args);
    std::shared_ptr<Instance> obj_;
};

using Runnable = std::function<void()>;

struct Value {
    std::variant<std::monostate, int, std::string, JavaObject, Runnable> v;
    Value() = default;
    Value(int i) : v(i) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(JavaObject o) : v(std::move(o)) {}
    Value(Runnable r) : v(std::move(r)) {}
    template <class R>
    R as() const;
};

class JavaClass {
  public:
    JavaClass() = default;
    explicit JavaClass(std::string_view name) : name_(name) {}
    const std::string& name() const { return name_; }
    explicit operator bool() const { return !name_.empty(); }

    template <class R>
    R GetStatic(std::string_view field) const {
        return getStatic(field).as<R>();
    }
    template <class R = void, class... A>
    R CallStatic(std::string_view method, A&&... args) const {
        Value r = callStatic(method, {Value(std::forward<A>(args))...});
        if constexpr (!std::is_void_v<R>) return r.as<R>();
    }

  private:
    Value getStatic(std::string_view field) const;
    Value callStatic(std::string_view method, std::vector<Value> args) const;
    std::string name_;
};

// A toast that has been shown (or waits its turn behind the visible one).
struct ShownToast {
    std::string text;
    int lengthCode = 0;   // LENGTH_SHORT or LENGTH_LONG
    float duration = 0;   // seconds on screen
    double shownAt = -1;  // real seconds of the scene clock when it appeared; -1 waiting
    float remaining = 0;
};

// Installed into a scene as a system; while one exists the game "runs on Android".
class Runtime : public SceneSystem {
  public:
    static constexpr int LENGTH_SHORT = 0;
    static constexpr int LENGTH_LONG = 1;
    static constexpr float kShortSeconds = 2.0f;
    static constexpr float kLongSeconds = 3.5f;

    Runtime();
    ~Runtime() override;
    static Runtime* current();

    // The UI side: runnables posted by runOnUiThread, run in order after the frame's work.
    int pendingUiWork() const { return static_cast<int>(uiQueue_.size()); }
    void runUiThread();

    // Every toast that "show" was called for, in order, with its own text.
    const std::vector<ShownToast>& toasts() const { return toasts_; }
    // The one on screen now, or null.
    const ShownToast* visible() const;

    void endFrame(Scene& scene) override;

  private:
    friend class JavaObject;
    friend class JavaClass;
    Value call(Instance& self, std::string_view method, std::vector<Value>& args);
    Value callStatic(std::string_view cls, std::string_view method, std::vector<Value>& args);
    Value getStatic(std::string_view cls, std::string_view field);
    JavaObject construct(std::string_view cls, std::vector<Value>& args);
    void advanceToasts(float dt, double now);

    std::shared_ptr<Instance> activity_;
    std::shared_ptr<Instance> appContext_;
    std::vector<Runnable> uiQueue_;
    std::vector<ShownToast> toasts_;
    std::size_t visibleIndex_ = 0;  // first toast not yet finished
    double now_ = 0;
};

// Adds the runtime to a scene (once) and returns it.
Runtime& install(Scene& scene);
// Whether the game runs with an Android runtime.
inline bool running() {
    return Runtime::current() != nullptr;
}

// ---- templates ----

template <class R>
R Value::as() const {
    if constexpr (std::is_void_v<R>) {
        return;
    } else {
        if (auto* p = std::get_if<R>(&v)) return *p;
        return R{};
    }
}

template <class R, class... A>
R JavaObject::Call(std::string_view method, A&&... args) const {
    std::vector<Value> a{Value(std::forward<A>(args))...};
    Value r;
    if (obj_ && Runtime::current()) r = Runtime::current()->call(*obj_, method, a);
    if constexpr (!std::is_void_v<R>) return r.as<R>();
}

}  // namespace tv::android
