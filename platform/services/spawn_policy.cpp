/*
 * Turns a page's request to start a program into a plan or a refusal text; nothing is started
 * here. The requested name picks one entry from the scope records, and a matching deny entry in
 * whichever record beats an allow entry. The chosen entry then fixes the executable, either a
 * program beside our own or the entry's "cmd", and its "args" decide which arguments pass.
 */
#include "platform/services/spawn_policy.hpp"

#include <re2/re2.h>

#include <nlohmann/json.hpp>

namespace veltrano::platform::services {

using Json = nlohmann::json;

namespace {

std::string scope_refusal(const std::string& program) {
    return "program not allowed by the process scope: " + program;
}

}  // namespace

std::variant<SpawnPlan, std::string> plan_spawn(const SpawnRequest& request,
                                                const std::vector<const config::ScopeRecord*>& scopes,
                                                const std::vector<std::string>& external_programs,
                                                const std::filesystem::path& exe_dir) {
    // Compares names exactly. An entry without a string "name" matches nothing, so it neither
    // allows nor denies.
    auto named = [&](const Json& e) {
        return e.is_object() && e.contains("name") && e["name"].is_string() && e["name"].get<std::string>() == request.program;
    };
    const Json* entry = nullptr;
    // Goes on after an allow entry is found, since a later record may still deny the program. The
    // first matching allow entry counts; later ones are not tried, even if their arguments would
    // fit.
    for (const config::ScopeRecord* rec : scopes) {
        for (const Json& e : rec->deny)
            if (named(e)) return scope_refusal(request.program);
        for (const Json& e : rec->allow)
            if (!entry && named(e)) entry = &e;
    }
    if (!entry) return scope_refusal(request.program);

    const bool sidecar = entry->contains("sidecar") && (*entry)["sidecar"].is_boolean() && (*entry)["sidecar"].get<bool>();
    // Both sides must agree on the kind, so an entry for a sidecar cannot start a "cmd" program or
    // the reverse.
    if (sidecar != request.sidecar) return scope_refusal(request.program);

    SpawnPlan plan;
    if (sidecar) {
        bool shipped = false;
        for (const auto& p : external_programs) shipped = shipped || p == request.program;
        if (!shipped) return "program is not shipped with the application: " + request.program;
        // Keeps the last path part only: "bin/engine" becomes exe_dir/engine, while "bin/" leaves
        // an empty name and is refused.
        const std::size_t slash = request.program.rfind('/');
        const std::string name = slash == std::string::npos ? request.program : request.program.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return scope_refusal(request.program);
        plan.executable = (exe_dir / name).string();
    } else {
        if (!entry->contains("cmd") || !(*entry)["cmd"].is_string()) return scope_refusal(request.program);
        plan.executable = (*entry)["cmd"].get<std::string>();
    }

    // A missing "args" counts as false, which admits the program only without arguments.
    const Json args = entry->contains("args") ? (*entry)["args"] : Json(false);
    if (args.is_boolean() && args.get<bool>()) {
        plan.args = request.args;
    } else if (args.is_array()) {
        // Equal counts also keep request.args[i] in range in the loop below.
        if (request.args.size() != args.size())
            return "arguments not allowed by the process scope for " + request.program;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const Json& pos = args[i];
            if (pos.is_string()) {
                if (request.args[i] != pos.get<std::string>())
                    return "arguments not allowed by the process scope for " + request.program;
                plan.args.push_back(pos.get<std::string>());
            } else if (pos.is_object() && pos.contains("validator") && pos["validator"].is_string()) {
                // FullMatch ties the pattern to the whole argument: "[0-9]+" takes "42" and
                // refuses "42x". A pattern that does not compile refuses too.
                const RE2 re(pos["validator"].get<std::string>(), RE2::Quiet);
                if (!re.ok() || !RE2::FullMatch(request.args[i], re))
                    return "argument " + std::to_string(i) + " of " + request.program + " does not match the process scope";
                plan.args.push_back(request.args[i]);
            } else {
                return scope_refusal(request.program);
            }
        }
    } else if (!request.args.empty()) {
        // The entry admits no arguments: refuse rather than start the program without them.
        return "arguments not allowed by the process scope for " + request.program;
    }
    return plan;
}

}  // namespace veltrano::platform::services
