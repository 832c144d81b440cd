// Every key of the permission table reaches a service that answers it, and the groups come in
// the start-up's order. (Constructing the groups touches no toolkit, so no display is needed.)
#include <gtest/gtest.h>

#include "config/permissions.hpp"
#include "platform/event_service.hpp"
#include "platform/service_groups.hpp"

TEST(ServiceGroups, ComeInOrderAndAnswerEveryGrantedKey) {
    auto plugins = veltrano::platform::plugin_service_groups();
    auto builtins = veltrano::platform::builtin_service_groups();
    std::vector<std::string> order;
    for (const auto& s : plugins) order.emplace_back(s->group());
    EXPECT_EQ(order, (std::vector<std::string>{"dialog", "shell", "fs", "os"}));
    order.clear();
    for (const auto& s : builtins) order.emplace_back(s->group());
    EXPECT_EQ(order, (std::vector<std::string>{"path", "window", "webview", "app", "resources", "image", "menu"}));

    veltrano::platform::EventRegistry registry;
    veltrano::platform::EventService events(registry);
    for (const auto& [key, grants] : veltrano::config::permission_table().grants) {
        const std::string rest = key.substr(7);
        const std::string group = rest.substr(0, rest.find('|'));
        const std::string command = rest.substr(rest.find('|') + 1);
        const veltrano::platform::Service* found = group == "event" ? &events : nullptr;
        for (const auto* list : {&plugins, &builtins})
            for (const auto& s : *list)
                if (s->group() == group) found = s.get();
        ASSERT_NE(found, nullptr) << key;
        EXPECT_TRUE(found->has(command)) << key;
    }
}
