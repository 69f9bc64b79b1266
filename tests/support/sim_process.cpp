/*
 * Starts a program with its standard output on a pipe and holds the caller until READY appears
 * there or the time runs out. The pid kept by start() is what stop() later signals and reaps, also
 * from the destructor.
 */
#include "support/sim_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace testing_support {

// Reads the child's standard output up to READY, at most `ms` milliseconds.
static bool wait_ready(int fd, int ms) {
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The text accumulates, so READY is found even when split over two reads, and each poll gets
    // only the time left until the common deadline.
    while (seen.find("READY") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

bool SimProcess::start(const std::string& program, const std::vector<std::string>& args,
                       int ready_ms) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::_Exit(127);
    }
    // The parent must drop its write end, or a child that dies early would never show up as end of
    // file.
    close(out[1]);
    const bool ready = pid_ > 0 && wait_ready(out[0], ready_ms);
    close(out[0]);
    return ready;
}

void SimProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Makes a second stop() return at once instead of signalling a reaped pid.
    pid_ = -1;
}

}  // namespace testing_support
