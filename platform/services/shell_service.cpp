// Process control for the pages ("plugin:shell|..."): the command table, and the children this
// service tracks from their start until their waiter has ended (see shell_service.hpp for where
// the other parts live).

#include "platform/services/shell_service.hpp"

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/services/child_start.hpp"
#include "platform/services/open_address.hpp"
#include "platform/services/spawn_policy.hpp"
#include "platform/services/tracked_child.hpp"

namespace veltrano::platform::services {

// Every live process-control service, for shutdown_all().
namespace {
std::mutex g_instances_mutex;
std::vector<ShellService*> g_instances;
}  // namespace

ShellService::ShellService(const ServiceContext& context)
    : CommandService("shell", context),
      folders_(resolve_folders(context)),
      opener_(context.opener ? context.opener : AddressOpener(open_with_default_handler)) {
    {
        std::lock_guard lock(g_instances_mutex);
        g_instances.push_back(this);
    }
    on("spawn", [this](AppHandle& app, const ServiceCall& c, const Json& a, Respond& r) { start(app, c, a, r); });
    on("kill", [this](AppHandle&, const ServiceCall&, const Json& a, Respond& r) { kill_child(a, r); });
    on("open", [this](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        const std::string address = arg_path(a, "path");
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
            // An argument is cut at a NUL too (notepad's is a file).
            req.args.push_back(refuse_nul(e.get<std::string>()));
        }
    }
    std::optional<std::string> cwd;
    if (const auto it = a.find("options"); it != a.end() && !it->is_null()) {
        if (!it->is_object()) throw ArgError("invalid type for key options: expected an object");
        req.sidecar = opt_bool(*it, "sidecar", false);
        cwd = opt_path(*it, "cwd");
    }
    const Json& ch = arg(a, "onEvent");
    if (!ch.is_number_unsigned()) throw ArgError("invalid type for key onEvent: expected a channel id");

    const ServiceContext& ctx = context(app);
    auto planned = plan_spawn(req, ctx.permissions->scopesFor("plugin:shell|spawn", call.window_label),
                              ctx.external_programs, folders_.exe_dir);
    if (auto* refusal = std::get_if<std::string>(&planned)) return respond(Reply::error(*refusal));
    const auto outcome = start_child(std::get<SpawnPlan>(std::move(planned)), cwd, req.program);
    if (const auto* failure = std::get_if<std::string>(&outcome)) return respond(Reply::error(*failure));
    const auto* started = std::get_if<StartedChild>(&outcome);
    const int pid = started->pid;

    auto child = std::make_shared<Child>();
    child->pid = pid;
    child->out_fd = started->out_fd;
    child->err_fd = started->err_fd;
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

}  // namespace veltrano::platform::services
