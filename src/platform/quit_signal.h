#pragma once
// SIGTERM and SIGINT end the game as its own quit does: the frame loops ask after every
// frame and then take the scene down in order. A second signal ends the process at once.

namespace tv {

void installQuitSignals();
bool quitRequested();
// For tests: as if a signal had come (or clears it).
void requestQuit(bool on = true);

}  // namespace tv
