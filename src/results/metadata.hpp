#pragma once
// The description of one loaded result, filled from the engine's report and the C-scan header,
// and its JSON form (a wire format: fixed key order, every key always written).

#include <cstdint>
#include <optional>
#include <string>

namespace veltrano::results {

struct WaveSpeeds {
    float compressional = 0;
    float shear = 0;
};

struct SteppedRange {
    float start = 0;
    float end = 0;
    float increment = 0;
};

struct ScanCoordinates {
    SteppedRange x;
    SteppedRange y;
};

struct XYPair {
    float x = 0;
    float y = 0;
};

struct XYZTriple {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct NearfieldInfo {
    float length = 0;
    float wavelength = 0;
};

struct CalibrationInfo {
    float diameter = 0;
    float depth = 0;
};

struct WaveProperties {
    std::uint32_t typeOfProbe = 0;  // 1 SV, 2 SH, 3 L, 0 any other
    float angle = 0;
    XYPair elements;
    XYPair size;
    float rotation = 0;
    NearfieldInfo nearfield;
};

struct ImmersionProperties {
    float fluidWavespeed = 0;
    float densityRatio = 0;
    float distance = 0;
    XYZTriple eulers;
};

struct ProbeInfo {
    float frequency = 0;
    float bandwidth = 0;
    float couplant = 0;
    std::optional<float> trueAngle;
    std::optional<WaveProperties> waveProperties;
    std::optional<ImmersionProperties> immersionProperties;
    std::optional<float> focalDistance;  // nothing fills it
};

struct SphericalCavity {
    XYPair position;
    float depth = 0;
    float diameter = 0;
};

struct SphericalInclusion {
    XYPair position;
    float depth = 0;
    float diameter = 0;
    float density = 0;
    float wavespeedCompressional = 0;
    float wavespeedShear = 0;
};

struct CircularCrack {
    XYPair position;
    float depth = 0;
    float diameter = 0;
    XYPair eulers;
};

struct SpheroidalCavity {
    XYPair position;
    float depth = 0;
    XYPair axes;
    XYPair eulers;
};

struct RectangularCrack {
    XYPair position;
    float depth = 0;
    XYPair sides;
    float tilt = 0;
};

struct StripLikeCrack {
    XYPair position;
    float depth = 0;
    float width = 0;
    float tilt = 0;
};

struct SideDrilledHole {
    XYPair position;
    float depth = 0;
    float diameter = 0;
};

struct SurfaceBreakingStripLikeCrack {
    XYPair position;
    float depth = 0;  // depth to the back surface
    float width = 0;
    float verticalTilt = 0;
    float horizontalTilt = 0;
};

struct DefectInfo {
    std::optional<SphericalCavity> spherical_cavity;
    std::optional<SphericalInclusion> spherical_inclusion;
    std::optional<CircularCrack> circular_crack;
    std::optional<SpheroidalCavity> spheroidal_cavity;
    std::optional<RectangularCrack> rectangular_crack;
    std::optional<StripLikeCrack> strip_like_crack;
    std::optional<SideDrilledHole> side_drilled_hole;
    std::optional<SurfaceBreakingStripLikeCrack> surface_breaking_strip_like_crack;
};

// A default-constructed record is the start value: every number 0, every optional absent.
struct ResultMetadata {
    WaveSpeeds wavespeeds;
    ScanCoordinates coordinates;
    ProbeInfo probe;
    DefectInfo defect;
    CalibrationInfo calibration;
    float frequencies = 0;
    SteppedRange timegate;
    float accuracy = 0;
    float maxOutput = 0;
    float amplitude = 0;
    std::uint64_t samples = 0;
};

// Compact JSON object, keys in declaration order, absent optionals and non-finite floats as null.
std::string to_json(const ResultMetadata& metadata);
void append_json(std::string& out, const ResultMetadata& metadata);

}  // namespace veltrano::results
