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
// fraction. Coordinates too large for a 64-bit integer are whole numbers
// already: their low bits come from fmod, their fraction is 0, and a value
// that is not a number sits on the lattice point 0.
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
    if (std::isnan(s)) return {0, 0.0};
    const int64_t low = static_cast<int64_t>(std::fmod(s, 4294967296.0));
    return {static_cast<int>(low & HASH_MASK), 0.0};
}

// The eight corners around a point: RTable offsets, the point's offsets
// from the corner and the corner weights. Corner c has bit 0 for x, bit 1
// for y and bit 2 for z.
struct Lattice {
    int k[8];
    double dx[2], dy[2], dz[2];
    double w[8];

    Lattice(const NoiseTables& t, double x, double y, double z) {
        const LatticeAxis ax = lattice_axis(x), ay = lattice_axis(y), az = lattice_axis(z);
        const int16_t* hash = t.hash_table;

        // Every entry is 0..4095 and every index is masked to 12 bits, so the
        // look-ups stay inside the table.
        const int x0 = ax.cell, x1 = (ax.cell + 1) & HASH_MASK;
        const int y0 = ay.cell, y1 = (ay.cell + 1) & HASH_MASK;
        const int z0 = az.cell, z1 = (az.cell + 1) & HASH_MASK;
        const int hx0 = hash[x0], hx1 = hash[x1];
        const int hxy[4] = {hash[hx0 ^ y0], hash[hx1 ^ y0], hash[hx0 ^ y1], hash[hx1 ^ y1]};
        for (int c = 0; c < 4; ++c) {
            k[c] = hash[hxy[c] ^ z0] & 0xFF;
            k[c + 4] = hash[hxy[c] ^ z1] & 0xFF;
        }

        const double fx = ax.fraction, fy = ay.fraction, fz = az.fraction;
        dx[0] = fx; dx[1] = fx - 1.0;
        dy[0] = fy; dy[1] = fy - 1.0;
        dz[0] = fz; dz[1] = fz - 1.0;

        const double sx = fx * fx * (3.0 - 2.0 * fx);
        const double sy = fy * fy * (3.0 - 2.0 * fy);
        const double sz = fz * fz * (3.0 - 2.0 * fz);
        const double wx[2] = {1.0 - sx, sx}, wy[2] = {1.0 - sy, sy}, wz[2] = {1.0 - sz, sz};
        for (int c = 0; c < 8; ++c) w[c] = wx[c & 1] * wy[(c >> 1) & 1] * wz[c >> 2];
    }

    // Sum over the corners of (R[k] / 2 + R[k+1] dx + R[k+2] dy + R[k+3] dz) w,
    // reading the four RTable entries from `offset` on.
    double sum(const double* rtable, int offset) const {
        double s = 0.0;
        for (int c = 0; c < 8; ++c) {
            const double* r = rtable + k[c] + offset;
            s += (r[0] * 0.5 + r[1] * dx[c & 1] + r[2] * dy[(c >> 1) & 1] + r[3] * dz[c >> 2]) * w[c];
        }
        return s;
    }
};

}  // namespace

uint16_t crc16(const unsigned char* bytes, size_t count) {
    unsigned crc = 0;
    for (size_t i = 0; i < count; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return static_cast<uint16_t>(crc);
}

// Lattice noise

double NoiseTables::noise_value(double x, double y, double z) const {
    const Lattice lattice(*this, x, y, z);
    const double v = lattice.sum(RTable, 0) + 0.5;
    if (v < 0.0) return 0.0;
    if (v > 1.0) return 1.0;
    return v;
}

Vector3 NoiseTables::dnoise_value(double x, double y, double z) const {
    const Lattice lattice(*this, x, y, z);
    return {lattice.sum(RTable, 0), lattice.sum(RTable, 4), lattice.sum(RTable, 8)};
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

double turbulence(const Vector3& p, double omega, double lambda, int octaves, TraceContext& ctx) {
    double t = noise(p, ctx);
    double l = lambda, o = omega;
    for (int i = 2; i <= octaves; ++i) {
        t += noise(Vector3(l * p.x, l * p.y, l * p.z), ctx) * o;
        if (i < octaves) {
            l *= lambda;
            o *= omega;
        }
    }
    return t;
}

Vector3 dturbulence(const Vector3& p, double omega, double lambda, int octaves, TraceContext& ctx) {
    Vector3 t = dnoise(p, ctx);
    double l = lambda, o = omega;
    for (int i = 2; i <= octaves; ++i) {
        const Vector3 d = dnoise(Vector3(l * p.x, l * p.y, l * p.z), ctx);
        t.x += d.x * o;
        t.y += d.y * o;
        t.z += d.z * o;
        if (i < octaves) {
            l *= lambda;
            o *= omega;
        }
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
