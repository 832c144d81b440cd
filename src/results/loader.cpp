// The results loader: report phase, grid check, C-scan and A-scan, then the stored result.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/json/json_writer.hpp"
#include "src/results/big_buffer.hpp"
#include "src/results/cores.hpp"
#include "src/results/downsample.hpp"
#include "src/results/float_file.hpp"
#include "src/results/grid.hpp"
#include "src/results/interfaces.hpp"
#include "src/results/store.hpp"

namespace veltrano::results {
namespace {

constexpr std::size_t kHeaderFloats = 10;

struct Paths {
    std::string report;
    std::string cscan;
    std::string ascan;
};

Paths result_paths(std::string_view folder) {
    const std::filesystem::path base{std::string(folder)};
    return {(base / "utKorast.txt").string(), (base / "utKorast-C.dat").string(), (base / "utKorast-A.dat").string()};
}

std::optional<std::string> report_phase(const std::string& report_path, ResultMetadata& working) {
    RowList rows;
    append_group(rows, shared_records());
    if (auto error = detect_probe_kinds(report_path, working, rows)) return error;
    if (auto error = detect_defect_kinds(report_path, working, rows)) return error;
    const auto text = read_report(report_path);
    if (!text) return std::string(kReportUnreadable);
    for (const IdentifierRecord* row : rows) {
        if (auto error = apply_record(*text, *row, working)) return error;
    }
    return std::nullopt;
}

std::string top_length_message(std::size_t floats, std::uint64_t nx, std::uint64_t ny) {
    std::string m = "Invalid top data, \n Debug info: length of data is ";
    common::json::append_u64(m, floats);
    m += ", x length is ";
    common::json::append_u64(m, nx);
    m += ", y length is ";
    common::json::append_u64(m, ny);
    return m;
}

std::string zero_increment_message(char axis) {
    return std::string("Invalid scan increment along ") + axis +
           ": its magnitude is below 1, so the scan positions cannot be counted";
}

std::string ascan_length_message(std::size_t floats, std::uint64_t nx, std::uint64_t ny, std::uint64_t r,
                                 std::uint64_t n) {
    std::string m = "Invalid A-scan data, the file is too short for the scan grid: length of data is ";
    common::json::append_u64(m, floats);
    m += ", x length is ";
    common::json::append_u64(m, nx);
    m += ", y length is ";
    common::json::append_u64(m, ny);
    m += ", A-scans per row is ";
    common::json::append_u64(m, r);
    m += ", samples per A-scan is ";
    common::json::append_u64(m, n);
    return m;
}

// How far into the A-scan file the grid reaches: the A-scan of every grid position is the n
// floats from (r * iy + ix) * n, and the last position reaches furthest. Nullopt when that end
// is beyond 64 bits, which no file can cover.
std::optional<std::uint64_t> ascan_extent(std::uint64_t nx, std::uint64_t ny, std::uint64_t r, std::uint64_t n) {
    if (nx == 0 || ny == 0 || n == 0) return 0;
    std::uint64_t end = 0;
    if (__builtin_mul_overflow(r, ny - 1, &end)) return std::nullopt;
    if (__builtin_add_overflow(end, nx, &end)) return std::nullopt;
    if (__builtin_mul_overflow(end, n, &end)) return std::nullopt;
    return end;
}

// The length a float file's check reports: the floats read, or, where the file holds more than
// was asked for, all it holds (what reading it whole would have given).
std::uint64_t reported_length(const FloatPrefix& file, std::uint64_t asked) {
    return file.floats.size() < asked ? file.floats.size() : file.held;
}

// Runs work(first, last) over [0, count) in contiguous parts on up to one thread per core that
// this thread may run on, when the whole job is big enough to pay for the threads; a thread that
// cannot be started leaves its part to the calling thread.
template <class Work>
void in_parallel(std::size_t count, std::size_t size, const Work& work) {
    constexpr std::size_t kWorthAThread = std::size_t{1} << 22;  // floats touched
    const std::size_t cores = usable_cores();
    const std::size_t parts = std::min({cores, count, std::max<std::size_t>(1, size / kWorthAThread)});
    if (parts <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    std::size_t first = 0;
    for (std::size_t p = 0; p + 1 < parts; ++p) {
        const std::size_t last = first + (count - first) / (parts - p);
        try {
            threads.emplace_back(work, first, last);
        } catch (const std::system_error&) {
            work(first, last);
        }
        first = last;
    }
    work(first, count);
    for (auto& t : threads) t.join();
}

// Reads the A-scans that the grid's positions read and reduces each into its slot of `block`
// (its kept and stride set; `traces` slots, 0 for a grid without cells, whose product with kept
// has been checked), a slice of A-scans at a time: every part of the work reads into one buffer
// of its own and reuses it, so the file is never held whole. Answers nullopt, or where the file
// turned out to end (it shrank or a read failed part-way): the floats a reading from the start
// would have got.
std::optional<std::uint64_t> reduce_ascans(const FloatFile& file, TraceBlock& block, std::size_t traces, std::size_t nx,
                                           std::size_t ny, std::uint64_t r, std::size_t width) {
    const std::size_t kept = block.kept;
    reserve_big(block.samples, traces * kept);
    block.samples.resize(traces * kept);  // cleared (a plain vector), then every slot is written below
    if (traces == 0 || width == 0) return std::nullopt;
    // The A-scans 0 .. count - 1 hold every one a position reads. With r < nx they all are read,
    // A-scan k into slot k; with r >= nx A-scan k is (k % r, k / r) on the grid, read where k % r < nx.
    const std::uint64_t count = r * (ny - 1) + nx;
    const bool overlapping = r < nx;
    const auto slot = [&](std::uint64_t k) {
        return overlapping ? static_cast<std::size_t>(k) : block.slot(static_cast<std::size_t>(k % r), static_cast<std::size_t>(k / r));
    };
    constexpr std::size_t kSliceFloats = std::size_t{1} << 18;  // 1 MiB
    const std::size_t slice = std::max<std::size_t>(1, kSliceFloats / width);  // A-scans per read
    std::atomic<std::uint64_t> short_at{UINT64_MAX};
    std::atomic<bool> out_of_memory{false};
    const auto work = [&](std::size_t first, std::size_t last) {
        FloatBuffer buffer;
        try {
            buffer.resize(std::min<std::size_t>(slice, last - first) * width);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
            return;
        }
        for (std::uint64_t k = first; k < last;) {
            if (!overlapping && k % r >= nx) {  // between two rows: on to the next row's first A-scan
                k = (k / r + 1) * r;
                continue;
            }
            std::uint64_t end = std::min<std::uint64_t>(last, k + slice);
            if (!overlapping) end = std::min<std::uint64_t>(end, k / r * r + nx);
            const auto span = static_cast<std::size_t>(end - k);
            const std::size_t got = file.read(k * width, span * width, buffer.data());
            if (got < span * width) {
                std::uint64_t at = k * width + got;
                for (std::uint64_t seen = short_at; at < seen && !short_at.compare_exchange_weak(seen, at);) {}
                return;
            }
            for (std::size_t j = 0; j < span; ++j)
                reduce_into({buffer.data() + j * width, width}, kept, block.samples.data() + slot(k + j) * kept);
            k = end;
        }
    };
    in_parallel(static_cast<std::size_t>(count), static_cast<std::size_t>(count) * width, work);
    if (out_of_memory) throw std::bad_alloc();
    if (short_at != UINT64_MAX) return short_at.load();
    return std::nullopt;
}

std::optional<std::string> load_locked(LoadedResults::Data& state, const Paths& paths, std::uint64_t factor) {
    std::vector<TopPoint>().swap(state.top);

    ResultMetadata working;
    if (auto error = report_phase(paths.report, working)) return error;
    state.metadata = working;

    const AxisWalk wx = axis_walk(working.coordinates.x);
    const AxisWalk wy = axis_walk(working.coordinates.y);
    if (wx.inconsistent() && wy.inconsistent()) {
        state.metadata = ResultMetadata{};
        return std::string("Invalid coordinates");
    }
    // An increment that truncates to 0 would never advance the walk.
    if (wx.increment == 0) return zero_increment_message('x');
    if (wy.increment == 0) return zero_increment_message('y');

    // Checked against the real file before any list of the grid's size is built. Only as much
    // as the grid needs is read: a longer file fails the check on its size alone.
    std::uint64_t cells = 0;
    const bool countless = __builtin_mul_overflow(wx.count, wy.count, &cells) || cells > UINT64_MAX - kHeaderFloats;
    const std::uint64_t cscan_floats = countless ? 0 : cells + kHeaderFloats;
    const FloatPrefix cscan_file = read_float_prefix(paths.cscan, cscan_floats);
    const std::uint64_t cscan_length = reported_length(cscan_file, cscan_floats);
    if (countless || cscan_length != cscan_floats) return top_length_message(cscan_length, wx.count, wy.count);
    const FloatBuffer& cscan = cscan_file.floats;
    const std::size_t nx = static_cast<std::size_t>(wx.count);
    const std::size_t ny = static_cast<std::size_t>(wy.count);

    const std::uint64_t r = saturate_u64(cscan[0]);
    const std::uint64_t n = saturate_u64(cscan[2]);
    state.metadata.samples = n;
    state.metadata.amplitude = cscan[7];

    // Checked before anything is stored, so a short file cannot leave a half-written result.
    // Only the span the grid reaches is read, so time and memory follow the grid, not the file.
    const std::optional<std::uint64_t> extent = ascan_extent(nx, ny, r, n);
    const FloatFile ascan_file(paths.ascan);
    if (!extent || ascan_file.held() < *extent)
        return ascan_length_message(ascan_file.held(), nx, ny, r, n);

    // With one axis empty the other may count billions of positions (only the non-empty grid is
    // bounded by the C-scan file), so its positions are listed only when the grid has cells.
    auto block = std::make_shared<TraceBlock>();
    if (cells != 0) {
        block->xs.reserve(nx);
        block->ys.reserve(ny);
        for (std::size_t k = 0; k < nx; ++k) block->xs.push_back(wx.at(k));
        for (std::size_t k = 0; k < ny; ++k) block->ys.push_back(wy.at(k));
    }
    const std::size_t rows = cells == 0 ? 0 : ny;  // the loops below walk the cells row by row

    std::vector<TopPoint> top;
    top.reserve(cells);
    for (std::size_t iy = 0; iy < rows; ++iy) {
        for (std::size_t ix = 0; ix < nx; ++ix) {
            top.push_back({static_cast<float>(block->xs[ix]), static_cast<float>(block->ys[iy]),
                           cscan[kHeaderFloats + iy * nx + ix]});
        }
    }

    // n fits in memory here: the A-scan file holds at least n floats whenever the grid is not empty.
    const std::size_t kept = cells == 0 ? 0 : static_cast<std::size_t>(kept_samples(n, factor));
    block->kept = kept;
    block->stride = static_cast<std::size_t>(std::min<std::uint64_t>(r, nx));
    // At most nx * ny, and with r < nx exactly the A-scans the grid reads, all inside the file.
    const std::size_t traces = cells == 0 ? 0 : block->stride * (ny - 1) + nx;
    std::size_t total = 0;
    if (__builtin_mul_overflow(traces, kept, &total)) throw std::bad_alloc();
    const auto width = static_cast<std::size_t>(n);
    if (kept == width && r <= nx) {
        // Every sample kept and the file's A-scans already in slot order: read straight into the block.
        reserve_big(block->samples, total);
        block->samples.resize(total);  // cleared (a plain vector), then the read fills it
        const std::size_t got = ascan_file.read(0, total, block->samples.data());
        if (got < total) return ascan_length_message(got, nx, ny, r, n);  // the file shrank or failed
    } else if (std::optional<std::uint64_t> short_at = reduce_ascans(ascan_file, *block, traces, nx, ny, r, width)) {
        return ascan_length_message(*short_at, nx, ny, r, n);
    }

    // This load's entries replace all that earlier loads left, and with them their blocks go; they
    // are built aside, so that running out of memory here leaves the earlier entries as they were.
    std::shared_ptr<const TraceBlock> shared = block;
    decltype(state.signals) signals;
    decltype(state.side) side;
    decltype(state.front) front;
    // With one axis empty every row (or column) of the other is an empty list, which an absent
    // entry answers too, so that walk, which may count billions of positions, is never listed.
    if (cells != 0) {
        signals.reserve(cells);
        for (std::size_t iy = 0; iy < ny; ++iy) {
            for (std::size_t ix = 0; ix < nx; ++ix) {
                signals.emplace(signal_key(shared->xs[ix], shared->ys[iy]), BlockRef{shared, shared->slot(ix, iy)});
            }
        }
        for (std::size_t iy = 0; iy < ny; ++iy) side.emplace(shared->ys[iy], BlockRef{shared, iy});
        for (std::size_t ix = 0; ix < nx; ++ix) front.emplace(shared->xs[ix], BlockRef{shared, ix});
    }
    state.signals.swap(signals);
    state.side.swap(side);
    state.front.swap(front);
    state.top = std::move(top);
    return std::nullopt;
}

}  // namespace

LoadedResults::LoadedResults() : data(std::make_unique<Data>()) {}
LoadedResults::~LoadedResults() = default;

std::optional<std::string> load(std::mutex& lock, LoadedResults& results, std::string_view path,
                                std::uint64_t downsample) {
    // No threshold exists for a factor of 0; refused before anything changes.
    if (downsample == 0) return std::string("Invalid downsampling factor 0: it must be 1 or more");
    const Paths paths = result_paths(path);
    std::lock_guard guard(lock);
    try {
        return load_locked(*results.data, paths, downsample);
    } catch (const std::bad_alloc&) {
        std::vector<TopPoint>().swap(results.data->top);
        return std::string("Not enough memory to load the results");
    } catch (const std::length_error&) {  // a size beyond what a vector can hold
        std::vector<TopPoint>().swap(results.data->top);
        return std::string("Not enough memory to load the results");
    }
}

}  // namespace veltrano::results
