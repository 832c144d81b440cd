/*
 * Starts a program with fork and exec and learns whether the exec worked. The parent resolves the
 * name and opens /dev/null and three pipes, the child wires its streams and execs, and a failure
 * in those steps comes back as an errno through the close-on-exec status pipe. The parent blocks
 * on that pipe until the exec succeeds or fails, then returns the child or an error text.
 */
#include "platform/services/child_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/services/lexical_paths.hpp"

extern char** environ;

namespace veltrano::platform::services {

namespace {

// A bare program name looked up in PATH, before forking.
std::string find_in_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry means the current directory, so "/usr/bin::/bin" also tries "./name"
        // between the two.
        if (dir.empty()) dir = ".";
        const std::string full = dir + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::variant<StartedChild, std::string> start_child(SpawnPlan plan, const std::optional<std::string>& cwd,
                                                    const std::string& program) {
    if (!paths::is_absolute(plan.executable)) plan.executable = find_in_path(plan.executable);
    if (plan.executable.empty()) return "failed to start " + program + ": " + std::strerror(ENOENT);

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    // argv points into plan's own strings, so plan must stay unchanged until the fork.
    argv.push_back(plan.executable.data());
    for (auto& s : plan.args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const char* cwd_c = cwd && !cwd->empty() ? cwd->c_str() : nullptr;

    int out[2] = {-1, -1}, err[2] = {-1, -1}, status_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {out, err, status_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
    };
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devnull < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::pipe2(status_pipe, O_CLOEXEC) != 0) {
        // Saved first, because the closes below may change errno.
        const int e = errno;
        close_all();
        if (devnull >= 0) ::close(devnull);
        return "failed to start " + program + ": " + std::strerror(e);
    }
    // The child keeps only its three standard streams: descriptors that libraries of the program
    // hold without close-on-exec must not reach the engine. The fallback needs the highest
    // descriptor number, learnt before fork.
    struct rlimit files {};
    // A soft limit of 1024 gives 1023; an unlimited or unreadable limit gives 65535.
    const int highest_fd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                               ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
                               : (1 << 16) - 1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Child. The engine must not outlive the program, even if the program is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // changed parent id ends the child here.
        if (::getppid() != parent) ::_exit(127);
        // The signal mask and an ignored SIGPIPE survive exec, so both are reset for the new
        // program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        int e = 0;
        if (::dup2(devnull, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) e = errno;
        if (!e && cwd_c && ::chdir(cwd_c) != 0) e = errno;
        // Close-on-exec rather than closed, so that the status pipe still reports a failed exec.
        if (!e && ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd <= highest_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (!e) {
            ::execve(argv[0], argv.data(), environ);
            // Reached just when execve fails, since success never returns.
            e = errno;
        }
        [[maybe_unused]] ssize_t w = ::write(status_pipe[1], &e, sizeof e);
        ::_exit(127);
    }
    const int fork_errno = errno;
    ::close(devnull);
    close_fd(out[1]);
    close_fd(err[1]);
    // While the parent held this end, the read below would never see end of file after a
    // successful exec.
    close_fd(status_pipe[1]);
    if (pid < 0) {
        close_all();
        return "failed to start " + program + ": " + std::strerror(fork_errno);
    }
    int child_errno = 0;
    ssize_t n;
    do n = ::read(status_pipe[0], &child_errno, sizeof child_errno);
    while (n < 0 && errno == EINTR);
    close_fd(status_pipe[0]);
    // A whole int means the child failed before or at exec; zero bytes are what a successful exec
    // leaves, as it closes the last write end.
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        close_all();
        std::string what = std::strerror(child_errno);
        // ENOENT can come from chdir as well as execve, so the message names both paths.
        if (cwd_c && child_errno == ENOENT) what += " (program " + plan.executable + ", working folder " + *cwd + ")";
        return "failed to start " + program + ": " + what;
    }
    // The caller now owns both descriptors and must reap the pid.
    return StartedChild{pid, out[0], err[0]};
}

}  // namespace veltrano::platform::services
