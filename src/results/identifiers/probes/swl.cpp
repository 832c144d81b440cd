// Group `swl`: the wave probe (SV, SH or L); fills `probe.waveProperties` while it is present.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr std::string_view kWaveType =
    "(SV type with beam angle:|SH type with beam angle:|L type with beam angle:)";

template <class Write>
void wave(ResultMetadata& m, Write&& write) {
    if_present(m.probe.waveProperties, write);
}

// The word comes from the identifier's own alternative, which lies inside the window.
void set_type(ResultMetadata& m, ValueTexts v) {
    const std::string_view word = v[0];
    const std::uint32_t type = word == "SV" ? 1 : word == "SH" ? 2 : word == "L" ? 3 : 0;
    wave(m, [&](WaveProperties& w) { w.typeOfProbe = type; });
}
void set_angle(ResultMetadata& m, ValueTexts v) {
    wave(m, [&](WaveProperties& w) { w.angle = num(v, 0); });
}
void set_size(ResultMetadata& m, ValueTexts v) {
    wave(m, [&](WaveProperties& w) { w.size = pair_of(v); });
}
void set_rotation(ResultMetadata& m, ValueTexts v) {
    wave(m, [&](WaveProperties& w) { w.rotation = num(v, 0); });
}
void set_elements(ResultMetadata& m, ValueTexts v) {
    wave(m, [&](WaveProperties& w) { w.elements = pair_of(v); });
}
void set_nearfield(ResultMetadata& m, ValueTexts v) {
    wave(m, [&](WaveProperties& w) { w.nearfield = {num(v, 0), num(v, 1)}; });
}

constexpr IdentifierRecord kSwl[] = {
    // identifier, setter, pattern, count, window, optional
    {kWaveType, set_type, "(SV|SH|L)", 1, 6, false},
    {kWaveType, set_angle, kDecimal, 1, 6, false},
    {"(Elliptic probe with axes in x and y dirs:|Rectangular probe with sides in x and y dirs:)", set_size, kDecimal, 2, 18, false},
    {"Probe rotation counterclockwise relative x direction:", set_rotation, kDecimal, 1, 6, true},
    {"Probe divided into nr of elements in x and y dir:", set_elements, R"(\d{1})", 2, 6, true},
    {"Near field length and wavelength:", set_nearfield, kDecimal, 2, 18, true},
};

}  // namespace

IdentifierGroup swl_records() { return kSwl; }

}  // namespace veltrano::results
