/*
 * Forks count children that each block on a shared pipe until the parent closes its ends, so all
 * start work(i) together. The parent then polls them with WNOHANG every 10 ms until all are reaped
 * or the bound passes, and kills and reaps any left, which keep kChildHung.
 */
#include "testing/children.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace fixtures {

std::vector<int> runChildren(int count, const std::function<int(int)>& work, int boundSeconds) {
    // Every slot starts as kChildHung. A failed pipe returns them all unchanged, and a failed fork
    // leaves -1 in pids, which the later loops skip.
    std::vector<int> statuses(static_cast<std::size_t>(count), kChildHung);
    int gate[2];
    if (pipe(gate) != 0) return statuses;
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            // read returns 0 only once every write end is closed. Each child closes its own copy
            // first, so the parent's close is the release signal.
            while (::read(gate[0], &c, 1) < 0) {
            }
            ::close(gate[0]);
            int code = 125;
            try {
                code = work(i);
            } catch (...) {
            }
            _exit(code);
        }
        pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // the end of the pipe releases every child at once
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
    std::size_t left = 0;
    for (pid_t pid : pids) left += pid > 0;
    while (left > 0 && std::chrono::steady_clock::now() < end) {
        for (std::size_t i = 0; i < pids.size(); ++i) {
            int status = 0;
            if (pids[i] <= 0 || waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
            statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pids[i] = 0;
            --left;
        }
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (pid_t pid : pids) {
        if (pid <= 0) continue;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return statuses;
}

}  // namespace fixtures
