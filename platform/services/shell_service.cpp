// Process control for the pages ("plugin:shell|..."): start a program the process scope admits,
// deliver its output and end over the request's channel, kill it; open an address with the
// desktop's default handler.
//
// Every child has three threads: two readers (stdout, stderr), which always drain their pipe,
// and a waiter, which posts "Terminated" only after both readers are done, so it comes last.
// Their messages reach the page through the child's bounded outbox, in batches, one batch at a
// time: a reader waits while the outbox is full, so a child that floods its output waits on its
// own pipe, and the host holds no more than the outbox and one batch of it.

#include <fcntl.h>
#include <malloc.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <system_error>

#include <re2/re2.h>

#include "platform/services/common.hpp"
#include "platform/services/outbox.hpp"
#include "platform/services/service_classes.hpp"

extern char** environ;

namespace veltrano::platform::services {

namespace {

std::string scope_refusal(const std::string& program) {
    return "program not allowed by the process scope: " + program;
}

}  // namespace

std::variant<SpawnPlan, std::string> plan_spawn(const SpawnRequest& request,
                                                const std::vector<const config::ScopeRecord*>& scopes,
                                                const std::vector<std::string>& external_programs,
                                                const std::filesystem::path& exe_dir) {
    auto named = [&](const Json& e) {
        return e.is_object() && e.contains("name") && e["name"].is_string() && e["name"].get<std::string>() == request.program;
    };
    const Json* entry = nullptr;
    for (const config::ScopeRecord* rec : scopes) {
        for (const Json& e : rec->deny)
            if (named(e)) return scope_refusal(request.program);
        for (const Json& e : rec->allow)
            if (!entry && named(e)) entry = &e;
    }
    if (!entry) return scope_refusal(request.program);

    const bool sidecar = entry->contains("sidecar") && (*entry)["sidecar"].is_boolean() && (*entry)["sidecar"].get<bool>();
    if (sidecar != request.sidecar) return scope_refusal(request.program);

    SpawnPlan plan;
    if (sidecar) {
        bool shipped = false;
        for (const auto& p : external_programs) shipped = shipped || p == request.program;
        if (!shipped) return "program is not shipped with the application: " + request.program;
        const std::size_t slash = request.program.rfind('/');
        const std::string name = slash == std::string::npos ? request.program : request.program.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return scope_refusal(request.program);
        plan.executable = (exe_dir / name).string();
    } else {
        if (!entry->contains("cmd") || !(*entry)["cmd"].is_string()) return scope_refusal(request.program);
        plan.executable = (*entry)["cmd"].get<std::string>();
    }

    const Json args = entry->contains("args") ? (*entry)["args"] : Json(false);
    if (args.is_boolean() && args.get<bool>()) {
        plan.args = request.args;
    } else if (args.is_array()) {
        if (request.args.size() != args.size())
            return "arguments not allowed by the process scope for " + request.program;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const Json& pos = args[i];
            if (pos.is_string()) {
                if (request.args[i] != pos.get<std::string>())
                    return "arguments not allowed by the process scope for " + request.program;
                plan.args.push_back(pos.get<std::string>());
            } else if (pos.is_object() && pos.contains("validator") && pos["validator"].is_string()) {
                const RE2 re(pos["validator"].get<std::string>(), RE2::Quiet);
                if (!re.ok() || !RE2::FullMatch(request.args[i], re))
                    return "argument " + std::to_string(i) + " of " + request.program + " does not match the process scope";
                plan.args.push_back(request.args[i]);
            } else {
                return scope_refusal(request.program);
            }
        }
    } else if (!request.args.empty()) {
        // The entry admits no arguments: refuse rather than start the program without them.
        return "arguments not allowed by the process scope for " + request.program;
    }
    return plan;
}

bool open_address_allowed(std::string_view address) {
    static const RE2 re("^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
    return RE2::PartialMatch(address, re);
}

namespace {

std::string default_open(const std::string& address) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
    std::string text = "failed to open " + address + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return text;
}

// A bare program name looked up in PATH, before forking.
std::string find_in_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string full = dir + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
    std::string m = "{\"event\":\"";
    m += event;
    m += "\",\"payload\":";
    m += payload_json;
    m += "}";
    return m;
}

}  // namespace

// Every live process-control service, for shutdown_all().
namespace {
std::mutex g_instances_mutex;
std::vector<ShellService*> g_instances;
}  // namespace

namespace {
constexpr std::size_t kOutboxBytes = 1 << 20;
constexpr std::size_t kBatchBytes = 256 * 1024;
// How long the readers may go without reading once the child has ended, before they are stopped
// (a process the child started may hold its pipes open), and how long they read on at most after
// it ended, beyond what its pipes held then (such a process may write on and on).
constexpr std::chrono::milliseconds kDrainIdle{2000};
constexpr std::chrono::milliseconds kDrainLimit{5000};

// The bytes a pipe holds that no one has read yet.
std::uint64_t unread_bytes(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

struct ShellService::Child {
    int pid = -1;
    int out_fd = -1, err_fd = -1, stop_fd = -1;
    AppHandle* app = nullptr;
    std::string window;
    std::uint64_t channel = 0;
    bool exited = false;  // guarded by the service's mutex; the pid stays ours until reaped
    std::atomic<bool> finished{false};
    std::thread waiter;

    std::mutex mutex;
    std::condition_variable readers_done_cv;
    int readers_done = 0;
    std::atomic<std::int64_t> last_read_ms{0};
    std::atomic<int> pushing{0};  // readers waiting for room in the outbox
    // The bytes each reader has read; the most there can be once it has ended (nothing is owed).
    std::atomic<std::uint64_t> out_read{0}, err_read{0};

    Outbox outbox{kOutboxBytes};
};

void ShellService::pump(std::shared_ptr<Child> child) {
    std::vector<std::string> batch = child->outbox.take(kBatchBytes);
    if (batch.empty()) return;
    const bool last = batch.back().starts_with("{\"event\":\"Terminated\"");
    std::size_t size = 2 + batch.size();
    for (const auto& m : batch) size += m.size();
    std::string message;
    message.reserve(size);
    message += '[';
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i) message += ',';
        message += batch[i];
    }
    message += ']';
    batch.clear();
    AppHandle* app = child->app;
    app->send_channel_then(child->window, child->channel, message, [app, child, last] {
        // The next batch in a task of its own, so the loop serves other work in between.
        if (child->outbox.settled()) app->post([child] { pump(child); });
        // The readers' threads allocated the output in arenas of their own: once the end has
        // gone, give what they freed back to the system rather than keep it for the next run.
        else if (last) ::malloc_trim(0);
    });
}

ShellService::ShellService(const ServiceContext& context)
    : CommandService("shell", context),
      folders_(resolve_folders(context)),
      opener_(context.opener ? context.opener : AddressOpener(default_open)) {
    {
        std::lock_guard lock(g_instances_mutex);
        g_instances.push_back(this);
    }
    on("spawn", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) { start(app, c, a, r); });
    on("kill", [this](AppHandle&, const ServiceCall&, const Json& a, Respond& r) { kill_child(a, r); });
    on("open", [this](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        const std::string address = arg_string(a, "path");
        // A page may not pick the program that opens it: only the desktop's default handler.
        if (opt_string(a, "with")) return r(Reply::error("opening with a chosen program is not allowed"));
        if (!open_address_allowed(address)) return r(Reply::error("address not allowed to be opened: " + address));
        if (std::string err = opener_(address); !err.empty()) return r(Reply::error(err));
        r(Reply::null());
    });
}

void ShellService::shutdown_all() {
    std::lock_guard lock(g_instances_mutex);
    for (ShellService* s : g_instances) s->shutdown();
}

ShellService::~ShellService() {
    {
        std::lock_guard lock(g_instances_mutex);
        std::erase(g_instances, this);
    }
    shutdown();
}

void ShellService::shutdown() {
    std::vector<std::shared_ptr<Child>> all;
    {
        std::lock_guard lock(mutex_);
        shutting_down_ = true;
        for (auto& [pid, child] : children_) {
            if (!child->exited) ::kill(pid, SIGKILL);
            // Nothing more goes to the pages, and no reader may wait for them.
            child->outbox.close();
            all.push_back(child);
        }
        children_.clear();
    }
    for (auto& child : all)
        if (child->waiter.joinable()) child->waiter.join();
}

std::vector<int> ShellService::tracked() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& [pid, child] : children_)
        if (!child->finished) out.push_back(pid);
    return out;
}

void ShellService::page_lost(std::string_view window_label) {
    std::lock_guard lock(mutex_);
    for (auto& [pid, child] : children_) {
        if (child->window != window_label) continue;
        if (!child->exited) ::kill(pid, SIGKILL);
        // The page that would take its output is gone; its waiter ends and is reaped as usual.
        child->outbox.close();
    }
}

void ShellService::reap_finished() {
    std::vector<std::shared_ptr<Child>> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = children_.begin(); it != children_.end();) {
            if (it->second->finished) {
                done.push_back(it->second);
                it = children_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& child : done)
        if (child->waiter.joinable()) child->waiter.join();
}

void ShellService::start(AppHandle& app, const ServiceCall& call, const Json& a, Respond& respond) {
    reap_finished();
    {
        std::lock_guard lock(mutex_);
        if (shutting_down_) return respond(Reply::error("the program is ending: no process is started"));
    }
    SpawnRequest req;
    req.program = arg_string(a, "program");
    if (const auto it = a.find("args"); it != a.end() && !it->is_null()) {
        if (!it->is_array()) throw ArgError("invalid type for key args: expected a list of strings");
        for (const Json& e : *it) {
            if (!e.is_string()) throw ArgError("invalid type for key args: expected a list of strings");
            req.args.push_back(e.get<std::string>());
        }
    }
    std::optional<std::string> cwd;
    if (const auto it = a.find("options"); it != a.end() && !it->is_null()) {
        if (!it->is_object()) throw ArgError("invalid type for key options: expected an object");
        req.sidecar = opt_bool(*it, "sidecar", false);
        cwd = opt_string(*it, "cwd");
    }
    const Json& ch = arg(a, "onEvent");
    if (!ch.is_number_unsigned()) throw ArgError("invalid type for key onEvent: expected a channel id");

    const ServiceContext& ctx = context(app);
    auto planned = plan_spawn(req, ctx.permissions->scopesFor("plugin:shell|spawn", call.window_label),
                              ctx.external_programs, folders_.exe_dir);
    if (auto* refusal = std::get_if<std::string>(&planned)) return respond(Reply::error(*refusal));
    SpawnPlan plan = std::get<SpawnPlan>(std::move(planned));
    if (!paths::is_absolute(plan.executable)) plan.executable = find_in_path(plan.executable);
    if (plan.executable.empty())
        return respond(Reply::error("failed to start " + req.program + ": " + std::strerror(ENOENT)));

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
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
        const int e = errno;
        close_all();
        if (devnull >= 0) ::close(devnull);
        return respond(Reply::error("failed to start " + req.program + ": " + std::strerror(e)));
    }
    // The child keeps only its three standard streams: descriptors that libraries of the program
    // hold without close-on-exec must not reach the engine. The fallback needs the highest
    // descriptor number, learnt before fork.
    struct rlimit files {};
    const int highest_fd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                               ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
                               : (1 << 16) - 1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Child. The engine must not outlive the program, even if the program is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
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
            e = errno;
        }
        [[maybe_unused]] ssize_t w = ::write(status_pipe[1], &e, sizeof e);
        ::_exit(127);
    }
    const int fork_errno = errno;
    ::close(devnull);
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(status_pipe[1]);
    if (pid < 0) {
        close_all();
        return respond(Reply::error("failed to start " + req.program + ": " + std::strerror(fork_errno)));
    }
    int child_errno = 0;
    ssize_t n;
    do n = ::read(status_pipe[0], &child_errno, sizeof child_errno);
    while (n < 0 && errno == EINTR);
    close_fd(status_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        close_all();
        std::string what = std::strerror(child_errno);
        if (cwd_c && child_errno == ENOENT) what += " (program " + plan.executable + ", working folder " + *cwd + ")";
        return respond(Reply::error("failed to start " + req.program + ": " + what));
    }

    auto child = std::make_shared<Child>();
    child->pid = pid;
    child->out_fd = out[0];
    child->err_fd = err[0];
    child->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    child->app = &app;
    child->window = call.window_label;
    child->channel = ch.get<std::uint64_t>();
    try {
        std::lock_guard lock(mutex_);
        children_[pid] = child;
        child->waiter = std::thread([this, child] { watch(child); });
    } catch (const std::system_error& e) {
        // Without its waiter nobody would follow or reap it: end it now.
        {
            std::lock_guard lock(mutex_);
            children_.erase(pid);
        }
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close_fd(child->out_fd);
        close_fd(child->err_fd);
        close_fd(child->stop_fd);
        return respond(Reply::error("failed to start " + req.program + ": " + e.what()));
    }
    respond(Reply::json(std::to_string(pid)));
}

void ShellService::kill_child(const Json& a, Respond& respond) {
    const std::string cmd = arg_string(a, "cmd");
    if (cmd != "killChild") throw ArgError("unknown kill command " + cmd);
    const Json& p = arg(a, "pid");
    if (!p.is_number_integer()) throw ArgError("invalid type for key pid: expected a number");
    const std::int64_t pid = p.get<std::int64_t>();
    {
        std::lock_guard lock(mutex_);
        const auto it = pid > 0 && pid <= INT32_MAX ? children_.find(static_cast<int>(pid)) : children_.end();
        // Only a child this service started and has not yet seen end; its pid cannot have been
        // reused, because the waiter reaps it only after marking it exited under this lock.
        if (it == children_.end() || it->second->exited)
            return respond(Reply::error("no running child process with id " + std::to_string(pid)));
        if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
            return respond(Reply::error("failed to kill process " + std::to_string(pid) + ": " + std::strerror(errno)));
    }
    respond(Reply::null());
}

void ShellService::watch(std::shared_ptr<Child> child) {
    auto deliver = [child](std::vector<std::string> messages) {
        ++child->pushing;
        for (auto& m : messages)
            if (child->outbox.push(std::move(m)) == Outbox::Pushed::Wake) child->app->post([child] { pump(child); });
        child->last_read_ms = now_ms();
        --child->pushing;
    };

    auto reader = [child, deliver](int fd, const char* event, std::atomic<std::uint64_t>& bytes_read) {
        constexpr std::size_t kMaxLine = 64 * 1024;
        std::string pending;
        std::vector<char> buf(65536);
        auto take_lines = [&](bool at_end, std::vector<std::string>& out) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t nl = pending.find('\n', start);
                if (nl == std::string::npos) break;
                std::size_t end = nl;
                if (end > start && pending[end - 1] == '\r') --end;
                out.push_back(event_message(event, json_string(std::string_view(pending).substr(start, end - start))));
                start = nl + 1;
            }
            pending.erase(0, start);
            if ((at_end && !pending.empty()) || pending.size() >= kMaxLine) {
                out.push_back(event_message(event, json_string(pending)));
                pending.clear();
            }
        };
        bool stop = false;
        while (!stop) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {child->stop_fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents & POLLIN) stop = true;  // after this round's data
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(fd, buf.data(), buf.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    deliver({event_message("Error", json_string(std::string("failed to read ") + event + ": " +
                                                                std::strerror(errno)))});
                    break;
                }
                if (n == 0) break;
                bytes_read += static_cast<std::uint64_t>(n);
                child->last_read_ms = now_ms();
                pending.append(buf.data(), static_cast<std::size_t>(n));
                std::vector<std::string> lines;
                take_lines(false, lines);
                if (!lines.empty()) deliver(std::move(lines));
            }
        }
        std::vector<std::string> rest;
        take_lines(true, rest);
        if (!rest.empty()) deliver(std::move(rest));
        bytes_read = std::numeric_limits<std::uint64_t>::max();
        std::lock_guard lock(child->mutex);
        ++child->readers_done;
        child->readers_done_cv.notify_all();
    };

    std::thread out_reader(reader, child->out_fd, "Stdout", std::ref(child->out_read));
    std::thread err_reader(reader, child->err_fd, "Stderr", std::ref(child->err_read));

    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex_);
        child->exited = true;
    }
    // The pipes close when the child ends, unless a process it started keeps them open. What the
    // child wrote before it ended reaches the page however slowly the page takes it: the readers
    // go on at least until they have read what the pipes held then (counted before the pipes are
    // asked, so never more than there is). Beyond that they drain the pipes while data comes, and
    // are stopped once they have read nothing for a moment, or once kDrainLimit has passed since
    // the end; at once when the program ends (the outbox closed).
    {
        const std::uint64_t out_before = child->out_read, err_before = child->err_read;
        const std::uint64_t out_owed = out_before + unread_bytes(child->out_fd);
        const std::uint64_t err_owed = err_before + unread_bytes(child->err_fd);
        const std::int64_t ended_ms = now_ms();
        child->last_read_ms = std::max<std::int64_t>(child->last_read_ms, ended_ms);
        std::unique_lock lock(child->mutex);
        while (!child->readers_done_cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return child->readers_done == 2; })) {
            if (!child->outbox.closed()) {
                if (child->out_read < out_owed || child->err_read < err_owed) continue;
                const bool idle = child->pushing == 0 && now_ms() - child->last_read_ms >= kDrainIdle.count();
                if (!idle && now_ms() - ended_ms < kDrainLimit.count()) continue;
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t w = ::write(child->stop_fd, &one, sizeof one);
            break;
        }
    }
    out_reader.join();
    err_reader.join();

    int status = 0;
    pid_t reaped;
    do reaped = ::waitpid(child->pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    close_fd(child->out_fd);
    close_fd(child->err_fd);
    close_fd(child->stop_fd);

    // An end we could not learn (someone else reaped the child) is never reported as success.
    std::string code = "null", signal = "null";
    std::vector<std::string> last;
    if (reaped != child->pid) {
        last.push_back(event_message("Error", json_string("the exit status of the process is unknown")));
    } else if (WIFEXITED(status)) {
        code = std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        signal = std::to_string(WTERMSIG(status));
    }
    last.push_back(event_message("Terminated", "{\"code\":" + code + ",\"signal\":" + signal + "}"));
    deliver(std::move(last));
    child->finished = true;
}

}  // namespace veltrano::platform::services
