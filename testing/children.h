#pragma once
// Work in child processes made by fork(), as a prefork server makes them.

#include <functional>
#include <vector>

namespace fixtures {

// What runChildren reports for a child that had not ended within its bound (it is killed).
constexpr int kChildHung = -1;

// Runs work(i) for i in [0, count) in processes of their own, made by fork() one after another
// and released together once all exist. A child ends with _exit(work's result), so nothing of the
// parent's test framework or exit handlers runs in it; an exception ends it with 125. Answers the
// exit statuses in order (a child ended by a signal reads 128 + the signal), kChildHung for one
// still running after boundSeconds.
std::vector<int> runChildren(int count, const std::function<int(int)>& work, int boundSeconds = 120);

}  // namespace fixtures
