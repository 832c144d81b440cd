// The hand-over of a child's output to its page: on the main loop, the messages waiting in the
// child's outbox go to the page as one batch (an array of events), and the next batch only once
// the page has taken this one.

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/services/tracked_child.hpp"

namespace veltrano::platform::services {

namespace {
constexpr std::size_t kBatchBytes = 256 * 1024;
}  // namespace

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

}  // namespace veltrano::platform::services
