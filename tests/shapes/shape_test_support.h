#pragma once
// Helpers for the shape tests: rays, every hit of one object, and a parse
// session that reads one shape block.
#include <gtest/gtest.h>

#include <vector>

#include "core/object.h"
#include "core/trace_context.h"
#include "support/language_session.h"

namespace orv::testing {

inline Ray make_ray(const Vector3& origin, const Vector3& direction) {
    Ray ray;
    ray.origin = origin;
    ray.direction = normalize(direction);
    return ray;
}

// All hits of the ray with the object, in the order pushed.
inline std::vector<Intersection> all_hits(const SceneObject& object, const Ray& ray, TraceContext& ctx) {
    PooledIStack stack(ctx.istacks);
    std::vector<Intersection> out;
    if (object.all_intersections(ray, *stack, ctx))
        for (unsigned i = 0; i < stack->size(); ++i) out.push_back(stack->at(i));
    return out;
}

inline std::vector<double> depths_of(const std::vector<Intersection>& hits) {
    std::vector<double> out;
    for (const Intersection& h : hits) out.push_back(h.depth);
    return out;
}

inline void expect_near(const Vector3& a, const Vector3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Reads one shape block of the given keyword and returns it as kind T.
class ShapeSyntax : public LanguageSession {
protected:
    template <class T>
    std::unique_ptr<T> read(const std::string& text, ObjectPtr (SceneReader::*routine)(), double version = 2.0) {
        open(text, version);
        declare_all();
        next_id();
        ObjectPtr object = (reader.get()->*routine)();
        T* typed = dynamic_cast<T*>(object.get());
        EXPECT_NE(typed, nullptr) << text;
        if (!typed) return nullptr;
        object.release();
        return std::unique_ptr<T>(typed);
    }
};

}  // namespace orv::testing
