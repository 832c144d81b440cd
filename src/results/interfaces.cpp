/*
 * Reads the engine's report and searches it for the phrases that name probe and defect kinds. Both
 * detect functions read the file afresh through read_report, make the matching optional members
 * present and append the matching identifier rows to the caller's list. The members must be
 * present before the rows are applied, because the setters skip an absent one. The list holds bare
 * pointers, so the record tables must outlive it. When the report cannot be used, error text comes
 * back before metadata or rows change.
 */
#include "src/results/interfaces.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace veltrano::results {
namespace {

// Sets a present member back to its all-zero value.
template <class T>
void make_present(std::optional<T>& member) {
    // Assignment also fills an empty optional, which is what lets if_present write later.
    member = T{};
}

struct DefectKind {
    std::string_view phrase;
    void (*make_present)(DefectInfo&);
    IdentifierGroup (*group)();
};

// Wraps a member pointer in a plain function, so one table can serve members of different types.
template <auto Member>
void present(DefectInfo& d) {
    make_present(d.*Member);
}

// In the order they are tested and their groups appended.
const std::array<DefectKind, 8> kDefectKinds = {{
    {"Defect is a spherical cavity", present<&DefectInfo::spherical_cavity>, sc_records},
    {"Defect is an elastic sphere", present<&DefectInfo::spherical_inclusion>, esi_records},
    {"Defect is a penny-shaped crack", present<&DefectInfo::circular_crack>, cc_records},
    {"Defect is a spheroidal cavity", present<&DefectInfo::spheroidal_cavity>, sphc_records},
    {"Defect is a rectangular open crack", present<&DefectInfo::rectangular_crack>, rc_records},
    {"Defect is a strip-like open crack", present<&DefectInfo::strip_like_crack>, slc_records},
    {"Defect is a side-drilled hole", present<&DefectInfo::side_drilled_hole>, sdh_records},
    {"Defect is a surface-breaking strip-like open crack", present<&DefectInfo::surface_breaking_strip_like_crack>, sbsl_records},
}};

// Same alternatives as kWaveType in swl.cpp. A match here appends required rows that search for
// that phrase, so keep both in step.
constexpr std::string_view kWaveProbe =
    "(SV type with beam angle:|SH type with beam angle:|L type with beam angle:)";
constexpr std::string_view kImmersionProbe = "Immersion probe in a fluid with wave speed:";

// Sole owner of a descriptor: a copy would close it twice. A negative value from a failed open is
// left alone.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 are excluded because they could only begin overlong forms; they end in the
        // final else, as do stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;       // no overlong forms
            if (c == 0xED) hi = 0x9F;       // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
        } else {
            return false;
        }
        // Must come before the reads of s[i + 1] and beyond, so a sequence cut off at the end is
        // refused.
        if (n - i < len) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

std::optional<std::string> read_report(const std::string& path) {
    // c_str() would end at the embedded null and open a different, shorter path.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    // Non-blocking open so that a FIFO in the folder cannot hang the host; only regular files.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    // Asking the open descriptor ties type and size to the file being read, even if the path is
    // replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > kReportMaxBytes) return std::nullopt;
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        // Also runs when the size was right, since a zero-length read would look like end of file.
        // A 100-byte report grows the buffer to 4246, the next read returns 0, and the text is cut
        // back to 100.
        if (got == text.size()) text.resize(got + 4096 + got / 2);  // the file grew since fstat
        const ssize_t r = ::read(fd.get(), text.data() + got, text.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
        if (got > kReportMaxBytes) return std::nullopt;  // it grew past the limit since fstat
    }
    text.resize(got);
    if (!valid_utf8(text)) return std::nullopt;
    return text;
}

bool report_too_large(const std::string& path) {
    struct stat st {};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_size) > kReportMaxBytes;
}

void append_group(RowList& rows, IdentifierGroup group) {
    for (const IdentifierRecord& record : group) rows.push_back(&record);
}

std::optional<std::string> detect_probe_kinds(const std::string& report_path, ResultMetadata& metadata, RowList& rows) {
    // read_report answers nullopt for every failure, so size is tested first to give its own
    // message.
    if (report_too_large(report_path)) return std::string(kReportTooLarge);
    const auto text = read_report(report_path);
    if (!text) return std::string(kReportUnreadable);
    // Independent tests: a report may name both kinds.
    if (pattern_found(kWaveProbe, *text)) {
        make_present(metadata.probe.waveProperties);
        append_group(rows, swl_records());
    }
    if (pattern_found(kImmersionProbe, *text)) {
        make_present(metadata.probe.immersionProperties);
        append_group(rows, immersion_records());
    }
    return std::nullopt;
}

std::optional<std::string> detect_defect_kinds(const std::string& report_path, ResultMetadata& metadata, RowList& rows) {
    const auto text = read_report(report_path);
    if (!text) return std::string(kReportUnreadable);
    std::array<bool, kDefectKinds.size()> found{};
    // Several kinds may match, and each adds its group. A surface-breaking crack does not also
    // match the strip-like phrase, which needs "strip-like" right after "Defect is a".
    for (std::size_t i = 0; i < kDefectKinds.size(); ++i) found[i] = pattern_found(kDefectKinds[i].phrase, *text);
    for (std::size_t i = 0; i < kDefectKinds.size(); ++i) {
        if (!found[i]) continue;
        kDefectKinds[i].make_present(metadata.defect);
        append_group(rows, kDefectKinds[i].group());
    }
    return std::nullopt;
}

}  // namespace veltrano::results
