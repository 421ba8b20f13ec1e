#pragma once
// The desktop game (window, renderer, sound) and one-frame off-screen screenshots, plus the
// registry of scenes they can show: a name and a function that builds it into a Scene.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace tv {

class Scene;

using SceneBuilder = std::function<void(Scene&)>;
// A later registration under the same name replaces the earlier one.
void registerScene(std::string name, SceneBuilder builder);
const SceneBuilder* findScene(std::string_view name);
std::vector<std::string> sceneNames();
// "game" once the real content has registered itself, else the demo's "run".
std::string defaultSceneName();

// Writes what the game shows now into a PNG file; false with the reason.
using PictureFn = std::function<bool(const std::string& file, std::string& err)>;
// Runs before every frame of the window, once the frame's input is in (scripted input);
// false closes the window.
using FrameHook = std::function<bool(Scene&, const PictureFn&)>;

// The window until it is closed (or --frames N frames). Exit code.
int runDesktop(const Options& opts, const FrameHook& beforeFrame = {});
// --screenshot FILE: builds the scene, runs it briefly without drawing, renders one frame of
// --size pixels off-screen and writes the PNG. Exit code.
int runScreenshot(const Options& opts);

}  // namespace tv
