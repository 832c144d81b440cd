// The stand-in simulation engine: reads "qliondat" from the working folder, keeps "qlioncontrol"
// current while it works, and leaves the report and the two float files. Exit codes: 0 done,
// 1 unusable input, 2 a file could not be read or written, 3 an internal failure.

#include "engine/input.hpp"
#include "engine/model.hpp"
#include "engine/output.hpp"
#include "engine/report.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

using namespace veltrano::engine;

namespace {

// Keeps what follows the last slash, so "/opt/bin/engine" becomes "engine"; a null argv[0] falls
// back to "engine".
std::string program_name(const char* argv0) {
    std::string s = argv0 ? argv0 : "engine";
    auto slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Hands `code` back unchanged, so a caller can report and leave in one `return fail(...)`.
int fail(const std::string& name, int code, const std::string& msg) {
    std::cerr << name << ": " << msg << std::endl;
    return code;
}

// The test-only slow-downs: milliseconds to wait after every scan position
// (VELTRANO_ENGINE_STEP_MS), and with each result file's temporary written (VELTRANO_ENGINE_WRITE_MS).
bool test_delay(const char* variable, unsigned& ms, std::string& error) {
    const char* v = std::getenv(variable);
    // Cleared before the variable is looked at, so an unset or empty one counts as success with no
    // delay.
    ms = 0;
    if (!v || !*v) return true;
    std::string_view s(v);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
    // The number must use up the whole text: "50ms" stops at the "m" and is refused, as is a
    // negative or overflowing value, while 60000 itself passes.
    if (ec != std::errc() || ptr != s.data() + s.size() || ms > 60000) {
        error = std::string(variable) + " must be a whole number of milliseconds up to 60000";
        return false;
    }
    return true;
}

// Every check of the input and the environment comes before the first write, so a refused set-up
// leaves the progress file untouched.
int run(const std::string& name) {
    std::string text;
    {
        std::error_code ec;
        // Opening a directory as a stream can succeed on some platforms, so it is refused here; a
        // missing file passes this test and fails at the open below.
        if (std::filesystem::exists(kInputFile, ec) && !std::filesystem::is_regular_file(kInputFile, ec))
            return fail(name, 1, std::string("the input \"") + kInputFile + "\" in the working folder is not a file");
        std::ifstream f(kInputFile, std::ios::binary);
        if (!f) return fail(name, 1, std::string("cannot read the input file \"") + kInputFile + "\" in the working folder: " + std::strerror(errno));
        // One byte more than the limit tells a file that is too long without reading it all.
        text.resize(kMaxInputBytes + 1);
        f.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A file shorter than the buffer sets the end and fail bits, which is the normal case, so
        // only bad() counts as an error and gcount() gives the real length.
        if (f.bad()) return fail(name, 2, std::string("cannot read the input file \"") + kInputFile + "\"");
        text.resize(static_cast<std::size_t>(f.gcount()));
        if (text.size() > kMaxInputBytes)
            return fail(name, 1, std::string("the input file \"") + kInputFile + "\" is " + too_long_message());
    }
    ParseResult parsed = parse_input(text);
    if (!parsed.input) return fail(name, 1, std::string(kInputFile) + ": " + parsed.error);
    // `in` and `s` refer into `parsed` and `prepared`, which must outlive the simulation.
    const EngineInput& in = *parsed.input;
    SetupResult prepared = prepare(in);
    if (!prepared.setup) return fail(name, 1, std::string(kInputFile) + ": " + prepared.error);
    const Setup& s = *prepared.setup;
    // Every value must fit its report line before any work is done.
    if (auto dry = build_report(name, in, s, 0.0); !dry.text) return fail(name, 1, std::string(kInputFile) + ": " + dry.error);

    unsigned delay = 0;
    unsigned write_pause = 0;
    std::string env_error;
    if (!test_delay("VELTRANO_ENGINE_STEP_MS", delay, env_error) || !test_delay("VELTRANO_ENGINE_WRITE_MS", write_pause, env_error))
        return fail(name, 1, env_error);

    const std::size_t positions = s.xs.size() * s.ys.size();
    // A grid of 3 by 2 gives 6 positions and a total of 7, so a finished simulation still shows 6
    // of 7.
    const std::size_t total = positions + 1;  // the last step writes the result files
    if (auto err = write_file_atomic(kProgressFile, progress_line(0, total)); !err.empty()) return fail(name, 2, err);

    // The workers raise `done` without the lock; `m` guards `finished`, and `progress_error` is
    // read only after the reporter is joined.
    std::atomic<std::size_t> done{0};
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::string progress_error;
    std::thread reporter([&] {
        std::size_t last = 0;
        std::unique_lock lock(m);
        // The wait yields false after each 100 ms timeout, which runs the body, and true once
        // `finished` is set, which ends the thread.
        while (!cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
            std::size_t now = done.load();
            if (now == last) continue;
            last = now;
            // Only the first failure is kept; the simulation runs on and the error is returned
            // after the join.
            if (auto err = write_file_atomic(kProgressFile, progress_line(now, total)); !err.empty() && progress_error.empty())
                progress_error = err;
        }
    });
    std::function<void()> step;
    if (delay > 0) step = [delay] { std::this_thread::sleep_for(std::chrono::milliseconds(delay)); };
    // One thread makes the delays add up: 10 positions at 50 ms take at least 500 ms.
    // hardware_concurrency() may return 0, hence the floor of 1.
    unsigned threads = delay > 0 ? 1 : std::max(1u, std::thread::hardware_concurrency());
    Results results;
    try {
        results = simulate(in, s, threads, done, step);
    } catch (...) {
        {
            // Destroying a thread that is still joinable ends the program, so the reporter is
            // stopped and joined before the exception goes on to main.
            std::lock_guard lock(m);
            finished = true;
        }
        cv.notify_all();
        reporter.join();
        throw;
    }
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // reporter's test and its sleep.
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    reporter.join();
    if (!progress_error.empty()) return fail(name, 2, progress_error);

    // The logarithm of 0 is not finite, so a silent result reports 0 dB; a peak of 10 gives 20 dB.
    double db = results.max_output > 0 ? 20.0 * std::log10(results.max_output) : 0.0;
    ReportResult report = build_report(name, in, s, db);
    // The earlier trial used 0 dB, so the real level must be checked for fit again.
    if (!report.text) return fail(name, 1, std::string(kInputFile) + ": " + report.error);

    if (auto err = write_floats_atomic(kAScanFile, {}, {results.ascan.get(), results.ascan_size}, write_pause); !err.empty()) return fail(name, 2, err);
    if (auto err = write_floats_atomic(kCScanFile, cscan_header(s, results), results.cscan, write_pause); !err.empty()) {
        // A failed write takes the earlier result files with it, so no partial set is left behind.
        std::remove(kAScanFile);
        return fail(name, 2, err);
    }
    // The report goes last: its presence marks a complete result.
    if (auto err = write_file_atomic(kReportFile, *report.text, write_pause); !err.empty()) {
        std::remove(kAScanFile);
        std::remove(kCScanFile);
        return fail(name, 2, err);
    }
    // The count reaches the total only here, once the report is in place.
    if (auto err = write_file_atomic(kProgressFile, progress_line(total, total)); !err.empty()) return fail(name, 2, err);
    return 0;
}

}  // namespace

int main(int, char** argv) {
    const std::string name = program_name(argv[0]);
    // bad_alloc derives from std::exception, so its handler must stand first to give its own
    // message.
    try {
        return run(name);
    } catch (const std::bad_alloc&) {
        return fail(name, 3, "not enough memory for the result");
    } catch (const std::exception& e) {
        return fail(name, 3, std::string("internal failure: ") + e.what());
    }
}
