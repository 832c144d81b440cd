#pragma once
// Reading a command's arguments (a JSON object): a bad or missing one is an ArgError, whose text
// is the call's error.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltrano::platform::services {

using Json = nlohmann::json;

// A bad or missing argument; its text is the call's error.
struct ArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const Json& arg(const Json& args, std::string_view name);             // required, any type
std::string arg_string(const Json& args, std::string_view name);       // required text
std::optional<std::string> opt_string(const Json& args, std::string_view name);
bool opt_bool(const Json& obj, std::string_view name, bool fallback);  // absent or null: fallback

// The system ends a path at a NUL byte, so a path with one would lead to a place it never named
// (the part before it): every command refuses such a path or folder with this text.
inline constexpr std::string_view kNulInPath = "path must not contain a NUL character";
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }
const std::string& refuse_nul(const std::string& path);  // the path, or an ArgError
std::string arg_path(const Json& args, std::string_view name);  // required text, no NUL
std::optional<std::string> opt_path(const Json& args, std::string_view name);

}  // namespace veltrano::platform::services
