#pragma once
// The base of the services: a service as a table of commands, with the arguments parsed and a
// thrown ArgError turned into the call's error.

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "platform/services/arguments.hpp"
#include "platform/services/services.hpp"
#include "platform/shell_api.hpp"

namespace veltrano::platform::services {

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

// The answer of every granted command this platform does not offer.
std::string unsupported(std::string_view group, std::string_view command);

}  // namespace veltrano::platform::services
