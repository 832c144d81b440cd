#pragma once
// The application context: everything about the product that is settled when it is built.
// Built once at start-up from compiled-in data, handed whole to the shell, read-only afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/asset_table.hpp"
#include "config/permissions.hpp"

namespace veltrano::config {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;    // pre-release identifiers, without the "-"
    std::string build;  // build metadata, without the "+"
    bool operator==(const SemVer&) const = default;
};

// Reads "major.minor.patch[-pre][+build]"; absent for any other text.
std::optional<SemVer> parse_semver(std::string_view text);

struct WindowDefinition {
    std::string label;
    std::string page;
    std::string title;
    double width = 0, height = 0;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool visible = true, focused = true;
    bool maximized = false, fullscreen = false, centered = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool skip_taskbar = false, content_protected = false;
    bool drag_drop = true;
    bool zoom_hotkeys = false;
    bool https_scheme = false;
    bool incognito = false;
};

struct SecuritySettings {
    // Scripts only from the program's own pages and the page table's digests (added per page):
    // a script the pages did not ship, inline or by address, does not run.
    std::optional<std::string> csp;
    bool asset_protocol = false;
    bool isolation = false;
};

struct ProductConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDefinition> windows;
    SecuritySettings security;
    bool global_platform_object = false;
    std::vector<std::string> external_programs;  // "binaries/<name>"
};

struct ProductInfo {
    std::string name;
    SemVer version;
    std::string description;
    std::string package_name;
};

struct WindowIcon {
    std::uint32_t width = 0, height = 0;
    const std::uint8_t* rgba = nullptr;  // width*height*4 bytes, constant data, rows from the top
};

struct AppContext {
    ProductConfig config;
    const AssetTable* pages = nullptr;
    ProductInfo productInfo;
    WindowIcon defaultWindowIcon;
    const PermissionTable* permissions = nullptr;
};

AppContext build_app_context();
AppContext create_app_context();

}  // namespace veltrano::config
