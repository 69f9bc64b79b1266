/*
 * Runs programs and forked functions under a time limit and collects their exit status or output.
 * The ChildProcess constructor forks and sets up group, directory and streams before the exec;
 * wait_for() then polls for the end and keeps the result in status_, which stops later signals to
 * a process already reaped. stop() and run_bounded() build on wait_for(), and read_line() on
 * read_line_bounded(), which works on any descriptor whose owner keeps the pending bytes.
 * output_of_child() uses none of these: it runs a function, not a program, and takes the end of
 * its pipe as the end of the child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testing_support {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// In the child: the stream `fd` from `path` (or /dev/null).
static void redirect(int fd, const fs::path& path, int flags) {
    const std::string name = path.empty() ? "/dev/null" : path.string();
    const int f = ::open(name.c_str(), flags, 0644);
    // _exit leaves the forked copy without running the exit handlers or flushing the stdio buffers
    // it shares with the parent's image.
    if (f < 0) ::_exit(126);
    ::dup2(f, fd);
    ::close(f);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& dir,
                           const ChildStreams& streams) {
    int pipe_fds[2] = {-1, -1};
    // pid_ is still -1 here, so started() is false and the other methods do nothing.
    if (streams.out_pipe && ::pipe(pipe_fds) != 0) return;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Its own process group, so that a kill reaches whatever it started.
        ::setpgid(0, 0);
        // Comes before the redirections, so relative stream paths are taken from `dir`.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        redirect(0, streams.in, O_RDONLY);
        if (streams.out_pipe) {
            ::dup2(pipe_fds[1], 1);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
        } else {
            redirect(1, streams.out, O_WRONLY | O_CREAT | O_TRUNC);
        }
        redirect(2, streams.err, O_WRONLY | O_CREAT | O_TRUNC);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Also from this side, so that the group exists whichever process runs first.
    if (pid_ > 0) ::setpgid(pid_, pid_);
    // The parent gives up its write end; while it held one, reading would not reach end of file
    // after the child's exit.
    if (streams.out_pipe) {
        ::close(pipe_fds[1]);
        out_ = pipe_fds[0];
    }
}

ChildProcess::~ChildProcess() {
    // Once status_ is set the child is reaped and its number may belong to another process, so
    // nothing is signalled.
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds bound) {
    // A child can be reaped only once, so later calls answer from status_.
    if (status_ || pid_ <= 0) return status_;
    const auto deadline = Clock::now() + bound;
    for (;;) {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ChildProcess::stop(std::chrono::milliseconds bound) {
    if (pid_ <= 0) return -1;
    if (!status_) ::kill(pid_, SIGTERM);
    // SIGTERM went to the child alone, leaving it to end its own children; the SIGKILL below takes
    // the whole group.
    if (const auto s = wait_for(bound)) return *s;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    return wait_for(std::chrono::milliseconds(5000)).value_or(-1);
}

void ChildProcess::send(int sig) const {
    if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds bound) {
    return read_line_bounded(out_, buffered_, bound);
}

std::optional<std::string> read_line_bounded(int fd, std::string& pending,
                                             std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        // Pending bytes come first, so a line already held is returned even with a bound of 0 or a
        // closed descriptor. From "ab\ncd" this returns "ab" and keeps "cd".
        if (const auto lf = pending.find('\n'); lf != std::string::npos) {
            std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (fd < 0 || left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[1024];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // An unfinished line stays in `pending`.
        if (n <= 0) return std::nullopt;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

BoundedRun run_bounded(const std::vector<std::string>& argv, const fs::path& dir,
                       const ChildStreams& streams, std::chrono::milliseconds bound) {
    ChildProcess child(argv, dir, streams);
    BoundedRun r;
    if (const auto s = child.wait_for(bound)) {
        r.status = *s;
    } else {
        // The child still runs at this point; its destructor kills and reaps it on return.
        r.timed_out = true;
    }
    return r;
}

std::optional<std::string> output_of_child(const std::function<std::string()>& body,
                                           std::chrono::seconds timeout) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text = body();
        std::size_t done = 0;
        while (done < text.size()) {
            // A pipe may take only part of the text, so `done` marks where the next write starts.
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than 1 ms left rounds to 0, which would make poll spin, and a negative value would
        // make it wait without limit; hence at least 1.
        if (poll(&p, 1, static_cast<int>(std::max(left.count(), 1L))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            ended = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Text received before the timeout is dropped, so a caller does not take part of a result for
    // the whole.
    if (!ended) return std::nullopt;
    return text;
}

}  // namespace testing_support
