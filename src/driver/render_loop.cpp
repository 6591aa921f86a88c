#include "driver/render_loop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <cmath>
#include <new>
#include <unordered_set>
#include <utility>

#include "core/run_exit.h"
#include "core/trace_context.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/parallel_render.h"
#include "driver/progress_line.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "imagefiles/output_file.h"
#include "platform/host.h"
#include "render/antialias.h"
#include "render/bounding_slabs.h"
#include "render/camera.h"
#include "render/light_source.h"
#include "render/trace.h"
#include "scene/frame.h"
#include "shapes/csg.h"
#include "texture/texture.h"

namespace orv {

namespace {

// The rectangle never reaches outside the image, whatever order the option
// words came in or whatever size a continued file records.
void keep_rectangle_in_image(RenderOptions& o, int width, int height) {
    o.first_column = std::max(o.first_column, 0);
    o.last_column = std::min(o.last_column, width);
    o.last_row = std::min(o.last_row, height);
}

// The samples of a rendering thread's supersampling: each draws its random
// numbers from a seed of its position in the picture, so a sample's colour
// does not depend on the thread or on what it traced before.
class PositionSeededSamples final : public SampleTracer {
public:
    PositionSeededSamples(const Camera& camera, int width, int height, TraceContext& ctx)
        : camera_(camera), width_(width), height_(height), ctx_(ctx) {
        ray_.origin = camera.location;
    }
    Colour trace_sample(double x, double y) override {
        ctx_.seed_random_for_position(x, y);
        make_primary_ray(camera_, ray_, width_, height_, x, y);
        ctx_.trace_level = 0;
        Colour colour;
        trace_ray(ray_, colour, ctx_);
        return clip_colour(colour);
    }

private:
    const Camera& camera_;
    int width_, height_;
    TraceContext& ctx_;
    Ray ray_;
};

// Whether tracing the scene may draw from the random generator: a finish
// with "crand" in any texture an object (or a light's looks-like object)
// may show, or a jittered area light. Texture lists are shared, so each
// node is looked at once.
class RandomDrawSearch {
public:
    bool in_frame(const SceneFrame& frame) {
        for (const LightSource* light : frame.light_sources)
            if (light && light->area_light && light->jitter) return true;
        for (const auto& object : frame.objects)
            if (in_object(object.get())) return true;
        return false;
    }

private:
    bool in_object(const SceneObject* object) {
        if (!object) return false;
        if (in_texture(object->texture.get())) return true;
        if (in_list(object->bound.get()) || in_list(object->clip.get())) return true;
        if (const auto* csg = dynamic_cast<const CSGObject*>(object); csg && in_list(&csg->children)) return true;
        if (const auto* light = dynamic_cast<const LightSource*>(object); light && in_object(light->looks_like.get()))
            return true;
        return false;
    }
    bool in_list(const ObjectList* list) {
        if (!list || !lists_seen_.insert(list).second) return false;
        for (const auto& object : *list)
            if (in_object(object.get())) return true;
        return false;
    }
    // Layers and materials are walked along their chains, the other links
    // of each node (tiles, a material list) one level deeper.
    bool in_texture(const Texture* texture) {
        std::vector<const Texture*> pending{texture};
        while (!pending.empty()) {
            const Texture* node = pending.back();
            pending.pop_back();
            if (!node || !textures_seen_.insert(node).second) continue;
            if (node->finish && node->finish->crand > 0.0) return true;
            for (const Texture* link : {node->next_layer.get(), node->next_material.get(), node->tile1.get(),
                                        node->tile2.get(), node->materials.get()})
                pending.push_back(link);
        }
        return false;
    }

    std::unordered_set<const Texture*> textures_seen_;
    std::unordered_set<const ObjectList*> lists_seen_;
};

[[noreturn]] void out_of_render_memory() { end_run_with_message("Out of memory.  Cannot allocate render buffers.\n"); }

}  // namespace

// prepare_render: the camera ray starts at the camera for the whole run; the
// line buffers hold width + 1 colours (or the width a continued file
// records, if that is larger), all black.
RenderLoop::RenderLoop(RunContext& run)
    : run_(run),
      options_(run.options),
      frame_(run.frame),
      trace_(run.trace),
      width_(std::max(run.frame.screen_width, 0)),
      height_(std::max(run.frame.screen_height, 0)) {
    keep_rectangle_in_image(options_, width_, height_);
    job_ = render_job_for(frame_, options_.quality_flags, run.settings.scene.max_trace_level,
                          options_.use_slabs ? run.slabs.get() : nullptr);
    trace_.job = &job_;

    camera_ray_.origin = frame_.camera.location;
    colour_maximum_ = std::ldexp(1.0, options_.colour_bits) - 1.0;

    int line_length = width_;
    if (run_.output) line_length = std::max(line_length, run_.output->width);
    // A line longer than any picture file can hold would only be a way to
    // exhaust the machine's memory; it counts as not allocatable.
    constexpr int MAX_LINE_LENGTH = 1 << 20;
    if (line_length > MAX_LINE_LENGTH) out_of_render_memory();
    const size_t size = static_cast<size_t>(line_length) + 1;
    try {
        previous_line_.assign(size, Colour());
        current_line_.assign(size, Colour());
        if (options_.option_flags & OptionFlag::antialias) {
            previous_flags_.assign(size, 0);
            current_flags_.assign(size, 0);
        }
    } catch (const std::bad_alloc&) {
        out_of_render_memory();
    }
}

bool RenderLoop::output_on() const {
    return (options_.option_flags & OptionFlag::output_file) && run_.output;
}

RenderLoop::PreviewBytes RenderLoop::preview_bytes_without_palette(const Colour& c) const {
    auto byte = [this](double v) { return std::clamp(static_cast<int>(clip_component(v) * colour_maximum_), 0, 255); };
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

RenderLoop::PreviewBytes RenderLoop::preview_bytes(const Colour& c) const {
    // clip_component first: a colour that is not a number must not reach the
    // conversion to int.
    auto byte = [this](double v) { return std::clamp(static_cast<int>(clip_component(v) * colour_maximum_), 0, 255); };
    if (options_.display_palette == 'G') {
        const int grey = byte(0.287 * c.red + 0.589 * c.green + 0.114 * c.blue);
        return {grey, grey, grey};
    }
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

// Continue trace

void RenderLoop::read_back_rows() {
    OutputFile* output = run_.output.get();
    if (!output) return;
    const bool display = static_cast<bool>(options_.option_flags & OptionFlag::display);
    // The file's lines are as long as the width it records.
    const int file_width = std::max(output->width, 0);
    if (previous_line_.size() < static_cast<size_t>(file_width) + 1) previous_line_.resize(file_width + 1);

    int result;
    int row = 0;
    bool any_read = false;
    int first_row = 0, last_row = 0;
    while ((result = output->read_line(previous_line_.data(), row)) == LINE_READ) {
        if (!any_read) first_row = row;
        any_read = true;
        last_row = row;
        if (display && row >= 0 && row < height_) {
            for (int x = 0; x < std::min(file_width, width_); ++x) {
                const PreviewBytes b = preview_bytes(previous_line_[x]);
                plot_preview_pixel(run_, x, row, b.red, b.green, b.blue);
            }
        }
    }
    // The rows in the file start where the run that wrote them started (a
    // dump file numbers its rows; its header does not record the first).
    if (any_read && last_row + 1 > options_.first_row) {
        picture_first_row_ = std::max(first_row, 0);
        options_.first_row = last_row + 1;
    }

    // A damaged file is still continued: the format cuts its broken last
    // line off when it is reopened for appending, and the rows from the last
    // complete one on are rendered again.
    if (result != LINE_END) run_.reporter.message("Error reading aborted data file\n");

    output->close();
    int w = output->width, h = output->height;
    errno = 0;
    if (output->open(options_.output_file_name, w, h, options_.output_buffer_size, OUTPUT_APPEND) != 1) {
        const int error = errno;
        run_.reporter.message("%s", open_error_text(options_.output_file_name, error).c_str());
        run_.host.flush_stdout();
        run_.close_outputs();
        orv_exit(EXIT_RUN_ERROR);
    }
}

// The loop

void RenderLoop::render_image() {
    const RenderOptions& o = options_;
    const bool antialias = static_cast<bool>(o.option_flags & OptionFlag::antialias);
    // A continued picture may start tracing at the rows already in the file;
    // they are traced as the run that wrote them traced them. A complete
    // file needs nothing traced.
    const bool retrace = picture_first_row_ >= 0 && picture_first_row_ < o.first_row && o.first_row < o.last_row &&
                         rows_read_are_retraced();
    const int first_row = retrace ? picture_first_row_ : o.first_row;
    // With antialiasing one extra row above the rectangle gives the first
    // real row something to be compared with; it is neither shown nor written.
    antialias_first_row_ = first_row;
    const int first_traced = antialias ? first_row - 1 : first_row;
    // The reports start where they start without retracing: at the row
    // above the first one written under antialiasing.
    first_reported_row_ = antialias ? o.first_row - 1 : o.first_row;

    // The scene is complete: the trace context's shadow caches are sized
    // before the first ray.
    prepare_trace(job_, trace_);
    // Columns outside the rectangle are written black, whatever rows were
    // read back into the buffers before.
    std::fill(previous_line_.begin(), previous_line_.end(), Colour());
    std::fill(current_line_.begin(), current_line_.end(), Colour());
    std::fill(previous_flags_.begin(), previous_flags_.end(), 0);
    std::fill(current_flags_.begin(), current_flags_.end(), 0);

    // A frame of a sequence draws the sequence's one line.
    ProgressLine own_progress(run_.host, o.last_row - o.first_row,
                              run_.sequence ? ProgressStyle::none : progress_style(o, run_.host));
    ProgressLine& progress = run_.sequence ? *run_.sequence->progress : own_progress;
    if (run_.sequence) progress.start_frame(run_.sequence->position, run_.sequence->count, o.last_row - o.first_row);
    // A failure below the driver is shown here, before the progress line
    // is erased.
    try {
        if (run_.render_threads > 1 || run_.row_source)
            render_rows_in_parallel(first_traced, progress);
        else
            render_rows_in_order(first_traced, progress);
    } catch (const RunFailure& failure) {
        run_.end_with_failure(failure);
    }
    progress.finish();

    // The last row is final once the loop is over. Nothing was traced when
    // the rectangle is empty, so nothing is written then.
    if (output_on() && o.last_row > o.first_row) write_row(o.last_row - 1);
}

bool RenderLoop::rows_read_are_retraced() const {
    if (options_.option_flags & OptionFlag::antialias) return true;
    // Threads (and processes) draw from seeds of the pixel's position.
    const bool one_sequence = run_.render_threads <= 1 && !static_cast<bool>(run_.row_source);
    return one_sequence && RandomDrawSearch().in_frame(frame_);
}

// One thread: the run's own trace context, its random generator continuing
// from the noise tables in pixel order, a stop looked for before every pixel.
// Rows above first_row (the extra row, rows traced again) are not drawn.
void RenderLoop::render_rows_in_order(int first_traced, ProgressLine& progress) {
    const RenderOptions& o = options_;
    const bool antialias = static_cast<bool>(o.option_flags & OptionFlag::antialias);
    const bool display = static_cast<bool>(o.option_flags & OptionFlag::display);
    for (int y = first_traced; y < o.last_row; ++y) {
        const bool shown = y >= o.first_row;
        report_row_progress(y);
        for (int x = o.first_column; x < o.last_column; ++x) {
            if (run_.user_stop_requested()) {
                progress.finish();
                run_.check_user_stop(true);
            }
            if (y >= first_reported_row_) ++trace_.stats.pixels;
            make_primary_ray(frame_.camera, camera_ray_, width_, height_, x, y);
            trace_.trace_level = 0;
            Colour colour;
            trace_ray(camera_ray_, colour, trace_);
            colour = clip_colour(colour);
            current_line_[x] = colour;
            if (antialias) antialias_pixel(x, y, colour);
            if (display && shown) {
                const PreviewBytes b = preview_bytes(colour);
                plot_preview_pixel(run_, x, y, b.red, b.green, b.blue);
            }
        }
        finish_row(y);
        if (shown) {
            run_.host.rows_done(y + 1, o.last_row);
            progress.update(y + 1 - o.first_row, trace_.stats.rays);
        }
    }
}

// A worker's row: every pixel's random draws start from the pixel's own
// seed, so the colours do not depend on which thread traced what before.
void RenderLoop::trace_row(int y, int first_column, int last_column, TraceContext& ctx,
                           std::vector<Colour>& line) const {
    Ray ray;
    ray.origin = frame_.camera.location;
    for (int x = first_column; x < last_column; ++x) {
        ++ctx.stats.pixels;
        make_primary_ray(frame_.camera, ray, width_, height_, x, y);
        ctx.trace_level = 0;
        ctx.seed_random_for_pixel(x, y);
        Colour colour;
        trace_ray(ray, colour, ctx);
        line[static_cast<size_t>(x)] = clip_colour(colour);
    }
}

void RenderLoop::plot_row(int y, const std::vector<Colour>& line) const {
    for (int x = options_.first_column; x < options_.last_column; ++x) {
        const PreviewBytes b = preview_bytes(line[static_cast<size_t>(x)]);
        plot_preview_pixel(run_, x, y, b.red, b.green, b.blue);
    }
}

// Several threads (or the processes of an installed row source): workers
// trace rows; this thread draws each row as it arrives, passes the rows in
// order through the same row end as one thread (output one row late,
// verbose progress, status file), and alone looks for a stop, handles a
// worker's failure and ends the run.
void RenderLoop::render_rows_in_parallel(int first_traced, ProgressLine& progress) {
    const RenderOptions& o = options_;
    const bool antialias = static_cast<bool>(o.option_flags & OptionFlag::antialias);
    const bool display = static_cast<bool>(o.option_flags & OptionFlag::display);
    const int first_column = o.first_column, last_column = o.last_column;
    RowWork work;
    work.run = &run_;
    work.threads = run_.render_threads;
    work.first_row = first_traced;
    work.end_row = o.last_row;
    work.first_column = first_column;
    work.end_column = last_column;
    work.line_length = current_line_.size();
    work.width = width_;
    work.height = height_;
    work.prepare = [this](TraceContext& ctx) {
        ctx.share_settings_of(trace_);
        prepare_trace(job_, ctx);
    };
    work.trace_row = [this, first_column, last_column](int y, TraceContext& ctx, std::vector<Colour>& line) {
        trace_row(y, first_column, last_column, ctx, line);
    };
    // Antialiasing is the second pass: it compares each pixel with its left
    // neighbour and the pixel above and supersamples where they differ.
    // The preview draws the rows once they are final.
    // What the pass would draw into the preview on one thread is kept with
    // the row, in order, and drawn once the row is passed on.
    if (antialias) {
        work.pass = [this, display, aa = antialias_settings()](int y, int x, TraceContext& ctx, RowBuffers& above,
                                                               RowBuffers& row) {
            struct KeptPlots final : SupersampleListener {
                const RenderLoop* loop;
                std::vector<PreviewPlot>* plots;
                // Supersampled pixels are drawn without the grey palette.
                void supersampled(int px, int py, const Colour& c) override {
                    const PreviewBytes b = loop->preview_bytes_without_palette(c);
                    plots->push_back({px, py, static_cast<unsigned char>(b.red), static_cast<unsigned char>(b.green),
                                      static_cast<unsigned char>(b.blue)});
                }
            } kept;
            kept.loop = this;
            kept.plots = &row.plots;
            // What was traced ahead of the pass is taken from there (with
            // the counters its tracing added); the rest is traced here.
            struct AheadFirst final : Supersampler {
                const AntialiasSettings* aa;
                SampleTracer* samples;
                TraceContext* ctx;
                int y;
                const TracedAhead* above;
                const TracedAhead* row;
                Colour supersample(int px, int py) override {
                    const TracedAhead& ahead = py == y ? *row : *above;
                    if (const Colour* traced = ahead.take(px, ctx->stats)) return *traced;
                    return supersample_pixel(*aa, *samples, px, py, *ctx);
                }
            };
            const bool shown = display && y >= options_.first_row;
            PositionSeededSamples samples(frame_.camera, width_, height_, ctx);
            AheadFirst supersampler;
            supersampler.aa = &aa;
            supersampler.samples = &samples;
            supersampler.ctx = &ctx;
            supersampler.y = y;
            supersampler.above = &above.ahead;
            supersampler.row = &row.ahead;
            AntialiasRows rows{above.line.data(), row.line.data(), above.flags.data(), row.flags.data(),
                               row.pass_count};
            Colour colour = row.line[static_cast<size_t>(x)];
            orv::antialias_pixel(aa, supersampler, rows, shown ? &kept : nullptr, x, y, colour);
            row.pass_count = rows.row_supersample_count;
            if (shown) {
                const PreviewBytes b = preview_bytes(colour);
                row.plots.push_back({x, y, static_cast<unsigned char>(b.red), static_cast<unsigned char>(b.green),
                                     static_cast<unsigned char>(b.blue)});
            }
        };
        // With more than one thread the supersamples a row's pass will
        // likely ask for are traced beforehand, beside the other rows'
        // passes, each counted only once a pass takes it.
        if (run_.render_threads > 1)
            work.trace_ahead = [this, first_column, last_column, aa = antialias_settings()](
                                   int y, TraceContext& ctx, const std::vector<Colour>* above,
                                   const std::vector<Colour>& row, const std::vector<Colour>* below,
                                   const TracedAhead* above_ahead, TracedAhead& ahead) {
                PositionSeededSamples samples(frame_.camera, width_, height_, ctx);
                auto above_supersample = [above_ahead](int x) { return above_ahead ? above_ahead->find(x) : nullptr; };
                auto trace = [&](int x) {
                    // The counters of this supersample are kept apart until a
                    // pass takes it.
                    const RenderStatistics kept = ctx.stats;
                    ctx.stats = RenderStatistics();
                    Colour colour;
                    try {
                        colour = supersample_pixel(aa, samples, x, y, ctx);
                    } catch (...) {
                        ctx.stats = kept;
                        throw;
                    }
                    ahead.add(x, colour, ctx.stats);
                    ctx.stats = kept;
                    return colour;
                };
                trace_likely_supersamples(aa, y, first_column, last_column, above ? above->data() : nullptr,
                                          row.data(), below ? below->data() : nullptr, above_supersample, trace);
            };
    }
    const std::unique_ptr<RowSource> source = make_row_source(run_.row_source, std::move(work));
    RowSource& workers = *source;

    // Finished rows that wait for the rows above them.
    std::map<int, FinishedRow> waiting;
    std::vector<FinishedRow> arrived;
    long rays = 0;
    int next = first_traced;
    auto take_arrived = [&] {
        for (FinishedRow& row : arrived) {
            rays += row.rays;
            if (display && !antialias && row.y >= o.first_row) plot_row(row.y, row.colours);
            const int y = row.y;
            waiting.emplace(y, std::move(row));
        }
        arrived.clear();
    };
    // Passes the waiting rows before `limit` on in order, as one thread
    // passes them; with `look_for_stop`, a stop is looked for after each.
    auto pass_rows_on = [&](int limit, bool look_for_stop) {
        for (auto it = waiting.find(next); next < limit && it != waiting.end(); it = waiting.find(next)) {
            report_row_progress(next);
            for (const PreviewPlot& p : it->second.plots) plot_preview_pixel(run_, p.x, p.y, p.red, p.green, p.blue);
            row_supersample_count_ = it->second.pass_count;
            // Rows traced again are not counted a second time.
            if (next < first_reported_row_) trace_.stats.pixels -= it->second.pixels;
            std::swap(current_line_, it->second.colours);
            waiting.erase(it);
            finish_row(next);
            if (next >= o.first_row) run_.host.rows_done(next + 1, o.last_row);
            ++next;
            workers.rows_taken(next);
            if (look_for_stop && next < o.last_row && run_.user_stop_requested()) return true;
        }
        return false;
    };

    // A stop is looked for after every row that leaves in order, so a stop
    // asked for while a row is reported ends the run where one thread would
    // end it: before the next row starts.
    bool stop = false;
    while (next < o.last_row && !stop) {
        workers.collect(arrived, std::chrono::milliseconds(20));
        take_arrived();
        stop = pass_rows_on(o.last_row, true);
        if (workers.failed()) {
            // The rows above the failing one reach the file as they would
            // have on one thread before the failure ends the run.
            const int failed_row = workers.join_after_failure(trace_.stats);
            workers.collect(arrived, std::chrono::milliseconds(0));
            take_arrived();
            pass_rows_on(failed_row, false);
            progress.finish();
            workers.end_run_with_failure();
        }
        if (!stop && next < o.last_row) stop = run_.user_stop_requested();
        if (!stop) {
            progress.update(std::max(next - o.first_row, 0), rays);
            run_.host.drain_events();
        }
    }
    workers.stop_and_join(trace_.stats);
    if (stop) {
        // Rows traced ahead of the stop are not in the picture: their
        // pixels are not counted, so the statistics tell a partial picture.
        workers.collect(arrived, std::chrono::milliseconds(0));
        for (const FinishedRow& row : arrived) trace_.stats.pixels -= row.pixels;
        for (const auto& [y, row] : waiting) trace_.stats.pixels -= row.pixels;
        progress.finish();
        run_.check_user_stop(true);
    }
}

// Writes previous_line_ as the row. Antialiasing compares the first column
// of the rectangle with the pixel left of it and may supersample that one
// too; the file still gets black outside the rectangle there.
void RenderLoop::write_row(int row) {
    const int outside = options_.first_column - 1;
    if (outside < 0 || outside >= static_cast<int>(previous_line_.size()) || !(options_.option_flags & OptionFlag::antialias) ||
        previous_line_[outside] == Colour()) {
        run_.output->write_line(previous_line_.data(), row);
        return;
    }
    const Colour kept = previous_line_[outside];
    previous_line_[outside] = Colour();
    run_.output->write_line(previous_line_.data(), row);
    previous_line_[outside] = kept;
}

// The supersampled pixels are drawn without the grey palette.
AntialiasSettings RenderLoop::antialias_settings() const {
    AntialiasSettings aa;
    aa.threshold = frame_.antialias_threshold;
    aa.depth = run_.settings.antialias_depth;
    aa.jitter = static_cast<bool>(options_.option_flags & OptionFlag::jitter);
    aa.jitter_scale = run_.settings.jitter_scale;
    aa.first_row = antialias_first_row_;
    return aa;
}

void RenderLoop::antialias_pixel(int x, int y, Colour& colour) {
    struct PreviewOfSupersamples final : SupersampleListener {
        const RenderLoop* loop;
        bool display;
        void supersampled(int px, int py, const Colour& c) override {
            if (!display) return;
            const PreviewBytes b = loop->preview_bytes_without_palette(c);
            plot_preview_pixel(loop->run_, px, py, b.red, b.green, b.blue);
        }
    } preview;
    preview.loop = this;
    preview.display = (options_.option_flags & OptionFlag::display) && y >= options_.first_row;

    const AntialiasSettings aa = antialias_settings();
    CameraSamples samples(frame_.camera, camera_ray_, width_, height_, trace_);
    AntialiasRows rows{previous_line_.data(), current_line_.data(), previous_flags_.data(), current_flags_.data(),
                       row_supersample_count_};
    orv::antialias_pixel(aa, samples, rows, &preview, x, y, colour, trace_);
    row_supersample_count_ = rows.row_supersample_count;
}

void RenderLoop::report_row_progress(int y) {
    const RenderOptions& o = options_;
    const bool verbose = static_cast<bool>(o.option_flags & OptionFlag::verbose);
    const bool antialias = static_cast<bool>(o.option_flags & OptionFlag::antialias);
    const int rows = o.last_row - o.first_row;
    const int row_in_rectangle = y - o.first_row + 1;
    if (antialias) row_supersample_count_ = 0;
    if (y < first_reported_row_) return;

    if (verbose && o.verbose_level == '0') {
        run_.reporter.out("Orvane rendering %s to %s", o.input_file_name.c_str(), o.output_file_name.c_str());
        if (o.first_row != 0 || o.last_row != height_)
            run_.reporter.out(" from %4d to %4d:\n", o.first_row + 1, o.last_row);
        else
            run_.reporter.out(":\n");
        run_.reporter.out("Res %4d X %4d. Calc line %4d of %4d", width_, height_, row_in_rectangle, rows);
        if (!antialias) run_.reporter.out(".");
    }
    if (o.option_flags & OptionFlag::status_file) rewrite_status_file(run_, "Line %4d.\n", y);
    if (verbose && o.verbose_level == 'O') run_.reporter.out("Line %4d", y);
    if (verbose && o.verbose_level == '1') {
        run_.reporter.message("Res %4d X %4d. Calc line %4d of %4d", width_, height_, row_in_rectangle, rows);
        if (!antialias) run_.reporter.err(".");
    }
}

void RenderLoop::finish_row(int y) {
    const RenderOptions& o = options_;
    // Row y may still change while row y + 1 is antialiased; row y - 1 is final.
    if (output_on() && y > o.first_row) write_row(y - 1);
    if ((o.option_flags & OptionFlag::verbose) && y >= first_reported_row_) {
        if (o.option_flags & OptionFlag::antialias) {
            if (o.verbose_level != '1')
                run_.reporter.out(" supersampled %d times.", row_supersample_count_);
            else
                run_.reporter.message(" supersampled %d times.", row_supersample_count_);
        }
        if (o.verbose_level == '1')
            run_.reporter.message("\r");
        else
            run_.reporter.message("\n");
    }
    std::swap(previous_line_, current_line_);
    std::swap(previous_flags_, current_flags_);
}

}  // namespace orv
