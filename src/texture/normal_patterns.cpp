// The normal perturbations, one row each in the table below: waves and
// ripples from the ten wave sources of the noise tables, wrinkles, bumps and
// dents from the lattice noise, the bump map from its picture.
#include <cmath>
#include <iterator>

#include "texture/image_map.h"
#include "texture/noise.h"
#include "texture/normal.h"
#include "texture/normal_patterns.h"

namespace orv {

namespace {

void normalise(Vector3& n) {
    const double l = length(n);
    if (l != 0.0) n = n / l;
}

// Distance from wave source i, the direction away from it, and the sum of
// every source's tilt of the normal. A point on a source tilts nothing, and
// so does a source at no finite distance (the point infinitely far, or not
// a number), whose tilt would be infinity times 0.
template <class Slope>
void add_wave_tilts(Vector3& n, const Vector3& p, const NoiseTables& tables, Slope slope) {
    for (int i = 0; i < NoiseTables::WAVE_SOURCES; ++i) {
        const Vector3 v = p - tables.wave_directions[i];
        double t = dot(v, v);
        if (t == 0.0) t = 1.0;
        const double len = std::sqrt(t);
        if (!(len < HUGE_VAL)) continue;
        const double s = slope(i, len);
        n += v * (s / len * 0.1);
    }
}

void ripples(Vector3& n, const NormalModifier& m, const Vector3& p, TraceContext& ctx) {
    const NoiseTables& tables = *ctx.noise;
    add_wave_tilts(n, p, tables, [&](int, double len) {
        return tables.cycloidal(len * m.frequency + m.phase) * m.amount;
    });
    normalise(n);
}

void waves(Vector3& n, const NormalModifier& m, const Vector3& p, TraceContext& ctx) {
    const NoiseTables& tables = *ctx.noise;
    add_wave_tilts(n, p, tables, [&](int i, double len) {
        const double f = tables.wave_frequencies[i];
        return tables.cycloidal(len * m.frequency * f + m.phase) * m.amount / f;
    });
    normalise(n);
}

void bumps(Vector3& n, const NormalModifier& m, const Vector3& p, TraceContext& ctx) {
    if (m.amount == 0.0) return;
    n += dnoise(p, ctx) * m.amount;
    normalise(n);
}

void dents(Vector3& n, const NormalModifier& m, const Vector3& p, TraceContext& ctx) {
    if (m.amount == 0.0) return;
    const double v = noise(p, ctx);
    const double s = v * v * v * m.amount;
    n += dnoise(p, ctx) * s;
    normalise(n);
}

void wrinkles(Vector3& n, const NormalModifier& m, const Vector3& p, TraceContext& ctx) {
    if (m.amount == 0.0) return;
    Vector3 w;
    double scale = 1.0;
    for (int i = 0; i < 10; ++i) {
        const Vector3 d = dnoise(p * scale, ctx);
        w.x += std::fabs(d.x / scale);
        w.y += std::fabs(d.y / scale);
        w.z += std::fabs(d.z / scale);
        scale *= 2.0;
    }
    n += w * m.amount;
    normalise(n);
}

// The bumpy test patterns leave the normal as it is.
constexpr NormalPatternRow ROWS[] = {
    {.type = NormalType::none, .keyword = nullptr},
    {.type = NormalType::waves, .keyword = "waves", .perturb = waves, .takes_wave_parameters = true},
    {.type = NormalType::ripples, .keyword = "ripples", .perturb = ripples, .takes_wave_parameters = true},
    {.type = NormalType::wrinkles, .keyword = "wrinkles", .perturb = wrinkles},
    {.type = NormalType::bumps, .keyword = "bumps", .perturb = bumps},
    {.type = NormalType::dents, .keyword = "dents", .perturb = dents},
    {.type = NormalType::bumpy1, .keyword = "bumpy1"},
    {.type = NormalType::bumpy2, .keyword = "bumpy2"},
    {.type = NormalType::bumpy3, .keyword = "bumpy3"},
    {.type = NormalType::bump_map, .keyword = "bump_map",
     .perturb = [](Vector3& n, const NormalModifier& m, const Vector3& p,
                   TraceContext&) { bump_map_normal(p, m, n); },
     .picture = true},
};

constexpr int ROW_COUNT = static_cast<int>(std::size(ROWS));

constexpr bool rows_in_code_order() {
    for (int i = 0; i < ROW_COUNT; ++i)
        if (static_cast<int>(ROWS[i].type) != i) return false;
    return true;
}
static_assert(rows_in_code_order(), "normal pattern rows are indexed by their code");

// Codes no pattern has leave the normal as it is.
constexpr NormalPatternRow UNASSIGNED_ROW{.type = static_cast<NormalType>(-1), .keyword = nullptr};

}  // namespace

const NormalPatternRow& normal_pattern(NormalType type) {
    const int code = static_cast<int>(type);
    return code >= 0 && code < ROW_COUNT ? ROWS[code] : UNASSIGNED_ROW;
}

const NormalPatternRow* find_normal_pattern(std::string_view keyword) {
    for (const NormalPatternRow& row : ROWS)
        if (row.keyword && keyword == row.keyword) return &row;
    return nullptr;
}

std::span<const NormalPatternRow> normal_pattern_rows() { return ROWS; }

void perturb_normal(Vector3& normal, const NormalModifier& modifier, const Vector3& point, TraceContext& ctx) {
    Vector3 p = modifier.transform ? inverse_transform_point(point, *modifier.transform) : point;
    if (modifier.flags & PatternFlag::has_turbulence) {
        const Vector3 d = dturbulence(p, modifier.omega, modifier.lambda, modifier.octaves, ctx);
        p.x += d.x * modifier.turbulence.x;
        p.y += d.y * modifier.turbulence.y;
        p.z += d.z * modifier.turbulence.z;
    }

    const NormalPatternRow& row = normal_pattern(modifier.type);
    if (row.perturb) row.perturb(normal, modifier, p, ctx);
}

}  // namespace orv
