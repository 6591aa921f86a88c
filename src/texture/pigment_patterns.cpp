#include "texture/pigment_patterns.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

#include "texture/colour_map.h"
#include "texture/image_map.h"
#include "texture/noise.h"

namespace orv {

namespace {

// Coordinates of pattern space stay within +-1e17; a coordinate that is not
// a number goes to the low end.
constexpr double PATTERN_LIMIT = 1e17;

inline double clamp_coordinate(double c) {
    if (c > PATTERN_LIMIT) return PATTERN_LIMIT;
    if (c < -PATTERN_LIMIT || std::isnan(c)) return -PATTERN_LIMIT;
    return c;
}

// The colour-list entry whose value is the first not below d; the last one
// when d lies beyond them all.
int list_entry(const ColourMap& list, double d) {
    const int last = list.count() - 1;
    int i = 0;
    while (i < last && d > list.entries[static_cast<size_t>(i)].value) ++i;
    return i;
}

// Whole numbers of pattern space (|d| <= 1e17 plus a cell) fit in 64 bits.
inline int64_t whole(double d) { return static_cast<int64_t>(d); }

void painted2(Colour& result, const Pigment& pigment, const Vector3& p) {
    Colour a(1.0, 1.0, 1.0, 0.0), b(0.0, 1.0, 0.0, 0.0);
    if (pigment.colour_map) {
        a = colour_map_lookup(pigment, 0.1);
        b = colour_map_lookup(pigment, 0.9);
    }
    const int64_t sum = whole(pattern_cell(p.x)) + whole(pattern_cell(p.z));
    result = (sum & 1) ? a : b;
}

}  // namespace

// Colour-map patterns

double marble_value(const Pigment& pigment, const Vector3& p, TraceContext& ctx) {
    double t = 0.0;
    if (pigment.flags & PatternFlag::has_turbulence)
        t = turbulence(p, pigment.omega, pigment.lambda, pigment.octaves, ctx) * pigment.turbulence.x;
    return triangle_wave(p.x + t);
}

double wood_value(const Pigment& pigment, const Vector3& p, TraceContext& ctx) {
    const Vector3 d = dturbulence(p, pigment.omega, pigment.lambda, pigment.octaves, ctx);
    const double a = cycloidal((p.x + d.x) * pigment.turbulence.x, ctx);
    const double b = cycloidal((p.y + d.y) * pigment.turbulence.y, ctx);
    const double x = p.x + a, y = p.y + b;
    return triangle_wave(std::sqrt(x * x + y * y));
}

double agate_value(const Pigment& pigment, const Vector3& p, TraceContext& ctx) {
    const double t = turbulence(p, pigment.omega, pigment.lambda, pigment.octaves, ctx) * pigment.agate_turb;
    const double v = (cycloidal(1.3 * t + 1.1 * p.z, ctx) + 1.0) * 0.5;
    if (v > 0.0) return std::pow(v < 1.0 ? v : 1.0, 0.77);
    return 0.0;
}

double granite_value(const Vector3& p, TraceContext& ctx) {
    double s = 0.0, f = 1.0;
    for (int i = 0; i < 6; ++i) {
        const double n = std::fabs(0.5 - noise(Vector3(4.0 * p.x * f, 4.0 * p.y * f, 4.0 * p.z * f), ctx));
        s += n / f;
        f *= 2.0;
    }
    return s;
}

double gradient_value(const Vector3& gradient, const Vector3& p) {
    auto frac = [](double a) { return a - std::floor(a); };
    double v = 0.0;
    if (gradient.x != 0.0) v += frac(std::fabs(p.x));
    if (gradient.y != 0.0) v += frac(std::fabs(p.y));
    if (gradient.z != 0.0) v += frac(std::fabs(p.z));
    if (v > 1.0) v = std::fmod(v, 1.0);
    return v;
}

double onion_value(const Vector3& p) { return std::fmod(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0); }

double leopard_value(const Vector3& p) {
    const double v = (std::sin(p.x) + std::sin(p.y) + std::sin(p.z)) / 3.0;
    return v * v;
}

double radial_value(const Vector3& p) {
    if (std::fabs(p.x) < 0.001 && std::fabs(p.z) < 0.001) return 0.25;
    return (std::atan2(p.x, p.z) + std::numbers::pi) * (1.0 / (2.0 * std::numbers::pi)) + 0.25;
}

double mandel_value(int iterations, const Vector3& p) {
    const double x = p.x, y = p.y;
    double zx = x, zy = y, x2 = zx * zx, y2 = zy * zy;
    // An orbit that comes back to a point it held before, or that has become
    // NaN, repeats for ever and never escapes: it would count up to the
    // limit, whose value is 1. Finding that early keeps a limit of two
    // thousand million iterations from taking seconds per point inside the
    // set. The orbit is compared with the point saved at each power of two
    // (Brent's cycle finding).
    double saved_x = zx, saved_y = zy;
    long steps_since_saved = 0, next_save = 1;
    int i = 0;
    while (i < iterations) {
        zy = 2.0 * zx * zy + y;
        zx = x2 - y2 + x;
        x2 = zx * zx;
        y2 = zy * zy;
        if (x2 + y2 > 4.0) break;
        ++i;
        if ((zx == saved_x && zy == saved_y) || std::isnan(x2 + y2)) return 1.0;
        if (++steps_since_saved == next_save) {
            saved_x = zx, saved_y = zy;
            steps_since_saved = 0;
            next_save *= 2;
        }
    }
    // Iterations 0 gives 0 / 0, not a number: the lookup's first colour.
    return static_cast<double>(i) / static_cast<double>(iterations);
}

// Colour-list patterns

int checker_entry(const Pigment& pigment, const Vector3& p) {
    const ColourMap& list = *pigment.colour_map;
    const double n = list.count();
    const double frequency = pigment.frequency;
    // The cell size in colours. At 0 (a frequency above the number of
    // colours), or without any size (frequency 0), the whole space is one cell.
    const double m = std::trunc(n / frequency);
    if (m == 0.0 || !std::isfinite(m)) return 0;

    auto cell_of = [m](double c) {
        const double c1 = c + 0.001;
        const double k = pattern_cell(c1 / m);
        return pattern_cell(c1 - (k * m - 0.001));
    };
    const double s = (cell_of(p.x) + cell_of(p.y) + cell_of(p.z)) * frequency;
    const double u = std::trunc(pigment.phase) + s;
    return list_entry(list, std::fmod(pattern_cell(u), n));
}

int hexagon_entry(const Pigment& pigment, const Vector3& p) {
    double x = std::fabs(p.x);
    double z = p.z;
    if (z < 0.0) z = 5.196152424 - std::fabs(z);

    double xs = 2.0 * x;
    double zs = z * 1.1547005380918363;  // 2 / sqrt(3)
    xs -= std::floor(xs / 6.0) * 6.0;
    zs -= std::floor(zs / 6.0) * 6.0;

    // The reductions leave 0..6, except for rounding far out: the cells are
    // kept to 0..5 whatever comes.
    auto cell6 = [](double v) {
        const int c = static_cast<int>(whole(pattern_cell(v)) % 6);
        return c < 0 ? c + 6 : c;
    };
    const int ix = cell6(xs), iz = cell6(zs);

    int h = 0;
    switch (ix) {
        case 0:
        case 5: {
            static constexpr int by_z[6] = {0, 1, 1, 2, 2, 0};
            h = by_z[iz];
            break;
        }
        case 2:
        case 3: {
            static constexpr int by_z[6] = {2, 2, 0, 0, 1, 1};
            h = by_z[iz];
            break;
        }
        default: {
            // The slanted borders.
            double fx = xs - ix;
            const double fz = zs - iz;
            if ((ix + iz) & 1) fx = 1.0 - fx;
            if (fx == 0.0) fx = 0.0001;
            static constexpr int below[3] = {0, 2, 1};
            static constexpr int above[3] = {2, 1, 0};
            h = (fz / fx < 1.0) ? below[iz % 3] : above[iz % 3];
            break;
        }
    }
    return list_entry(*pigment.colour_map, std::fmod(std::trunc(pigment.phase) + h, 3.0));
}

// The table

namespace {

void no_colour(Colour& result, const Pigment&, const Vector3&, TraceContext&) { result = Colour(); }

void plain_colour(Colour& result, const Pigment& pigment, const Vector3&, TraceContext&) {
    if (pigment.colour) result += *pigment.colour;
}

template <int (*entry)(const Pigment&, const Vector3&)>
void list_colour(Colour& result, const Pigment& pigment, const Vector3& p, TraceContext&) {
    if (pigment.colour_map && pigment.colour_map->count() > 0)
        result += pigment.colour_map->entries[static_cast<size_t>(entry(pigment, p))].colour;
}

void painted1(Colour& result, const Pigment&, const Vector3& p, TraceContext& ctx) {
    const Vector3 d = dnoise(p, ctx);
    result.red += d.x;
    result.green += d.y;
    result.blue += d.z;
}

double noise_value(const Pigment&, const Vector3& p, TraceContext& ctx) { return noise(p, ctx); }

// Painted3 adds nothing by design, and neither do codes without a pattern.
constexpr PigmentPatternRow ROWS[] = {
    {.type = PigmentType::none, .keyword = nullptr, .colour = no_colour, .in_pattern_space = false},
    {.type = PigmentType::colour, .keyword = nullptr, .colour = plain_colour, .in_pattern_space = false,
     .takes_colour_map = false},
    {.type = PigmentType::bozo, .keyword = "bozo", .value = noise_value, .builtin_map = BuiltinMap::bozo},
    {.type = PigmentType::marble, .keyword = "marble", .value = marble_value, .displaced_by_turbulence = false,
     .builtin_map = BuiltinMap::marble},
    {.type = PigmentType::wood, .keyword = "wood", .value = wood_value, .displaced_by_turbulence = false,
     .builtin_map = BuiltinMap::wood},
    {.type = PigmentType::checker, .keyword = "checker", .colour = list_colour<checker_entry>,
     .takes_colour_map = false, .argument = PatternArgument::colour_list, .colour_list_size = 2},
    {.type = PigmentType::spotted, .keyword = "spotted", .value = noise_value, .builtin_map = BuiltinMap::grey},
    {.type = PigmentType::agate, .keyword = "agate", .value = agate_value, .builtin_map = BuiltinMap::agate},
    {.type = PigmentType::granite, .keyword = "granite",
     .value = [](const Pigment&, const Vector3& p, TraceContext& ctx) { return granite_value(p, ctx); },
     .builtin_map = BuiltinMap::grey},
    {.type = PigmentType::gradient, .keyword = "gradient",
     .value = [](const Pigment& pigment, const Vector3& p,
                 TraceContext&) { return gradient_value(pigment.gradient, p); },
     .builtin_map = BuiltinMap::grey, .argument = PatternArgument::vector},
    {.type = PigmentType::image_map, .keyword = "image_map",
     .colour = [](Colour& result, const Pigment& pigment, const Vector3& p,
                  TraceContext&) { image_map_colour(p, pigment, result); },
     .takes_colour_map = false, .argument = PatternArgument::picture},
    {.type = PigmentType::painted1, .keyword = "painted1", .colour = painted1},
    {.type = PigmentType::painted2, .keyword = "painted2",
     .colour = [](Colour& result, const Pigment& pigment, const Vector3& p, TraceContext&) {
         painted2(result, pigment, p);
     }},
    {.type = PigmentType::painted3, .keyword = "painted3"},
    {.type = PigmentType::onion, .keyword = "onion",
     .value = [](const Pigment&, const Vector3& p, TraceContext&) { return onion_value(p); },
     .builtin_map = BuiltinMap::grey},
    {.type = PigmentType::leopard, .keyword = "leopard",
     .value = [](const Pigment&, const Vector3& p, TraceContext&) { return leopard_value(p); },
     .builtin_map = BuiltinMap::grey},
    {.type = static_cast<PigmentType>(16), .keyword = nullptr},
    {.type = PigmentType::mandel, .keyword = "mandel",
     .value = [](const Pigment& pigment, const Vector3& p,
                 TraceContext&) { return mandel_value(pigment.iterations, p); },
     .builtin_map = BuiltinMap::mandel, .argument = PatternArgument::iterations},
    {.type = PigmentType::hexagon, .keyword = "hexagon", .colour = list_colour<hexagon_entry>,
     .takes_colour_map = false, .argument = PatternArgument::colour_list, .colour_list_size = 3},
    {.type = PigmentType::radial, .keyword = "radial",
     .value = [](const Pigment&, const Vector3& p, TraceContext&) { return radial_value(p); },
     .builtin_map = BuiltinMap::radial, .argument = PatternArgument::further_pattern},
};

constexpr int ROW_COUNT = static_cast<int>(std::size(ROWS));

constexpr bool rows_in_code_order() {
    for (int i = 0; i < ROW_COUNT; ++i)
        if (static_cast<int>(ROWS[i].type) != i) return false;
    return true;
}
static_assert(rows_in_code_order(), "pattern rows are indexed by their code");

// Codes beyond the table behave like the unassigned code: the point is
// taken into pattern space (turbulence counts its noise calls) and nothing
// is added.
constexpr PigmentPatternRow UNASSIGNED_ROW{.type = static_cast<PigmentType>(-1), .keyword = nullptr};

}  // namespace

const PigmentPatternRow& pigment_pattern(PigmentType type) {
    const int code = static_cast<int>(type);
    return code >= 0 && code < ROW_COUNT ? ROWS[code] : UNASSIGNED_ROW;
}

const PigmentPatternRow* find_pigment_pattern(std::string_view keyword) {
    for (const PigmentPatternRow& row : ROWS)
        if (row.keyword && keyword == row.keyword) return &row;
    return nullptr;
}

std::span<const PigmentPatternRow> pigment_pattern_rows() { return ROWS; }

ColourMapPtr builtin_colour_map(PigmentType pigment_type) {
    return builtin_colour_map(pigment_pattern(pigment_type).builtin_map);
}

// Evaluation

void evaluate_pigment(Colour& result, const Pigment& pigment, const Vector3& point, TraceContext& ctx) {
    const PigmentPatternRow& row = pigment_pattern(pigment.type);
    if (!row.in_pattern_space) {
        row.colour(result, pigment, point, ctx);
        return;
    }

    Vector3 p = pigment.transform ? inverse_transform_point(point, *pigment.transform) : point;
    if ((pigment.flags & PatternFlag::has_turbulence) && row.displaced_by_turbulence) {
        const Vector3 d = dturbulence(p, pigment.omega, pigment.lambda, pigment.octaves, ctx);
        p.x += d.x * pigment.turbulence.x;
        p.y += d.y * pigment.turbulence.y;
        p.z += d.z * pigment.turbulence.z;
    }
    p = Vector3(clamp_coordinate(p.x), clamp_coordinate(p.y), clamp_coordinate(p.z));

    if (row.value)
        result += colour_map_lookup(pigment, row.value(pigment, p, ctx));
    else if (row.colour)
        row.colour(result, pigment, p, ctx);
}

}  // namespace orv
