#include "render/bounding_slabs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/light_source.h"
#include "render/shading.h"
#include "render/shadow_walk.h"
#include "render/trace.h"
#include "render/wide_bvh.h"
#include "shapes/sphere.h"

namespace orv {

namespace {

constexpr double SLAB_HUGE = 1e30;

double component(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Building

// An entry of the reference array: an object or a composite, with its box
// and the sort key of the current pass.
struct SlabEntry {
    Vector3 lower, lengths;
    double key = 0.0;
    uint32_t ref = 0;
};

class SlabBuilder {
public:
    SlabBuilder(BoundingSlabs& tree, size_t object_count)
        : tree_(tree), capacity_(static_cast<size_t>((static_cast<double>(object_count) + 1.0) * 1.8)) {
        entries_.reserve(capacity_);
        // Room for every leaf from the start (pages never written cost no
        // memory): a vector that grows holds two copies at once.
        tree_.spheres.reserve(object_count);
        tree_.sphere_objects.reserve(object_count);
        tree_.objects.reserve(object_count);
    }

    void contribute(const SceneObject& object) {
        const SceneObject* leaf = slab_leaf_of(object);
        if (!leaf) return;
        SlabEntry e;
        e.lower = leaf->bbox_lower;
        e.lengths = leaf->bbox_lengths;
        e.ref = leaf_ref(*leaf);
        append(e);
    }

    // One pass per level over the entries the previous pass appended, until
    // a pass builds a single composite.
    void build() {
        const size_t leaves = entries_.size();
        tree_.nodes.reserve(slab_entry_count(leaves) - leaves);
        size_t first = 0;
        for (;;) {
            const size_t end = entries_.size();
            if (build_slab_level(first, end)) break;
            first = end;
        }
        tree_.entry_count = static_cast<unsigned>(entries_.size());
        // The entries are done with: released before the layout copies the
        // tree, the build's peak.
        std::vector<SlabEntry>().swap(entries_);
        lay_out_breadth_first();
    }

private:
    // Renumbers the nodes in breadth-first order from the root, and the
    // leaves in the order their nodes name them, so that the members of
    // one node (which a search tests together) lie side by side in memory.
    // Only the storage changes: every node keeps its members in order. The
    // arrays are rearranged where they lie: a second copy of the nodes
    // would be the build's peak.
    void lay_out_breadth_first() {
        // The old index of what goes k-th, for nodes, spheres and objects.
        std::vector<uint32_t> nodes, spheres, objects;
        nodes.reserve(tree_.nodes.size());
        spheres.reserve(tree_.spheres.size());
        objects.reserve(tree_.objects.size());
        nodes.push_back(slab_ref_index(tree_.root));
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Each node is reached once: its members are renumbered once.
            SlabNode& node = tree_.nodes[nodes[i]];
            for (int m = 0; m < node.member_count; ++m) {
                const uint32_t ref = node.member[m];
                const uint32_t index = slab_ref_index(ref);
                switch (slab_ref_kind(ref)) {
                    case SlabRefKind::composite:
                        node.member[m] = slab_ref(SlabRefKind::composite, static_cast<uint32_t>(nodes.size()));
                        nodes.push_back(index);
                        break;
                    case SlabRefKind::sphere:
                        node.member[m] = slab_ref(SlabRefKind::sphere, static_cast<uint32_t>(spheres.size()));
                        spheres.push_back(index);
                        break;
                    default:
                        node.member[m] = slab_ref(SlabRefKind::object, static_cast<uint32_t>(objects.size()));
                        objects.push_back(index);
                        break;
                }
            }
        }
        std::vector<uint32_t> sphere_order = spheres;
        arrange(tree_.nodes, nodes);
        arrange(tree_.spheres, spheres);
        arrange(tree_.sphere_objects, sphere_order);
        arrange(tree_.objects, objects);
        tree_.root = slab_ref(SlabRefKind::composite, 0);
    }

    // Puts items[order[k]] at k for every k. A permutation is followed
    // cycle by cycle in place (order is used up); anything else (an entry
    // no node names) is gathered into a new array, as it is left out.
    template <class T>
    static void arrange(std::vector<T>& items, std::vector<uint32_t>& order) {
        if (order.size() != items.size()) {
            std::vector<T> gathered;
            gathered.reserve(order.size());
            for (uint32_t from : order) gathered.push_back(items[from]);
            items = std::move(gathered);
            return;
        }
        for (size_t k = 0; k < order.size(); ++k) {
            if (order[k] == k) continue;
            T held = std::move(items[k]);
            size_t at = k;
            for (;;) {
                const size_t from = order[at];
                order[at] = static_cast<uint32_t>(at);  // placed
                if (from == k) {
                    items[at] = std::move(held);
                    break;
                }
                items[at] = std::move(items[from]);
                at = from;
            }
        }
    }

    static bool plain_sphere(const SceneObject& object) {
        const auto* sphere = dynamic_cast<const Sphere*>(&object);
        return sphere && !sphere->trans && !sphere->bound && !sphere->clip;
    }

    uint32_t leaf_ref(const SceneObject& leaf) {
        if (plain_sphere(leaf)) {
            const auto& sphere = static_cast<const Sphere&>(leaf);
            tree_.spheres.push_back({sphere.center, sphere.radius_squared()});
            tree_.sphere_objects.push_back(&leaf);
            return slab_ref(SlabRefKind::sphere, static_cast<uint32_t>(tree_.spheres.size() - 1));
        }
        tree_.objects.push_back(&leaf);
        return slab_ref(SlabRefKind::object, static_cast<uint32_t>(tree_.objects.size() - 1));
    }

    void append(const SlabEntry& e) {
        if (entries_.size() >= capacity_) throw SlabBuildFailure{"Too many primitives\n"};
        entries_.push_back(e);
    }

    // The axis of the widest spread of the boxes; ties favour x, then y.
    int choose_split_axis(size_t first, size_t end) const {
        Vector3 lo(SLAB_HUGE, SLAB_HUGE, SLAB_HUGE), hi(-SLAB_HUGE, -SLAB_HUGE, -SLAB_HUGE);
        for (size_t i = first; i < end; ++i) {
            const Vector3 upper = entries_[i].lower + entries_[i].lengths;
            lo = Vector3(std::min(lo.x, entries_[i].lower.x), std::min(lo.y, entries_[i].lower.y),
                         std::min(lo.z, entries_[i].lower.z));
            hi = Vector3(std::max(hi.x, upper.x), std::max(hi.y, upper.y), std::max(hi.z, upper.z));
        }
        const Vector3 extent = hi - lo;
        int axis = 0;
        if (extent.y > extent.x) axis = 1;
        if (extent.z > std::max(extent.x, extent.y)) axis = 2;
        return axis;
    }

    // compslabs: twice the box centre on the axis. A key that is not a
    // number sorts last, so that the sort always sees a consistent order.
    void set_keys(size_t first, size_t end, int axis) {
        for (size_t i = first; i < end; ++i) {
            const double key = 2.0 * component(entries_[i].lower, axis) + component(entries_[i].lengths, axis);
            entries_[i].key = std::isnan(key) ? std::numeric_limits<double>::infinity() : key;
        }
    }

    static bool key_order(const SlabEntry& a, const SlabEntry& b) { return a.key < b.key; }

    std::vector<SlabEntry>::iterator at(size_t i) { return entries_.begin() + static_cast<std::ptrdiff_t>(i); }

    // Answers whether it built the root. A range of more than four entries
    // is split at its middle in key order; each half is sorted again by its
    // own axis, so only the split itself is needed here (the halves hold
    // the same entries as after a full sort). At most four become one
    // composite, in key order.
    bool build_slab_level(size_t first, size_t end) {
        set_keys(first, end, choose_split_axis(first, end));
        if (end - first > SLAB_MEMBERS) {
            const size_t mid = (first + end) / 2;
            std::nth_element(at(first), at(mid), at(end), key_order);
            build_slab_level(first, mid);
            build_slab_level(mid, end);
            return false;
        }
        std::sort(at(first), at(end), key_order);
        make_composite(first, end);
        return true;
    }

    void make_composite(size_t first, size_t end) {
        SlabNode node;
        Vector3 lo(SLAB_HUGE, SLAB_HUGE, SLAB_HUGE), hi(-SLAB_HUGE, -SLAB_HUGE, -SLAB_HUGE);
        for (size_t i = first; i < end; ++i) {
            const SlabEntry& e = entries_[i];
            const int m = node.member_count++;
            node.member[m] = e.ref;
            for (int axis = 0; axis < 3; ++axis) {
                node.lower[axis][m] = component(e.lower, axis);
                node.lengths[axis][m] = component(e.lengths, axis);
            }
            // A member side that is not a number (a box nobody could work
            // out, or an infinite one: -inf + inf) may lie anywhere: the
            // composite then reaches to infinity on that side, so that it
            // still encloses the member.
            const Vector3 upper = e.lower + e.lengths;
            lo = Vector3(std::min(lo.x, lower_side(e.lower.x)), std::min(lo.y, lower_side(e.lower.y)),
                         std::min(lo.z, lower_side(e.lower.z)));
            hi = Vector3(std::max(hi.x, upper_side(upper.x)), std::max(hi.y, upper_side(upper.y)),
                         std::max(hi.z, upper_side(upper.z)));
        }
        // Unused member slots hold a box no ray enters; they are never read
        // as members.
        for (int m = node.member_count; m < SLAB_MEMBERS; ++m) {
            node.member[m] = 0;
            for (int axis = 0; axis < 3; ++axis) {
                node.lower[axis][m] = SLAB_HUGE;
                node.lengths[axis][m] = -2.0 * SLAB_HUGE;
            }
        }
        tree_.nodes.push_back(node);
        ++tree_.composite_count;

        SlabEntry composite;
        composite.lower = lo;
        composite.lengths = hi - lo;
        composite.ref = slab_ref(SlabRefKind::composite, static_cast<uint32_t>(tree_.nodes.size() - 1));
        append(composite);
        tree_.root = composite.ref;
        tree_.root_lower = composite.lower;
        tree_.root_lengths = composite.lengths;
    }

    static double lower_side(double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; }
    static double upper_side(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

    BoundingSlabs& tree_;
    size_t capacity_;
    std::vector<SlabEntry> entries_;
};

// Searching

// The min-heap on the entry distance, in the trace context's array (index 1
// is the top). Equal keys keep their places, so the order of visits is
// fixed by the order of insertion alone.
class SlabQueue {
public:
    explicit SlabQueue(std::vector<SlabQueueEntry>& storage) : storage_(storage) {
        if (storage_.size() < 64) grow(64);
        q_ = storage_.data();
    }

    bool empty() const { return count_ == 0; }

    void insert(double key, uint32_t ref) {
        ++count_;
        if (count_ >= storage_.size()) grow(storage_.size() * 2);
        size_t i = count_;
        while (i > 1 && key < q_[i / 2].key) {
            q_[i] = q_[i / 2];
            i /= 2;
        }
        q_[i] = {key, ref};
    }

    SlabQueueEntry remove() {
        const SlabQueueEntry top = q_[1];
        const SlabQueueEntry last = q_[count_];
        --count_;
        size_t i = 1;
        for (;;) {
            size_t child = 2 * i;
            if (child > count_) break;
            if (child + 1 <= count_ && q_[child].key >= q_[child + 1].key) ++child;
            if (!(last.key > q_[child].key)) break;
            q_[i] = q_[child];
            i = child;
        }
        if (count_ > 0) q_[i] = last;
        return top;
    }

private:
    void grow(size_t size) {
        try {
            storage_.resize(size);
        } catch (const std::bad_alloc&) {
            out_of_memory("priority queue");
        }
        q_ = storage_.data();
    }

    std::vector<SlabQueueEntry>& storage_;
    SlabQueueEntry* q_ = nullptr;
    size_t count_ = 0;
};

// What a queued member's test will read first, fetched while the queue
// works: its node, or its sphere.
inline void prefetch_member(const BoundingSlabs& slabs, uint32_t ref) {
    const uint32_t index = slab_ref_index(ref);
    switch (slab_ref_kind(ref)) {
        case SlabRefKind::composite:
            __builtin_prefetch(&slabs.nodes[index]);
            __builtin_prefetch(reinterpret_cast<const char*>(&slabs.nodes[index]) + 64);
            __builtin_prefetch(reinterpret_cast<const char*>(&slabs.nodes[index]) + 128);
            break;
        case SlabRefKind::sphere:
            __builtin_prefetch(&slabs.spheres[index]);
            break;
        default:
            break;
    }
}

// The key of a box whose entry distance is not a number (a box or a ray
// with infinite or undefined parts): visited first, as a box the ray starts
// in, since a key that is not a number would break the heap's order and the
// search could stop before boxes that lie nearer.
constexpr double UNKNOWN_ENTRY = -SLAB_HUGE;

// check_and_enqueue of every member of a node, in member order. Per axis
// with a non-zero direction component the ray's interval in the slab is
// [t1, t1 + length / d] (swapped for a negative component); the box is
// entered at the largest near end and left at the smallest far end. An axis
// the ray runs parallel to imposes no limit, but the origin must lie within
// the slab. A box left before 0.00001 lies behind the ray.
#if defined(__SSE2__)

// Two members at a time: the same operations in the same order as one at a
// time (max and min keep the running value when a new end is not a
// number), so the keys are the same to the last bit.
// The entry distances of the members in keys; answers the rejected members,
// one bit each.
inline unsigned member_keys(const SlabNode& node, const SlabRay& r, double* keys) {
    __m128d near[2], far[2];
    unsigned rejected = 0;  // one bit per member
    const __m128d behind = _mm_set1_pd(SLAB_BEHIND_TOLERANCE);
    for (int a = 0; a < 3; ++a) {
        const __m128d o = _mm_set1_pd(r.origin[a]);
        const __m128d inv = _mm_set1_pd(r.inverse[a]);
        for (int h = 0; h < 2; ++h) {
            const __m128d lo = _mm_load_pd(node.lower[a] + 2 * h);
            const __m128d len = _mm_load_pd(node.lengths[a] + 2 * h);
            if (r.nonzero[a]) {
                const __m128d t1 = _mm_mul_pd(_mm_sub_pd(lo, o), inv);
                const __m128d t2 = _mm_add_pd(t1, _mm_mul_pd(len, inv));
                const __m128d n = r.positive[a] ? t1 : t2;
                const __m128d f = r.positive[a] ? t2 : t1;
                rejected |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(f, behind))) << (2 * h);
                if (a == 0) {
                    near[h] = n;
                    far[h] = f;
                } else {
                    near[h] = _mm_max_pd(n, near[h]);
                    far[h] = _mm_min_pd(f, far[h]);
                }
            } else {
                const __m128d outside = _mm_or_pd(_mm_cmplt_pd(o, lo), _mm_cmpgt_pd(o, _mm_add_pd(lo, len)));
                rejected |= static_cast<unsigned>(_mm_movemask_pd(outside)) << (2 * h);
                if (a == 0) {
                    near[h] = _mm_set1_pd(-SLAB_HUGE);
                    far[h] = _mm_set1_pd(SLAB_HUGE);
                }
            }
        }
    }
    const __m128d unknown_key = _mm_set1_pd(UNKNOWN_ENTRY);
    for (int h = 0; h < 2; ++h) {
        rejected |= static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(near[h], far[h]))) << (2 * h);
        const __m128d unknown = _mm_cmpunord_pd(near[h], near[h]);
        _mm_storeu_pd(keys + 2 * h, _mm_or_pd(_mm_andnot_pd(unknown, near[h]), _mm_and_pd(unknown, unknown_key)));
    }
    return rejected;
}

void enqueue_members(const BoundingSlabs& slabs, const SlabNode& node, const SlabRay& r, SlabQueue& queue) {
    alignas(16) double keys[SLAB_MEMBERS];
    const unsigned rejected = member_keys(node, r, keys);
    for (int m = 0; m < node.member_count; ++m) {
        if (!(rejected >> m & 1u)) {
            prefetch_member(slabs, node.member[m]);
            queue.insert(keys[m], node.member[m]);
        }
    }
}

#else

// The ray's interval in one axis's slab of each member box, for a
// direction component of the given sign; the branch on the sign is taken
// once per axis, so the member loop runs straight.
template <bool Positive>
inline void slab_intervals(const double* lo, const double* len, double o, double inv, double* n, double* f) {
    for (int m = 0; m < SLAB_MEMBERS; ++m) {
        const double t1 = (lo[m] - o) * inv;
        const double t2 = t1 + len[m] * inv;
        n[m] = Positive ? t1 : t2;
        f[m] = Positive ? t2 : t1;
    }
}

inline unsigned member_keys(const SlabNode& node, const SlabRay& r, double* keys) {
    double near[SLAB_MEMBERS], far[SLAB_MEMBERS];
    unsigned rejected = 0;  // one bit per member
    for (int a = 0; a < 3; ++a) {
        const double* lo = node.lower[a];
        const double* len = node.lengths[a];
        const double o = r.origin[a];
        if (r.nonzero[a]) {
            double n[SLAB_MEMBERS], f[SLAB_MEMBERS];
            if (r.positive[a])
                slab_intervals<true>(lo, len, o, r.inverse[a], n, f);
            else
                slab_intervals<false>(lo, len, o, r.inverse[a], n, f);
            for (int m = 0; m < SLAB_MEMBERS; ++m) rejected |= unsigned{f[m] < SLAB_BEHIND_TOLERANCE} << m;
            if (a == 0) {
                for (int m = 0; m < SLAB_MEMBERS; ++m) {
                    near[m] = n[m];
                    far[m] = f[m];
                }
            } else {
                for (int m = 0; m < SLAB_MEMBERS; ++m) {
                    near[m] = std::max(near[m], n[m]);
                    far[m] = std::min(far[m], f[m]);
                }
            }
        } else {
            for (int m = 0; m < SLAB_MEMBERS; ++m) rejected |= unsigned{o < lo[m] || o > lo[m] + len[m]} << m;
            if (a == 0) {
                for (int m = 0; m < SLAB_MEMBERS; ++m) {
                    near[m] = -SLAB_HUGE;
                    far[m] = SLAB_HUGE;
                }
            }
        }
    }
    for (int m = 0; m < SLAB_MEMBERS; ++m) {
        rejected |= unsigned{near[m] > far[m]} << m;
        keys[m] = std::isnan(near[m]) ? UNKNOWN_ENTRY : near[m];
    }
    return rejected;
}

void enqueue_members(const BoundingSlabs& slabs, const SlabNode& node, const SlabRay& r, SlabQueue& queue) {
    double keys[SLAB_MEMBERS];
    const unsigned rejected = member_keys(node, r, keys);
    for (int m = 0; m < node.member_count; ++m) {
        if (!(rejected >> m & 1u)) {
            prefetch_member(slabs, node.member[m]);
            queue.insert(keys[m], node.member[m]);
        }
    }
}

#endif

// A node of one member with the given box.
SlabNode single_member(const Vector3& lower, const Vector3& lengths, uint32_t ref) {
    SlabNode single;
    single.member_count = 1;
    single.member[0] = ref;
    for (int a = 0; a < 3; ++a) {
        single.lower[a][0] = component(lower, a);
        single.lengths[a][0] = component(lengths, a);
        for (int m = 1; m < SLAB_MEMBERS; ++m) {
            single.lower[a][m] = SLAB_HUGE;
            single.lengths[a][m] = -2.0 * SLAB_HUGE;
        }
    }
    return single;
}

// check_and_enqueue of one box, for the root.
void enqueue_box(const BoundingSlabs& slabs, const Vector3& lower, const Vector3& lengths, uint32_t ref,
                 const SlabRay& r, SlabQueue& queue) {
    enqueue_members(slabs, single_member(lower, lengths, ref), r, queue);
}

}  // namespace

const SceneObject* slab_leaf_of(const SceneObject& object) {
    if (!(object.type & ObjectFlag::light_source)) return &object;
    const auto* light = dynamic_cast<const LightSource*>(&object);
    return light ? light->looks_like.get() : nullptr;
}

BoundingSlabs build_slabs(const ObjectList& objects) {
    BoundingSlabs tree;
    SlabBuilder builder(tree, objects.size());
    for (const ObjectPtr& object : objects) builder.contribute(*object);
    builder.build();
    return tree;
}

namespace {

// Composites one pass makes of a range: a range of more than four is split
// into its lower half (rounded down) and the rest.
class CompositeCount {
public:
    size_t of(size_t n) {
        if (n <= static_cast<size_t>(SLAB_MEMBERS)) return 1;
        for (const auto& [size, count] : known_)
            if (size == n) return count;
        const size_t count = of(n / 2) + of(n - n / 2);
        known_.push_back({n, count});
        return count;
    }

private:
    // Each halving leaves at most two sizes per level.
    std::vector<std::pair<size_t, size_t>> known_;
};

}  // namespace

unsigned slab_entry_count(size_t leaves) {
    size_t entries = leaves, pass = leaves;
    for (;;) {
        CompositeCount count;
        const size_t made = count.of(pass);
        entries += made;
        if (pass <= static_cast<size_t>(SLAB_MEMBERS)) break;
        pass = made;
    }
    return static_cast<unsigned>(entries);
}

BoundingSlabs build_accelerator(const ObjectList& objects, bool wide_tree) {
    if (!wide_tree) return build_slabs(objects);
    size_t leaves = 0;
    for (const ObjectPtr& object : objects)
        if (slab_leaf_of(*object)) ++leaves;
    // The slab build's reference array holds truncate((n + 1) * 1.8) entries.
    const auto capacity = static_cast<size_t>((static_cast<double>(objects.size()) + 1.0) * 1.8);
    const unsigned entries = slab_entry_count(leaves);
    if (entries > capacity) throw SlabBuildFailure{"Too many primitives\n"};
    BoundingSlabs tree;
    tree.entry_count = entries;
    tree.composite_count = static_cast<unsigned>(entries - leaves);
    tree.wide = build_wide_bvh(objects);
    return tree;
}

SlabRay::SlabRay(const Ray& ray) {
    const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    origin[0] = ray.origin.x;
    origin[1] = ray.origin.y;
    origin[2] = ray.origin.z;
    for (int a = 0; a < 3; ++a) {
        nonzero[a] = d[a] != 0.0;
        inverse[a] = nonzero[a] ? 1.0 / d[a] : 0.0;
        positive[a] = d[a] > 0.0;
    }
}

// One member of enqueue_members, operation for operation: max and min as
// the vector instructions take them (the running value stays when the new
// end is not a number, or equal).
bool slab_box_key(const Vector3& lower, const Vector3& lengths, const SlabRay& r, double& key) {
    const double lo[3] = {lower.x, lower.y, lower.z};
    const double len[3] = {lengths.x, lengths.y, lengths.z};
    double near = -SLAB_HUGE, far = SLAB_HUGE;
    for (int a = 0; a < 3; ++a) {
        if (r.nonzero[a]) {
            const double t1 = (lo[a] - r.origin[a]) * r.inverse[a];
            const double t2 = t1 + len[a] * r.inverse[a];
            const double n = r.positive[a] ? t1 : t2;
            const double f = r.positive[a] ? t2 : t1;
            if (f < SLAB_BEHIND_TOLERANCE) return false;
            if (a == 0) {
                near = n;
                far = f;
            } else {
                near = n > near ? n : near;
                far = f < far ? f : far;
            }
        } else if (r.origin[a] < lo[a] || r.origin[a] > lo[a] + len[a]) {
            return false;
        }
    }
    if (near > far) return false;
    key = std::isnan(near) ? UNKNOWN_ENTRY : near;
    return true;
}

bool slab_intersect(const BoundingSlabs& slabs, const Ray& ray, Intersection& best, const SceneObject** object,
                    TraceContext& ctx) {
    const SlabRay r(ray);
    SlabQueue queue(ctx.slab_queue);
    enqueue_box(slabs, slabs.root_lower, slabs.root_lengths, slabs.root, r, queue);

    bool found = false;
    const SceneObject* hit_object = nullptr;
    while (!queue.empty()) {
        const SlabQueueEntry top = queue.remove();
        if (top.key > best.depth) break;
        const uint32_t index = slab_ref_index(top.ref);
        switch (slab_ref_kind(top.ref)) {
            case SlabRefKind::composite:
                enqueue_members(slabs, slabs.nodes[index], r, queue);
                break;
            case SlabRefKind::sphere: {
                const SphereLeaf& leaf = slabs.spheres[index];
                const SceneObject* const& leaf_object = slabs.sphere_objects[index];
                if (closer_plain_sphere_hit(ray, leaf.center, leaf.radius_squared, leaf_object, best, ctx)) {
                    found = true;
                    hit_object = leaf_object;
                }
                break;
            }
            default: {
                const SceneObject* leaf = slabs.objects[index];
                if (closer_object_hit(*leaf, ray, best, ctx)) {
                    found = true;
                    hit_object = leaf;
                }
                break;
            }
        }
    }
    if (found && object) *object = hit_object;
    return found;
}

// Shadows

void slab_shadow_test(const BoundingSlabs& slabs, int light_index, double distance, const Ray& light_ray,
                      Colour& light_colour, TraceContext& ctx) {
    shadow_walk(
        [&slabs](const Ray& ray, Intersection& hit, const SceneObject** object, TraceContext& c) {
            return slab_intersect(slabs, ray, hit, object, c);
        },
        light_index, distance, light_ray, light_colour, ctx);
}

}  // namespace orv
