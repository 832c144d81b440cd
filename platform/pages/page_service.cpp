/*
 * Answers a request for a page from a table of assets. serve_page decodes the URL path, tries a
 * fixed list of keys and returns the first asset found, or a plain-text error. The decoded path is
 * always valid UTF-8, the media type follows from the key's extension, and an HTML answer carries
 * the given policy, extended by the digests of that page's scripts. Nothing is kept between calls.
 */
#include "platform/pages/page_service.hpp"

#include <algorithm>
#include <array>

namespace veltrano::platform {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 with `bad` set to the length of
// the maximal invalid subpart to replace (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t& bad) {
    // Plain char may be signed, so bytes from 0x80 up must be cast before they are compared.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the first continuation byte
    // 0xC0, 0xC1 and anything above 0xF4 match no branch, as they start no valid sequence. The
    // narrowed bounds refuse overlong forms after 0xE0 and 0xF0, and code points above U+10FFFF
    // after 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) need = 1;
    else if (lead == 0xE0) need = 2, lo = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) need = 2;
    else if (lead == 0xED) need = 2, hi = 0x9F;  // no surrogates
    else if (lead >= 0xEE && lead <= 0xEF) need = 2;
    else if (lead == 0xF0) need = 3, lo = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
    else if (lead == 0xF4) need = 3, hi = 0x8F;
    else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (i >= s.size() || b(i) < l || b(i) > h) {
            // The i bytes before the failing one form the bad part. For E2 82 41 the check fails
            // at i = 2, so two bytes are replaced together and the 41 is read afresh.
            bad = i;
            return 0;
        }
    }
    return need + 1;
}

struct MediaType {
    std::string_view extension;
    std::string_view type;
};

// The array's length must match its entries: a spare one would have an empty extension, which
// every path ends with.
constexpr std::array<MediaType, 8> media_types{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".woff2", "font/woff2"},
}};

}  // namespace

// Unescapes first and checks UTF-8 second, because one character can span several escapes: %C3%A9
// becomes two bytes that are valid only together.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape stays as written, so "100%" is unchanged. Decoding is
        // done once: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }

    std::string out;
    out.reserve(bytes.size());
    std::string_view rest = bytes;
    while (!rest.empty()) {
        std::size_t bad = 0;
        if (const std::size_t n = utf8_sequence(rest, bad)) {
            out.append(rest.substr(0, n));
            rest.remove_prefix(n);
        } else {
            out += "\xEF\xBF\xBD";
            // bad is at least 1, so the loop always advances.
            rest.remove_prefix(bad);
        }
    }
    return out;
}

std::string_view media_type_for(std::string_view path) {
    for (const MediaType& m : media_types)
        if (path.ends_with(m.extension)) return m.type;
    return "application/octet-stream";
}

std::string with_script_digests(std::string_view policy, const std::vector<config::ScriptDigest>& digests) {
    std::string sources;
    for (const config::ScriptDigest& d : digests)
        if (d.kind == config::ScriptDigest::Kind::Script) sources += " " + std::string(d.text);
    // The directive's name at the start of the policy or after a ";", then a blank or its end.
    std::size_t at = 0;
    for (;;) {
        while (at < policy.size() && (policy[at] == ' ' || policy[at] == '\t')) ++at;
        const std::size_t end = std::min(policy.find(';', at), policy.size());
        const std::string_view directive = policy.substr(at, end - at);
        // The blank after the name keeps longer names such as script-src-elem from matching.
        if (directive == "script-src" || directive.starts_with("script-src ") || directive.starts_with("script-src\t")) {
            std::size_t last = end;
            while (last > at && (policy[last - 1] == ' ' || policy[last - 1] == '\t')) --last;
            // Only the first match is extended, behind its last source: "script-src 'self' ;
            // img-src *" with a digest D becomes "script-src 'self' D ; img-src *".
            return std::string(policy.substr(0, last)) + sources + std::string(policy.substr(last));
        }
        if (end >= policy.size()) break;
        at = end + 1;
    }
    std::string out(policy);
    while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
    // Without such a directive one is appended: "img-src *;" becomes "img-src *; script-src D",
    // and an empty policy just "script-src D".
    return (out.empty() ? "" : out + "; ") + "script-src" + sources;
}

PageResponse serve_page(const config::AssetTable& pages, std::string_view url_path, std::string_view origin,
                        const std::optional<std::string>& policy) {
    if (url_path.ends_with('/')) url_path.remove_suffix(1);
    std::string path = percent_decode(url_path);
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);

    // Order decides: "/docs/guide/" tries /docs/guide, /docs/guide.html, /docs/guide/index.html,
    // then the root page. An unknown path thus gets the root page with status 200, and the error
    // below is reached only when /index.html is absent too.
    const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                                "/index.html"};
    for (const std::string& key : candidates) {
        if (auto body = pages.get(key)) {
            PageResponse r;
            r.status = 200;
            // Taken from the key that matched, not from the request, so "/docs/guide" found as
            // /docs/guide.html is served as HTML.
            r.media_type = media_type_for(key);
            r.body = std::move(*body);
            if (policy && r.media_type == "text/html")
                r.headers.emplace_back("Content-Security-Policy", with_script_digests(*policy, pages.scriptDigests(key)));
            return r;
        }
    }

    PageResponse r;
    r.status = 500;
    r.media_type = "text/plain";
    r.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    const std::string text = "asset not found: " + path;
    r.body.assign(text.begin(), text.end());
    return r;
}

}  // namespace veltrano::platform
