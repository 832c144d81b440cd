/*
 * Looks up files of the page build by exact path and inflates them on demand. Both lookups share
 * one binary search, which relies on the constant arrays being sorted by path in byte order. The
 * table keeps only views of constant data and a lookup changes nothing in it.
 */
#include <algorithm>
#include <memory>

#include <brotli/decode.h>

#include "config/asset_table.hpp"

namespace veltrano::config {
namespace {

constexpr std::size_t window_size = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// One Brotli stream, decoded through fixed input and output windows. A damaged stream, one that
// ends early, or one followed by stray bytes is refused whole.
std::optional<std::vector<std::uint8_t>> decompress(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> out;
    // The compressed size is only a first guess, and the vector grows past it as needed.
    out.reserve(size);
    std::uint8_t window[window_size];
    std::size_t consumed = 0;
    for (;;) {
        // A stream of 5000 bytes is offered as 4096 and then 904; with all input consumed the
        // offer is 0 and the decoder only flushes output.
        const std::size_t offered = std::min(window_size, size - consumed);
        std::size_t available_in = offered;
        const std::uint8_t* next_in = data + consumed;
        std::size_t available_out = window_size;
        std::uint8_t* next_out = window;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        consumed += offered - available_in;
        // Appended before the result is looked at, because the successful last round can carry
        // bytes too.
        out.insert(out.end(), window, window + (window_size - available_out));

        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (consumed != size) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                if (consumed == size) return std::nullopt;  // the stream ends early
                break;
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

template <class T>
const T* find_by_path(std::span<const T> sorted, std::string_view key, std::string_view T::*field) {
    // lower_bound gives the first entry not less than the key, which may be a neighbour, so
    // equality is checked next.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                     [field](const T& e, std::string_view k) { return e.*field < k; });
    if (it == sorted.end() || (*it).*field != key) return nullptr;
    return &*it;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
    const AssetEntry* entry = find_by_path(entries_, path, &AssetEntry::path);
    if (entry == nullptr) return std::nullopt;
    return decompress(entry->data, entry->size);
}

std::vector<ScriptDigest> AssetTable::scriptDigests(std::string_view html_path) const {
    std::vector<ScriptDigest> out(script_digests_.begin(), script_digests_.end());
    // A page without digests of its own is no error: it gets the shared ones only.
    if (const PageDigests* page = find_by_path(page_digests_, html_path, &PageDigests::page))
        out.insert(out.end(), page->digests.begin(), page->digests.end());
    return out;
}

const AssetEntry* AssetTable::begin() const { return entries_.data(); }
const AssetEntry* AssetTable::end() const { return entries_.data() + entries_.size(); }
std::size_t AssetTable::size() const { return entries_.size(); }

}  // namespace veltrano::config
