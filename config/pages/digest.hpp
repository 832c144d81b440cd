#pragma once
// SHA-256 and standard Base64, for the script digests of the page table. Small and our own so
// that the build-time generator and the tests need nothing beyond the C++ library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano::config {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    Sha256Digest finish();  // the object is spent afterwards

    static Sha256Digest of(std::span<const std::uint8_t> bytes);

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes
};

// Standard alphabet, "=" padding kept.
std::string base64(std::span<const std::uint8_t> bytes);

// "'sha256-<base64>'", the 53-character source expression of a content security policy.
std::string script_digest_text(std::span<const std::uint8_t> file_bytes);

// The text of every inline script of an HTML document (a <script> element without `src`), in
// document order: what a policy's digest of that script is taken over.
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace veltrano::config
