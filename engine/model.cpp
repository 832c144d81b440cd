#include "engine/model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace veltrano::engine {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
// Largest A-scan file the engine makes: 2^28 floats (1 GiB).
constexpr std::uint64_t kMaxFloats = std::uint64_t{1} << 28;
constexpr std::size_t kMaxAxis = 100000;
constexpr std::uint64_t kMaxPositions = std::uint64_t{1} << 22;
constexpr std::size_t kMaxSamples = 200000;
// Overall gain, so that echoes of millimetre defects come out near 1.
constexpr double kGain = 1000.0;

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }
Vec scale(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Beam direction: `pga` from the vertical (depth grows downward), `psi` in the scan plane from +X.
Vec beam(double pga, double psi) {
    return {std::sin(pga * kDeg) * std::cos(psi * kDeg), std::sin(pga * kDeg) * std::sin(psi * kDeg),
            std::cos(pga * kDeg)};
}

std::int32_t to_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);  // truncation toward zero
}

double wave_speed(const EngineInput& in, const ProbeInput& p) { return p.wave() == 3 ? std::fabs(in.cp) : in.cs; }

// One probe as the model sees it.
struct Probe {
    Vec dir;
    double spread = 0;      // directivity width (sine of the off-axis angle)
    double wavelength = 0;
    double nearfield = 0;
};

Probe make_probe(const ProbeInput& p, double c, double f) {
    Probe out;
    out.dir = beam(p.pga, p.psi);
    out.wavelength = c / f;
    double aperture = 0.5 * (p.pa + p.pb);
    // Gaussian stand-in for the piston's far field, half amplitude where sin = 0.51 lambda / D.
    out.spread = 0.433 * out.wavelength / aperture;
    out.nearfield = aperture * aperture / (4.0 * out.wavelength);
    return out;
}

double directivity(const Probe& p, Vec toward) {
    double r = norm(toward);
    if (r <= 0) return 0;
    double c = dot(toward, p.dir) / r;
    if (c <= 0) return 0;
    double s2 = 1.0 - c * c;
    return std::exp(-s2 / (2.0 * p.spread * p.spread));
}

struct Echo {
    double tof = 0;  // us
    double amp = 0;  // signed amplitude
};

// A round defect's surface: an ellipsoid about its centre with the semi-axis `across` in X and Y
// and `down` in Z, or, `long_y`, a cylinder of radius `across` along Y without end, as the echo's
// line along Y holds the hole.
struct RoundSurface {
    double across = 0, down = 0;
    bool long_y = false;
};

// The time of the quickest sound path from `t` over a point of the surface about `centre` to `r`
// at the speeds `ct` and `cr`: the point where the surface faces both probes, in pulse echo the
// one nearest the probe. The time is convex in the point, so its least value over the solid, where
// the unit ball (a cylinder's unit disc across it) stands for it, is the one over the surface;
// projected gradient steps, doubled while they gain and halved while they do not, reach it. A probe
// on or inside the solid leaves the straight path between the probes.
//
// A cylinder's quickest point lies between the probes along it (past both, a point moved back
// toward them is nearer to each), midway only where they stand alike: off-centre, or at two
// speeds, it lies nearer one of them. It is sought in turns, along the cylinder with the place
// across it held, then across it at that place along, until a turn along gains nothing; every
// turn shortens the path, so the time stays finite.
double quickest_over_surface(Vec t, Vec r, Vec centre, const RoundSurface& s, double ct, double cr) {
    const Vec axes{s.across, s.long_y ? 0.0 : s.across, s.long_y ? s.across : s.down};
    Vec at = centre;  // a cylinder's cross-section moves along it
    auto point = [&](Vec u) { return Vec{at.x + axes.x * u.x, at.y + axes.y * u.y, at.z + axes.z * u.z}; };
    auto time = [&](Vec p) { return norm(t - p) / ct + norm(r - p) / cr; };
    auto into_solid = [&](Vec u) {
        double l = norm(s.long_y ? Vec{u.x, 0, u.z} : u);
        return l > 1 ? scale(u, 1 / l) : u;
    };
    // From the centre, which stays finite whatever the size.
    Vec u{};
    double best = time(point(u));
    auto across = [&] {
        double step = 1;
        for (int i = 0; i < 500 && step > 1e-14; ++i) {
            Vec p = point(u), from_t = p - t, from_r = p - r;
            double lt = norm(from_t), lr = norm(from_r);
            if (!(lt > 0) || !(lr > 0)) break;
            Vec g = scale(from_t, 1 / (lt * ct)) + scale(from_r, 1 / (lr * cr));
            g = {axes.x * g.x, axes.y * g.y, axes.z * g.z};
            for (; step > 1e-14; step *= 0.5) {
                Vec v = into_solid(u - scale(g, step));
                double tv = time(point(v));
                if (tv < best) {
                    u = v, best = tv, step *= 2;
                    break;
                }
            }
        }
    };
    // Along a cylinder: Newton steps on the time's slope, which rises through zero between the
    // probes, kept inside a bracket [l, h] about that zero, which a step that would leave it
    // halves instead. Answers whether the move gained.
    const double lo = std::min(t.y, r.y), hi = std::max(t.y, r.y);
    auto along = [&] {
        const Vec p = point(u);
        const Vec to_t{p.x - t.x, 0, p.z - t.z}, to_r{p.x - r.x, 0, p.z - r.z};
        double l = lo, h = hi, y = std::clamp(at.y, lo, hi);
        for (int k = 0; k < 100; ++k) {
            const double lt = norm(to_t + Vec{0, y - t.y, 0}), lr = norm(to_r + Vec{0, y - r.y, 0});
            const double slope = (y - t.y) / (ct * lt) + (y - r.y) / (cr * lr);
            const double bend = dot(to_t, to_t) / (ct * lt * lt * lt) + dot(to_r, to_r) / (cr * lr * lr * lr);
            (slope < 0 ? l : h) = y;
            double next = y - slope / bend;
            if (!(next > l && next < h)) next = 0.5 * (l + h);
            const bool settled = !(std::fabs(next - y) > 1e-12 * (hi - lo));
            y = next;
            if (settled) break;
        }
        const double ty = time({p.x, y, p.z});
        if (!(ty < best)) return false;
        best = ty, at.y = y;
        return true;
    };
    if (s.long_y) along();
    across();
    for (int turn = 0; s.long_y && turn < 50 && along(); ++turn) across();
    return best;
}

// Geometry and scattering of one set-up; evaluates the echoes at one probe position.
class Scene {
public:
    Scene(const EngineInput& in, const Setup& s) : in_(in), s_(s) {
        tx_ = make_probe(in.tx, s.c_tx, s.frequency);
        rx_ = in.rx ? make_probe(*in.rx, s.c_rx, s.frequency) : tx_;
        kind_ = *defect_kind(in.ldty);
        double damping = in.cp < 0 ? in.dba : 0.0;
        att_per_mm_ = damping / 20.0 / 1000.0;  // dB per metre of path
    }

    // The defect echo (and the backwall's, where there is one) for the transmitter at (px, py).
    int echoes(double px, double py, Echo out[2]) const {
        Vec t{px, py, 0};
        Vec r = in_.rx ? Vec{px + in_.xsep, py + in_.ysep, 0} : t;
        int n = 0;
        // A defect at or beyond the back wall lies outside the block: no sound reaches it.
        if (!has_backwall(in_.ldty) || in_.dz < in_.bz) out[n++] = defect_echo(t, r);
        if (has_backwall(in_.ldty)) out[n++] = backwall_echo(t, r, in_.bz);
        return n;
    }

    // The calibration reflector on the transmitter's axis at depth CZ.
    double calibration() const {
        if (in_.lcty == 0) return 0;
        Vec t{0, 0, 0};
        Vec r = in_.rx ? Vec{in_.xsep, in_.ysep, 0} : t;
        double along = in_.cz / tx_.dir.z;
        Vec point = scale(tx_.dir, along);
        double k = 2 * kPi / tx_.wavelength;
        double a = in_.ca / 2;
        if (in_.lcty == 1) return std::fabs(line_echo(t, r, point, std::sqrt(a / 2)).amp);
        return std::fabs(point_echo(t, r, point, k * a * a / 2).amp);
    }

    double time_of_flight(double px, double py, Vec point) const {
        Vec t{px, py, 0};
        Vec r = in_.rx ? Vec{px + in_.xsep, py + in_.ysep, 0} : t;
        return norm(point - t) / s_.c_tx + norm(point - r) / s_.c_rx;
    }

private:
    Echo point_echo(Vec t, Vec r, Vec p, double f) const {
        Vec it = p - t, ir = p - r;
        double rt = std::max(norm(it), 1e-3), rr = std::max(norm(ir), 1e-3);
        double amp = directivity(tx_, it) * directivity(rx_, ir) * f /
                     (std::max(rt, tx_.nearfield) * std::max(rr, rx_.nearfield));
        return {rt / s_.c_tx + rr / s_.c_rx, kGain * amp * attenuation(rt + rr)};
    }
    // A scatterer that is long along Y: the field integrates along the beam's width.
    Echo line_echo(Vec t, Vec r, Vec p, double f2d) const {
        Vec it = p - t, ir = p - r;
        double rt = std::max(norm(it), 1e-3), rr = std::max(norm(ir), 1e-3);
        double et = std::max(rt, tx_.nearfield), er = std::max(rr, rx_.nearfield);
        double amp = directivity(tx_, it) * directivity(rx_, ir) * f2d * std::sqrt(tx_.wavelength) /
                     std::pow(et * er, 0.75);
        return {rt / s_.c_tx + rr / s_.c_rx, kGain * amp * attenuation(rt + rr)};
    }
    double attenuation(double path) const { return std::pow(10.0, -att_per_mm_ * path); }

    // A round defect echoes from its surface: the echo `e` of its centre `c`, timed by the
    // quickest path from the transmitter over the surface to the receiver.
    Echo from_surface(Echo e, Vec t, Vec r, Vec c, const RoundSurface& surface) const {
        e.tof = quickest_over_surface(t, r, c, surface, s_.c_tx, s_.c_rx);
        return e;
    }

    // Specular weight of a flat reflector with normal n and half size l for the path t -> p -> r.
    double specular(Vec t, Vec r, Vec p, Vec n, double l) const {
        Vec in = scale(p - t, 1.0 / std::max(norm(p - t), 1e-9));
        Vec out = scale(r - p, 1.0 / std::max(norm(r - p), 1e-9));
        Vec b = out - in;
        double bn = norm(b);
        if (bn <= 0) return 0;
        double c = std::fabs(dot(b, n)) / (bn * norm(n));
        double s = std::sqrt(std::max(0.0, 1 - c * c));
        double k = 2 * kPi / tx_.wavelength;
        double x = k * l * s;
        return std::exp(-x * x / 2);
    }

    Echo defect_echo(Vec t, Vec r) const {
        const double k = 2 * kPi / tx_.wavelength;
        const double lambda = tx_.wavelength;
        Vec centre{in_.xdef, in_.ydef, in_.dz};
        // Long defects lie along Y; their echo comes from the point of the line between the probes.
        Vec line{in_.xdef, 0.5 * (t.y + r.y), in_.dz};
        Vec tilted{std::cos(in_.ps * kDeg), 0, std::sin(in_.ps * kDeg)};  // normal of a crack tilted from vertical
        switch (kind_) {
        case DefectKind::SphericalCavity: {
            Echo e = from_surface(point_echo(t, r, centre, in_.da / 4), t, r, centre, {in_.da / 2, in_.da / 2});
            e.amp = -e.amp;  // a void turns the phase over
            return e;
        }
        case DefectKind::ElasticInclusion: {
            double zi = in_.drr * std::fabs(in_.cpi), zh = std::fabs(in_.cp);
            double refl = zi > 0 ? (zi - zh) / (zi + zh) : -1.0;
            Echo e = from_surface(point_echo(t, r, centre, in_.da / 4), t, r, centre, {in_.da / 2, in_.da / 2});
            e.amp *= refl;
            return e;
        }
        case DefectKind::SpheroidalCavity: {
            // DA lies horizontal, DB vertical.
            Echo e = point_echo(t, r, centre, std::sqrt(in_.da * in_.db) / 4);
            e = from_surface(e, t, r, centre, {in_.da / 2, in_.db / 2});
            e.amp = -e.amp;
            return e;
        }
        case DefectKind::CircularCrack: {
            double a = in_.da / 2;
            Vec n{std::sin(in_.etha * kDeg) * std::cos(in_.phi * kDeg), std::sin(in_.etha * kDeg) * std::sin(in_.phi * kDeg),
                  std::cos(in_.etha * kDeg)};
            double f = k * a * a / 2 * specular(t, r, centre, n, a) + 0.3 * a;
            Echo e = point_echo(t, r, centre, f);
            e.amp = -e.amp;
            return e;
        }
        case DefectKind::RectangularCrack: {
            double half = 0.5 * std::sqrt(in_.a * in_.b);
            double f = in_.a * in_.b / lambda * specular(t, r, centre, tilted, half) + 0.3 * half;
            Echo e = point_echo(t, r, centre, f);
            e.amp = -e.amp;
            return e;
        }
        case DefectKind::StripCrack: {
            double w = in_.da;
            double f = std::sqrt(k / (2 * kPi)) * w * specular(t, r, line, tilted, w / 2) + 0.3 * std::sqrt(w / 2);
            Echo e = line_echo(t, r, line, f);
            e.amp = -e.amp;
            return e;
        }
        case DefectKind::SideDrilledHole: {
            Echo e = from_surface(line_echo(t, r, line, std::sqrt(in_.da / 4)), t, r, line, {in_.da / 2, in_.da / 2, true});
            e.amp = -e.amp;
            return e;
        }
        case DefectKind::SurfaceBreakingStrip: {
            // The corner between crack and back surface sends the beam back almost whatever its angle.
            double w = in_.da;
            double f = 0.8 * std::sqrt(k / (2 * kPi)) * w + 0.3 * std::sqrt(w / 2);
            return line_echo(t, r, line, f);
        }
        }
        return {};
    }

    // Specular reflection at the plane z = depth: the path to the receiver's mirror image.
    Echo backwall_echo(Vec t, Vec r, double depth) const {
        Vec image{r.x, r.y, 2 * depth};
        Vec u = image - t;
        double l = std::max(norm(u), 1e-3);
        Vec back{-u.x, -u.y, u.z};  // from the receiver toward the reflection point's image
        double amp = directivity(tx_, u) * directivity(rx_, back) / std::max(l, tx_.nearfield);
        return {0.5 * l / s_.c_tx + 0.5 * l / s_.c_rx, -kGain * amp * attenuation(l)};
    }

    const EngineInput& in_;
    const Setup& s_;
    Probe tx_, rx_;
    DefectKind kind_;
    double att_per_mm_ = 0;
};

// Rounds a wanted sample step down to 1, 2 or 5 times a power of ten.
double nice_step(double want) {
    double p = std::pow(10.0, std::floor(std::log10(want)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= want) return m * p;
    return p;
}

// The shortest text that reads back as the value, for messages.
std::string number_text(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Deterministic grain noise in [-1, 1].
float noise(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a * 0x9E3779B97F4A7C15ull + b * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0);
}

}  // namespace

std::vector<std::int32_t> axis_positions(double start, double end, double increment) {
    std::int32_t s = to_i32(start), e = to_i32(end), d = to_i32(increment);
    std::vector<std::int32_t> out;
    if (d == 0) return out;
    std::int64_t step = d > 0 ? d : -static_cast<std::int64_t>(d);
    std::int64_t from = s, to = e;
    bool negate = d < 0;
    if (negate) {
        from = from < 0 ? -from : from;
        to = to < 0 ? -to : to;
    }
    for (std::int64_t v = from; v <= to; v += step) {
        std::int64_t p = negate ? -v : v;
        if (p > std::numeric_limits<std::int32_t>::max() || p < std::numeric_limits<std::int32_t>::min()) break;
        out.push_back(static_cast<std::int32_t>(p));
        if (out.size() > kMaxAxis) break;
    }
    return out;
}

std::vector<double> scan_positions(double start, double end, double increment, std::size_t limit) {
    std::vector<double> out;
    if (to_i32(increment) != 0) {
        std::int32_t s = to_i32(start), e = to_i32(end), d = to_i32(increment);
        std::int64_t from = s, to = e, step = d;
        if (d < 0) from = std::llabs(from), to = std::llabs(to), step = -step;
        // Counted before the walk: an axis of billions of positions is not listed.
        if (to >= from) {
            if (static_cast<std::uint64_t>((to - from) / step) >= limit) return std::vector<double>(limit + 1);
            for (std::int32_t p : axis_positions(start, end, increment)) out.push_back(p);
            return out;
        }
    }
    if (!(increment != 0) || !std::isfinite(increment)) return out;
    const double steps = (end - start) / increment;
    // A hair of tolerance, so that an end the steps meet is not lost to rounding.
    if (!(steps >= -1e-9)) return out;
    const double count = std::floor(steps + 1e-9) + 1;
    if (!(count <= static_cast<double>(limit))) return std::vector<double>(limit + 1);
    out.reserve(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) out.push_back(start + increment * static_cast<double>(k));
    return out;
}

SetupResult prepare(const EngineInput& in) {
    SetupResult res;
    auto fail = [&](std::string msg) {
        res.error = std::move(msg);
        return res;
    };
    Setup s;

    auto axis = [&](const char* name, double a, double b, double d, std::vector<double>& out) -> bool {
        if (d == 0) {
            res.error = std::string("the ") + name + " scan increment must not be 0";
            return false;
        }
        out = scan_positions(a, b, d, kMaxAxis);
        if (out.size() > kMaxAxis) {
            res.error = std::string("the ") + name + " scan has more than " + std::to_string(kMaxAxis) + " positions";
            return false;
        }
        if (out.empty()) {
            res.error = std::string("the ") + name + " scan has no positions (start " + number_text(a) + ", end " +
                        number_text(b) + ", increment " + number_text(d) + ")";
            return false;
        }
        return true;
    };
    if (!axis("X", in.xs, in.xe, in.xi, s.xs) || !axis("Y", in.ys, in.ye, in.yi, s.ys)) return res;
    if (std::uint64_t{s.xs.size()} * s.ys.size() > kMaxPositions)
        return fail("the scan grid has more than " + std::to_string(kMaxPositions) + " positions");

    // Every value's magnitude was bounded when the input was read (parse_input), so the
    // arithmetic below stays finite; what is left to check is what the model needs of them.
    if (in.cp == 0 || in.cs <= 0) return fail("the wave speeds CP and CS must be positive");
    s.c_tx = wave_speed(in, in.tx);
    s.c_rx = in.rx ? wave_speed(in, *in.rx) : s.c_tx;

    if (in.nfr == 0) {
        // The band between the outer frequencies, in whichever order they are given; a band of
        // no width is a single frequency, which still needs a finite burst.
        if (in.f1 + in.f4 <= 0) return fail("the input spectrum needs a positive centre frequency (F1 and F4)");
        s.frequency = 0.5 * (in.f1 + in.f4);
        s.bandwidth = 0.5 * std::fabs(in.f4 - in.f1);
        if (s.bandwidth <= 0) s.bandwidth = 0.2 * s.frequency;
    } else {
        if (in.freq <= 0) return fail("the frequency FREQ must be positive");
        s.frequency = in.freq;
        s.bandwidth = in.bandw;
        if (s.bandwidth <= 0) {
            if (in.nfr != 1) return fail("the bandwidth BANDW must be positive");
            s.bandwidth = 0.2 * in.freq;  // a single frequency still needs a finite burst
        }
    }
    // Gaussian envelope whose spectrum is `bandwidth` wide at half amplitude.
    double sigma_f = s.bandwidth / (2 * std::sqrt(2 * std::log(2.0)));
    s.sigma_t = 1.0 / (2 * kPi * sigma_f);
    if (!std::isfinite(s.sigma_t) || !(s.sigma_t < 1e6)) return fail("the bandwidth is too narrow for a pulse");

    for (const ProbeInput* p : {&in.tx, in.rx ? &*in.rx : nullptr}) {
        if (!p) continue;
        if (p->pa <= 0 || p->pb <= 0) return fail("the probe sizes PA and PB must be positive");
        if (std::fabs(p->pga) >= 90) return fail("the beam angle PGA must lie between -90 and 90 degrees");
    }

    auto kind = *defect_kind(in.ldty);
    if (in.dz <= 0) return fail("the defect depth DZ must be positive");
    switch (kind) {
    case DefectKind::SpheroidalCavity:
        if (in.da <= 0 || in.db <= 0) return fail("the defect axes DA and DB must be positive");
        break;
    case DefectKind::RectangularCrack:
        if (in.a <= 0 || in.b <= 0) return fail("the crack sides A and B must be positive");
        break;
    default:
        if (in.da <= 0) return fail("the defect size DA must be positive");
    }
    if (has_backwall(in.ldty) && in.bz <= 0) return fail("the backwall depth BZ must be positive");
    // A calibration hole of no size gives no reference echo; the result then keeps its own scale.
    if (in.lcty != 0 && (in.ca < 0 || in.cz < 0))
        return fail("the calibration diameter CA and depth CZ must not be negative");

    Probe tx = make_probe(in.tx, s.c_tx, s.frequency);
    s.wavelength = tx.wavelength;
    s.nearfield = tx.nearfield;
    s.frequencies = 32 * in.ia;

    // Time axis.
    double margin = 6 * s.sigma_t;
    auto latest = [&](auto&& point_of) {
        Scene scene(in, s);
        double tmax = 0;
        for (auto y : s.ys)
            for (auto x : s.xs) tmax = std::max(tmax, scene.time_of_flight(x, y, point_of(x, y)));
        return tmax;
    };
    // The sample step of the automatic window: a tenth of the shortest period in the pulse.
    const double auto_step = nice_step(1.0 / (10.0 * (s.frequency + s.bandwidth)));
    if (in.ltty == 2) {
        if (in.ti < 0) return fail("the time increment TI must not be negative");
        // The window between its two bounds, in whichever order they are given; an increment of 0
        // leaves the step to the engine.
        const double from = std::min(in.ts, in.te), to = std::max(in.ts, in.te);
        const double step = in.ti > 0 ? in.ti : auto_step;
        if (!std::isfinite(step) || !(step > 0)) return fail("the frequency and bandwidth give no usable time step");
        double n = std::floor((to - from) / step + 1e-9) + 1;
        if (!(n <= kMaxSamples)) return fail("the time window holds more than " + std::to_string(kMaxSamples) + " samples");
        s.time = {from, step, static_cast<std::size_t>(n)};
    } else {
        double tmax = 0;
        if (in.ltty == 3) {
            if (in.ti < 0) return fail("the time increment TI must not be negative");
            tmax = latest([&](double, double) { return Vec{in.xd, in.yd, in.zd}; });
        } else {
            bool long_defect = kind == DefectKind::SideDrilledHole || kind == DefectKind::StripCrack ||
                               kind == DefectKind::SurfaceBreakingStrip;
            tmax = latest([&](double, double py) { return Vec{in.xdef, long_defect ? py : in.ydef, in.dz}; });
            if (has_backwall(in.ldty)) tmax = std::max(tmax, latest([&](double px, double py) {
                return Vec{px + 0.5 * (in.rx ? in.xsep : 0), py + 0.5 * (in.rx ? in.ysep : 0), in.bz};
            }));
        }
        double start = in.ltty == 3 ? in.ts : 0.0;
        // A given increment of 0 leaves the step to the engine, as for the automatic window.
        const bool given = in.ltty == 3 && in.ti > 0;
        double step = given ? in.ti : auto_step;
        double end = std::max(start, tmax + margin);
        if (!std::isfinite(end) || end - start > 1e9)
            return fail("the echoes arrive too late for a time window");
        if (!std::isfinite(step) || !(step > 0))
            return fail("the frequency and bandwidth give no usable time step");
        double n = std::ceil((end - start) / step) + 1;
        // Coarser steps for a long window, a bounded number of times: 64 doublings bring any
        // finite count below the limit, or the check below refuses what is left.
        if (!given)
            for (int doubled = 0; doubled < 64 && n > 20000; ++doubled) step *= 2, n = std::ceil((end - start) / step) + 1;
        if (!(n <= kMaxSamples)) return fail("the time window holds more than " + std::to_string(kMaxSamples) + " samples");
        s.time = {start, step, static_cast<std::size_t>(std::max(2.0, n))};
    }
    std::uint64_t floats = std::uint64_t{s.xs.size()} * s.ys.size() * s.time.samples;
    if (floats > kMaxFloats)
        return fail("the result would hold " + std::to_string(floats) + " samples, more than the engine's limit of " +
                    std::to_string(kMaxFloats));

    s.reference = Scene(in, s).calibration();
    res.setup = std::move(s);
    return res;
}

Results simulate(const EngineInput& in, const Setup& s, unsigned threads, std::atomic<std::size_t>& done,
                 const std::function<void()>& step) {
    const std::size_t nx = s.xs.size(), ny = s.ys.size(), n = s.time.samples, positions = nx * ny;
    Scene scene(in, s);

    // First the echoes of every position: their peak sets the grain-noise level.
    std::vector<Echo> echoes(positions * 2);
    std::vector<int> counts(positions);
    double peak = 0;
    for (std::size_t iy = 0; iy < ny; ++iy)
        for (std::size_t ix = 0; ix < nx; ++ix) {
            std::size_t i = iy * nx + ix;
            counts[i] = scene.echoes(s.xs[ix], s.ys[iy], &echoes[i * 2]);
            for (int e = 0; e < counts[i]; ++e) peak = std::max(peak, std::fabs(echoes[i * 2 + e].amp));
        }
    const float noise_level = static_cast<float>(peak > 0 ? 0.002 * peak : 1e-6);

    Results out;
    out.cscan.assign(positions, 0.0f);
    out.ascan_size = positions * n;
    out.ascan.reset(new float[out.ascan_size]);
    const double w = 2 * kPi * s.frequency, inv2s2 = 1.0 / (2 * s.sigma_t * s.sigma_t), reach = 5 * s.sigma_t;

    auto trace = [&](std::size_t i) {
        float* a = out.ascan.get() + i * n;
        for (std::size_t k = 0; k < n; ++k) a[k] = noise_level * noise(i, k);
        for (int e = 0; e < counts[i]; ++e) {
            const Echo& ec = echoes[i * 2 + e];
            double lo = (ec.tof - reach - s.time.start) / s.time.increment;
            double hi = (ec.tof + reach - s.time.start) / s.time.increment;
            if (!(hi >= 0) || !(lo <= static_cast<double>(n - 1))) continue;
            std::size_t k0 = lo < 0 ? 0 : static_cast<std::size_t>(lo);
            std::size_t k1 = static_cast<std::size_t>(std::min(hi, static_cast<double>(n - 1)));
            for (std::size_t k = k0; k <= k1; ++k) {
                double dt = s.time.start + s.time.increment * static_cast<double>(k) - ec.tof;
                a[k] += static_cast<float>(ec.amp * std::exp(-dt * dt * inv2s2) * std::cos(w * dt));
            }
        }
        float m = 0;
        for (std::size_t k = 0; k < n; ++k) m = std::max(m, std::fabs(a[k]));
        out.cscan[i] = m;
    };

    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t row; (row = next.fetch_add(1)) < ny;) {
            for (std::size_t ix = 0; ix < nx; ++ix) {
                trace(row * nx + ix);
                done.fetch_add(1, std::memory_order_relaxed);
                if (step) step();
            }
        }
    };
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(ny)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();

    float maxc = 0;
    for (float v : out.cscan) maxc = std::max(maxc, v);
    out.max_output = maxc;
    out.amplitude = s.reference > 0 ? static_cast<float>(s.reference) : maxc;
    if (!(out.amplitude > 0)) out.amplitude = 1.0f;
    // The C-scan is read as levels in dB of the reference amplitude (the top view's colours run
    // from -80 to 0); a position without any signal gets the floor.
    for (float& v : out.cscan) v = v > 0 ? static_cast<float>(20.0 * std::log10(v / out.amplitude)) : -80.0f;
    return out;
}

}  // namespace veltrano::engine
