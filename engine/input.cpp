/*
 * Turns the text of a set-up into an EngineInput, or into one message naming the first line that
 * does not fit. parse_input is the entry: it checks the size, lets Reader cut the text into lines,
 * and has read walk them from top to bottom. The format is positional, so values already read,
 * often their sign or a digit, decide which lines come next, and a branch that takes one line too
 * many or too few shifts everything after it. Problems are thrown as InputError from wherever they
 * are found and become text only in parse_input.
 */
#include "engine/input.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace veltrano::engine {

// Several codes share one shape: 5, 15, 25 and 35 are all rectangular cracks but are followed by
// different lines. The raw code therefore stays in ldty, and read branches on that, using this
// function only to reject codes it does not know, such as 6 or 18.
std::optional<DefectKind> defect_kind(int ldty) {
    switch (ldty) {
    case 1: case 11: return DefectKind::SphericalCavity;
    case 2: case 12: return DefectKind::ElasticInclusion;
    case 3: case 13: return DefectKind::CircularCrack;
    case 4: case 14: return DefectKind::SpheroidalCavity;
    case 5: case 15: case 25: case 35: return DefectKind::RectangularCrack;
    case 7: case 17: case 27: case 37: return DefectKind::StripCrack;
    case 8: return DefectKind::SideDrilledHole;
    case 19: return DefectKind::SurfaceBreakingStrip;
    default: return std::nullopt;
    }
}

// Read uses the same condition to decide whether a BZ line is present, so the two must change
// together. The range also spans 16, which defect_kind refuses, so that code never gets past read.
bool has_backwall(int ldty) { return (ldty >= 11 && ldty <= 17) || ldty == 37; }
bool has_roughness(int ldty) { return ldty == 25 || ldty == 27 || ldty == 35 || ldty == 37; }

namespace {

// A type of its own, so that parse_input catches only complaints about the input; other
// exceptions, such as a failed allocation, pass through to the caller.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a narrower view of the same characters, without copying; a text of only blanks and tabs
// comes back empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The largest magnitude each value may have: far beyond any real set-up, and small enough that
// the model's arithmetic stays finite (lengths in mm, speeds in mm/us, frequencies in MHz, times
// in us). A value the table does not name may reach 1e9.
struct Range {
    std::string_view name;
    double limit;
};
constexpr double kPositionLimit = 2147483647.0;  // scan positions are 32-bit whole millimetres
constexpr double kDefaultLimit = 1e9;
// The names must be spelled as in the lists that read passes to Reader::numbers. A name that
// matches nothing here raises no error and silently gets kDefaultLimit, as TS and TE do.
constexpr Range kRanges[] = {
    {"XS", kPositionLimit}, {"XE", kPositionLimit}, {"XI", kPositionLimit},
    {"YS", kPositionLimit}, {"YE", kPositionLimit}, {"YI", kPositionLimit},
    {"CP", 1e3},   {"CS", 1e3},   {"CPI", 1e3},  {"CSI", 1e3},
    {"FREQ", 1e4}, {"BANDW", 1e4}, {"F1", 1e4},  {"F2", 1e4},  {"F3", 1e4}, {"F4", 1e4},
    {"DBA", 1e6},  {"DBI", 1e6},  {"DRR", 1e6},
    {"XD", 1e6},   {"YD", 1e6},   {"ZD", 1e6},
    {"PGA", 1e6},  {"PSI", 1e6},  {"PA", 1e6},   {"PB", 1e6},  {"FOC", 1e6},
    {"XSEP", 1e6}, {"YSEP", 1e6},
    {"DZ", 1e6},   {"DA", 1e6},   {"DB", 1e6},   {"A", 1e6},   {"B", 1e6},   {"DEL", 1e6},
    {"ETHA", 1e6}, {"PHI", 1e6},  {"PS", 1e6},   {"ET", 1e6},  {"DC", 1e6},  {"DAC", 1e6},
    {"BZ", 1e6},   {"EPSI", 1e6}, {"LZ", 1e6},
    {"CA", 1e6},   {"CZ", 1e6},   {"XDEF", 1e6}, {"YDEF", 1e6},
};

double limit_of(std::string_view name) {
    for (const Range& r : kRanges)
        if (r.name == name) return r.limit;
    return kDefaultLimit;
}

// The shortest text that reads back as the value, for messages.
std::string number_text(double v) {
    // The shortest form of a double needs at most 24 characters, so 32 are enough.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// The views point into the text given to Reader, so a Line must not outlive that text.
struct Line {
    std::size_t number = 0;  // 1-based line number in the file
    std::vector<std::string_view> values;
    std::string_view comment;
    std::string_view raw;
};

// Splits "0 , 100 , 5   Scan" into the values "0", "100", "5" and the comment "Scan". The comment
// is cut off first, so a " , " inside it adds no values. A line that begins with three blanks has
// no values at all.
Line split_line(std::string_view raw, std::size_t number) {
    Line line;
    line.number = number;
    line.raw = raw;
    std::string_view body = raw;
    // The comment starts after the first run of three blanks; " ,  , " holds only two.
    if (auto pos = body.find("   "); pos != std::string_view::npos) {
        line.comment = trim(body.substr(pos));
        body = body.substr(0, pos);
    }
    // Not trimmed before the split: the receiver's angle line ends in a bare separator.
    std::size_t start = 0;
    while (true) {
        auto sep = body.find(" , ", start);
        // In "1 ,  , 2" the second search starts right after the first separator and finds the
        // next one at once. The piece between them is empty and is dropped, leaving two values.
        auto piece = trim(body.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        // Empty pieces stand where the receiver's size line has its empty value and after
        // the trailing separator of its angle line.
        if (!piece.empty()) line.values.push_back(piece);
        if (sep == std::string_view::npos) break;
        start = sep + 3;
        if (start >= body.size()) break;
    }
    return line;
}

// A cursor over the lines of the text. raw_line, numbers, number and code each consume one line,
// while peek, at_end and line_number leave the position alone. It keeps views only, so the text
// must stay alive while the reader is in use.
class Reader {
public:
    explicit Reader(std::string_view text) {
        std::size_t pos = 0;
        // Blank lines are kept, so that an index plus one is the line number in the file. A final
        // newline adds no empty line: "a\nb\n" gives two lines. A trailing carriage return is
        // removed, so files with Windows line ends read the same.
        while (pos < text.size()) {
            auto end = text.find('\n', pos);
            std::string_view l = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            lines_.push_back(l);
            if (end == std::string_view::npos) break;
            pos = end + 1;
        }
    }

    std::string_view raw_line(const char* what) {
        if (next_ >= lines_.size()) fail_eof(what);
        return lines_[next_++];
    }

    // Blank lines left over at the end count as the end, so trailing newlines do no harm.
    bool at_end() const {
        for (std::size_t i = next_; i < lines_.size(); ++i)
            if (!trim(lines_[i]).empty()) return false;
        return true;
    }
    // The number of the line to be read next. Callers that want it for a message must take it
    // before reading, because reading moves on.
    std::size_t line_number() const { return next_ + 1; }

    // The next line split, without consuming it; nullopt at the end of the file.
    std::optional<Line> peek() const {
        if (next_ >= lines_.size()) return std::nullopt;
        return split_line(lines_[next_], next_ + 1);
    }

    // Reads one value line with exactly `count` numbers; `what` names them for messages.
    std::vector<double> numbers(std::size_t count, const char* what) {
        if (next_ >= lines_.size()) fail_eof(what);
        Line line = split_line(lines_[next_], next_ + 1);
        ++next_;
        // The count must match exactly, so a missing or surplus value is reported on its own line
        // instead of upsetting the lines after it.
        if (line.values.size() != count)
            fail(line.number, std::string("expected ") + std::to_string(count) + (count == 1 ? " value" : " values") +
                                  " (" + what + "), found " + std::to_string(line.values.size()));
        std::vector<double> out;
        std::string_view names = what;  // "XS, XE, XI": one name per value
        for (auto v : line.values) {
            const std::size_t comma = names.find(", ");
            // The names are used up in step with the values: from "XS, XE, XI" the first value
            // takes "XS" and leaves "XE, XI". With a single value the whole text is the name,
            // which allows phrases such as "the mode".
            const std::string_view name = count == 1 ? std::string_view(what) : names.substr(0, comma);
            names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
            const double value = to_number(v, line.number, what);
            const double limit = limit_of(name);
            // The magnitude is tested, not the sign, because negative values are legitimate and
            // some of them, such as a negative CP, announce a further line.
            if (std::fabs(value) > limit) {
                fail(line.number, std::string(name) + " lies beyond " + std::to_string(static_cast<long long>(limit)) +
                                      " in magnitude (" + number_text(value) + ")");
            }
            out.push_back(value);
        }
        return out;
    }

    double number(const char* what) { return numbers(1, what)[0]; }

    static int as_code(double v, std::size_t line, const char* what) {
        // Tested before the cast, since converting a double that does not fit an int is undefined.
        // "3.0" passes as 3, while 3.5 and 2000000 are both refused with this message.
        if (v != std::floor(v) || std::fabs(v) > 1e6)
            fail(line, std::string(what) + " must be a whole number");
        return static_cast<int>(v);
    }
    int code(const char* what) {
        std::size_t line = line_number();
        return as_code(number(what), line, what);
    }

    // Static, so that check_wave and read can report a line number they saved earlier, whatever
    // the reader's present position.
    [[noreturn]] static void fail(std::size_t line, const std::string& msg) {
        throw InputError("line " + std::to_string(line) + ": " + msg);
    }

private:
    [[noreturn]] void fail_eof(const char* what) const {
        throw InputError("the file ends at line " + std::to_string(lines_.size()) + " where " + what + " was expected");
    }
    static double to_number(std::string_view v, std::size_t line, const char* what) {
        double out = 0;
        auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
        // Three separate checks: the error code catches text that is no number and overflow such
        // as "1e999", the end pointer catches leftovers as in "12x", and isfinite catches "inf"
        // and "nan", which from_chars accepts.
        if (ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(out))
            fail(line, "'" + std::string(v) + "' is not a number (" + what + ")");
        return out;
    }

    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

// Here `line` is the number of the probe's IMODE line, the first of its block.
void check_wave(const ProbeInput& p, std::size_t line, const char* which) {
    if (p.imode < 0)
        Reader::fail(line, std::string(which) + ": array probes (negative IMODE) are not supported by this engine");
    if (p.imode % 10 == 4)
        Reader::fail(line, std::string(which) + ": immersion probes are not supported by this engine");
    if (p.wave() < 1 || p.wave() > 3 || p.focus() > 2)
        Reader::fail(line, std::string(which) + ": unknown focus and wave type IMODE " + std::to_string(p.imode));
    // The sign of ISHA only says whether a NAWX, NAWY line follows, so the shape is judged by the
    // magnitude.
    int s = p.isha < 0 ? -p.isha : p.isha;
    // ISHA stands two lines below IMODE, after the PGA, PSI line, hence line + 2.
    if (s != 1 && s != 2)
        Reader::fail(line + 2, std::string(which) + ": unknown probe shape ISHA " + std::to_string(p.isha));
}

EngineInput read(Reader& r) {
    EngineInput in;
    if (trim(r.raw_line("the header \"Korast\"")) != "Korast") Reader::fail(1, "the file does not begin with \"Korast\"");
    {
        std::size_t ln = r.line_number();
        if (Reader::as_code(r.number("the mode"), ln, "the mode") != 1) Reader::fail(ln, "unknown mode (expected 1)");
    }
    {
        std::size_t ln = r.line_number();
        int lsty = r.code("UT technique LSTY");
        // The tens digit is the arrangement and the units digit goes to lp: 21 gives ls 2 and lp
        // 1. An arrangement of 2 or 3 makes a receiver block follow the transmitter's.
        in.ls = lsty / 10;
        in.lp = lsty % 10;
        if (in.ls < 1 || in.ls > 3) Reader::fail(ln, "unknown probe arrangement in LSTY " + std::to_string(lsty));
    }
    auto x = r.numbers(3, "XS, XE, XI");
    in.xs = x[0], in.xe = x[1], in.xi = x[2];
    auto y = r.numbers(3, "YS, YE, YI");
    in.ys = y[0], in.ye = y[1], in.yi = y[2];
    auto c = r.numbers(2, "CP, CS");
    in.cp = c[0], in.cs = c[1];
    // A negative CP is the signal that a DBA line comes next; otherwise dba keeps its default.
    if (in.cp < 0) in.dba = r.number("DBA");
    {
        std::size_t ln = r.line_number();
        in.nfr = r.code("NFR");
        if (in.nfr < -1 || in.nfr > 1) Reader::fail(ln, "unknown spectrum NFR " + std::to_string(in.nfr));
    }
    // NFR -1 and 1 are followed by one line with FREQ and BANDW, NFR 0 by two lines, the four
    // frequencies and then AF, BF.
    if (in.nfr < 0 || in.nfr == 1) {
        auto f = r.numbers(2, "FREQ, BANDW");
        in.freq = f[0], in.bandw = f[1];
    } else {
        auto f = r.numbers(4, "F1, F2, F3, F4");
        in.f1 = f[0], in.f2 = f[1], in.f3 = f[2], in.f4 = f[3];
        auto h = r.numbers(2, "AF, BF");
        in.af = h[0], in.bf = h[1];
    }
    if (in.nfr != 1 && in.ls != 0) {
        std::size_t ln = r.line_number();
        in.ltty = r.code("LTTY");
        if (in.ltty < 1 || in.ltty > 3) Reader::fail(ln, "unknown time window type LTTY " + std::to_string(in.ltty));
        // LTTY 1 has no further line, 2 has one with three times, and 3 has a point followed by TS
        // and TI.
        if (in.ltty == 2) {
            auto t = r.numbers(3, "TS, TE, TI");
            in.ts = t[0], in.te = t[1], in.ti = t[2];
        } else if (in.ltty == 3) {
            auto d = r.numbers(3, "XD, YD, ZD");
            in.xd = d[0], in.yd = d[1], in.zd = d[2];
            auto t = r.numbers(2, "TS, TI");
            in.ts = t[0], in.ti = t[1];
        }
    }

    // Transmitter and receiver blocks have the same layout, so one reader serves both; `which`
    // only names the probe in messages.
    auto read_probe = [&](ProbeInput& p, const char* which) {
        std::size_t ln = r.line_number();
        auto m = r.numbers(3, "IMODE, INSTY, COUP");
        p.imode = Reader::as_code(m[0], ln, "IMODE");
        p.insty = Reader::as_code(m[1], ln, "INSTY");
        p.coup = m[2];
        // Array and immersion probes continue with other lines: refuse them before reading on.
        if (p.imode < 0 || p.imode % 10 == 4) check_wave(p, ln, which);
        auto ang = r.numbers(2, "PGA, PSI");
        p.pga = ang[0], p.psi = ang[1];
        std::size_t ls = r.line_number();
        auto shape = r.numbers(3, "ISHA, PA, PB");
        p.isha = Reader::as_code(shape[0], ls, "ISHA");
        p.pa = shape[1], p.pb = shape[2];
        // The full check has to wait until ISHA is read. The early call above is made only for
        // values that fail on IMODE alone, so it never judges an ISHA not yet read.
        check_wave(p, ln, which);
        if (p.isha < 0) {
            auto n = r.numbers(2, "NAWX, NAWY");
            p.nawx = n[0], p.nawy = n[1];
        }
        // Only an IMODE above 10 brings a FOC line: 12 has one, 2 has none.
        if (p.imode > 10) p.foc = r.number("FOC");
    };
    read_probe(in.tx, "transmitter");
    if (in.ls >= 2) {
        ProbeInput rx;
        read_probe(rx, "receiver");
        in.rx = rx;
        auto s = r.numbers(2, "XSEP, YSEP");
        in.xsep = s[0], in.ysep = s[1];
    }

    {
        std::size_t ln = r.line_number();
        auto d = r.numbers(2, "LDTY, DZ");
        in.ldty = Reader::as_code(d[0], ln, "LDTY");
        in.dz = d[1];
        // Unknown codes stop here, so the branches below need to deal only with codes that
        // defect_kind accepts.
        if (!defect_kind(in.ldty)) Reader::fail(ln, "unknown defect type LDTY " + std::to_string(in.ldty));
    }
    const int t = in.ldty;
    bool cpi_known = false;
    if (t == 1 || t == 11) in.da = r.number("DA");
    if (t == 2 || t == 12) {
        auto v = r.numbers(4, "DA, DRR, CPI, CSI");
        in.da = v[0], in.drr = v[1], in.cpi = v[2], in.csi = v[3];
        cpi_known = true;
    }
    // The damping line follows a negative inclusion speed even for other defects, whose
    // lines do not carry that speed: there only its comment tells it is present.
    bool dbi_line = cpi_known ? in.cpi < 0 : [&] {
        auto next = r.peek();
        // The comment is compared character for character, so this text has to stay exactly as the
        // input files spell it.
        return next && next->comment == "Inclusion Dampening (DBI)";
    }();
    if (dbi_line) in.dbi = r.number("DBI");
    if (t == 3 || t == 13) {
        auto v = r.numbers(3, "DA, ETHA, PHI");
        in.da = v[0], in.etha = v[1], in.phi = v[2];
        std::size_t ln = r.line_number();
        in.ldc = r.code("LDC");
        if (in.ldc < 1 || in.ldc > 3) Reader::fail(ln, "unknown circular crack variant LDC " + std::to_string(in.ldc));
        // Only variant 3 brings a line with DC and DAC.
        if (in.ldc == 3) {
            auto w = r.numbers(2, "DC, DAC");
            in.dc = w[0], in.dac = w[1];
        }
    }
    if (t == 4 || t == 14) {
        auto v = r.numbers(4, "DA, DB, ETHA, PHI");
        in.da = v[0], in.db = v[1], in.etha = v[2], in.phi = v[3];
    }
    if (t == 5 || t == 25) {
        auto v = r.numbers(3, "A, B, PS");
        in.a = v[0], in.b = v[1], in.ps = v[2];
    }
    if (t == 7 || t == 27) {
        auto v = r.numbers(2, "DA, PS");
        in.da = v[0], in.ps = v[1];
    }
    if (t == 8) in.da = r.number("DA");
    if (t == 15 || t == 35) {
        auto v = r.numbers(4, "A, B, PS, ET");
        in.a = v[0], in.b = v[1], in.ps = v[2], in.et = v[3];
    }
    if (t == 17 || t == 19 || t == 37) {
        auto v = r.numbers(3, "DA, PS, ET");
        in.da = v[0], in.ps = v[1], in.et = v[2];
    }
    // A negative DA brings one uncommented line before the backwall line; every line that can
    // follow here has a comment, so a line without one is that line.
    if (auto next = r.peek(); next && next->comment.empty() && next->values.size() == 1) in.del = r.number("DEL");
    if ((t >= 11 && t <= 17) || t == 37) in.bz = r.number("BZ");
    if (t >= 27) {
        auto v = r.numbers(2, "EPSI, LZ");
        in.epsi = v[0], in.lz = v[1];
    }
    {
        std::size_t ln = r.line_number();
        in.lcty = r.code("LCTY");
        if (in.lcty < 0 || in.lcty > 2) Reader::fail(ln, "unknown calibration type LCTY " + std::to_string(in.lcty));
    }
    // LCTY 0 has no further line, and ca and cz keep their defaults.
    if (in.lcty == 1 || in.lcty == 2) {
        auto v = r.numbers(2, "CA, CZ");
        in.ca = v[0], in.cz = v[1];
    }
    {
        std::size_t ln = r.line_number();
        in.ia = r.code("IA");
        if (in.ia < 1 || in.ia > 5) Reader::fail(ln, "the accuracy index must be 1 to 5, not " + std::to_string(in.ia));
    }
    auto p = r.numbers(2, "XDEF, YDEF");
    in.xdef = p[0], in.ydef = p[1];
    {
        std::size_t ln = r.line_number();
        // Read as a raw line because it holds words, not numbers. The whole trimmed line must
        // match, so a comment behind the keyword would make it unknown.
        auto w = trim(r.raw_line("the weld line"));
        if (w == "No Weld Specified") in.weld = Weld::None;
        else if (w == "Welding_Parameters") in.weld = Weld::Parameters;
        else if (w == "Hard_Measurement") in.weld = Weld::HardMeasurement;
        else Reader::fail(ln, "unknown weld '" + std::string(w) + "'");
    }
    // Welding parameters take exactly six lines and hard measurements four, in this order; without
    // a weld nothing follows. None of these names is in kRanges, so each value may reach 1e9.
    if (in.weld == Weld::Parameters) {
        auto v = r.numbers(3, "B1, B2, B3");
        in.b1 = v[0], in.b2 = v[1], in.b3 = v[2];
        v = r.numbers(2, "T1, T2");
        in.t1 = v[0], in.t2 = v[1];
        v = r.numbers(3, "CALB2A, CALB2D, CALB2Z");
        in.calb2a = v[0], in.calb2d = v[1], in.calb2z = v[2];
        v = r.numbers(3, "LQ, T0, NN");
        in.lq = v[0], in.t0 = v[1], in.nn = v[2];
        v = r.numbers(4, "CC, D0, RA, TMP");
        in.cc = v[0], in.d0 = v[1], in.ra = v[2], in.tmp = v[3];
        v = r.numbers(4, "KK, Q, AA, K0");
        in.kk = v[0], in.q = v[1], in.aa = v[2], in.k0 = v[3];
    } else if (in.weld == Weld::HardMeasurement) {
        auto v = r.numbers(2, "HMT0, HMT1");
        in.hmt0 = v[0], in.hmt1 = v[1];
        v = r.numbers(4, "HMX1, HMX2, HMY1, HMY2");
        in.hmx1 = v[0], in.hmx2 = v[1], in.hmy1 = v[2], in.hmy2 = v[3];
        v = r.numbers(3, "CALB2A, CALB2D, CALB2Z");
        in.calb2a = v[0], in.calb2d = v[1], in.calb2z = v[2];
        v = r.numbers(2, "HMD0, HMD1");
        in.hmd0 = v[0], in.hmd1 = v[1];
    }
    // Leftover text means that the file and the branches above disagree about which lines are
    // present, so it is refused rather than ignored.
    if (!r.at_end()) Reader::fail(r.line_number(), "unexpected line after the weld lines");
    return in;
}

}  // namespace

// Only the tail of a sentence: the caller puts the subject in front, as parse_input does with "the
// input is ".
std::string too_long_message() {
    return "longer than " + std::to_string(kMaxInputBytes) + " bytes, far more than any set-up needs";
}

ParseResult parse_input(std::string_view text) {
    ParseResult out;
    // Checked before Reader builds its list of lines, so an oversized text costs no work; a text
    // of exactly kMaxInputBytes is still accepted.
    if (text.size() > kMaxInputBytes) {
        out.error = "the input is " + too_long_message();
        return out;
    }
    try {
        Reader r(text);
        // Assigned only once read has returned, so a failure halfway leaves the error text and no
        // partly filled input.
        out.input = read(r);
    } catch (const InputError& e) {
        out.error = e.what();
    }
    return out;
}

}  // namespace veltrano::engine
