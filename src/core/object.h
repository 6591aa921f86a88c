#pragma once
// The common header of every scene object (shapes, CSG, light sources,
// bounding-slab nodes) and the seven operations each kind offers.
#include <cstdint>
#include <deque>
#include <memory>

#include "core/flag_set.h"
#include "core/intersection.h"
#include "core/object_pool.h"
#include "core/ray.h"
#include "core/shared_record.h"
#include "core/transform.h"
#include "core/vector.h"

namespace orv {

struct Texture;
struct TraceContext;

// The type bits of an object (SceneObject::type).
enum class ObjectFlag : unsigned {
    patch = 0x001,
    textured = 0x002,
    compound = 0x004,
    sturm_allowed = 0x008,
    water_level_allowed = 0x010,
    light_source = 0x020,
    composite = 0x040,
    smooth_allowed = 0x080,
    in_csg = 0x100,
    unculled_lights = 0x200,
};
template <> inline constexpr bool is_flag_enum<ObjectFlag> = true;
using ObjectFlags = FlagSet<ObjectFlag>;

class SceneObject;
using ObjectPtr = std::unique_ptr<SceneObject>;
// A list of objects, first object at the front. Lists built by the parser
// add new objects at the front.
using ObjectList = std::deque<ObjectPtr>;
// Bound and clip lists; an object's clip list may be the very same list as
// its bound list. Like the texture, held by a handle of one pointer
// (core/shared_record.h): the header of every object carries all three.
using SharedObjectList = Shared<ObjectList>;

inline constexpr Vector3 UNBOUNDED_LOWER{-5e29, -5e29, -5e29};
inline constexpr Vector3 UNBOUNDED_LENGTHS{1e30, 1e30, 1e30};

class SceneObject {
public:
    // Out of line, like the destructor, so that users of this header need
    // not see the texture records.
    explicit SceneObject(ObjectFlags type_bits);
    virtual ~SceneObject();

    // Every kind's records come from the object pools (core/object_pool.h);
    // the virtual destructor hands the size of the kind back.
    static void* operator new(std::size_t size) { return allocate_object_block(size); }
    static void operator delete(void* block, std::size_t size) noexcept { release_object_block(block, size); }

    // 1. Pushes every hit inside the clip list; does not test the bounds.
    virtual bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const = 0;
    // 2. Inside test honouring the inverted state, ignoring the clip list.
    virtual bool inside(const Vector3& point, TraceContext& ctx) const = 0;
    // 3. Unit surface normal at a point on the surface.
    virtual Vector3 normal(const Vector3& point, TraceContext& ctx) const = 0;
    // 4. A new object of the same kind with its own fields copied deep;
    //    copy_object fills the header.
    virtual ObjectPtr copy() const = 0;
    // 5. Moves the object's own geometry and its box. A translation,
    //    rotation or scaling (t.kind) may take the kind's own arithmetic
    //    where that is exact and simpler than the matrix.
    virtual void transform(const Transform& t) = 0;
    // 6. Swap inside and outside.
    virtual void invert() = 0;
    // 7. destroy: the destructor.


    // Shared with every object that uses the same texture list; a list is
    // never changed once shared (texture/texture.h, own_texture).
    Shared<const Texture> texture;
    SharedObjectList bound;
    SharedObjectList clip;
    Vector3 bbox_lower = UNBOUNDED_LOWER;
    Vector3 bbox_lengths = UNBOUNDED_LENGTHS;
    // The small fields last: a kind's own small fields, declared first, go
    // into the three bytes after them (the header is not a plain struct, so
    // its tail padding is reused), which keeps spheres and triangles, the
    // records of the largest scenes, 16 bytes smaller.
    ObjectFlags type;
    int8_t no_shadow = 0;

protected:
    // For the kinds' copy slots: the header comes along shallow, and
    // copy_object then gives the copy its own bound and clip lists.
    SceneObject(const SceneObject&) = default;
    SceneObject& operator=(const SceneObject&) = delete;
};

// Shapes whose type bits allow "sturm" (ObjectFlag::sturm_allowed), "water_level"
// (ObjectFlag::water_level_allowed) or "smooth" (ObjectFlag::smooth_allowed) implement this
// beside SceneObject; the object modifiers call it after checking the bit.
class ShapeKeywordTarget {
public:
    virtual ~ShapeKeywordTarget() = default;
    virtual void set_sturm() {}
    // The level in height-field units (the scene's value times 65536).
    virtual void set_water_level(double level) { (void)level; }
    virtual void set_smooth() {}
};

// Nearest hit of the ray with one object, bounds included.
bool intersect_object(Intersection& result, const SceneObject& object, const Ray& ray, TraceContext& ctx);
bool ray_in_bounds(const Ray& ray, const ObjectList* bound, TraceContext& ctx);
bool inside_object(const Vector3& point, const SceneObject& object, TraceContext& ctx);
bool point_in_clips(const Vector3& point, const ObjectList* clip, TraceContext& ctx);

ObjectPtr copy_object(const SceneObject* object);
SharedObjectList copy_object_list(const ObjectList* list);

// Moving an object with its bounds, clips and textures:
// shapes/object_transform.h.
SceneObject* invert_object(SceneObject* object);

}  // namespace orv
