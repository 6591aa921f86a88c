#pragma once
// Settings that survive from one run to the next in one program: an option
// or a scene statement changes them, starting a run does not. The program
// keeps them in its Renderer (one per program) and hands them to each run.
#include "scene/scene_settings.h"

namespace orv {

struct PersistentSettings {
    // Symbol table size, language version, clock, letter case, maximum
    // trace level: what the scene language reads and changes.
    SceneSettings scene;
    int slab_threshold = 25;
    int antialias_depth = 3;
    double jitter_scale = 1.0;
};

}  // namespace orv
