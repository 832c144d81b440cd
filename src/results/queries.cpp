// The five results queries: copy under the lock, write the JSON text after releasing it.

#include "common/json/json_writer.hpp"
#include "src/results/big_buffer.hpp"
#include "src/results/store.hpp"

namespace veltrano::results {
namespace {

// A cross-section copied out of its block: `groups` traces of `kept` samples, each with the
// position it belongs to (x for a row, y for a column).
struct Section {
    // Groups lie one after the other, so sample i of group g is samples[g * kept + i], and
    // samples.size() is positions.size() * kept. A default Section has no groups and turns into
    // "[]", which is how an unknown position is answered.
    std::vector<std::int32_t> positions;
    std::vector<float> samples;
    std::size_t kept = 0;
};

std::string float_list(const std::vector<float>& values) {
    std::string out;
    reserve_big(out, values.size() * 12 + 2);
    out.push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out.push_back(',');
        common::json::append_f32(out, values[i]);
    }
    out.push_back(']');
    return out;
}

// [[position, index, amplitude], ...]. The position and index texts repeat, so each is written
// once and copied.
std::string section_json(const Section& s) {
    std::string index_text;
    // The index texts stand end to end in index_text, and index_end[i] is where text i stops and
    // text i + 1 starts. With three texts of three characters each the ends are 3, 6 and 9, and
    // text 1 is the range from 3 up to 6.
    std::vector<std::size_t> index_end(s.kept);
    for (std::size_t i = 0; i < s.kept; ++i) {
        common::json::append_f32(index_text, static_cast<float>(i));
        index_end[i] = index_text.size();
    }
    std::string out;
    reserve_big(out, s.samples.size() * 24 + 2);
    out.push_back('[');
    bool first = true;
    std::string position_text;
    for (std::size_t g = 0; g < s.positions.size(); ++g) {
        // Holds the opening bracket and the comma as well, so the inner loop copies the whole
        // start of a triple at once.
        position_text = "[";
        common::json::append_f32(position_text, static_cast<float>(s.positions[g]));
        position_text.push_back(',');
        const float* amplitude = s.samples.data() + g * s.kept;
        std::size_t index_begin = 0;
        for (std::size_t i = 0; i < s.kept; ++i) {
            // The list is flat across groups, so the comma depends on the first triple of all;
            // testing i would drop the comma between two groups.
            if (!first) out.push_back(',');
            first = false;
            out += position_text;
            out.append(index_text, index_begin, index_end[i] - index_begin);
            index_begin = index_end[i];
            out.push_back(',');
            common::json::append_f32(out, amplitude[i]);
            out.push_back(']');
        }
    }
    out.push_back(']');
    return out;
}

}  // namespace

std::string metadata_json(std::mutex& lock, const LoadedResults& results) {
    ResultMetadata copy;
    {
        std::lock_guard guard(lock);
        // The copy is full, optionals included, so to_json reads nothing that a running load could
        // change.
        copy = results.data->metadata;
    }
    return to_json(copy);
}

std::string top_json(std::mutex& lock, const LoadedResults& results) {
    std::vector<TopPoint> copy;
    {
        std::lock_guard guard(lock);
        copy = results.data->top;
    }
    std::string out;
    out.reserve(copy.size() * 30 + 2);
    out.push_back('[');
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (i) out.push_back(',');
        out.push_back('[');
        common::json::append_f32(out, copy[i][0]);
        out.push_back(',');
        common::json::append_f32(out, copy[i][1]);
        out.push_back(',');
        common::json::append_f32(out, copy[i][2]);
        out.push_back(']');
    }
    out.push_back(']');
    return out;
}

std::string signal_json(std::mutex& lock, const LoadedResults& results, std::int32_t x, std::int32_t y) {
    std::vector<float> copy;
    {
        std::lock_guard guard(lock);
        const auto& signals = results.data->signals;
        // An unknown position leaves `copy` empty and the answer is "[]", not an error.
        if (const auto it = signals.find(signal_key(x, y)); it != signals.end()) {
            const TraceBlock& b = *it->second.block;
            // For a signal, `index` is already the slot, iy * stride + ix, so it is multiplied by
            // `kept` directly instead of going through trace().
            const float* from = b.samples.data() + it->second.index * b.kept;
            copy.assign(from, from + b.kept);
        }
    }
    return float_list(copy);
}

std::string side_json(std::mutex& lock, const LoadedResults& results, std::int32_t y) {
    Section copy;
    {
        std::lock_guard guard(lock);
        const auto& side = results.data->side;
        if (const auto it = side.find(y); it != side.end()) {
            const TraceBlock& b = *it->second.block;
            // A row's traces are contiguous in the block.
            const float* from = b.trace(0, it->second.index);
            copy.positions = b.xs;
            copy.kept = b.kept;
            reserve_big(copy.samples, b.xs.size() * b.kept);
            // The row is xs.size() traces wide even where the stride is smaller. With 4 positions
            // and a stride of 3, row 1 covers slots 3 to 6, and slot 6 is also the first of row 2.
            copy.samples.assign(from, from + b.xs.size() * b.kept);
        }
    }
    return section_json(copy);
}

std::string front_json(std::mutex& lock, const LoadedResults& results, std::int32_t x) {
    Section copy;
    {
        std::lock_guard guard(lock);
        const auto& front = results.data->front;
        if (const auto it = front.find(x); it != front.end()) {
            const TraceBlock& b = *it->second.block;
            copy.positions = b.ys;
            copy.kept = b.kept;
            reserve_big(copy.samples, b.ys.size() * b.kept);
            // A column's traces lie one stride apart, so each is copied by itself, in the order of
            // `ys`. With a stride of 3, column 2 takes slots 2, 5 and 8 for three rows.
            for (std::size_t iy = 0; iy < b.ys.size(); ++iy) {
                const float* from = b.trace(it->second.index, iy);
                copy.samples.insert(copy.samples.end(), from, from + b.kept);
            }
        }
    }
    return section_json(copy);
}

}  // namespace veltrano::results
