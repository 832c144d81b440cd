#pragma once
// Reading a host command's arguments out of the JSON object the page sent, with the refusal
// texts the pages see.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltrano::host {

// The full refusal: "invalid args `<key>` for command `<command>`: <reason>".
std::string refusal(std::string_view command, std::string_view key, std::string_view reason);

// Rewrites every JSON string literal that is not valid Unicode text (bad UTF-8, a lone
// surrogate escape): as a member name it becomes a name no argument has, as a value a marker
// that the readers refuse as text of the wrong kind. nullopt when nothing needed rewriting.
std::optional<std::string> mark_invalid_text(std::string_view json_text);

// The arguments of one call. Every reader answers nullopt on success (the value stored in
// `out`) or the full refusal text.
class CallArgs {
public:
    CallArgs(std::string_view command, std::string_view args_json, bool byte_body);

    std::optional<std::string> text(std::string_view key, std::string& out) const;
    std::optional<std::string> u64(std::string_view key, std::uint64_t& out) const;
    std::optional<std::string> i32(std::string_view key, std::int32_t& out) const;

private:
    // The member for `key`, or the refusal when there is none to read.
    const nlohmann::json* member(std::string_view key, std::string& refused) const;

    std::string_view command_;
    bool byte_body_;
    nlohmann::json args_;
};

}  // namespace veltrano::host
