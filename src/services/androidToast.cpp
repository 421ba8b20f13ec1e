/*
 * Shows Android toasts through the Java bridge. Awake fetches the current activity and application
 * context, showToastOnUiThread posts a request to the activity, and showToast runs from that
 * request to build and show the message.
 */
#include "services/androidToast.h"

#include "platform/log.h"

namespace tv {

void androidToast::Awake() {
    // Off Android the activity stays empty, which makes later requests return without doing
    // anything.
    if (!android::running()) return;
    playerClass_ = android::JavaClass(android::kPlayerClass);
    currentActivity = playerClass_.GetStatic<android::JavaObject>("currentActivity");
    if (currentActivity)
        context = currentActivity.Call<android::JavaObject>("getApplicationContext");
}

void androidToast::showToastOnUiThread(const std::string& text) {
    if (!currentActivity) return;
    toastString = text;
    // The request carries its own copy: a later request must not change this one's text.
    Ref<androidToast> self(this);
    // The handle is resolved when the request runs, so a component destroyed in the meantime
    // simply shows no toast.
    android::Runnable request = [self, requestText = text] {
        if (auto* toaster = self.get()) toaster->showToast(requestText);
    };
    currentActivity.Call("runOnUiThread", std::move(request));
}

void androidToast::showToast(const std::string& requestText) {
    Log::info(describe() + ": Running on UI thread");
    android::JavaClass toastClass("android.widget.Toast");
    android::JavaObject javaString("java.lang.String", requestText);
    const int duration = toastClass.GetStatic<int>("LENGTH_SHORT");
    auto toast =
        toastClass.CallStatic<android::JavaObject>("makeText", context, javaString, duration);
    if (toast) toast.Call("show");
}

std::string androidToast::describe() const {
    return gameObject().name() + " (androidToast)";
}

}  // namespace tv
