// libFuzzer target: any bytes as the engine input file, through reading, set-up and report.
#include "engine/input.hpp"
#include "engine/model.hpp"
#include "engine/report.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrano::engine;
    auto parsed = parse_input(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.input) return 0;
    auto prepared = prepare(*parsed.input);
    if (!prepared.setup) return 0;
    const Setup& s = *prepared.setup;
    if (!build_report("fuzz", *parsed.input, s, -1.5).text) return 0;
    // Small results are computed too, so the trace arithmetic meets the odd values as well.
    if (s.xs.size() * s.ys.size() * s.time.samples <= 20000) {
        std::atomic<std::size_t> done{0};
        (void)simulate(*parsed.input, s, 1, done, {});
    }
    return 0;
}
