#pragma once
// Constructive solid geometry: union, merge and intersection of child
// objects. A difference is an intersection whose children after the first
// written are inverted (the parser does that). A CSG object never reports
// itself as hit: every Intersection it pushes names the child that was hit.
#include "core/object.h"

namespace orv {

enum class CsgOperation {
    Union,         // every child surface ("union", "composite")
    Merge,         // outer surfaces only ("merge")
    Intersection,  // the common part ("intersection", "difference")
};

class CSGObject : public SceneObject {
public:
    explicit CSGObject(CsgOperation op);

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    // Never called: no hit names a CSG object. Returns the zero vector.
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    // Union and merge become an intersection, an intersection becomes a
    // union; every child is inverted too.
    void invert() override;

    CsgOperation operation() const { return operation_; }

    // The children, first in the list first. The parser puts each new child
    // in front, so the list runs from the last child written to the first.
    ObjectList children;

private:
    bool union_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const;
    bool filtered_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const;

    CsgOperation operation_;
};

std::unique_ptr<CSGObject> create_csg_union();
std::unique_ptr<CSGObject> create_csg_merge();
std::unique_ptr<CSGObject> create_csg_intersection();

// The box around the children's boxes (lower 1e30 and negative lengths on
// every axis when there are no children).
void compute_csg_bbox(CSGObject& csg);

// A union in the union state (not a merge, not an inverted union).
bool is_csg_union(const SceneObject* object);

}  // namespace orv
