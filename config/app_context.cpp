/*
 * Builds the application's context from built-in values: product settings, the main window, the
 * embedded pages, the icon and the permission table. The version text in the configuration is the
 * single source of the parsed version in the product information, so it must be set before
 * parsing. A version that does not parse stops the build with an exception. The parser works from
 * the end of the text inwards, cutting off build and pre-release parts before it reads the three
 * numbers.
 */
#include "config/app_context.hpp"

#include <charconv>
#include <stdexcept>

#include "config/asset_table.hpp"
#include "config/icon.hpp"

namespace veltrano::config {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// A numeric part: decimal, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> read_number(std::string_view part) {
    if (part.empty() || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    for (const char c : part)
        if (!is_digit(c)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // A number past 64 bits fails here through ec, since the digit check above lets any length
    // through.
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; in a pre-release a numeric one has no leading zero.
bool valid_identifiers(std::string_view text, bool pre_release) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Catches a doubled dot as in "a..b" as well as a leading or trailing one.
        if (id.empty()) return false;
        bool numeric = true;
        for (const char c : id) {
            if (!is_ident_char(c)) return false;
            numeric = numeric && is_digit(c);
        }
        // "rc.01" is refused as a pre-release, while "0" and "01a" pass; as build metadata "01" is
        // accepted.
        if (pre_release && numeric && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// The flags are assigned outright, so the defaults of WindowDefinition do not decide them.
WindowDefinition main_window() {
    WindowDefinition w;
    w.label = "main";
    w.page = "index.html";
    w.title = "Veltrano";
    w.width = 1200;
    w.height = 800;
    w.decorations = false;
    w.transparent = true;
    w.shadow = true;
    w.resizable = w.maximizable = w.minimizable = w.closable = true;
    w.visible = w.focused = true;
    w.maximized = w.fullscreen = w.centered = false;
    w.always_on_top = w.always_on_bottom = w.visible_on_all_workspaces = false;
    w.skip_taskbar = w.content_protected = false;
    w.drag_drop = true;
    w.zoom_hotkeys = false;
    w.https_scheme = false;
    w.incognito = false;
    return w;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build part must be cut first, because it may hold dashes: in "1.2.3+a-b" the dash
    // belongs to the build and starts no pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    // Only the first dash separates; later ones stay in the pre-release, so "1.0.0-rc-1" gives
    // "rc-1".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(v.pre, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const auto n = read_number(text.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

AppContext build_app_context() {
    AppContext ctx;
    ctx.config.product_name = "Veltrano";
    ctx.config.version = "0.0.0";
    ctx.config.identifier = "com.veltrano";
    ctx.config.windows = {main_window()};
    // Resets the settings as a whole, so it has to come before the policy is assigned.
    ctx.config.security = SecuritySettings{};
    ctx.config.security.csp = "script-src 'self'";
    ctx.config.global_platform_object = false;
    ctx.config.external_programs = {"binaries/Qlion6", "binaries/QuellionLight"};

    // The context keeps only a pointer to the page table, as it does for the permissions below, so
    // both tables must outlive it.
    ctx.pages = &embedded_pages();

    const auto version = parse_semver(ctx.config.version);
    // Guards against an edit of the literal above; "0.0.0" itself parses to three zeros with empty
    // pre-release and build parts.
    if (!version) throw std::runtime_error("the built-in version \"" + ctx.config.version + "\" is not a semantic version");
    ctx.productInfo.name = ctx.config.product_name;
    ctx.productInfo.version = *version;
    ctx.productInfo.description = "A non-destructive testing simulator";
    ctx.productInfo.package_name = "veltrano";

    ctx.defaultWindowIcon = window_icon();
    ctx.permissions = &permission_table();
    return ctx;
}

AppContext create_app_context() { return build_app_context(); }

}  // namespace veltrano::config
