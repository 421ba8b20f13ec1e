/*
 * Turns SIGTERM and SIGINT into a flag that is polled, so the handler only sets it and restores
 * the default action.
 */
#include "platform/quit_signal.h"

#include <csignal>

namespace tv {
namespace {
volatile std::sig_atomic_t g_quit = 0;

extern "C" void onQuitSignal(int sig) {
    g_quit = 1;
    std::signal(sig, SIG_DFL);  // a second one is not waited on
}
}  // namespace

void installQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART, a signal can also interrupt a blocking system call.
    sa.sa_flags = 0;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool quitRequested() {
    return g_quit != 0;
}
void requestQuit(bool on) {
    g_quit = on ? 1 : 0;
}

}  // namespace tv
