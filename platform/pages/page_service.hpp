#pragma once
// Answers a web view's request for a page file under the private scheme, from a page table only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/asset_table.hpp"

namespace veltrano::platform {

struct PageResponse {
    int status = 200;
    std::string media_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// `url_path` is the request URL's path (still percent-encoded); `origin` is the requesting
// window's origin, named in the error answer so the page may read it.
// Tries the path, path + ".html", path + "/index.html", then "/index.html"; only when even that
// is absent does it answer 500 "asset not found: <path>". An HTML answer carries `policy`, where
// one is given, as its Content-Security-Policy, with the page's script digests in its script-src.
PageResponse serve_page(const config::AssetTable& pages, std::string_view url_path, std::string_view origin,
                        const std::optional<std::string>& policy = std::nullopt);

// `policy` with `digests` added to its script-src directive (which is added where it has none).
std::string with_script_digests(std::string_view policy, const std::vector<config::ScriptDigest>& digests);

// The media type for a table path, by its extension.
std::string_view media_type_for(std::string_view path);

// Percent escapes decoded; invalid escapes are kept as written, and byte sequences that are
// not valid UTF-8 become U+FFFD (one per maximal invalid part).
std::string percent_decode(std::string_view text);

}  // namespace veltrano::platform
