// One libFuzzer target: ORVANE_FUZZ_ENTRY names the entry it feeds
// (tests/fuzz/CMakeLists.txt builds one program per entry).
#include <cstddef>
#include <cstdint>

#include "entries/fuzz_entries.h"

// Gives libFuzzer one entry point that hands each input to a function picked at compile time,
// either directly or through a lambda that fixes the picture format.
#define ORVANE_PICTURE(format) [](const uint8_t* d, size_t n) { return orv::fuzz::run_picture(format, d, n); }
#define ORVANE_ENTRY_scene orv::fuzz::run_scene_text
#define ORVANE_ENTRY_options orv::fuzz::run_option_words
#define ORVANE_ENTRY_generated orv::fuzz::run_generated_scene
#define ORVANE_ENTRY_targa ORVANE_PICTURE(orv::fuzz::PictureFormat::targa)
#define ORVANE_ENTRY_gif ORVANE_PICTURE(orv::fuzz::PictureFormat::gif)
#define ORVANE_ENTRY_iff ORVANE_PICTURE(orv::fuzz::PictureFormat::iff)
#define ORVANE_ENTRY_dump ORVANE_PICTURE(orv::fuzz::PictureFormat::dump)
#define ORVANE_ENTRY_png ORVANE_PICTURE(orv::fuzz::PictureFormat::png)
#define ORVANE_JOIN(a, b) a##b
// The extra layer lets ORVANE_FUZZ_ENTRY expand before the paste; using ## here directly would
// yield ORVANE_ENTRY_ORVANE_FUZZ_ENTRY.
#define ORVANE_ENTRY_OF(name) ORVANE_JOIN(ORVANE_ENTRY_, name)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ORVANE_ENTRY_OF(ORVANE_FUZZ_ENTRY)(data, size);
    return 0;
}
