/*
 * Supplies the pieces of a key-checked message bridge between a web page and its host: random
 * bytes with a fallback source, a printable encoding, a key comparison, and the script that
 * defines the bridge in the page. The script carries the key and sends it with every invoke, so
 * that the host can compare it using keys_equal.
 */
#include "platform/bridge.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace veltrano::platform {

bool system_random(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // getrandom may deliver fewer bytes than asked for, so each call continues behind what is
        // already filled. An interrupted call is repeated without moving on.
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool urandom_random(std::span<std::uint8_t> out) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file counts as failure too, as retrying on 0 bytes would loop forever. Leaving by
        // break lets the descriptor be closed on this path as well.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

std::optional<std::array<std::uint8_t, 16>> draw_key_bytes(const RandomSource& primary, const RandomSource& fallback) {
    std::array<std::uint8_t, 16> bytes{};
    if (primary && primary(bytes)) return bytes;
    // The fallback gets the whole array again, so nothing depends on what a failed primary left in
    // it. An empty source is skipped.
    if (fallback && fallback(bytes)) return bytes;
    return std::nullopt;
}

// Reads each four bytes as one big-endian number and writes it as five base-85 digits, filled from
// the last: 00 00 00 56 is 86 = 1 * 85 + 1 and gives "00011". 16 bytes give 20 characters; a tail
// shorter than four bytes is dropped.
std::string z85_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = alphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

// The expected key must be b, as its length sets the number of steps. Differences are gathered
// without an early exit, so the time does not show where the first mismatch lies. The length check
// is needed because missing bytes of a count as 0 and extra ones are not read.
bool keys_equal(std::string_view a, std::string_view b) {
    // Touch every byte of the expected key whatever the other holds.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        diff |= x ^ static_cast<unsigned char>(b[i]);
    }
    return diff == 0;
}

bool is_private_origin(std::string_view uri) { return uri.substr(0, kPrivateRoot.size()) == kPrivateRoot; }

std::string js_string_literal(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        // As a signed char, a UTF-8 byte from 0x80 up would be negative and be taken for a control
        // character below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\u003c"; break;  // never closes a script element
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    // U+2028/U+2029 pass through: they are legal in string literals since ES2019.
    out += '"';
    return out;
}

std::string bridge_script(std::string_view key, std::string_view os_json, std::string_view extra_scripts,
                          bool automation) {
    std::string s;
    s.reserve(4096 + extra_scripts.size());
    s += R"JS((function () {
'use strict';
if (window.top !== window || window.__VELTRANO_BRIDGE__) return;
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veltrano;
if (!handler) return;
// Everything the bridge uses is taken now, before any page script can replace it.
const post = handler.postMessage.bind(handler);
const parse = JSON.parse;
const stringify = JSON.stringify;
const AUTOMATION = )JS";
    s += automation ? "true" : "false";
    s += R"JS(;
const KEY = )JS";
    s += js_string_literal(key);
    // An answer starting with 'o' resolves to the JSON behind it; any other first character is cut
    // off and the rest becomes the rejection. The first channel id is at most 2^52 (20 random bits
    // above 32, plus 1), so ids stay exact in a double.
    s += R"JS(;
const callbacks = new Map();
// Channel ids start at random in every document, so a message meant for a page that has gone (a
// process it started before a reload) never reaches a callback of the page after it.
const seed = new Uint32Array(2);
crypto.getRandomValues(seed);
let nextChannel = (seed[0] & 0xfffff) * 0x100000000 + seed[1] + 1;
function invoke(cmd, args) {
  // Raw bytes are a body of their own kind; no command here reads one, so only the fact travels.
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args))
    return post({ cmd: String(cmd), key: KEY, bytes: true }).then(settle, fail);
  let text;
  try {
    text = stringify(args === undefined ? {} : args);
  } catch (e) {
    return Promise.reject(String(e && e.message ? e.message : e));
  }
  return post({ cmd: String(cmd), key: KEY, args: text === undefined ? '{}' : text }).then(settle, fail);
}
function settle(answer) {
  if (typeof answer !== 'string' || answer.length === 0) throw 'invalid answer from the host';
  if (answer[0] === 'o') return parse(answer.slice(1));
  throw answer.slice(1);
}
function fail(e) {
  throw String(e && e.message ? e.message : e);
}
function channel(onMessage) {
  if (typeof onMessage !== 'function') throw new TypeError('channel needs a callback');
  const id = nextChannel++;
  callbacks.set(id, onMessage);
  return Object.freeze({ id });
}
function deliver(id, message) {
  const cb = callbacks.get(id);
  if (cb) cb(parse(message));
}
const os = Object.freeze(parse()JS";
    // os_json must be valid JSON: parse throws on anything else, and the function ends before the
    // bridge is defined.
    s += js_string_literal(os_json);
    s += R"JS());
const bridge = {};
Object.defineProperty(bridge, 'invoke', { value: invoke, enumerable: true });
Object.defineProperty(bridge, 'channel', { value: channel, enumerable: true });
Object.defineProperty(bridge, 'os', { value: os, enumerable: true });
Object.defineProperty(bridge, 'automation', { value: AUTOMATION, enumerable: true });
Object.defineProperty(bridge, '__deliver', { value: deliver, enumerable: false });
Object.freeze(bridge);
Object.defineProperty(window, '__VELTRANO_BRIDGE__', { value: bridge, enumerable: false, writable: false, configurable: false });
})();
)JS";
    // The early returns above leave only their own function, so the condition is tested again to
    // keep these scripts out of frames and pages without a bridge. They go in verbatim; the line
    // break before the brace keeps a closing // comment from swallowing it.
    if (!extra_scripts.empty()) {
        s += "if (window.top === window && window.__VELTRANO_BRIDGE__) {\n";
        s += extra_scripts;
        s += "\n}\n";
    }
    return s;
}

}  // namespace veltrano::platform
