#pragma once
// An application handle that records what the host emits instead of sending it to web views.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell_api.hpp"

class FakeApp : public veltrano::platform::AppHandle {
public:
    struct Emitted {
        std::string event;
        std::string payload;
    };
    std::vector<Emitted> emitted;
    bool deliver = true;                 // what emit answers
    std::function<void()> during_emit;   // runs inside emit, e.g. to probe the lock

    bool emit(std::string_view event, std::string_view payload_json) override {
        if (during_emit) during_emit();
        emitted.push_back({std::string(event), std::string(payload_json)});
        return deliver;
    }
    bool emit_to(std::string_view, std::string_view, std::string_view) override { return true; }
    bool send_channel(std::string_view, std::uint64_t, std::string_view) override { return true; }
    void post(std::function<void()> task) override { task(); }
};
