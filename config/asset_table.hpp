#pragma once
// The page table: every file of the page build, Brotli-compressed, compiled into the program.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace veltrano::config {

struct AssetEntry {
    std::string_view path;  // key form: leading "/", "/" between folders, case-sensitive
    const std::uint8_t* data;  // one Brotli stream, constant data (shared by identical files)
    std::size_t size;
};

struct ScriptDigest {
    enum class Kind { Script, Style };
    Kind kind;
    std::string_view text;  // 'sha256-<base64>'
};

// The digests that belong to one HTML page alone.
struct PageDigests {
    std::string_view page;  // key form, like AssetEntry::path
    std::span<const ScriptDigest> digests;
};

class AssetTable {
public:
    // Over constant data: `entries` and `page_digests` sorted by path (byte order), paths unique.
    constexpr AssetTable(std::span<const AssetEntry> entries, std::span<const ScriptDigest> script_digests,
                         std::span<const PageDigests> page_digests = {})
        : entries_(entries), script_digests_(script_digests), page_digests_(page_digests) {}

    // The decompressed file, newly allocated on every call; absent when no entry has exactly this
    // path or its stream does not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

    // The script digests of every ".js" file in path order, then those of this page alone.
    std::vector<ScriptDigest> scriptDigests(std::string_view html_path) const;

    // Every entry, in slot order, which is ascending path order (for tests and tools).
    const AssetEntry* begin() const;
    const AssetEntry* end() const;
    std::size_t size() const;

private:
    std::span<const AssetEntry> entries_;
    std::span<const ScriptDigest> script_digests_;
    std::span<const PageDigests> page_digests_;
};

// The table of this build's pages.
const AssetTable& embedded_pages();

}  // namespace veltrano::config
