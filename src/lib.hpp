#pragma once
// Process entry and start-up: the command key, the service groups, the handlers, the context
// (built on a start-up thread with an 8 MiB stack), the shell, the event loop and the exit.

#include <pthread.h>

#include <functional>

#include "config/app_context.hpp"
#include "platform/bridge.hpp"
#include "platform/shell_api.hpp"

namespace veltrano::host {

// What the start-up draws on. The program always uses the defaults; tests replace single parts
// to provoke each start-up failure in a child process.
struct StartupOptions {
    bool automation = false;
    platform::RandomSource primary_random = platform::system_random;
    platform::RandomSource fallback_random = platform::urandom_random;
    std::function<config::AppContext()> build_context = config::create_app_context;
    int (*create_thread)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = ::pthread_create;
    // Replaces the host's setup hook when set.
    platform::SetupHook setup_hook;
};

inline constexpr std::size_t kStartupStackSize = 8u * 1024u * 1024u;
inline constexpr int kContextFailureExitCode = 101;
inline constexpr const char* kStartupThreadName = "veltrano-ctx";

// Reads the arguments (only "--automation" means anything) and runs the application.
[[noreturn]] void process_main(int argc, char** argv);

[[noreturn]] void run_application(const StartupOptions& options = {});

}  // namespace veltrano::host
