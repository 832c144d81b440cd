#pragma once
// Process control for the pages ("plugin:shell|..."): start a program the process scope admits,
// deliver its output and end over the request's channel, kill it; open an address with the
// desktop's default handler.
//
// Where each part lives: the command table and the tracking of children in shell_service.cpp,
// which programs may start in spawn_policy.*, the fork and exec in child_start.*, the reader and
// waiter threads of a child in child_output.cpp, the hand-over of its output to the page in
// output_pump.cpp (through the bounded outbox.hpp), and the addresses that may be opened in
// open_address.*.

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/services/command_service.hpp"
#include "platform/services/folders.hpp"

namespace veltrano::platform::services {

class ShellService : public CommandService {
public:
    explicit ShellService(const ServiceContext& context);
    ~ShellService() override;

    // Ends every child still running and waits for its threads; sends nothing more. Idempotent.
    // The shell calls it when its loop has ended: no engine the program started may outlive it
    // or report into a closing shell.
    void shutdown() override;
    // shutdown() of every process-control service at once.
    static void shutdown_all();

    // Process ids of the children still tracked (running or being reaped).
    std::vector<int> tracked() const;

    // Ends every child that the page of this window started, as shutdown() does for all of them.
    void page_lost(std::string_view window_label) override;

private:
    struct Child;  // tracked_child.hpp
    void start(AppHandle& app, const ServiceCall& call, const Json& args, Respond& respond);
    void kill_child(const Json& args, Respond& respond);
    // The child's reader and waiter threads (child_output.cpp).
    void watch(std::shared_ptr<Child> child);
    // Hands the child's waiting messages to its page as one batch; main thread only (output_pump.cpp).
    static void pump(std::shared_ptr<Child> child);
    void reap_finished();

    Folders folders_;
    AddressOpener opener_;

    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<Child>> children_;  // by pid, until their waiter has ended
    bool shutting_down_ = false;
};

}  // namespace veltrano::platform::services
