#pragma once
// Runs a check in a forked child, optionally without root's rights (root ignores file
// modes), and reports what failed there.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace tvtest {

// Failed checks of a child, printed to stderr as they happen; the child exits with the count.
struct ChildChecks {
    int failed = 0;
    void operator()(bool ok, const std::string& what) {
        if (ok) return;
        ++failed;
        std::fprintf(stderr, "child check failed: %s\n", what.c_str());
    }
};

struct ChildResult {
    bool ran = false;  // false: the rights could not be dropped
    int failed = 0;
    bool exited = false;
    int signal = 0;
};

// `body` runs in a child; with `unprivileged` the child is "nobody" when the test runs as root.
inline ChildResult inChild(const std::function<void(ChildChecks&)>& body, bool unprivileged = false,
                           unsigned timeoutSeconds = 60) {
    ChildResult r;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        ::alarm(timeoutSeconds);  // a hang is a failure, not a stuck test run
        if (unprivileged && ::geteuid() == 0) {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(100);
        }
        ChildChecks check;
        body(check);
        std::fflush(nullptr);
        ::_exit(check.failed > 99 ? 99 : check.failed);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.ran = !(r.exited && WEXITSTATUS(status) == 100);
    r.failed = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace tvtest
