#pragma once
// The per-run command key and the page-side bridge script.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veltrano::platform {

// Fills the buffer completely or reports failure.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// The kernel's getrandom(2), then /dev/urandom: both cryptographic.
bool system_random(std::span<std::uint8_t> out);
bool urandom_random(std::span<std::uint8_t> out);

// 16 bytes from `primary`, or from `fallback` when it fails; absent when neither answers.
std::optional<std::array<std::uint8_t, 16>> draw_key_bytes(const RandomSource& primary, const RandomSource& fallback);

// Z85 (ZeroMQ 32/Z85): every 4 bytes, big-endian, become 5 characters. Size must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// Constant-time comparison, so the time of a refusal says nothing about the key.
bool keys_equal(std::string_view a, std::string_view b);

// Whether `uri` is a page of our private scheme, "veltrano://localhost/...".
bool is_private_origin(std::string_view uri);
inline constexpr std::string_view kPrivateRoot = "veltrano://localhost/";

// A JavaScript string literal (double-quoted) for `text`, safe inside a script.
std::string js_string_literal(std::string_view text);

// The script injected at document start into the top frame of every private-scheme page: it
// defines window.__VELTRANO_BRIDGE__ with the key in its closure. `os_json` is the object the
// pages read as `os`; `extra_scripts` are the services' page scripts, run after the bridge exists.
// `automation` tells the pages that the program runs under the test driver (it exposes the probe).
std::string bridge_script(std::string_view key, std::string_view os_json, std::string_view extra_scripts,
                          bool automation = false);

// The body the host runs (with arguments `id` and `message`) to hand a message to a channel.
inline constexpr std::string_view kDeliverFunctionBody =
    "const b = window.__VELTRANO_BRIDGE__; if (b) b.__deliver(id, message);";

}  // namespace veltrano::platform
