#pragma once
// Small page tables made in the test from given files.

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <brotli/encode.h>

#include "config/asset_table.hpp"

namespace veltrano::testing {

inline std::string brotli(std::string_view in) {
    std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                          reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

inline std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Owns the paths and streams; entries are kept sorted as the table requires.
class TableFixture {
public:
    // Adds a file whose stream is `stream` as given (possibly damaged).
    TableFixture& raw(std::string path, std::string stream) {
        paths_.push_back(std::move(path));
        streams_.push_back(std::move(stream));
        return *this;
    }
    TableFixture& file(std::string path, std::string_view content) { return raw(std::move(path), brotli(content)); }

    config::AssetTable table() {
        entries_.clear();
        for (std::size_t i = 0; i < paths_.size(); ++i)
            entries_.push_back({paths_[i], reinterpret_cast<const std::uint8_t*>(streams_[i].data()), streams_[i].size()});
        std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        return config::AssetTable(entries_, {});
    }

private:
    std::deque<std::string> paths_, streams_;  // stable addresses
    std::vector<config::AssetEntry> entries_;
};

}  // namespace veltrano::testing
