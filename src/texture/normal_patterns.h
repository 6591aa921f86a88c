#pragma once
// The normal patterns: one row per perturbation code in one table, holding
// how the pattern tilts a normal and what its syntax needs to know.
// perturb_normal (texture/normal.h) takes the point into pattern space and
// calls the row.
#include <span>
#include <string_view>

#include "core/trace_context.h"
#include "core/vector.h"
#include "texture/normal.h"

namespace orv {

struct NormalPatternRow {
    NormalType type;      // the code in NormalModifier::type
    const char* keyword;  // its scene keyword; none for the codes no keyword names
    // Tilts and normalises n at the point of pattern space; none leaves it.
    void (*perturb)(Vector3& n, const NormalModifier& modifier, const Vector3& p, TraceContext& ctx) = nullptr;
    bool takes_wave_parameters = false;  // "frequency" and "phase" mean something to it
    // Read as a map block with its picture instead of an amount.
    bool picture = false;
};

// The row of a perturbation code; codes no pattern has get a row that
// leaves the normal as it is.
const NormalPatternRow& normal_pattern(NormalType type);
// The row a scene keyword names, or none.
const NormalPatternRow* find_normal_pattern(std::string_view keyword);
// Every row, one per code from 0 up to the highest.
std::span<const NormalPatternRow> normal_pattern_rows();

}  // namespace orv
