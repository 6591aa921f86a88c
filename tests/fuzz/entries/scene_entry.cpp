// Scene text and generated scenes as the main scene file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "entries/fuzz_entries.h"
#include "entries/fuzz_run.h"

namespace orv::fuzz {

namespace {

// Output off, a tiny picture, antialiasing on so that its extra rays run.
int render_scene(std::string_view text) {
    InWorkspace inside;
    write_workspace_file("scene.orv", text);
    return run_tracer_words({"+Iscene.orv", "-F", "+W8", "+H6", "+A0.1", "+R2", "-V"});
}

}  // namespace

int run_scene_text(const uint8_t* data, size_t size) {
    return render_scene(std::string_view(reinterpret_cast<const char*>(data), size));
}

int run_generated_scene(const uint8_t* data, size_t size) {
    const std::string scene = generate_scene(data, size);
    if (std::getenv("ORVANE_FUZZ_VERBOSE")) std::fprintf(stderr, "%s\n", scene.c_str());
    return render_scene(scene);
}

}  // namespace orv::fuzz
