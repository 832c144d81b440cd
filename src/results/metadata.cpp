/*
 * Turns a ResultMetadata record into compact JSON text, appended to a string the caller owns.
 * ObjectWriter carries the syntax: it opens the brace when built, puts keys and commas in place,
 * and closes the brace when destroyed, so C++ scopes mirror the nesting of the JSON. append_json
 * walks the record from top to bottom and hands the probe and defect parts to write_probe and
 * write_defect, which fill an object already opened for them. The writers share one output string,
 * so an inner object has to be finished before its parent writes another key. The order of the
 * calls is the order of the keys.
 */
#include "src/results/metadata.hpp"

#include <string_view>

#include "common/json/json_writer.hpp"

namespace veltrano::results {
namespace {

// Appends the members of one JSON object, a comma before every member but the first.
class ObjectWriter {
public:
    // The braces follow the writer's lifetime: the text is complete only once the destructor has
    // run. Copying is deleted because a second writer on the same string would add a closing brace
    // of its own.
    explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
    ~ObjectWriter() { out_.push_back('}'); }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    void f32(std::string_view key, float value) {
        this->key(key);
        common::json::append_f32(out_, value);
    }
    void optional_f32(std::string_view key, const std::optional<float>& value) {
        this->key(key);
        if (value) {
            common::json::append_f32(out_, *value);
        } else {
            out_ += "null";
        }
    }
    void u64(std::string_view key, std::uint64_t value) {
        this->key(key);
        common::json::append_u64(out_, value);
    }
    // A nested object filled by `fill(ObjectWriter&)`.
    template <class Fill>
    void object(std::string_view key, Fill&& fill) {
        this->key(key);
        // The key and its comma belong to this writer; `inner` starts with its own `first_`, so
        // its first member gets no comma. It is destroyed on return, which closes the nested brace
        // before this writer can go on.
        ObjectWriter inner(out_);
        fill(inner);
    }
    template <class T, class Fill>
    void optional_object(std::string_view key, const std::optional<T>& value, Fill&& fill) {
        // The null case returns before `fill` is reached, so the fill functions can take a plain
        // reference and need no check of their own.
        if (!value) {
            this->key(key);
            out_ += "null";
            return;
        }
        // Binds the value so that a two-argument `fill` fits the one-argument form object()
        // expects. The lambda runs before object() returns, so its captured references stay valid.
        object(key, [&](ObjectWriter& o) { fill(o, *value); });
    }

    void pair(std::string_view key, const XYPair& v) {
        object(key, [&](ObjectWriter& o) {
            o.f32("x", v.x);
            o.f32("y", v.y);
        });
    }
    void triple(std::string_view key, const XYZTriple& v) {
        object(key, [&](ObjectWriter& o) {
            o.f32("x", v.x);
            o.f32("y", v.y);
            o.f32("z", v.z);
        });
    }
    void range(std::string_view key, const SteppedRange& v) {
        object(key, [&](ObjectWriter& o) {
            o.f32("start", v.start);
            o.f32("end", v.end);
            o.f32("increment", v.increment);
        });
    }

private:
    void key(std::string_view name) {
        // The comma is decided only here, and each public member function gets here exactly once
        // per member it adds, directly or through object().
        if (!first_) out_.push_back(',');
        first_ = false;
        common::json::append_string(out_, name);
        out_.push_back(':');
    }

    // Held by reference and shared with the nested writers, so the string must outlive them.
    std::string& out_;
    bool first_ = true;
};

// Adds to an object the caller has opened, so it writes no outer braces. The four optional parts
// are independent: a probe with waveProperties but no immersionProperties gives one filled object
// and one null.
void write_probe(ObjectWriter& o, const ProbeInfo& p) {
    o.f32("frequency", p.frequency);
    o.f32("bandwidth", p.bandwidth);
    o.f32("couplant", p.couplant);
    o.optional_f32("trueAngle", p.trueAngle);
    o.optional_object("waveProperties", p.waveProperties, [](ObjectWriter& w, const WaveProperties& v) {
        w.u64("typeOfProbe", v.typeOfProbe);
        w.f32("angle", v.angle);
        w.pair("elements", v.elements);
        w.pair("size", v.size);
        w.f32("rotation", v.rotation);
        // Captures `v` by reference from the surrounding lambda, which is still running while this
        // one is called.
        w.object("nearfield", [&](ObjectWriter& n) {
            n.f32("length", v.nearfield.length);
            n.f32("wavelength", v.nearfield.wavelength);
        });
    });
    o.optional_object("immersionProperties", p.immersionProperties,
                      [](ObjectWriter& w, const ImmersionProperties& v) {
                          w.f32("fluidWavespeed", v.fluidWavespeed);
                          w.f32("densityRatio", v.densityRatio);
                          w.f32("distance", v.distance);
                          w.triple("eulers", v.eulers);
                      });
    o.optional_f32("focalDistance", p.focalDistance);
}

// The eight kinds are tested independently, and nothing here demands that just one is set: a
// record with two filled gives two objects and six nulls. The key texts are separate literals, so
// renaming a field leaves the JSON key as it was.
void write_defect(ObjectWriter& o, const DefectInfo& d) {
    o.optional_object("spherical_cavity", d.spherical_cavity, [](ObjectWriter& w, const SphericalCavity& v) {
        w.pair("position", v.position);
        w.f32("depth", v.depth);
        w.f32("diameter", v.diameter);
    });
    o.optional_object("spherical_inclusion", d.spherical_inclusion,
                      [](ObjectWriter& w, const SphericalInclusion& v) {
                          w.pair("position", v.position);
                          w.f32("depth", v.depth);
                          w.f32("diameter", v.diameter);
                          w.f32("density", v.density);
                          w.f32("wavespeedCompressional", v.wavespeedCompressional);
                          w.f32("wavespeedShear", v.wavespeedShear);
                      });
    o.optional_object("circular_crack", d.circular_crack, [](ObjectWriter& w, const CircularCrack& v) {
        w.pair("position", v.position);
        w.f32("depth", v.depth);
        w.f32("diameter", v.diameter);
        w.pair("eulers", v.eulers);
    });
    o.optional_object("spheroidal_cavity", d.spheroidal_cavity, [](ObjectWriter& w, const SpheroidalCavity& v) {
        w.pair("position", v.position);
        w.f32("depth", v.depth);
        w.pair("axes", v.axes);
        w.pair("eulers", v.eulers);
    });
    o.optional_object("rectangular_crack", d.rectangular_crack, [](ObjectWriter& w, const RectangularCrack& v) {
        w.pair("position", v.position);
        w.f32("depth", v.depth);
        w.pair("sides", v.sides);
        w.f32("tilt", v.tilt);
    });
    o.optional_object("strip_like_crack", d.strip_like_crack, [](ObjectWriter& w, const StripLikeCrack& v) {
        w.pair("position", v.position);
        w.f32("depth", v.depth);
        w.f32("width", v.width);
        w.f32("tilt", v.tilt);
    });
    o.optional_object("side_drilled_hole", d.side_drilled_hole, [](ObjectWriter& w, const SideDrilledHole& v) {
        w.pair("position", v.position);
        w.f32("depth", v.depth);
        w.f32("diameter", v.diameter);
    });
    o.optional_object("surface_breaking_strip_like_crack", d.surface_breaking_strip_like_crack,
                      [](ObjectWriter& w, const SurfaceBreakingStripLikeCrack& v) {
                          w.pair("position", v.position);
                          w.f32("depth", v.depth);
                          w.f32("width", v.width);
                          w.f32("verticalTilt", v.verticalTilt);
                          w.f32("horizontalTilt", v.horizontalTilt);
                      });
}

}  // namespace

// Adds to whatever `out` already holds, so the object can be embedded in a larger text. The outer
// closing brace is written when `o` is destroyed on return.
void append_json(std::string& out, const ResultMetadata& m) {
    ObjectWriter o(out);
    o.object("wavespeeds", [&](ObjectWriter& w) {
        w.f32("compressional", m.wavespeeds.compressional);
        w.f32("shear", m.wavespeeds.shear);
    });
    o.object("coordinates", [&](ObjectWriter& w) {
        w.range("x", m.coordinates.x);
        w.range("y", m.coordinates.y);
    });
    o.object("probe", [&](ObjectWriter& w) { write_probe(w, m.probe); });
    o.object("defect", [&](ObjectWriter& w) { write_defect(w, m.defect); });
    o.object("calibration", [&](ObjectWriter& w) {
        w.f32("diameter", m.calibration.diameter);
        w.f32("depth", m.calibration.depth);
    });
    o.f32("frequencies", m.frequencies);
    o.range("timegate", m.timegate);
    o.f32("accuracy", m.accuracy);
    o.f32("maxOutput", m.maxOutput);
    o.f32("amplitude", m.amplitude);
    o.u64("samples", m.samples);
}

std::string to_json(const ResultMetadata& metadata) {
    std::string out;
    // A starting capacity that spares early regrowth, not a limit.
    out.reserve(1024);
    // The writer lives inside append_json, so its destructor has added the last brace before `out`
    // is returned. A writer local to this function would still be open when the return value is
    // formed.
    append_json(out, metadata);
    return out;
}

}  // namespace veltrano::results
