#pragma once
// The neutral services' classes, for the factory and the tests.

#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "platform/services/common.hpp"
#include "platform/services/run_locks.hpp"

namespace veltrano::platform::services {

class FsService : public CommandService {
public:
    explicit FsService(const ServiceContext& context);
    ~FsService() override;

    // The page of that window is gone: its claims are released, as its end of the program would.
    void page_lost(std::string_view window_label) override;

private:
    // The locks on the run folders this program writes (run_locks.cpp).
    void add_run_lock_commands();
    RunLocks run_locks_;

    // A project file this program has open: a lock held on a file beside it, which the system
    // lets go when the program ends, however it ends. Counted, since one program may claim the
    // file it already has while it moves between projects. Found by its lock file's identity, so
    // that a folder renamed meanwhile leads to it by the new path as well; the lock path it was
    // taken on and the project paths it was claimed by are remembered for the release by a path
    // that leads elsewhere now (or nowhere).
    struct Claim {
        int fd = -1;
        int count = 0;
        std::string lock;                // the lock file's path when it was taken
        std::vector<std::string> paths;  // one per claim not yet released, as the caller gave it
        // Of `count`, the claims each window's page made and has not released.
        std::map<std::string, int, std::less<>> by_window;
    };
    using FileId = std::pair<dev_t, ino_t>;
    enum class ClaimAnswer { Held, Taken, Impossible };
    // The lock file of a project file: beside the file its path really leads to.
    static std::optional<std::string> lock_path(const std::string& project);
    ClaimAnswer claim(const std::string& project, const std::string& lock, const std::string& window);
    void release(const std::string& project, const std::optional<std::string>& lock, const std::string& window);
    // Lets go of the lock: its file goes while still locked (where it is still known to be), so no
    // one takes a file on its way out.
    static void let_go(const FileId& id, const Claim& claim, const std::string& at);

    static const Json& options(const Json& args);
    std::string resolve(const Json& args) const;
    std::string checked_path(AppHandle& app, const ServiceCall& call, const Json& args);
    bool in_scope(AppHandle& app, const ServiceCall& call, const std::string& path);
    const config::GlobPattern& pattern(const std::string& text) const;
    // Which part of a file a read takes: from `offset` (negative: that many bytes before its end,
    // or its start if it is shorter), at most `length` bytes.
    struct ReadRange {
        std::int64_t offset = 0;
        std::optional<std::uint64_t> length;
    };
    static ReadRange read_range(const Json& args);
    // The most one read takes: a whole file larger than this is refused unread.
    static constexpr std::uint64_t kMaxReadBytes = std::uint64_t{64} << 20;
    static std::string read_whole(const std::string& path, std::string& out, const ReadRange& range, bool* from_start);

    Folders folders_;
    mutable std::map<std::string, config::GlobPattern> patterns_;  // scope patterns, compiled once
    std::mutex claims_mutex_;
    std::map<FileId, Claim> claims_;  // by the lock file's device and inode
};

class PathService : public CommandService {
public:
    explicit PathService(const ServiceContext& context);

private:
    Folders folders_;
};

// ---- process control ------------------------------------------------------------------------

struct SpawnRequest {
    std::string program;
    std::vector<std::string> args;
    bool sidecar = false;
};

struct SpawnPlan {
    std::string executable;         // absolute path, or a bare name looked up in PATH
    std::vector<std::string> args;  // without argv[0]
};

// Checks a request against the process scope records and the programs shipped beside the
// executable; answers what to start, or the refusal text.
std::variant<SpawnPlan, std::string> plan_spawn(const SpawnRequest& request,
                                                const std::vector<const config::ScopeRecord*>& scopes,
                                                const std::vector<std::string>& external_programs,
                                                const std::filesystem::path& exe_dir);

// Whether `address` may be handed to the desktop's default handler (web, mail, telephone).
bool open_address_allowed(std::string_view address);

class ShellService : public CommandService {
public:
    explicit ShellService(const ServiceContext& context);
    ~ShellService() override;

    // Ends every child still running and waits for its threads; sends nothing more. Idempotent.
    void shutdown();
    // shutdown() of every process-control service: the program is ending (its last window has
    // gone), and no engine it started may outlive it or report into a closing shell.
    static void shutdown_all();

    // Process ids of the children still tracked (running or being reaped).
    std::vector<int> tracked() const;

    // Ends every child that the page of this window started, as shutdown() does for all of them.
    void page_lost(std::string_view window_label) override;

private:
    struct Child;
    void start(AppHandle& app, const ServiceCall& call, const Json& args, Respond& respond);
    void kill_child(const Json& args, Respond& respond);
    void watch(std::shared_ptr<Child> child);
    // Hands the child's waiting messages to its page as one batch; main thread only.
    static void pump(std::shared_ptr<Child> child);
    void reap_finished();

    Folders folders_;
    AddressOpener opener_;

    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<Child>> children_;  // by pid, until their waiter has ended
    bool shutting_down_ = false;
};

}  // namespace veltrano::platform::services
