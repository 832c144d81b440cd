/*
 * Dispatches a service call to its registered handler and turns unknown commands, bad arguments
 * and argument exceptions into error replies. call finds the command, parses the argument text and
 * runs the handler; handlers reach shared facts through context, which completes itself on first
 * use.
 */
#include "platform/services/command_service.hpp"

#include "platform/shell.hpp"

namespace veltrano::platform::services {

std::string unsupported(std::string_view group, std::string_view command) {
    return "plugin:" + std::string(group) + "|" + std::string(command) + " is not supported on this platform";
}

const ServiceContext& CommandService::context(AppHandle& app) {
    // Runs once: values given at construction win, the shell fills just the gaps, and
    // config::permission_table() stands in when neither has a table, so table() can dereference
    // the pointer.
    if (!completed_) {
        if (const auto* shell = dynamic_cast<const Shell*>(&app)) {
            const config::AppContext& c = shell->context();
            if (!ctx_.permissions) ctx_.permissions = c.permissions;
            if (ctx_.external_programs.empty()) ctx_.external_programs = c.config.external_programs;
            if (ctx_.product_name.empty()) ctx_.product_name = c.config.product_name;
            if (ctx_.version.empty()) ctx_.version = c.config.version;
        }
        if (!ctx_.permissions) ctx_.permissions = &config::permission_table();
        completed_ = true;
    }
    return ctx_;
}

void CommandService::call(AppHandle& app, const ServiceCall& call, Respond respond) {
    const auto it = handlers_.find(call.command);
    if (it == handlers_.end()) {
        respond(Reply::error("Command plugin:" + group_ + "|" + call.command + " not found"));
        return;
    }
    // Parsing without exceptions yields a discarded value on bad text, so "{" and "[1]" are both
    // refused below, while empty text and "null" count as no arguments.
    Json args = call.args_json.empty() ? Json::object() : Json::parse(call.args_json, nullptr, false);
    if (args.is_null()) args = Json::object();
    if (args.is_discarded() || !args.is_object()) {
        respond(Reply::error("invalid arguments for plugin:" + group_ + "|" + call.command + ": expected a JSON object"));
        return;
    }
    // Handlers throw only before they answer, so the one answer is either theirs or this one.
    try {
        it->second(app, call, args, respond);
    } catch (const ArgError& e) {
        respond(Reply::error(e.what()));
    } catch (const Json::exception& e) {
        respond(Reply::error(std::string("invalid arguments for plugin:") + group_ + "|" + call.command + ": " + e.what()));
    }
}

void CommandService::unsupported_commands(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        // The text is built now and stored in the handler, as the string views need not outlive
        // this call.
        on(std::string(n), [text = unsupported(group_, n)](AppHandle&, const ServiceCall&, const Json&, Respond& r) {
            r(Reply::error(text));
        });
    }
}

}  // namespace veltrano::platform::services
