#include "texture/noise.h"

#include <bit>
#include <cmath>
#include <utility>

#include "core/record_allocation.h"

namespace orv {

namespace {

constexpr int HASH_MASK = NoiseTables::HASH_SIZE - 1;

// One axis of the lattice: the low bits of the integer part (truncated
// toward zero, after the shift that keeps ordinary scenes positive) and the
// fraction. The fraction is taken from the whole 64-bit integer part, not
// from its low 32 bits, so it stays within -1..1 however far out the point
// lies. Coordinates too large for a 64-bit integer are whole numbers
// already: their low bits come from fmod, their fraction is 0; infinities
// and values that are not a number sit on the lattice point 0.
struct LatticeAxis {
    int cell;  // low 12 bits of the integer part
    double fraction;
};

inline LatticeAxis lattice_axis(double v) {
    const double s = v + 10000.0;
    if (std::fabs(s) < 9.0e18) [[likely]] {
        const int64_t whole = static_cast<int64_t>(s);
        return {static_cast<int>(whole & HASH_MASK), s - static_cast<double>(whole)};
    }
    if (!std::isfinite(s)) return {0, 0.0};
    const int64_t low = static_cast<int64_t>(std::fmod(s, 4294967296.0));
    return {static_cast<int>(low & HASH_MASK), 0.0};
}

// The eight corners around a point: where each corner's four RTable entries
// start, the point's offsets from the lattice point below it and the corner
// weights. Corner C has bit 0 for x, bit 1 for y and bit 2 for z. Everything
// is written out per corner (no loops over corners, no division), so the
// compiler keeps it in registers.
struct Lattice {
    const double* r[8];
    double fx, fy, fz;
    double w[8];
};

[[gnu::always_inline]] inline void set_up_lattice(const NoiseTables& t, double x, double y, double z, Lattice& l) {
    const LatticeAxis ax = lattice_axis(x), ay = lattice_axis(y), az = lattice_axis(z);
    const int16_t* hash = t.hash_table;

    // Every entry is 0..4095 and every index is masked to 12 bits, so the
    // look-ups stay inside the table; k = h & 0xFF keeps k + 11 inside RTable.
    const int x1 = (ax.cell + 1) & HASH_MASK, y1 = (ay.cell + 1) & HASH_MASK, z1 = (az.cell + 1) & HASH_MASK;
    const int hx0 = hash[ax.cell], hx1 = hash[x1];
    const int h00 = hash[hx0 ^ ay.cell], h10 = hash[hx1 ^ ay.cell];
    const int h01 = hash[hx0 ^ y1], h11 = hash[hx1 ^ y1];
    const double* rt = t.RTable;
    l.r[0] = rt + (hash[h00 ^ az.cell] & 0xFF);
    l.r[1] = rt + (hash[h10 ^ az.cell] & 0xFF);
    l.r[2] = rt + (hash[h01 ^ az.cell] & 0xFF);
    l.r[3] = rt + (hash[h11 ^ az.cell] & 0xFF);
    l.r[4] = rt + (hash[h00 ^ z1] & 0xFF);
    l.r[5] = rt + (hash[h10 ^ z1] & 0xFF);
    l.r[6] = rt + (hash[h01 ^ z1] & 0xFF);
    l.r[7] = rt + (hash[h11 ^ z1] & 0xFF);

    const double fx = ax.fraction, fy = ay.fraction, fz = az.fraction;
    l.fx = fx;
    l.fy = fy;
    l.fz = fz;
    const double sx = fx * fx * (3.0 - 2.0 * fx);
    const double sy = fy * fy * (3.0 - 2.0 * fy);
    const double sz = fz * fz * (3.0 - 2.0 * fz);
    const double tx = 1.0 - sx, ty = 1.0 - sy, tz = 1.0 - sz;
    l.w[0] = tx * ty * tz;
    l.w[1] = sx * ty * tz;
    l.w[2] = tx * sy * tz;
    l.w[3] = sx * sy * tz;
    l.w[4] = tx * ty * sz;
    l.w[5] = sx * ty * sz;
    l.w[6] = tx * sy * sz;
    l.w[7] = sx * sy * sz;
}

// (R[k] / 2 + R[k+1] dx + R[k+2] dy + R[k+3] dz) w of corner C, reading the
// four entries from `offset` on.
template <int C, int Offset>
[[gnu::always_inline]] inline double corner_term(const Lattice& l) {
    const double* r = l.r[C] + Offset;
    const double dx = (C & 1) ? l.fx - 1.0 : l.fx;
    const double dy = (C & 2) ? l.fy - 1.0 : l.fy;
    const double dz = (C & 4) ? l.fz - 1.0 : l.fz;
    return (r[0] * 0.5 + r[1] * dx + r[2] * dy + r[3] * dz) * l.w[C];
}

template <int Offset>
[[gnu::always_inline]] inline double lattice_sum(const Lattice& l) {
    return corner_term<0, Offset>(l) + corner_term<1, Offset>(l) + corner_term<2, Offset>(l) +
           corner_term<3, Offset>(l) + corner_term<4, Offset>(l) + corner_term<5, Offset>(l) +
           corner_term<6, Offset>(l) + corner_term<7, Offset>(l);
}

}  // namespace

uint16_t crc16(const unsigned char* bytes, size_t count) {
    unsigned crc = 0;
    for (size_t i = 0; i < count; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return static_cast<uint16_t>(crc);
}

// Lattice noise

double NoiseTables::noise_value(double x, double y, double z) const {
    Lattice lattice;
    set_up_lattice(*this, x, y, z, lattice);
    const double v = lattice_sum<0>(lattice) + 0.5;
    if (v < 0.0) return 0.0;
    if (v > 1.0) return 1.0;
    return v;
}

Vector3 NoiseTables::dnoise_value(double x, double y, double z) const {
    Lattice lattice;
    set_up_lattice(*this, x, y, z, lattice);
    return {lattice_sum<0>(lattice), lattice_sum<4>(lattice), lattice_sum<8>(lattice)};
}

double NoiseTables::cycloidal(double v) const {
    // The fraction of a finite value is 0 <= f < 1; infinities and values
    // that are not a number have no phase and give 0.
    if (v >= 0.0) {
        const double f = v - std::floor(v);
        if (!(f < 1.0)) return 0.0;
        return sine_table[static_cast<int>(f * SINE_SIZE)];
    }
    const double f = -v - std::floor(-v);
    if (!(f >= 0.0 && f < 1.0)) return 0.0;
    return -sine_table[static_cast<int>(f * SINE_SIZE)];
}

// Octave i (2, 3, ...) adds the noise at lambda^(i-1) times the point,
// weighted by omega^(i-1). The octave count of a normal has no upper limit:
// the loop counts octaves - 1 further octaves without overflowing at the
// largest int, and ends once the weight has become 0, when every further
// octave would add exactly nothing (the noise values are finite).
double turbulence(const Vector3& p, double omega, double lambda, int octaves, TraceContext& ctx) {
    double t = noise(p, ctx);
    double l = lambda, o = omega;
    for (int done = 1; done < octaves && o != 0.0; ++done) {
        t += noise(Vector3(l * p.x, l * p.y, l * p.z), ctx) * o;
        l *= lambda;
        o *= omega;
    }
    return t;
}

Vector3 dturbulence(const Vector3& p, double omega, double lambda, int octaves, TraceContext& ctx) {
    Vector3 t = dnoise(p, ctx);
    double l = lambda, o = omega;
    for (int done = 1; done < octaves && o != 0.0; ++done) {
        const Vector3 d = dnoise(Vector3(l * p.x, l * p.y, l * p.z), ctx);
        t.x += d.x * o;
        t.y += d.y * o;
        t.z += d.z * o;
        l *= lambda;
        o *= omega;
    }
    return t;
}

double triangle_wave(double v) {
    const double f = v >= 0.0 ? v - std::floor(v) : v - (-1.0 - std::floor(std::fabs(v)));
    return f < 0.5 ? 2.0 * f : 2.0 * (1.0 - f);
}

// Building the tables

namespace {

// The 24 bytes of x, y and z, each a little-endian IEEE 754 double.
uint16_t crc_of_point(double v) {
    unsigned char bytes[24];
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int axis = 0; axis < 3; ++axis)
        for (int b = 0; b < 8; ++b) bytes[axis * 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
    return crc16(bytes, sizeof bytes);
}

}  // namespace

std::unique_ptr<const NoiseTables> initialise_noise(TraceContext& ctx) {
    std::unique_ptr<NoiseTables> t = allocate_record<NoiseTables>("hash table");

    ctx.random_state = 0;
    for (int i = 0; i < NoiseTables::HASH_SIZE; ++i) t->hash_table[i] = static_cast<int16_t>(i);
    for (int i = NoiseTables::HASH_SIZE - 1; i >= 0; --i) {
        const int j = ctx.random_draw() & HASH_MASK;
        std::swap(t->hash_table[i], t->hash_table[j]);
    }

    for (int i = 0; i < NoiseTables::RTABLE_SIZE; ++i)
        t->RTable[i] = crc_of_point(i * 0.12345) * (2.0 / 65535.0) - 1.0;

    for (int i = 0; i < NoiseTables::SINE_SIZE; ++i) t->sine_table[i] = std::sin(i * 0.001 * 6.28318530718);

    for (int j = 0; j < NoiseTables::WAVE_SOURCES; ++j) {
        ++ctx.stats.dnoise_calls;
        const Vector3 d = t->dnoise_value(j, 0.0, 0.0);
        t->wave_directions[j] = d / length(d);
        t->wave_frequencies[j] = (ctx.random_draw() & 0x7FFF) / 32767.0 + 0.01;
    }
    return t;
}

}  // namespace orv
