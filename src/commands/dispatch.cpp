// The host's eight commands: name lookup, argument gathering in the fixed order, the bodies,
// and the one answer of each call.

#include <array>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/services/arguments.hpp"
#include "src/commands/app_state.hpp"
#include "src/commands/args.hpp"
#include "src/commands/commands.hpp"
#include "src/commands/fatal.hpp"
#include "src/commands/log.hpp"
#include "src/results/results_api.hpp"

namespace veltrano::host {

namespace {

using platform::AppHandle;
using platform::HostCall;
using platform::Reply;

// The shared state, or the refusal for the field `state` when none is registered.
std::shared_ptr<AppState> take_state(AppHandle& app, const HostCall& call, std::optional<Reply>& refused) {
    auto state = app.state<AppState>();
    if (!state) {
        refused = Reply::error(refusal(call.command, "state",
                                       "no shared host state is registered for the field `state` of command `" +
                                           std::string(call.command) + "`"));
    }
    return state;
}

#define TAKE_STATE(var)                                    \
    std::optional<Reply> refused;                          \
    const auto var = take_state(app, call, refused);       \
    if (!var) return std::move(*refused)

#define TAKE_ARG(reader, key, var)                                 \
    if (auto why = args.reader(key, var)) return Reply::error(std::move(*why))

Reply run_log(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    const CallArgs args(call.command, call.args_json, call.byte_body);
    std::string message;
    std::string level;
    TAKE_ARG(text, "message", message);
    TAKE_ARG(text, "level", level);
    log(app, *state, message, level, system_utc_now);
    return Reply::null();
}

Reply run_refresh(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    refresh(app, *state);
    return Reply::null();
}

Reply run_results_load(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    const CallArgs args(call.command, call.args_json, call.byte_body);
    std::string path;
    std::uint64_t downsample = 0;
    TAKE_ARG(text, "path", path);
    if (platform::services::has_nul(path)) return Reply::error(refusal(call.command, "path", platform::services::kNulInPath));
    TAKE_ARG(u64, "downsample", downsample);
    if (auto error = results::load(state->mutex, state->results, path, downsample)) {
        return Reply::error(std::move(*error));
    }
    return Reply::null();
}

Reply run_metadata(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    return Reply::json(results::metadata_json(state->mutex, state->results));
}

Reply run_top(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    return Reply::json(results::top_json(state->mutex, state->results));
}

Reply run_signal(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    const CallArgs args(call.command, call.args_json, call.byte_body);
    std::int32_t x = 0;
    std::int32_t y = 0;
    TAKE_ARG(i32, "x", x);
    TAKE_ARG(i32, "y", y);
    return Reply::json(results::signal_json(state->mutex, state->results, x, y));
}

Reply run_side(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    const CallArgs args(call.command, call.args_json, call.byte_body);
    std::int32_t y = 0;
    TAKE_ARG(i32, "y", y);
    return Reply::json(results::side_json(state->mutex, state->results, y));
}

Reply run_front(AppHandle& app, const HostCall& call) {
    TAKE_STATE(state);
    const CallArgs args(call.command, call.args_json, call.byte_body);
    std::int32_t x = 0;
    TAKE_ARG(i32, "x", x);
    return Reply::json(results::front_json(state->mutex, state->results, x));
}

#undef TAKE_ARG
#undef TAKE_STATE

Reply out_of_memory(std::string_view command) {
    return Reply::error("Not enough memory to answer `" + std::string(command) + "`");
}

struct Command {
    std::string_view name;
    Reply (*run)(AppHandle&, const HostCall&);
};

constexpr std::array<Command, 8> kCommands{{
    {"log", run_log},
    {"refresh", run_refresh},
    {"results_load", run_results_load},
    {"loaded_results_metadata", run_metadata},
    {"loaded_results_top", run_top},
    {"loaded_results_signal", run_signal},
    {"loaded_results_side", run_side},
    {"loaded_results_front", run_front},
}};

}  // namespace

std::optional<Reply> dispatch_command(AppHandle& app, const HostCall& call) {
    for (const auto& command : kCommands) {
        if (command.name != call.command) continue;
        // Running out of memory refuses this one call, like a load that cannot allocate; every
        // other exception means the host itself is broken, and no page may see that as an answer.
        // The bodies hold the state's lock only in scope, so it is free again here either way.
        try {
            return command.run(app, call);
        } catch (const std::bad_alloc&) {
            return out_of_memory(call.command);
        } catch (const std::length_error&) {  // a size beyond what a container can hold
            return out_of_memory(call.command);
        } catch (const std::exception& e) {
            broken_invariant("command `" + std::string(call.command) + "` failed: " + e.what());
        } catch (...) {
            broken_invariant("command `" + std::string(call.command) + "` failed with an unknown exception");
        }
    }
    return std::nullopt;
}

void setup_app_state(AppHandle& app) {
    // First registration wins; a second AppState is discarded by the registry.
    app.manage(std::make_shared<AppState>());
}

}  // namespace veltrano::host
