// Every key of the permission table reaches a service that answers it, and the groups come in
// the start-up's order. (Constructing the groups touches no toolkit, so no display is needed.)
#include <gtest/gtest.h>

#include "config/permissions.hpp"
#include "platform/event_service.hpp"
#include "platform/gtk/services_gtk.hpp"
#include "platform/service_groups.hpp"

TEST(ServiceGroups, ComeInOrderAndAnswerEveryGrantedKey) {
    auto [plugins, builtins] = veltrano::platform::service_groups();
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

// The open dialog lists as project files exactly the names the pages open: the case counts.
TEST(FileFilter, ListsNamesEndingInTheExtensionAsSpelt) {
    GtkFileFilter* filter = veltrano::platform::gtk::new_file_filter("Project", {"vtproj"});
    g_object_ref_sink(filter);
    const auto admits = [&](const char* name) {
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = name;
        return gtk_file_filter_filter(filter, &info) != FALSE;
    };
    EXPECT_TRUE(admits("Plate.vtproj"));
    EXPECT_TRUE(admits("Block 2.5mm.vtproj"));
    EXPECT_FALSE(admits("Plate.VTPROJ"));
    EXPECT_FALSE(admits("Plate.Vtproj"));
    EXPECT_FALSE(admits("Plate.vtproj.bak"));
    EXPECT_FALSE(admits("Plate"));
    g_object_unref(filter);
}
