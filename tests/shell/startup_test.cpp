// The start-up's failures, each in a child process of its own (exit codes and messages), and,
// where an X server is at hand, an ordinary run that ends with 0 when the last window closes.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gtk/gtk_shell.hpp"
#include "src/lib.hpp"

namespace veltrano::host {
namespace {

bool failing_source(std::span<std::uint8_t>) { return false; }

int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

class Startup : public testing::Test {
protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Startup, NoRandomSourceEndsWithAMessage) {
    StartupOptions options;
    options.primary_random = failing_source;
    options.fallback_random = failing_source;
    EXPECT_EXIT(run_application(options), testing::ExitedWithCode(1), "cannot draw the command key");
}

TEST_F(Startup, NoStartupThreadEndsWithTheSystemError) {
    StartupOptions options;
    options.build_context = []() -> config::AppContext { std::_Exit(3); };
    options.create_thread = refuse_thread;
    EXPECT_EXIT(run_application(options), testing::ExitedWithCode(1),
                "unable to create thread with 8MiB stack: Resource temporarily unavailable");
}

TEST_F(Startup, AFailedContextEndsWith101) {
    StartupOptions options;
    options.build_context = []() -> config::AppContext { throw std::runtime_error("invariant broken"); };
    EXPECT_EXIT(run_application(options), testing::ExitedWithCode(101),
                "failed to build the application context: invariant broken");
}

TEST_F(Startup, TheContextIsBuiltOnItsOwnNamedThreadWithAnEightMegabyteStack) {
    StartupOptions options;
    const pthread_t main_thread = pthread_self();
    options.build_context = [main_thread]() -> config::AppContext {
        pthread_attr_t attr;
        std::size_t size = 0;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
        const bool own_thread = !pthread_equal(pthread_self(), main_thread);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        const bool named = std::string(name) == kStartupThreadName;
        std::_Exit(own_thread && named && size >= kStartupStackSize ? 42 : 3);
    };
    EXPECT_EXIT(run_application(options), testing::ExitedWithCode(42), "");
}

TEST_F(Startup, NoDisplayEndsWithAMessage) {
    StartupOptions options;
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            run_application(options);
        },
        testing::ExitedWithCode(1), "running the application failed: cannot open a display");
}

// An X server of the test's own, shared by the child processes through the environment.
class WithDisplay : public Startup {
protected:
    static void SetUpTestSuite() {
        Startup::SetUpTestSuite();
        if (const char* d = getenv("VELTRANO_TEST_DISPLAY")) {  // a child: the parent's server
            setenv("DISPLAY", d, 1);
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        xvfb_ = fork();
        if (xvfb_ == 0) {
            dup2(fds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x1000x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        const ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0) return;
        const std::string display = ":" + std::string(buf, strcspn(buf, "\n"));
        setenv("DISPLAY", display.c_str(), 1);
        setenv("VELTRANO_TEST_DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        // Keep the web view's stored data out of the user's folders.
        home_ = std::filesystem::temp_directory_path() / ("veltrano-startup-" + std::to_string(getpid()));
        std::filesystem::create_directories(home_ / "data");
        std::filesystem::create_directories(home_ / "cache");
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
        // WebKit's own allocations at exit are not ours to account for.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    static void TearDownTestSuite() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
            xvfb_ = 0;
            std::filesystem::remove_all(home_);
        }
    }
    void SetUp() override {
        if (!getenv("VELTRANO_TEST_DISPLAY")) GTEST_SKIP() << "no X server (Xvfb) to run windows on";
    }
    static inline pid_t xvfb_ = 0;
    static inline std::filesystem::path home_;
};

TEST_F(WithDisplay, ClosingTheLastWindowEndsWithZero) {
    StartupOptions options;
    static int builds = 0, setups = 0;
    options.build_context = [] {
        ++builds;
        return config::create_app_context();
    };
    // The context was built once; the setup hook runs once, after "main" exists; closing that
    // window ends the loop.
    options.setup_hook = [](platform::AppHandle& app) {
        auto* shell = platform::gtk::GtkShell::of(app);
        const auto main = shell ? shell->find_window("main") : std::nullopt;
        if (!main || builds != 1 || ++setups != 1) std::_Exit(3);
        gtk_widget_destroy(GTK_WIDGET(main->window));
    };
    EXPECT_EXIT(run_application(options), testing::ExitedWithCode(0), "");
}

// A window's native side is hooked when the window is made, before its page has run a line: the
// page's alert and confirm become native message boxes whatever the page calls first.
TEST_F(WithDisplay, AWindowIsHookedBeforeItsPageRuns) {
    StartupOptions options;
    options.setup_hook = [](platform::AppHandle& app) {
        auto* shell = platform::gtk::GtkShell::of(app);
        const auto main = shell ? shell->find_window("main") : std::nullopt;
        if (!main) std::_Exit(3);
        const guint dialogs = g_signal_lookup("script-dialog", WEBKIT_TYPE_WEB_VIEW);
        const guint sizes = g_signal_lookup("configure-event", GTK_TYPE_WIDGET);
        if (!g_signal_has_handler_pending(main->view, dialogs, 0, FALSE)) std::_Exit(4);
        if (!g_signal_has_handler_pending(main->window, sizes, 0, FALSE)) std::_Exit(5);
        gtk_widget_destroy(GTK_WIDGET(main->window));
    };
    EXPECT_EXIT(run_application(options), testing::ExitedWithCode(0), "");
}

TEST_F(WithDisplay, AWindowThatCannotBeCreatedEndsTheProcess) {
    StartupOptions options;
    options.build_context = [] {
        config::AppContext ctx = config::create_app_context();
        ctx.config.windows[0].width = 0;
        return ctx;
    };
    options.setup_hook = [](platform::AppHandle&) { std::_Exit(3); };
    EXPECT_EXIT(run_application(options), testing::ExitedWithCode(1),
                "failed to set up the application: cannot create the window \"main\"");
}

}  // namespace
}  // namespace veltrano::host
