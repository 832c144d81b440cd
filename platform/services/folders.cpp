/*
 * Locates the program's folder and the user's documents folder, with paths set in the service
 * context taking precedence, and maps the numbers a page may send to these two.
 */
#include "platform/services/folders.hpp"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace veltrano::platform::services {

std::filesystem::path executable_dir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // Without a readable link the working directory stands in.
    if (n <= 0) return std::filesystem::current_path();
    return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path();
}

std::filesystem::path user_documents_dir() {
    // GLib returns null when no such folder is configured, hence the fallback below.
    if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); d && *d) return d;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : g_get_home_dir()) / "Documents";
}

// Each folder is settled separately, so setting one still looks up the other.
Folders resolve_folders(const ServiceContext& context) {
    return Folders{context.exe_dir.empty() ? executable_dir() : context.exe_dir,
                   context.documents_dir.empty() ? user_documents_dir() : context.documents_dir};
}

std::optional<std::string> base_folder(const Folders& folders, std::int64_t number) {
    switch (number) {
        case static_cast<int>(BaseDir::Document): return folders.documents_dir.string();
        case static_cast<int>(BaseDir::Resource): return folders.exe_dir.string();
        default: return std::nullopt;
    }
}

}  // namespace veltrano::platform::services
