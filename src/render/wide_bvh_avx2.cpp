// The wide tree's searches with AVX2 box tests: eight children at a time.
// Only this file's own functions use AVX2 (the rest of the program runs on
// any x86-64); render/wide_bvh.cpp calls them where the processor has it.
// AVX2 brings no fused multiply-add here, so the object tests inlined
// below round exactly as everywhere else.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "core/run_exit.h"
#include "render/bounding_slabs.h"
#include "render/shading.h"
#include "render/trace.h"
#include "render/wide_bvh.h"
#include "render/wide_bvh_detail.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace orv::wide_detail::avx2 {
#define WIDE_SEARCH_AVX2 1
#include "render/wide_search.inc"
#undef WIDE_SEARCH_AVX2
}  // namespace orv::wide_detail::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
