/*
 * Looks up command arguments by key and checks their type, throwing ArgError on a mismatch. The
 * path readers build on the text readers and add the NUL check.
 */
#include "platform/services/arguments.hpp"

namespace veltrano::platform::services {

// The reference points into args, so args must outlive it. A key present with null is returned,
// not treated as missing.
const Json& arg(const Json& args, std::string_view name) {
    const auto it = args.find(name);
    if (it == args.end()) throw ArgError("missing required key " + std::string(name));
    return *it;
}

std::string arg_string(const Json& args, std::string_view name) {
    const Json& v = arg(args, name);
    if (!v.is_string()) throw ArgError("invalid type for key " + std::string(name) + ": expected a string");
    return v.get<std::string>();
}

std::optional<std::string> opt_string(const Json& args, std::string_view name) {
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ArgError("invalid type for key " + std::string(name) + ": expected a string");
    return it->get<std::string>();
}

const std::string& refuse_nul(const std::string& path) {
    if (has_nul(path)) throw ArgError(std::string(kNulInPath));
    return path;
}

// refuse_nul returns a reference to the temporary text, which is copied into the result before the
// temporary goes.
std::string arg_path(const Json& args, std::string_view name) { return refuse_nul(arg_string(args, name)); }

std::optional<std::string> opt_path(const Json& args, std::string_view name) {
    auto p = opt_string(args, name);
    if (p) refuse_nul(*p);
    return p;
}

// A value that is not an object at all also gives the fallback, but a present non-boolean throws.
bool opt_bool(const Json& obj, std::string_view name, bool fallback) {
    if (!obj.is_object()) return fallback;
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) throw ArgError("invalid type for key " + std::string(name) + ": expected a boolean");
    return it->get<bool>();
}

}  // namespace veltrano::platform::services
