#pragma once
// High-resolution captures for store pictures, driven from the keyboard: it stops game time
// when created, "a" freezes the chosen effects one by one, holding "b" lets time run, and
// "k" (or TakeHiResShot) renders the camera once off-screen and writes a PNG.
#include <string>
#include <vector>

#include "platform/render.h"

namespace tv {

class screenShot : public ComponentT<screenShot> {
  public:
    int resWidth = 2160;
    int resHeight = 3840;
    bool takeHiResShot = false;
    Ref<Camera> camera;
    std::vector<Ref<ParticleSystem>> oof;  // frozen in this order by "a"
    int i = 0;

    // "{dataDir}/screenshots/screen_{w}x{h}_{yyyy-MM-dd_HH-mm-ss}.png", local time now.
    static std::string ScreenShotName(int width, int height);  // under the default data folder
    static std::string ScreenShotName(const std::string& dataDir, int width, int height);
    void TakeHiResShot() { takeHiResShot = true; }

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnCloned(const CloneMap& map) override {
        map.fix(camera);
        map.fix(oof);
    }

  private:
    void capture();
};

}  // namespace tv
