#pragma once
// Short toast messages on behalf of any component, made on Android's UI thread.
#include <string>

#include "platform/android_bridge.h"
#include "platform/scene.h"

namespace tv {

class androidToast : public ComponentT<androidToast> {
  public:
    std::string toastString;  // text of the latest request; each request carries its own copy
    android::JavaObject currentActivity;
    android::JavaObject context;

    void Awake() override;

    // Main thread: posts a request and returns at once.
    void showToastOnUiThread(const std::string& toastString);
    // UI thread: makes and shows the toast of one request.
    void showToast(const std::string& requestText);

    // "name (androidToast)", as the engine describes a component.
    std::string describe() const;

  private:
    android::JavaClass playerClass_;
};

}  // namespace tv
