/*
 * Plays the part of the Java side for code that shows Android toasts, all within the process.
 * Calls arrive as class and method names, JavaObject and JavaClass pass them to the current
 * Runtime, and that matches them against the few it knows; others log a warning and give an empty
 * value. A shown toast joins a queue that endFrame moves along in unscaled time, before it runs
 * the work posted to the UI thread.
 */
#include "platform/android_bridge.h"

#include <algorithm>

#include "platform/log.h"

namespace tv::android {

// One record serves all classes, told apart by `cls`. `text` is a String's content or a toast's
// message, and the shared `context` keeps that object alive as long as the toast.
struct Instance {
    std::string cls;
    std::string text;
    int duration = 0;
    std::shared_ptr<Instance> context;
};

namespace {

constexpr std::string_view kActivityClass = "org.tarvock.engine.TarvockActivity";
constexpr std::string_view kContextClass = "android.app.Application";
constexpr std::string_view kStringClass = "java.lang.String";
constexpr std::string_view kToastClass = "android.widget.Toast";
// Finished toasts kept for inspection; older ones are dropped.
constexpr std::size_t kToastHistory = 256;

// The runtime built last, not owned here; null when there is none, in which case calls through
// JavaObject and JavaClass return empty values.
Runtime* g_current = nullptr;

void complain(const std::string& what) {
    Log::warning("android bridge: " + what);
}

std::shared_ptr<Instance> make(std::string_view cls, std::string text = {}) {
    auto o = std::make_shared<Instance>();
    o->cls = std::string(cls);
    o->text = std::move(text);
    return o;
}

}  // namespace

std::string JavaObject::className() const {
    return obj_ ? obj_->cls : std::string();
}
std::string JavaObject::text() const {
    // Only a String gives its text; a toast's message stays hidden and reads as empty.
    return obj_ && obj_->cls == kStringClass ? obj_->text : std::string();
}

JavaObject JavaObject::construct(std::string_view className, std::vector<Value> args) {
    if (!Runtime::current()) return {};
    return Runtime::current()->construct(className, args);
}

Value JavaClass::getStatic(std::string_view field) const {
    if (!Runtime::current()) return {};
    return Runtime::current()->getStatic(name_, field);
}

Value JavaClass::callStatic(std::string_view method, std::vector<Value> args) const {
    if (!Runtime::current()) return {};
    return Runtime::current()->callStatic(name_, method, args);
}

Runtime::Runtime() : activity_(make(kActivityClass)), appContext_(make(kContextClass)) {
    g_current = this;
}

Runtime::~Runtime() {
    // An older runtime going down must not unhook a newer one. With A built before B, destroying A
    // leaves B current, while destroying B leaves none.
    if (g_current == this) g_current = nullptr;
}

Runtime* Runtime::current() {
    return g_current;
}

Runtime& install(Scene& scene) {
    if (auto* r = scene.system<Runtime>()) return *r;
    return *scene.emplaceSystem<Runtime>();
}

JavaObject Runtime::construct(std::string_view cls, std::vector<Value>& args) {
    if (cls == kStringClass) {
        auto* s = args.size() == 1 ? std::get_if<std::string>(&args[0].v) : nullptr;
        if (!s) {
            complain("java.lang.String takes one text");
            return {};
        }
        return JavaObject(make(cls, *s));
    }
    complain("no class " + std::string(cls));
    return {};
}

Value Runtime::getStatic(std::string_view cls, std::string_view field) {
    if (cls == kPlayerClass && field == "currentActivity") return JavaObject(activity_);
    if (cls == kToastClass && field == "LENGTH_SHORT") return LENGTH_SHORT;
    if (cls == kToastClass && field == "LENGTH_LONG") return LENGTH_LONG;
    complain("no static field " + std::string(cls) + "." + std::string(field));
    return {};
}

Value Runtime::callStatic(std::string_view cls, std::string_view method, std::vector<Value>& args) {
    if (cls == kToastClass && method == "makeText") {
        // The argument count is tested before each index, and a wrong type gives null, so the
        // single check below catches every bad call.
        const JavaObject* ctx = args.size() == 3 ? std::get_if<JavaObject>(&args[0].v) : nullptr;
        const JavaObject* str = args.size() == 3 ? std::get_if<JavaObject>(&args[1].v) : nullptr;
        const int* length = args.size() == 3 ? std::get_if<int>(&args[2].v) : nullptr;
        if (!ctx || !*ctx || !str || !*str || str->className() != kStringClass || !length) {
            complain("Toast.makeText takes a context, a String and a duration");
            return {};
        }
        auto toast = make(kToastClass, str->text());
        toast->duration = *length;
        toast->context = ctx->obj_;
        return JavaObject(toast);
    }
    complain("no static method " + std::string(cls) + "." + std::string(method));
    return {};
}

Value Runtime::call(Instance& self, std::string_view method, std::vector<Value>& args) {
    if (self.cls == kActivityClass) {
        if (method == "getApplicationContext" && args.empty()) return JavaObject(appContext_);
        if (method == "runOnUiThread" && args.size() == 1) {
            // An empty Runnable isn't queued, since calling it later would throw; it falls through
            // to the warning.
            if (auto* r = std::get_if<Runnable>(&args[0].v); r && *r) {
                uiQueue_.push_back(*r);
                return {};
            }
        }
    } else if (self.cls == kToastClass) {
        if (method == "show" && args.empty()) {
            // The entry is a copy, so showing the same toast twice queues it twice.
            ShownToast t;
            t.text = self.text;
            t.lengthCode = self.duration;
            // Any code other than LENGTH_LONG gets the short time.
            t.duration = self.duration == LENGTH_LONG ? kLongSeconds : kShortSeconds;
            toasts_.push_back(std::move(t));
            // A step of zero starts the toast at once if none is showing; otherwise it waits its
            // turn.
            advanceToasts(0, now_);
            return {};
        }
    }
    complain("no method " + self.cls + "." + std::string(method) + " taking " +
             std::to_string(args.size()) + " argument(s)");
    return {};
}

void Runtime::runUiThread() {
    // Work posted while running waits for the next turn, as a looper would.
    std::vector<Runnable> work;
    // Swapping also keeps the loop valid when a task posts another, as that grows a different
    // vector.
    work.swap(uiQueue_);
    for (auto& r : work) r();
}

const ShownToast* Runtime::visible() const {
    if (visibleIndex_ < toasts_.size() && toasts_[visibleIndex_].shownAt >= 0)
        return &toasts_[visibleIndex_];
    return nullptr;
}

// Time left over from one toast goes to the next. With 0.5 s remaining and a step of 0.7, the
// first ends and the second starts with 0.2 s already used.
void Runtime::advanceToasts(float dt, double now) {
    now_ = now;
    while (visibleIndex_ < toasts_.size()) {
        ShownToast& t = toasts_[visibleIndex_];
        if (t.shownAt < 0) {
            t.shownAt = now_;
            t.remaining = t.duration;
        }
        if (dt <= 0) break;
        const float used = std::min(dt, t.remaining);
        t.remaining -= used;
        dt -= used;
        if (t.remaining > 0) break;
        ++visibleIndex_;
    }
    if (visibleIndex_ > kToastHistory) {
        // Trims down to half the limit, so erasing is rare: at index 257 it drops 129 entries, and
        // 128 finished toasts remain before the index.
        const auto drop = static_cast<std::ptrdiff_t>(visibleIndex_ - kToastHistory / 2);
        toasts_.erase(toasts_.begin(), toasts_.begin() + drop);
        visibleIndex_ -= static_cast<std::size_t>(drop);
    }
}

void Runtime::endFrame(Scene& scene) {
    // Toasts move on before posted work runs, so one shown by that work doesn't lose this frame's
    // time.
    advanceToasts(scene.time().unscaledDeltaTime, scene.time().unscaledTime);
    runUiThread();
}

}  // namespace tv::android
