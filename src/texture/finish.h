#pragma once
// Finishes: how a surface reflects and transmits light.
#include <cstdint>
#include <memory>

#include "texture/deep_ptr.h"

namespace orv {

struct Finish {
    double reflection = 0.0;
    double ambient = 0.1;
    double diffuse = 0.6;
    double brilliance = 1.0;
    double ior = 1.0;
    double refraction = 0.0;
    double specular = 0.0;
    double inverse_roughness = 20.0;  // "roughness" r stores 1 / r
    double phong = 0.0;
    double phong_size = 40.0;
    double crand = 0.0;
    int16_t metallic = 0;
};

// Shared by the textures that keep it unchanged.
using FinishPtr = SharedPart<Finish>;
inline const char* record_name(const Finish*) { return "finish"; }

// A finish with the defaults above ("finish" on out of memory).
FinishPtr create_finish();
// An exact copy; none for none.
FinishPtr copy_finish(const Finish* finish);

}  // namespace orv
