/*
 * Wraps libpng's reading and writing of rows in two classes that report an error by returning
 * false and keeping a message. Each has a State with libpng's pointers, which plain functions work
 * on behind a jump point; the methods copy results into C++ members only after those functions
 * have returned. A source is used in the order start, prepare, read_row and finish, a sink in the
 * order start, write_row, end and finish. Calling start again drops the earlier state, and the
 * destructors call finish too.
 */
#include "imagefiles/png_rows.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace orv {

// The libpng islands: each routine below that calls into libpng sets the
// jump point first and keeps nothing but plain values and pointers, so the
// jump that libpng's error routine makes lands here with nothing to
// destroy on the way.

namespace {

constexpr size_t MESSAGE_SIZE = 200;

void set_message(char* message, const char* text) {
    // Text longer than the buffer is cut off and still ends in a zero byte.
    std::snprintf(message, MESSAGE_SIZE, "%s", text && *text ? text : "unknown libpng error");
}

// libpng does not allow an error routine to return. The error pointer is the State's message
// buffer, so the text outlives the jump, which goes to the jump point set last; that function must
// still be running.
void on_png_error(png_structp png, png_const_charp text) {
    set_message(static_cast<char*>(png_get_error_ptr(png)), text);
    png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk that libpng skips, for instance)
// change nothing the tracer reads.
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

// Lives outside the functions that set jump points, so its values are still defined after a jump,
// unlike locals changed since setjmp. The fixed arrays can be filled without allocating anything
// that a jump would leak.
struct PngRowSource::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[MESSAGE_SIZE] = {};

    // What the file's chunks said, copied out of libpng inside the island.
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    int palette_size = 0;
    png_color palette[PNG_MAX_PALETTE_LENGTH] = {};
    int alpha_count = 0;
    png_byte alpha[PNG_MAX_PALETTE_LENGTH] = {};
    bool has_trns_colour = false;
    png_color_16 trns_colour = {};
    const png_byte* chunk_data = nullptr;  // libpng's memory, valid until finish
    size_t chunk_size = 0;
    bool has_chunk = false;
    size_t row_bytes = 0;
    int passes = 1;
};

namespace {

using SourceState = PngRowSource::State;

// On failure the libpng structures made so far stay in the State, and source_finish frees them.
bool source_start(SourceState* s, std::FILE* file, const char* keep_chunk) {
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s->message, on_png_error, on_png_warning);
    if (!s->png) {
        set_message(s->message, "out of memory");
        return false;
    }
    s->info = png_create_info_struct(s->png);
    if (!s->info) {
        set_message(s->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_user_limits(s->png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    // Has to come before png_read_info, or libpng would drop the unknown chunk while reading. The
    // 1 is the number of names in the list, each four letters and a zero byte.
    if (keep_chunk)
        png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_ALWAYS,
                                    reinterpret_cast<png_const_bytep>(keep_chunk), 1);
    png_init_io(s->png, file);
    // Reads the chunks up to the first image data. The kept chunk is looked for among these only,
    // which is why sink_start writes it ahead of the rows.
    png_read_info(s->png, s->info);
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bit_depth, &s->colour_type, &s->interlace, nullptr,
                 nullptr);
    png_colorp palette = nullptr;
    int palette_size = 0;
    if (png_get_PLTE(s->png, s->info, &palette, &palette_size) && palette) {
        if (palette_size > PNG_MAX_PALETTE_LENGTH) palette_size = PNG_MAX_PALETTE_LENGTH;
        if (palette_size < 0) palette_size = 0;
        std::memcpy(s->palette, palette, sizeof(png_color) * static_cast<size_t>(palette_size));
        s->palette_size = palette_size;
    }
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    png_color_16p trns_colour = nullptr;
    if (png_get_tRNS(s->png, s->info, &alpha, &alpha_count, &trns_colour)) {
        // For a palette picture tRNS is a list of alphas for the first entries; for grey and RGB
        // it is a single colour.
        if (s->colour_type == PNG_COLOR_TYPE_PALETTE && alpha) {
            if (alpha_count > PNG_MAX_PALETTE_LENGTH) alpha_count = PNG_MAX_PALETTE_LENGTH;
            if (alpha_count < 0) alpha_count = 0;
            std::memcpy(s->alpha, alpha, static_cast<size_t>(alpha_count));
            s->alpha_count = alpha_count;
        } else if (trns_colour) {
            s->trns_colour = *trns_colour;
            s->has_trns_colour = true;
        }
    }
    if (keep_chunk) {
        png_unknown_chunkp chunks = nullptr;
        const int count = png_get_unknown_chunks(s->png, s->info, &chunks);
        for (int i = 0; i < count; ++i) {
            // Chunk names have no terminating zero to rely on, so exactly four bytes are compared.
            // The first match is taken.
            if (std::memcmp(chunks[i].name, keep_chunk, 4) != 0) continue;
            s->chunk_data = chunks[i].data;
            s->chunk_size = chunks[i].size;
            s->has_chunk = true;
            break;
        }
    }
    return true;
}

// The transformations must be set before png_read_update_info, which fixes the row layout;
// row_bytes is therefore the size after unpacking and scaling.
bool source_prepare(SourceState* s, unsigned transformations) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    if (transformations & PngRowSource::PACK_TO_BYTES) png_set_packing(s->png);
    if ((transformations & PngRowSource::GREY_TO_8_BITS) &&
        (s->colour_type == PNG_COLOR_TYPE_GRAY || s->colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) && s->bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(s->png);
    // With ALL_PASSES an interlaced file gives 7 passes and any other file 1. Without it the count
    // is always 1, so the caller should accept only files that are not interlaced, as PngOutput
    // does.
    s->passes = (transformations & PngRowSource::ALL_PASSES) ? png_set_interlace_handling(s->png) : 1;
    png_read_update_info(s->png, s->info);
    s->row_bytes = png_get_rowbytes(s->png, s->info);
    return true;
}

// The buffer must hold row_bytes bytes. For an interlaced file the caller goes through all rows
// once per pass.
bool source_row(SourceState* s, unsigned char* row) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_row(s->png, row, nullptr);
    return true;
}

void source_finish(SourceState* s) {
    // info is null when its creation failed. Clearing the pointers afterwards makes a repeated
    // call do nothing.
    if (s->png) png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
    s->png = nullptr;
    s->info = nullptr;
}

}  // namespace

PngRowSource::PngRowSource() : state_(new State) {}

PngRowSource::~PngRowSource() { finish(); }

// Returns false so that a caller can report the error in one expression. The text is copied, so it
// remains after the State is reset.
bool PngRowSource::failed() {
    message_ = state_->message;
    return false;
}

bool PngRowSource::start(std::FILE* file, const char* keep_chunk) {
    // Must come before the State is overwritten, or the pointers to libpng's structures would be
    // lost without being freed.
    finish();
    *state_ = State{};
    if (!source_start(state_.get(), file, keep_chunk)) return failed();
    const State& s = *state_;
    header_ = {s.width, s.height, s.bit_depth, s.colour_type, s.interlace};
    palette_.clear();
    // tRNS may be shorter than the palette, and the remaining entries are opaque: with 16 colours
    // and 4 alphas, entries 4 to 15 get 255.
    for (int i = 0; i < s.palette_size; ++i)
        palette_.push_back({s.palette[i].red, s.palette[i].green, s.palette[i].blue,
                            i < s.alpha_count ? s.alpha[i] : static_cast<unsigned char>(255)});
    has_transparent_colour_ = s.has_trns_colour;
    // libpng keeps a grey transparent value in a field of its own, not in red.
    transparent_[0] = s.colour_type == PNG_COLOR_TYPE_GRAY ? s.trns_colour.gray : s.trns_colour.red;
    transparent_[1] = s.trns_colour.green;
    transparent_[2] = s.trns_colour.blue;
    has_kept_chunk_ = s.has_chunk;
    // Copied because finish frees libpng's memory. Without a chunk the pointer is null and the
    // range is empty.
    kept_chunk_.assign(s.chunk_data, s.chunk_data + (s.chunk_data ? s.chunk_size : 0));
    return true;
}

bool PngRowSource::prepare(unsigned transformations) {
    // Before start or after finish there is no libpng structure; the answer is false and message_
    // keeps its earlier text.
    if (!state_->png) return false;
    if (!source_prepare(state_.get(), transformations)) return failed();
    row_bytes_ = state_->row_bytes;
    passes_ = state_->passes;
    return true;
}

bool PngRowSource::read_row(unsigned char* row) {
    if (!state_->png) return false;
    return source_row(state_.get(), row) || failed();
}

void PngRowSource::finish() { source_finish(state_.get()); }

// Writing

struct PngRowSink::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[MESSAGE_SIZE] = {};
};

namespace {

using SinkState = PngRowSink::State;

// The file stays the caller's to close. As on the reading side, a failure leaves the structures
// for sink_finish.
bool sink_start(SinkState* s, std::FILE* file, png_uint_32 width, png_uint_32 height, const char* chunk_name,
                const unsigned char* chunk, size_t chunk_size) {
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s->message, on_png_error, on_png_warning);
    if (!s->png) {
        set_message(s->message, "out of memory");
        return false;
    }
    s->info = png_create_info_struct(s->png);
    if (!s->info) {
        set_message(s->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_user_limits(s->png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    png_init_io(s->png, file);
    // This is the form that PngOutput accepts when it reads a picture back: 8-bit RGB, not
    // interlaced.
    png_set_IHDR(s->png, s->info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    if (chunk_name) png_write_chunk(s->png, reinterpret_cast<png_const_bytep>(chunk_name), chunk, chunk_size);
    return true;
}

// A row is width * 3 bytes, and the calls go from the top row down.
bool sink_row(SinkState* s, const unsigned char* row) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_write_row(s->png, row);
    return true;
}

// Writes what is left of the compressed data and the closing chunk, so it belongs after the last
// row and before sink_finish.
bool sink_end(SinkState* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_write_end(s->png, nullptr);
    return true;
}

// Only frees memory and does not complete the picture, so it can also follow a failed call.
void sink_finish(SinkState* s) {
    if (s->png) png_destroy_write_struct(&s->png, s->info ? &s->info : nullptr);
    s->png = nullptr;
    s->info = nullptr;
}

}  // namespace

PngRowSink::PngRowSink() : state_(new State) {}

PngRowSink::~PngRowSink() { finish(); }

bool PngRowSink::failed() {
    message_ = state_->message;
    return false;
}

bool PngRowSink::start(std::FILE* file, uint32_t width, uint32_t height, const char* chunk_name,
                       const std::vector<unsigned char>& chunk) {
    finish();
    *state_ = State{};
    // An empty chunk vector is written as a chunk without data; a null chunk_name writes none.
    return sink_start(state_.get(), file, width, height, chunk_name, chunk.data(), chunk.size()) || failed();
}

bool PngRowSink::write_row(const unsigned char* row) {
    if (!state_->png) return false;
    return sink_row(state_.get(), row) || failed();
}

bool PngRowSink::end() {
    if (!state_->png) return false;
    return sink_end(state_.get()) || failed();
}

void PngRowSink::finish() { sink_finish(state_.get()); }

}  // namespace orv
