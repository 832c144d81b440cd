#pragma once
// Helpers shared by the neutral services: command tables, argument reading, UTF-8 repair,
// lexical path operations and the base folders.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/services/services.hpp"
#include "platform/shell_api.hpp"

namespace veltrano::platform::services {

using Json = nlohmann::json;

// A service as a table of commands. Arguments arrive parsed; a handler answers through
// `respond` exactly once (a thrown ArgError becomes the call's error text).
class CommandService : public Service {
public:
    using Handler = std::function<void(AppHandle&, const ServiceCall&, const Json& args, Respond&)>;

    explicit CommandService(std::string group, ServiceContext context = {})
        : group_(std::move(group)), ctx_(std::move(context)) {}

    std::string_view group() const override { return group_; }
    bool has(std::string_view command) const override { return handlers_.find(command) != handlers_.end(); }
    void call(AppHandle& app, const ServiceCall& call, Respond respond) override;

protected:
    // The context, with what it left open taken from the running shell's application context
    // (built after the services are registered, so it is read at the first call).
    const ServiceContext& context(AppHandle& app);
    const config::PermissionTable& table(AppHandle& app) { return *context(app).permissions; }

    void on(std::string name, Handler handler) { handlers_.emplace(std::move(name), std::move(handler)); }
    // Registers commands that are granted but not offered here.
    void unsupported_commands(std::initializer_list<std::string_view> names);

private:
    std::string group_;
    ServiceContext ctx_;
    bool completed_ = false;
    std::map<std::string, Handler, std::less<>> handlers_;
};

// A bad or missing argument; its text is the call's error.
struct ArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const Json& arg(const Json& args, std::string_view name);             // required, any type
std::string arg_string(const Json& args, std::string_view name);       // required text
std::optional<std::string> opt_string(const Json& args, std::string_view name);
bool opt_bool(const Json& obj, std::string_view name, bool fallback);  // absent or null: fallback

// The bytes as valid UTF-8: every maximal ill-formed subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// A JSON string literal of the (repaired) text.
std::string json_string(std::string_view text);

// Lexical path operations on "/" paths (no file system access).
namespace paths {
bool is_absolute(std::string_view p);
// Collapses "//", "." and ".." (never above the root); "" and "." become ".".
std::string normalize(std::string_view p);
// Joins parts as the platform does: an absolute part starts over; empty parts are skipped.
std::string join(const std::vector<std::string>& parts);
// Parent folder; absent for "/" and "". A bare name's parent is ".".
std::optional<std::string> dirname(std::string_view p);
// Last component without trailing "/", with `ext` taken off its end when it ends so (and is
// longer); absent for "/" and "".
std::optional<std::string> basename(std::string_view p, std::string_view ext = {});
// Extension of the last component without its dot; absent when it has none (".vtcache" has none).
std::optional<std::string> extname(std::string_view p);
// The file a save dialog's answer names: `p` as it is when its last component ends with ".<ext>",
// with that ending in the case of `ext` when it has it in another case ("Plate.VTPROJ"), else
// with ".<ext>" added, whatever other dot the name holds ("Block 2.5mm"). `ext` may be given with
// or without its dot; a wildcard ext ("*", "") adds nothing.
std::string with_extension(std::string_view p, std::string_view ext);
}  // namespace paths

// The base folders a page may name: Document 6, Resource 11.
enum class BaseDir : int { Document = 6, Resource = 11 };
struct Folders {
    std::filesystem::path exe_dir;
    std::filesystem::path documents_dir;
};
Folders resolve_folders(const ServiceContext& context);
// The folder of a base-folder number; absent for numbers this platform does not know.
std::optional<std::string> base_folder(const Folders& folders, std::int64_t number);

}  // namespace veltrano::platform::services
