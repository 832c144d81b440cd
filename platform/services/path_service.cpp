// Path operations for the pages ("plugin:path|..."): lexical, "/"-separated, no file access.

#include "platform/services/path_service.hpp"

#include "platform/services/lexical_paths.hpp"
#include "platform/services/utf8_repair.hpp"

namespace veltrano::platform::services {

namespace {

// Reads a required list of strings. An element that is not a string refuses the whole call with
// the same error as a value that is no list. An empty list passes and gives an empty vector.
std::vector<std::string> path_list(const Json& args, std::string_view name) {
    const Json& v = arg(args, name);
    if (!v.is_array()) throw ArgError("invalid type for key " + std::string(name) + ": expected a list of strings");
    std::vector<std::string> out;
    for (const Json& e : v) {
        if (!e.is_string()) throw ArgError("invalid type for key " + std::string(name) + ": expected a list of strings");
        // Each element goes through refuse_nul() on its own, before any of them is joined.
        out.push_back(refuse_nul(e.get<std::string>()));
    }
    return out;
}

}  // namespace

// The folders are resolved once, here, and kept for resolve_directory; the other commands work
// from their arguments alone. A malformed list or folder number throws ArgError, while a
// well-formed path without an answer gets an error reply naming it.
PathService::PathService(const ServiceContext& context) : CommandService("path"), folders_(resolve_folders(context)) {
    on("join", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        r(Reply::json(json_string(paths::join(path_list(a, "paths")))));
    });
    on("resolve", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        std::vector<std::string> parts = path_list(a, "paths");
        // The working directory goes in front, so relative parts start from it. It is read at each
        // call and so follows a later change of directory.
        parts.insert(parts.begin(), std::filesystem::current_path().string());
        r(Reply::json(json_string(paths::join(parts))));
    });
    on("normalize", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        r(Reply::json(json_string(paths::normalize(arg_path(a, "path")))));
    });
    on("is_absolute", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        r(Reply::json(paths::is_absolute(arg_path(a, "path")) ? "true" : "false"));
    });
    on("dirname", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        const std::string p = arg_path(a, "path");
        const auto d = paths::dirname(p);
        if (!d) return r(Reply::error("Couldn't get the parent directory of " + p));
        r(Reply::json(json_string(*d)));
    });
    on("basename", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        const std::string p = arg_path(a, "path");
        // Without "ext", basename() gets the same empty suffix as when the page passes an empty
        // one.
        const auto b = paths::basename(p, opt_string(a, "ext").value_or(""));
        if (!b) return r(Reply::error("Couldn't get the basename of " + p));
        r(Reply::json(json_string(*b)));
    });
    on("extname", [](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        const std::string p = arg_path(a, "path");
        const auto e = paths::extname(p);
        if (!e) return r(Reply::error("Couldn't get the extension of " + p));
        r(Reply::json(json_string(*e)));
    });
    on("resolve_directory", [this](AppHandle&, const ServiceCall&, const Json& a, Respond& r) {
        const Json& d = arg(a, "directory");
        // Only a JSON integer passes: 2 is taken, 2.0 and "2" are refused.
        if (!d.is_number_integer()) throw ArgError("invalid type for key directory: expected a number");
        const auto folder = base_folder(folders_, d.get<std::int64_t>());
        if (!folder) return r(Reply::error("unknown base folder " + std::to_string(d.get<std::int64_t>())));
        const auto sub = opt_path(a, "path");
        // A missing and an empty "path" both mean the base folder itself, normalized; with "a/b"
        // the answer is the folder joined with a/b.
        r(Reply::json(json_string(sub && !sub->empty() ? paths::join({*folder, *sub}) : paths::normalize(*folder))));
    });
}

}  // namespace veltrano::platform::services
