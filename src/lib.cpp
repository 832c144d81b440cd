#include "src/lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "platform/native_shell.hpp"
#include "platform/service_groups.hpp"
#include "src/commands/commands.hpp"

#include "platform/pages/page_service.hpp"

namespace veltrano::host {
namespace {

[[noreturn]] void fail(int code, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(code);
}

struct ContextJob {
    const std::function<config::AppContext()>* build;
    std::unique_ptr<config::AppContext> result;
};

void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    // Named from inside, before the build starts (the kernel keeps at most 15 characters).
    pthread_setname_np(pthread_self(), kStartupThreadName);
    // A failure here ends the process at once: no half-built context ever reaches the shell.
    try {
        job->result = std::make_unique<config::AppContext>((*job->build)());
    } catch (const std::exception& e) {
        fail(kContextFailureExitCode, std::string("veltrano: failed to build the application context: ") + e.what());
    } catch (...) {
        fail(kContextFailureExitCode, "veltrano: failed to build the application context");
    }
    return nullptr;
}

// Runs the context build on its own thread with an 8 MiB stack and waits for it.
config::AppContext build_context_on_startup_thread(const StartupOptions& options) {
    ContextJob job{&options.build_context, nullptr};
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc == 0) rc = pthread_attr_setstacksize(&attr, kStartupStackSize);
    pthread_t thread{};
    if (rc == 0) rc = options.create_thread(&thread, &attr, &build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fail(1, std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    if (!job.result) fail(kContextFailureExitCode, "veltrano: failed to build the application context");
    return std::move(*job.result);
}

// The private scheme's answers from the context's page table.
platform::PageServer page_server(const config::AppContext& context) {
    const config::AssetTable* pages = context.pages;
    const std::optional<std::string> policy = context.config.security.csp;
    return [pages, policy](std::string_view url_path) {
        if (!pages) return platform::asset_not_found(url_path);
        platform::ServedPage out;
        platform::PageResponse r = platform::serve_page(*pages, url_path, "veltrano://localhost", policy);
        out.status = r.status;
        out.media_type = std::move(r.media_type);
        out.headers = std::move(r.headers);
        out.body = std::move(r.body);
        return out;
    };
}

}  // namespace

void process_main(int argc, char** argv) {
    StartupOptions options;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation") options.automation = true;
    run_application(options);
}

namespace {

int run_shell(const StartupOptions& options) {
    // 1. The command key of this run, from a cryptographic source only.
    const auto key_bytes = platform::draw_key_bytes(options.primary_random, options.fallback_random);
    if (!key_bytes) fail(1, "veltrano: cannot draw the command key: no cryptographic random source answered");
    const std::unique_ptr<platform::Shell> native =
        platform::make_native_shell(platform::z85_encode(*key_bytes), platform::ShellOptions{options.automation});
    platform::Shell& shell = *native;

    // 2. The plugins, in order: dialog, shell, fs, os.
    platform::ServiceGroups groups = platform::service_groups();
    for (auto& service : groups.plugins) shell.add_service(std::move(service));

    // 3. The host's command dispatcher and setup hook.
    shell.set_command_handler(&dispatch_command);
    shell.set_setup_hook(options.setup_hook ? options.setup_hook : platform::SetupHook(&setup_app_state));

    // 4. The context, built once on the start-up thread while this thread waits.
    shell.set_context(build_context_on_startup_thread(options));
    shell.set_page_server(page_server(shell.context()));

    // 5. The shell: its built-in groups, then the toolkit and the web context.
    shell.add_builtin_services(std::move(groups.builtins));
    try {
        if (const platform::Status error = shell.build()) fail(1, "veltrano: running the application failed: " + *error);
    } catch (const std::exception& e) {
        fail(1, std::string("veltrano: running the application failed: ") + e.what());
    }

    // 6-8. The event loop; the ready step runs inside it.
    return shell.run();
}

}  // namespace

void run_application(const StartupOptions& options) {
    // The shell is torn down before the exit, so the web processes can store what the pages kept.
    const int code = run_shell(options);
    std::exit(code);
}

}  // namespace veltrano::host
