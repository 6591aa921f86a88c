#pragma once
// Adaptive antialiasing. Every pixel is first traced with one ray through
// its position; where its colour differs enough from its left neighbour or
// from the pixel above, it and that neighbour are traced again with a grid
// of depth x depth rays (optionally jittered) and replaced by their average.
// A pixel is supersampled at most once: the flag rows remember which were.
//
// The jitter is a fixed function of the pixel position and the draw order
// (the noise hash permutation and the CRC-16 table), so the same picture
// always gets the same samples; nothing here draws from the run's random
// generator.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/colour.h"
#include "core/ray.h"
#include "core/trace_context.h"
#include "render/camera.h"

namespace orv {

// The run's antialiasing settings.
struct AntialiasSettings {
    double threshold = 0.3;     // colour distance from which a pixel is supersampled
    int depth = 3;              // n for n x n samples (below 2: one ray through the pixel itself)
    bool jitter = true;         // jitter the samples
    double jitter_scale = 1.0;  // how far
    int first_row = 0;          // the row below the extra row traced above the rectangle
};

// Traces one sample: the colour seen through image position (x, y).
class SampleTracer {
public:
    virtual Colour trace_sample(double x, double y) = 0;

protected:
    ~SampleTracer() = default;
};

// Samples through the camera: the primary ray through (x, y) in the ray
// record reused for every sample (its origin already at the camera), traced
// from trace level 0, its colour clipped.
class CameraSamples final : public SampleTracer {
public:
    CameraSamples(const Camera& camera, Ray& ray, int width, int height, TraceContext& ctx)
        : camera_(camera), ray_(ray), width_(width), height_(height), ctx_(ctx) {}
    Colour trace_sample(double x, double y) override;

private:
    const Camera& camera_;
    Ray& ray_;
    int width_, height_;
    TraceContext& ctx_;
};

// Told of every supersampled pixel outside the extra row, with its new
// colour (the preview draws it).
class SupersampleListener {
public:
    virtual void supersampled(int x, int y, const Colour& colour) = 0;

protected:
    ~SupersampleListener() = default;
};

// The two rows the antialiaser compares and changes, indexed by column:
// the row above (`previous`) and the row being traced (`current`), each
// with its flags (1 where the pixel has been supersampled).
struct AntialiasRows {
    Colour* previous_line = nullptr;
    Colour* current_line = nullptr;
    unsigned char* previous_flags = nullptr;
    unsigned char* current_flags = nullptr;
    int row_supersample_count = 0;  // pixels supersampled in the current row
};

// The jitter of draw `counter` for pixel (x, y), from the noise tables'
// hash permutation and the CRC-16 table: a value in [-step / 2, step / 2)
// before the jitter scale is applied.
double supersample_jitter(int x, int y, int counter, double step, const int16_t* hash_table);

// The image positions pixel (x, y) is sampled at, in order: with a depth n
// below 2 the pixel itself; otherwise the n x n grid of offsets
// (i - (n - 1) / 2) / n, column offset by column offset and within each the
// row offsets, smallest first, each moved by its jitter (two draws, column
// then row) times the jitter scale. Without a hash table there is no
// jitter.
struct SamplePosition {
    double x, y;
};
std::vector<SamplePosition> supersample_positions(const AntialiasSettings& settings, int x, int y,
                                                  const int16_t* hash_table);

// Traces pixel (x, y) again at its sample positions and returns the
// average (each sample weighted 1 / n^2); counts one supersampled pixel.
// The jitter reads the noise tables of ctx.
Colour supersample_pixel(const AntialiasSettings& settings, SampleTracer& samples, int x, int y, TraceContext& ctx);

// Where antialias_pixel gets the supersampled colour of a pixel it
// supersamples (and counts): traced there and then, or traced earlier.
class Supersampler {
public:
    virtual Colour supersample(int x, int y) = 0;

protected:
    ~Supersampler() = default;
};

// Traces the pixel's samples as it is asked for (supersample_pixel).
class TracingSupersampler final : public Supersampler {
public:
    TracingSupersampler(const AntialiasSettings& settings, SampleTracer& samples, TraceContext& ctx)
        : settings_(settings), samples_(samples), ctx_(ctx) {}
    Colour supersample(int x, int y) override { return supersample_pixel(settings_, samples_, x, y, ctx_); }

private:
    const AntialiasSettings& settings_;
    SampleTracer& samples_;
    TraceContext& ctx_;
};

// Examines pixel (x, y) once its colour is stored in current_line[x]: the
// pixel and its left and upper neighbours are supersampled where they
// differ from each other by at least the threshold, each only once;
// `colour` becomes the pixel's supersampled colour when it is.
void antialias_pixel(const AntialiasSettings& settings, Supersampler& supersampler, AntialiasRows& rows,
                     SupersampleListener* listener, int x, int y, Colour& colour);
// The same with every supersample traced as it is asked for.
void antialias_pixel(const AntialiasSettings& settings, SampleTracer& samples, AntialiasRows& rows,
                     SupersampleListener* listener, int x, int y, Colour& colour, TraceContext& ctx);

// Supersamples that the antialiasing of rows in reading order will likely
// ask for in row y, so that they can be traced before it asks (each
// supersample depends on its position only). From the first-pass colours
// of columns first_column .. end_column - 1 of the row and of the rows
// above and below it (null where there is none), a pixel is likely
// supersampled where it differs by at least the threshold from a
// neighbour's first-pass colour (left, right, above, below; a pixel of the
// extra row is not compared with a row above); then, from left to right,
// where it differs so from the supersample of its left neighbour or from
// the one of the pixel above that `above_supersample` answers (null when
// that one is not known). `trace(x)` traces pixel x's supersample, in
// ascending x, and returns it. The antialiasing itself decides what it
// uses; this only guesses.
void trace_likely_supersamples(const AntialiasSettings& settings, int y, int first_column, int end_column,
                               const Colour* above, const Colour* row, const Colour* below,
                               const std::function<const Colour*(int x)>& above_supersample,
                               const std::function<Colour(int x)>& trace);

}  // namespace orv
