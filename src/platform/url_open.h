#pragma once
// Hands an address to the desktop's URL opener. The address travels as one element of an
// argument vector, so nothing in it is ever read by a shell.
#include <functional>
#include <string>
#include <vector>

namespace tv {

// Starts argv[0] (looked up on PATH) with argv and does not wait for it; the child is reaped
// in the background. Returns false, with a log line, when it cannot be started.
bool spawnDetached(const std::vector<std::string>& argv);

// Opens url with "xdg-open" (or the launcher installed below); a store address
// (market://details?id=...) opens the store's web page. Returns false when the launcher
// could not be started.
bool openUrl(const std::string& url);

// Replaces how openUrl starts its program (tests look at the argument vector instead of
// starting a browser). An empty function restores spawnDetached.
using UrlLauncher = std::function<bool(const std::vector<std::string>& argv)>;
void setUrlLauncher(UrlLauncher launcher);

}  // namespace tv
