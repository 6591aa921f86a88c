// What the benchmarks that work inside a run share: reading a scene file
// into the run's frame as a run does (without its messages), and the
// process's peak resident memory.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/run_context.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"

namespace orv::bench {

inline void parse_scene_file(RunContext& run, const std::string& name) {
    run.tokenizer = std::make_unique<Tokenizer>(run.settings.scene, run.reporter, run.file_search());
    run.tokenizer->open_scene_file(name);
    SceneOptions scene_options;
    scene_options.use_slabs = run.options.use_slabs != 0;
    scene_options.antialias_threshold = run.options.antialias_threshold;
    scene_options.max_intersections = run.options.max_intersections;
    SceneReader reader(*run.tokenizer, run.settings.scene, run.reporter, scene_options);
    reader.read_frame(run.frame);
    run.options.max_intersections = reader.options.max_intersections;
    run.tokenizer.reset();
}

// The peak resident set size so far, in kilobytes (0 when unknown).
inline long peak_kilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream in(line.substr(6));
            long kb = 0;
            in >> kb;
            return kb;
        }
    }
    return 0;
}

// Starts the peak over from what the process holds now.
inline void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

}  // namespace orv::bench
