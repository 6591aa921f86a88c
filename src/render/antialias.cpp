#include "render/antialias.h"

#include "render/trace.h"
#include "texture/noise.h"

namespace orv {

namespace {

// Masking stands for a remainder only while HASH_SIZE is a power of two; it also brings a negative
// sum into the table's range.
constexpr int HASH_MASK = NoiseTables::HASH_SIZE - 1;
// Each supersampled pixel starts its jitter draws here.
constexpr int FIRST_JITTER_DRAW = 10;

}  // namespace

// t runs from 0 to 32767. With step 1/3, t = 0 gives -1/6, t = 16384 gives 0 and t = 32767 just
// under 1/6, so an unscaled jitter stays within its own grid cell.
double supersample_jitter(int x, int y, int counter, double step, const int16_t* hash_table) {
    int h = hash_table[(x + counter) & HASH_MASK];
    h = hash_table[(h ^ y) & HASH_MASK];
    const int t = crc_table[static_cast<unsigned>(h) & 0xFFu] & 0x7FFF;
    return t * (1.0 / 32768.0) * step - step * 0.5;
}

Colour CameraSamples::trace_sample(double x, double y) {
    make_primary_ray(camera_, ray_, width_, height_, x, y);
    // The context is shared by all samples, so the level is set back before each one.
    ctx_.trace_level = 0;
    Colour colour;
    trace_ray(ray_, colour, ctx_);
    return clip_colour(colour);
}

namespace {

// Calls visit(position) for each sample position of pixel (x, y), in order.
template <class Visit>
void visit_sample_positions(const AntialiasSettings& settings, int x, int y, const int16_t* hash_table, Visit visit) {
    const int n = settings.depth;
    if (n < 2) {
        visit(SamplePosition{static_cast<double>(x), static_cast<double>(y)});
        return;
    }
    const double step = 1.0 / n;
    const int16_t* hash = settings.jitter ? hash_table : nullptr;
    int counter = FIRST_JITTER_DRAW;
    // For n = 3 the offsets are -1/3, 0 and 1/3; for n = 2 they are -1/4 and 1/4, with no sample
    // at the centre.
    for (int i = 0; i < n; ++i) {
        const double u = (i - (n - 1) / 2.0) * step;
        for (int j = 0; j < n; ++j) {
            const double v = (j - (n - 1) / 2.0) * step;
            double jx = 0.0, jy = 0.0;
            if (hash) {
                // Separate statements fix which draw goes to the column and which to the row. A
                // pixel with n = 3 uses draws 10 to 27.
                jx = supersample_jitter(x, y, counter++, step, hash);
                jy = supersample_jitter(x, y, counter++, step, hash);
            }
            jx *= settings.jitter_scale;
            jy *= settings.jitter_scale;
            visit(SamplePosition{x + jx + u, y + jy + v});
        }
    }
}

}  // namespace

std::vector<SamplePosition> supersample_positions(const AntialiasSettings& settings, int x, int y,
                                                  const int16_t* hash_table) {
    std::vector<SamplePosition> positions;
    visit_sample_positions(settings, x, y, hash_table, [&](const SamplePosition& p) { positions.push_back(p); });
    return positions;
}

Colour supersample_pixel(const AntialiasSettings& settings, SampleTracer& samples, int x, int y, TraceContext& ctx) {
    ++ctx.stats.supersampled_pixels;
    const int n = settings.depth;
    if (n < 2) return samples.trace_sample(x, y);

    const double weight = 1.0 / (static_cast<double>(n) * n);
    Colour result;
    // Without noise tables the grid is still sampled, only unjittered.
    const int16_t* hash = ctx.noise ? ctx.noise->hash_table : nullptr;
    visit_sample_positions(settings, x, y, hash,
                           [&](const SamplePosition& p) { result += samples.trace_sample(p.x, p.y) * weight; });
    return result;
}

void antialias_pixel(const AntialiasSettings& settings, Supersampler& supersampler, AntialiasRows& rows,
                     SupersampleListener* listener, int x, int y, Colour& colour) {
    const bool extra_row = y == settings.first_row - 1;
    auto supersample = [&](Colour& target, unsigned char& flag, int px, int py) {
        target = supersampler.supersample(px, py);
        flag = 1;
        ++rows.row_supersample_count;
        if (listener && py != settings.first_row - 1) listener->supersampled(px, py, target);
    };

    Colour* current = rows.current_line;
    rows.current_flags[x] = 0;
    bool changed = false;
    // The left neighbour is looked at whenever there is one, also left of
    // the first column of the rectangle.
    if (x > 0 && colour_distance(current[x - 1], current[x]) >= settings.threshold) {
        changed = true;
        if (!rows.current_flags[x - 1]) supersample(current[x - 1], rows.current_flags[x - 1], x - 1, y);
    }
    if (!extra_row && colour_distance(rows.previous_line[x], current[x]) >= settings.threshold) {
        changed = true;
        if (!rows.previous_flags[x]) supersample(rows.previous_line[x], rows.previous_flags[x], x, y - 1);
    }
    if (changed) {
        supersample(current[x], rows.current_flags[x], x, y);
        colour = current[x];
    }
}

void antialias_pixel(const AntialiasSettings& settings, SampleTracer& samples, AntialiasRows& rows,
                     SupersampleListener* listener, int x, int y, Colour& colour, TraceContext& ctx) {
    TracingSupersampler supersampler(settings, samples, ctx);
    antialias_pixel(settings, supersampler, rows, listener, x, y, colour);
}

void trace_likely_supersamples(const AntialiasSettings& settings, int y, int first_column, int end_column,
                               const Colour* above, const Colour* row, const Colour* below,
                               const std::function<const Colour*(int x)>& above_supersample,
                               const std::function<Colour(int x)>& trace) {
    if (end_column <= first_column) return;
    const double t = settings.threshold;
    const bool compare_above = above && y != settings.first_row - 1;
    const size_t count = static_cast<size_t>(end_column - first_column);
    // Whether each column is likely supersampled, by its first-pass colours.
    // The column left of the first has no first-pass colour in this row
    // (what the pass compares there is left over from an earlier row): it
    // is left to the pass.
    std::vector<unsigned char> likely(count, 0);
    for (int x = first_column; x < end_column; ++x) {
        const size_t i = static_cast<size_t>(x - first_column);
        const Colour& c = row[x];
        if (x + 1 < end_column && colour_distance(c, row[x + 1]) >= t) likely[i] = likely[i + 1] = 1;
        if (compare_above && colour_distance(above[x], c) >= t) likely[i] = 1;
        if (below && colour_distance(c, below[x]) >= t) likely[i] = 1;
    }
    // Left to right, a pixel is also compared with what its neighbours
    // likely became: a supersampled neighbour may differ where its first
    // colour did not.
    Colour left;
    bool left_traced = false;
    for (int x = first_column; x < end_column; ++x) {
        const size_t i = static_cast<size_t>(x - first_column);
        const Colour& c = row[x];
        if (!likely[i] && left_traced && colour_distance(left, c) >= t) likely[i] = 1;
        if (!likely[i] && compare_above) {
            const Colour* upper = above_supersample ? above_supersample(x) : nullptr;
            if (upper && colour_distance(*upper, c) >= t) likely[i] = 1;
        }
        left_traced = likely[i] != 0;
        if (left_traced) left = trace(x);
    }
}

}  // namespace orv
