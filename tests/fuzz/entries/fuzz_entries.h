#pragma once
// The ways hostile input reaches the tracer, one entry per kind of input.
// The libFuzzer targets (tests/fuzz/targets) call them with each generated
// input, and the regression test (tests/fuzz/fuzz_regression_test.cpp)
// calls them with every input kept under tests/fuzz/regressions and the
// seed corpora, so that every build checks the inputs fuzzing once broke.
//
// Each entry runs whole runs of the tracer in a scratch directory of its
// own, with a host that keeps nothing and asks for a user stop once the run
// has taken longer than its time budget (a run that does not answer the
// stop is a hang). It answers the status of the last run: 0 normal end,
// 1 error, 2 user stop, or -1 when the input was not run.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::fuzz {

// Scene text as the main scene file, rendered into a picture of 8 x 6
// pixels with the output file off; "map.tga", "map.gif" and "map.png" (small
// pictures) lie beside it for its maps and height fields.
int run_scene_text(const uint8_t* data, size_t size);

// Option words and option files. The input is split into lines; a line
// "--" separates its parts:
//   1. command-line words, one per line;
//   2. an option file "opts.ini", named on the command line after them;
//   3. the default option file "orvane.def";
//   4. the ORVANEOPT variable (the part's text as it is).
// Parts left out are absent. The options are first applied alone; a
// picture of more than 4096 pixels, or an output, status or scene name
// outside the scratch directory, is not rendered.
int run_option_words(const uint8_t* data, size_t size);

// The picture formats a map or height field reads.
enum class PictureFormat { targa, gif, iff, dump, png };
const char* picture_format_name(PictureFormat format);

// The bytes as a picture file, read through an image map, a bump map, a
// material map and (for the formats it takes) a height field in one scene (their settings picked from
// the bytes), rendered into a picture of 6 x 6 pixels.
int run_picture(PictureFormat format, const uint8_t* data, size_t size);

// A valid scene written from the bytes by the scene generator (every shape,
// CSG, texture, light and finish with extreme numbers), rendered like
// run_scene_text's, whose three pictures its maps and height fields read.
int run_generated_scene(const uint8_t* data, size_t size);

// The generator itself: the same bytes always give the same scene.
std::string generate_scene(const uint8_t* data, size_t size);

}  // namespace orv::fuzz
