#pragma once
// Lattice noise and its tables. Every irregular pattern rests on one smooth
// pseudo-random function of a point: `noise` (a value 0..1), `dnoise` (a
// vector, each component roughly -1..1) and their fractal sums `turbulence`
// and `dturbulence`. The periodic helpers `cycloidal` (a tabulated sine of
// 2 pi v) and `triangle_wave` shape the banded patterns.
//
// The tables belong to one run: they are built once, before the first ray,
// from the run's random generator (seeded with 0, so every run builds the
// same tables and leaves the generator in the same state), and only read
// while rendering. The counting forms take the trace context whose
// statistics they count into and whose `noise` points at the run's tables.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/trace_context.h"
#include "core/vector.h"

namespace orv {

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final
// inversion). The table is constant data, read also by the supersample
// jitter.
constexpr std::array<uint16_t, 256> make_crc_table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}
inline constexpr std::array<uint16_t, 256> crc_table = make_crc_table();

uint16_t crc16(const unsigned char* bytes, size_t count);

struct NoiseTables {
    static constexpr int HASH_SIZE = 4096;
    static constexpr int RTABLE_SIZE = 267;  // 256 table indices + the 11 read after the last
    static constexpr int SINE_SIZE = 1000;
    static constexpr int WAVE_SOURCES = 10;
    // Draws made from the run's generator while the tables are built.
    static constexpr int RANDOM_DRAWS = HASH_SIZE + WAVE_SOURCES;

    int16_t hash_table[HASH_SIZE];  // a permutation of 0..4095
    double RTable[RTABLE_SIZE];     // pseudo-random values in -1..1
    double sine_table[SINE_SIZE];   // sin(i * 0.001 * 2 pi)
    // The wave sources of the "ripples" and "waves" normals: unit vectors
    // and their frequency factors (0.01..1.01).
    Vector3 wave_directions[WAVE_SOURCES];
    double wave_frequencies[WAVE_SOURCES];

    // The lattice functions without counting.
    double noise_value(double x, double y, double z) const;
    Vector3 dnoise_value(double x, double y, double z) const;

    double cycloidal(double v) const;
};

// Builds the run's tables: seeds ctx's generator with 0 and makes its first
// 4106 draws (4096 for the hash permutation, then one per wave source); the
// ten dnoise calls that aim the wave sources count into ctx. Running out of
// memory ends the run ("hash table").
std::unique_ptr<const NoiseTables> initialise_noise(TraceContext& ctx);

// The counting forms, reading the tables of ctx.noise.
inline double noise(const Vector3& p, TraceContext& ctx) {
    ++ctx.stats.noise_calls;
    return ctx.noise->noise_value(p.x, p.y, p.z);
}

inline Vector3 dnoise(const Vector3& p, TraceContext& ctx) {
    ++ctx.stats.dnoise_calls;
    return ctx.noise->dnoise_value(p.x, p.y, p.z);
}

// noise(p) plus, for octaves 2 and up, noise(p * lambda^(i-1)) * omega^(i-1).
// Octaves below 2 give noise(p).
double turbulence(const Vector3& p, double omega, double lambda, int octaves, TraceContext& ctx);
// The same sum of dnoise vectors.
Vector3 dturbulence(const Vector3& p, double omega, double lambda, int octaves, TraceContext& ctx);

inline double cycloidal(double v, const TraceContext& ctx) { return ctx.noise->cycloidal(v); }

// Rises from 0 to 1 over the first half of each unit and falls back over
// the second; 0.5 at a quarter and three quarters.
double triangle_wave(double v);

}  // namespace orv
