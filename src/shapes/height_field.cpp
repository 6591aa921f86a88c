#include "shapes/height_field.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <new>

#include "core/record_allocation.h"
#include "core/run_exit.h"
#include "core/trace_context.h"
#include "platform/host.h"
#include "shapes/sphere.h"  // transform_bbox
#include "texture/image.h"

namespace orv {

namespace {

// Direction components within this distance of zero count as parallel to an axis, both in the box
// test and when slopes are formed.
constexpr double PARALLEL = 1e-5;
constexpr double MIN_DEPTH = 0.001;
constexpr double MAX_DEPTH = 1e7;
constexpr double INF = std::numeric_limits<double>::infinity();

[[noreturn]] void fail_build(const char* message) { end_run_with_error_text(message); }

// A NaN fails both comparisons and gives 0, which the walk treats as no movement along that axis.
int sign_of(double d) { return d > 0.0 ? 1 : (d < 0.0 ? -1 : 0); }

// The slab test of a box in grid space, with the box shape's tolerances.
bool grid_box_hit(const Vector3& lo, const Vector3& hi, const Vector3& p, const Vector3& d, double& t1,
                  double& t2) {
    // Starting at 0 rather than at minus infinity rejects boxes that lie wholly behind the origin,
    // since their far distance is negative.
    double tmin = 0.0;
    double tmax = std::numeric_limits<double>::max();
    const double pc[3] = {p.x, p.y, p.z};
    const double dc[3] = {d.x, d.y, d.z};
    const double lc[3] = {lo.x, lo.y, lo.z};
    const double hc[3] = {hi.x, hi.y, hi.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double v = dc[axis];
        if (v < -PARALLEL || v > PARALLEL) {
            // The sign of the direction decides which face is left last. With lo 1, hi 9, origin
            // -1 and direction 2, far is (9 + 1) / 2 = 5 and near is (1 + 1) / 2 = 1.
            const double far = ((v < 0 ? lc[axis] : hc[axis]) - pc[axis]) / v;
            const double near = ((v < 0 ? hc[axis] : lc[axis]) - pc[axis]) / v;
            if (far < tmin) return false;
            if (far <= tmax) tmax = far;
            // A near face behind the current start changes nothing; a later one moves the start
            // forward, and the box is missed if that passes the nearest exit found so far.
            if (near >= tmin) {
                if (near > tmax) return false;
                tmin = near;
            }
        } else if (pc[axis] < lc[axis] || pc[axis] > hc[axis]) {
            return false;
        }
    }
    auto acceptable = [](double t) { return t >= MIN_DEPTH && t <= MAX_DEPTH; };
    t1 = tmin;
    t2 = tmax;
    // An origin inside the box leaves tmin at 0, below MIN_DEPTH, so t1 takes the exit distance.
    // The caller recognises t1 == t2 and restores a usable start.
    if (!acceptable(t1)) {
        if (!acceptable(t2)) return false;
        t1 = t2;
    } else if (!acceptable(t2)) {
        t2 = t1;
    }
    return true;
}

// Guards the division: a vector too short to have a reliable direction becomes straight up instead
// of producing huge or NaN components.
Vector3 unit_or_up(const Vector3& n) {
    const double len = length(n);
    return len <= 0.00001 ? Vector3(0, 1, 0) : n / len;
}

// The two triangle normals of cell (c, r), in grid space.
Vector3 lower_normal(const HeightFieldGrid& g, int c, int r) {
    // The normal is perpendicular to both edges leaving (c, r). With h00 = 10, h10 = 13 and h01 =
    // 10 it is (-3, 1, 0), and its dot product with the x edge (1, 3, 0) is 0. It is not of unit
    // length, and y is 1, so it points up.
    const double h00 = g.at(r, c), h10 = g.at(r, c + 1), h01 = g.at(r + 1, c);
    return {h00 - h10, 1.0, h00 - h01};
}
Vector3 upper_normal(const HeightFieldGrid& g, int c, int r) {
    // The same construction seen from the opposite corner (c + 1, r + 1), whose edges run back
    // along x and z.
    const double h10 = g.at(r, c + 1), h01 = g.at(r + 1, c), h11 = g.at(r + 1, c + 1);
    return {h01 - h11, 1.0, h10 - h11};
}

void compute_vertex_normals(HeightFieldGrid& g, Host* dots) {
    const int w = g.width;
    const int h = g.height;
    try {
        g.vertex_normals.assign(3 * static_cast<size_t>(w + 1) * (h + 1), 0);
    } catch (const std::bad_alloc&) {
        fail_build("Failed to allocate hf->norm\n");
    }
    const int dot_every = std::max(1, static_cast<int>(g.block_size));
    auto point = [&](int x, int z) { return Vector3(x, g.at(z, x), z); };
    // The four triangles around a sample, as offsets of their other corners.
    static constexpr int AROUND[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    for (int i = 0; i <= h; ++i) {
        if (dots && i % dot_every == 0) dots->write_stderr(".");
        for (int j = 0; j <= w; ++j) {
            Vector3 n;
            bool found = false;
            for (const auto& t : AROUND) {
                const int x2 = j + t[0], z2 = i + t[1], x3 = j + t[2], z3 = i + t[3];
                if (x2 < 0 || x2 > w || z2 < 0 || z2 > h || x3 < 0 || x3 > w || z3 < 0 || z3 > h) continue;
                const Vector3 p1 = point(j, i);
                Vector3 tn = unit_or_up(cross(point(x3, z3) - p1, point(x2, z2) - p1));
                if (tn.y < 0) tn = -tn;
                n += tn;
                found = true;
            }
            if (!found) {
                char text[80];
                std::snprintf(text, sizeof text, "Failed to find any normals at: (%d, %d)\n", i, j);
                fail_build(text);
            }
            n = unit_or_up(n);
            int16_t* out = &g.vertex_normals[3 * (static_cast<size_t>(i) * (w + 1) + j)];
            out[0] = static_cast<int16_t>(std::trunc(n.x * 32767.0));
            out[1] = static_cast<int16_t>(std::trunc(n.y * 32767.0));
            out[2] = static_cast<int16_t>(std::trunc(n.z * 32767.0));
        }
    }
}

// Maps 0..1 onto 0..1 with zero slope at both ends, so the blend of vertex normals has no crease
// at cell borders. For example 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
double smooth_weight(double t) { return t <= 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t); }

// One ray's walk over the grid. Everything here lives on the caller's stack.
class GridWalk {
public:
    GridWalk(const HeightField& field, const Ray& world, const Vector3& p, const Vector3& d, double t1, double t2,
             IStack& stack, TraceContext& ctx)
        : field_(field), g_(*field.grid), world_(world), p_(p), d_(d), t1_(t1), t2_(t2), stack_(stack), ctx_(ctx) {
        all_hits_ = static_cast<bool>(field.type & ObjectFlag::in_csg);
        // Slopes; a component of 1e-5 or less stands in as 1e-5.
        const bool dx_ok = std::fabs(d.x) > PARALLEL;
        const bool dz_ok = std::fabs(d.z) > PARALLEL;
        dzdx_ = dx_ok ? d.z / d.x : d.z * 1e5;
        dydx_ = dx_ok ? d.y / d.x : d.y * 1e5;
        dxdz_ = dz_ok ? d.x / d.z : d.x * 1e5;
        dydz_ = dz_ok ? d.y / d.z : d.y * 1e5;
        step_x_ = sign_of(d.x);
        step_z_ = sign_of(d.z);
        x_major_ = std::fabs(d.x) >= std::fabs(d.z);
        dy_step_ = x_major_ ? step_x_ * dydx_ : step_z_ * dydz_;
        // A ray that hardly moves across the grid: its height window must
        // span the whole piece walked, or a ray straight down finds nothing.
        vertical_ = std::max(std::fabs(d.x), std::fabs(d.z)) <= PARALLEL;
    }

    bool walk_blocks(const Vector3& a, const Vector3& b);

private:
    bool walk_cells(int bx, int bz, const Vector3& from, const Vector3& to);
    bool intersect_cell(int c, int r, double ylo, double yhi);
    bool push_hit(double t, const Vector3& grid_normal);

    const HeightField& field_;
    const HeightFieldGrid& g_;
    const Ray& world_;
    Vector3 p_, d_;
    // Depths between which a triangle hit counts; they come from the clip against the grid box, so
    // hits below the water level are dropped too.
    double t1_, t2_;
    IStack& stack_;
    TraceContext& ctx_;
    bool all_hits_;
    double dzdx_, dydx_, dxdz_, dydz_, dy_step_;
    int step_x_, step_z_;
    bool x_major_, vertical_;
};

bool GridWalk::walk_blocks(const Vector3& entry, const Vector3& exit) {
    // Far from the grid's own scale (a field scaled by 1e-154, say) the
    // entry and exit points carry rounding errors larger than the grid: they
    // are kept on it, and points that are no numbers find nothing.
    if (!std::isfinite(entry.x + entry.z + exit.x + exit.z)) return false;
    auto on_grid = [this](Vector3 v) {
        v.x = std::clamp(v.x, 0.0, static_cast<double>(g_.width));
        v.z = std::clamp(v.z, 0.0, static_cast<double>(g_.height));
        return v;
    };
    const Vector3 a = on_grid(entry), b = on_grid(exit);
    const double s = g_.block_size;
    // A point exactly on a block boundary belongs to the block the ray is moving into on entry,
    // and to the one it is leaving on exit. With s = 4 and v = 8, entry gives block 2 going up and
    // 1 going down, while exit gives 1 going up and 2 going down.
    auto entry_block = [s](double v, int step) { return static_cast<long>(step < 0 ? std::ceil(v / s) - 1 : std::floor(v / s)); };
    auto exit_block = [s](double v, int step) { return static_cast<long>(step < 0 ? std::floor(v / s) : std::ceil(v / s) - 1); };
    long bx = entry_block(a.x, step_x_), bz = entry_block(a.z, step_z_);
    long ex = exit_block(b.x, step_x_), ez = exit_block(b.z, step_z_);
    // An axis the ray does not move along (or whose exit rounds behind the
    // entry) has no boundary to cross.
    if ((ex - bx) * step_x_ <= 0) ex = bx;
    if ((ez - bz) * step_z_ <= 0) ez = bz;
    // The number of boundaries is fixed before the loop, so rounding in the distances can change
    // the order of blocks but cannot make the walk endless.
    const long crossings = std::labs(ex - bx) + std::labs(ez - bz);

    // Distances to the next boundaries, measured along the major axis.
    const double major_d = std::fabs(x_major_ ? d_.x : d_.z);
    // An axis without movement gets an infinite distance, so its boundary is never the nearer one.
    auto boundary_distance = [s](double from, long block, int step) {
        if (step == 0) return INF;
        return step > 0 ? (block + 1) * s - from : from - block * s;
    };
    // Distances along the minor axis are converted into travel along the major axis so that the
    // two can be compared. For a direction with x = 4 and z = 1, one unit of z costs 4 units of x.
    double to_major_units_x = 1.0, to_major_units_z = 1.0;
    if (x_major_)
        to_major_units_z = step_z_ ? std::fabs(d_.x / d_.z) : INF;
    else
        to_major_units_x = step_x_ ? std::fabs(d_.z / d_.x) : INF;
    double next_x = boundary_distance(a.x, bx, step_x_) * to_major_units_x;
    double next_z = boundary_distance(a.z, bz, step_z_) * to_major_units_z;
    const double inc_x = s * to_major_units_x, inc_z = s * to_major_units_z;

    bool hit = false;
    Vector3 from = a;
    for (long k = 0; k < crossings; ++k) {
        // When the ray passes through a block corner both distances are equal, and the major axis
        // is stepped first.
        const bool cross_x = x_major_ ? next_x <= next_z : next_x < next_z;
        const double dist = cross_x ? next_x : next_z;
        // Measured from the entry point a, not from the previous crossing, so errors in the
        // intermediate points do not build up.
        const Vector3 c = a + d_ * (dist / major_d);
        if (walk_cells(static_cast<int>(bx), static_cast<int>(bz), from, c)) {
            hit = true;
            // Blocks are visited in order along the ray, so outside a CSG nothing further on needs
            // testing.
            if (!all_hits_) return true;
        }
        from = c;
        if (cross_x) {
            bx += step_x_;
            next_x += inc_x;
        } else {
            bz += step_z_;
            next_z += inc_z;
        }
    }
    // The last stretch ends at the exit point instead of a boundary. It is also the only call when
    // the ray stays within one block.
    if (walk_cells(static_cast<int>(bx), static_cast<int>(bz), from, b)) hit = true;
    return hit;
}

bool GridWalk::walk_cells(int bx, int bz, const Vector3& from, const Vector3& to) {
    // Rounding at the grid's edge can yield an index just outside the block table, so it is
    // clamped before the lookup.
    const HeightBlock& block =
        g_.block(std::clamp(bx, 0, g_.block_columns - 1), std::clamp(bz, 0, g_.block_rows - 1));
    // Skips the block when the ray stays above its highest or below its lowest sample: going from
    // height 900 to 700 over a block whose maximum is 650 tests no cell.
    if (std::min(from.y, to.y) > block.max || std::max(from.y, to.y) < block.min) return false;

    // From here on the code speaks of major and minor axes, so one loop serves rays along x and
    // along z; the cell lambda turns the pair back into column and row.
    const int s_major = x_major_ ? step_x_ : step_z_;
    const int s_minor = x_major_ ? step_z_ : step_x_;
    const double f_major = x_major_ ? from.x : from.z;
    const double t_major = x_major_ ? to.x : to.z;
    const double f_minor = x_major_ ? from.z : from.x;
    const double minor_slope = x_major_ ? dzdx_ : dxdz_;
    const double y_slope = x_major_ ? dydx_ : dydz_;

    double f;
    long first, last;
    if (s_major >= 0) {
        // f is the offset back to the grid line at or behind the starting point, so the loop can
        // advance in whole cells. Going up from 3.4 to 7.0, f is -0.4 and the cells are 3 to 6.
        f = std::floor(f_major) - f_major;
        first = static_cast<long>(std::floor(f_major));
        last = static_cast<long>(std::ceil(t_major)) - 1;
    } else {
        // Going down, the line behind the ray is the higher one: from 3.4 to 1.0, f is 0.6 and the
        // cells are 3, 2, 1.
        f = std::ceil(f_major) - f_major;
        first = static_cast<long>(std::ceil(f_major)) - 1;
        last = static_cast<long>(std::floor(t_major));
    }
    if (s_major == 0 || (last - first) * s_major < 0) last = first;
    // Never more lines than the grid has, whatever the arithmetic gave.
    const long steps = std::min<long>(std::labs(last - first) + 1, std::max(g_.width, g_.height) + 2L);

    // Height and minor coordinate are extrapolated back to that grid line, so each later step
    // covers exactly one cell width.
    const double y0 = from.y + y_slope * f;
    const double m0 = f_minor + minor_slope * f;
    long line;
    double e;
    if (s_minor >= 0) {
        line = static_cast<long>(std::trunc(f_minor));
        e = m0 - (std::floor(f_minor) + 1.0);
    } else {
        line = static_cast<long>(std::ceil(f_minor)) - 1;
        e = (std::ceil(f_minor) - 1.0) - m0;
    }

    double ylo, yhi, dy;
    if (vertical_) {
        ylo = std::min(from.y, to.y);
        yhi = std::max(from.y, to.y);
        dy = 0.0;
    } else {
        // The window holds the heights the ray takes over one major step. With y0 = 100 and a step
        // of -5 it is 95..100, then 90..95.
        ylo = std::min(y0, y0 + dy_step_);
        yhi = std::max(y0, y0 + dy_step_);
        dy = dy_step_;
    }
    const double e_step = std::fabs(minor_slope);

    bool hit = false;
    long major = first;
    // Captures the height window by reference, so each call sees the values for the current major
    // step.
    auto cell = [&](long maj, long min) {
        const long c = x_major_ ? maj : min;
        const long r = x_major_ ? min : maj;
        return intersect_cell(static_cast<int>(c), static_cast<int>(r), ylo, yhi);
    };
    for (long k = 0; k < steps; ++k) {
        if (cell(major, line)) {
            hit = true;
            if (!all_hits_) return true;
        }
        e += e_step;
        // The ray enters the neighbouring line before this major step ends, so that cell is tested
        // too, with the same height window. Without it, hits near the crossing would be missed.
        if (e > 0.0) {
            line += s_minor;
            if (cell(major, line)) {
                hit = true;
                if (!all_hits_) return true;
            }
            // Re-bases the distance on the following grid line. One subtraction is enough because
            // e_step is at most 1.
            e -= 1.0;
        }
        major += s_major;
        ylo += dy;
        yhi += dy;
    }
    return hit;
}

bool GridWalk::intersect_cell(int c, int r, double ylo, double yhi) {
    // Near the border the minor step can leave the grid; such cells have no four samples to read.
    if (c < 0 || r < 0 || c >= g_.width || r >= g_.height) return false;
    const double h00 = g_.at(r, c), h10 = g_.at(r, c + 1), h01 = g_.at(r + 1, c), h11 = g_.at(r + 1, c + 1);
    bool hit = false;

    // A cheap overlap test of the ray's height window with the triangle's height range, made
    // before any plane is solved.
    auto reachable = [&](double a, double b, double cc) {
        return ylo <= std::max({a, b, cc}) && std::min({a, b, cc}) <= yhi;
    };
    // Solves dot(n, p + t d) = dot(n, corner) for t. A nearly zero denominator means the ray runs
    // along the triangle's plane and is not counted as a hit.
    auto depth_to = [&](const Vector3& n, const Vector3& corner, double& t) {
        const double den = dot(n, d_);
        if (std::fabs(den) <= 1e-5) return false;
        t = (dot(n, corner) - dot(n, p_)) / den;
        return t >= t1_ && t <= t2_;
    };

    if (reachable(h00, h10, h01)) {
        const Vector3 n(h00 - h10, 1.0, h00 - h01);
        double t;
        if (depth_to(n, Vector3(c, h00, r), t)) {
            // u and v are the position within the cell, measured from (c, r). The lower triangle
            // is where u + v is at most 1: (0.3, 0.5) lies in it, (0.7, 0.6) does not.
            const double u = p_.x + t * d_.x - c;
            const double v = p_.z + t * d_.z - r;
            // The small margins let neighbouring triangles overlap, so a ray through a shared edge
            // is not lost to rounding. push_hit comes last because it records the hit; if the
            // point is clipped away it returns false and the walk goes on.
            if (u >= -0.0001 && v >= -0.0001 && u + v <= 1.0001 && push_hit(t, n)) hit = true;
        }
    }
    if (reachable(h10, h01, h11)) {
        const Vector3 n(h01 - h11, 1.0, h10 - h11);
        double t;
        if (depth_to(n, Vector3(c + 1, h11, r + 1), t)) {
            const double u = p_.x + t * d_.x - c;
            const double v = p_.z + t * d_.z - r;
            // The lower bound 0.9999 overlaps the other triangle's 1.0001, so a point on the
            // diagonal can be accepted by both tests.
            if (u <= 1.0001 && v <= 1.0001 && u + v > 0.9999 && push_hit(t, n)) hit = true;
        }
    }
    return hit;
}

// A flat field's hit carries its triangle's normal, so shading need not
// guess the triangle back from the point.
bool GridWalk::push_hit(double t, const Vector3& grid_normal) {
    // The depth was found on the grid-space ray but is applied to the world ray. This needs the
    // grid-space direction to be the transformed one without normalising, so that t means the same
    // on both.
    const Vector3 point = world_.origin + world_.direction * t;
    if (!point_in_clips(point, field_.clip.get(), ctx_)) return false;
    Intersection& hit = stack_.next();
    hit.depth = t;
    hit.point = point;
    hit.object = &field_;
    // Cleared first, so a smooth field, or a normal of zero length, leaves the hit without a
    // stored normal.
    hit.normal_valid = 0;
    if (!field_.smooth) {
        const Vector3 n = field_.trans ? transform_normal_vector(grid_normal, *field_.trans) : grid_normal;
        const double len = length(n);
        if (len > 0.0) {
            hit.stored_normal = n / len;
            hit.normal_valid = 1;
        }
    }
    stack_.push_intersection();
    ++ctx_.stats.height_field.succeeded;
    return true;
}

}  // namespace

std::shared_ptr<const HeightFieldGrid> build_height_field_grid(int width, int height, const HeightSample& sample,
                                                               bool smooth, const std::function<void()>& samples_read,
                                                               Host* dots) {
    auto g = std::make_shared<HeightFieldGrid>();
    g->width = std::max(width, 0);
    g->height = std::max(height, 0);
    g->block_size = std::ceil(std::sqrt(static_cast<double>(std::max(g->width, g->height) + 1)));
    g->inverse_block_size = 1.0 / g->block_size;
    g->block_columns = static_cast<int>(std::ceil((g->width + 1) / g->block_size));
    g->block_rows = static_cast<int>(std::ceil((g->height + 1) / g->block_size));
    const size_t row = static_cast<size_t>(g->width) + 1;
    try {
        g->blocks.assign(static_cast<size_t>(g->block_columns) * g->block_rows, HeightBlock{});
        g->map.resize(row * (g->height + 1));
    } catch (const std::bad_alloc&) {
        fail_build("Cannot allocate memory for height field\n");
    }
    if (g->width > 0 && g->height > 0)
        for (int z = 0; z <= g->height; ++z)
            for (int x = 0; x <= g->width; ++x)
                g->map[z * row + x] = sample(std::min(x, g->width - 1), std::min(z, g->height - 1));

    // Each block's range covers its boundary samples, shared with the
    // neighbouring blocks.
    const int n = static_cast<int>(g->block_size);
    for (int bx = 0; bx < g->block_columns; ++bx)
        for (int bz = 0; bz < g->block_rows; ++bz) {
            HeightBlock& b = g->blocks[static_cast<size_t>(bx) * g->block_rows + bz];
            for (int z = bz * n; z <= std::min(bz * n + n, g->height); ++z)
                for (int x = bx * n; x <= std::min(bx * n + n, g->width); ++x) {
                    const uint16_t h = g->map[z * row + x];
                    b.min = std::min(b.min, h);
                    b.max = std::max(b.max, h);
                }
        }
    if (samples_read) samples_read();
    if (smooth) compute_vertex_normals(*g, dots);
    return g;
}

uint16_t picture_height(const Image& image, int x, int z) {
    // PNG grey and 16-bit pictures carry their samples at full depth.
    if (!image.height_plane.empty()) return image.height_plane[image.pixel_index(x, image.height - 1 - z)];
    const unsigned char* row = image.row(image.height - 1 - z);
    switch (image.file_type) {
    case PictureType::pot:
        return static_cast<uint16_t>(row[x] * 256 + row[x + image.width / 2]);
    case PictureType::tga:
    case PictureType::png:
        if (!image.has_palette()) return static_cast<uint16_t>(row[x] * 256 + row[image.width + x]);
        [[fallthrough]];
    default:
        return static_cast<uint16_t>(row[x] * 256);
    }
}

void build_height_field(HeightField& field, Image& image, Host* dots) {
    const int width = image.file_type == PictureType::pot ? image.width / 2 : image.width;
    const int height = image.pixels ? image.height : 0;
    const HeightSample sample = [&image](int x, int z) { return picture_height(image, x, z); };
    field.set_grid(build_height_field_grid(width, height, sample, field.smooth != 0,
                                           [&image] {
                                               image.pixels.reset();
                                               image.height_plane = {};
                                               image.filter_plane = {};
                                           },
                                           dots));
}

// HeightField Public Methods

HeightField::HeightField()
    : SceneObject(ObjectFlag::water_level_allowed | ObjectFlag::smooth_allowed), trans(create_transform()) {}

std::unique_ptr<HeightField> create_height_field() { return allocate_record<HeightField>("height field"); }

void HeightField::set_grid_space(double x_extent, double z_extent) {
    box_lower = Vector3(1.0, box_lower.y, 1.0);
    box_upper = Vector3(x_extent - 2.0, 65536.0, z_extent - 2.0);
    // A picture too small for a single cell keeps a finite transform; its
    // box is empty.
    *trans *= scaling_transform(Vector3(1.0 / std::max(x_extent, 1.0), 1.0 / 65536.0, 1.0 / std::max(z_extent, 1.0)));
    update_object_box();
}

// The object's box stays as the grid space and the modifiers left it
// (a "bounded_by" object's box included).
void HeightField::set_grid(std::shared_ptr<const HeightFieldGrid> g) { grid = std::move(g); }

void HeightField::set_water_level(double level) {
    // The level is in grid heights, so the field's transform does not change its meaning; only the
    // world box has to be recomputed.
    box_lower.y = level;
    update_object_box();
}

// The world box of the grid box; an empty grid box leaves the unbounded box.
void HeightField::update_object_box() {
    if (box_upper.x < box_lower.x || box_upper.y < box_lower.y || box_upper.z < box_lower.z) {
        bbox_lower = UNBOUNDED_LOWER;
        bbox_lengths = UNBOUNDED_LENGTHS;
        return;
    }
    // The box is kept as a lower corner and lengths, first in grid space, and is then carried
    // through the transform in place.
    bbox_lower = box_lower;
    bbox_lengths = box_upper - box_lower;
    transform_bbox(bbox_lower, bbox_lengths, *trans);
}

bool HeightField::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    ++ctx.stats.height_field.tests;
    if (!grid || grid->width < 1 || grid->height < 1) return false;
    const Vector3 p = inverse_transform_point(ray.origin, *trans);
    const Vector3 d = inverse_transform_direction(ray.direction, *trans);

    ++ctx.stats.height_field_box.tests;
    double t1, t2;
    if (!grid_box_hit(box_lower, box_upper, p, d, t1, t2)) return false;
    ++ctx.stats.height_field_box.succeeded;
    // Equal distances come from an origin inside the box: with its exit at 7, the search then
    // covers 0.001 to 7 instead of the single depth 7.
    if (t1 == t2) t1 = MIN_DEPTH;

    GridWalk walk(*this, ray, p, d, t1, t2, stack, ctx);
    return walk.walk_blocks(p + d * t1, p + d * t2);
}

bool HeightField::inside(const Vector3& point, TraceContext&) const {
    // The answer for a point within the solid; returning it or its negation applies the inversion
    // in one place.
    const bool in = !inverted;
    if (!grid || grid->width < 1 || grid->height < 1) return !in;
    const Vector3 p = inverse_transform_point(point, *trans);
    // Written so that a point that is no number is outside.
    if (!(p.x >= 0 && p.x < box_upper.x && p.z >= 0 && p.z < box_upper.z) || p.y >= box_upper.y) return !in;
    // There is no lower limit: below the water level, within the x and z bounds, everything counts
    // as solid.
    if (p.y < box_lower.y) return in;

    const HeightFieldGrid& g = *grid;
    const double water = box_lower.y;
    // Lifts samples to at least the water level, so the surface tested is flat where the terrain
    // lies lower. The clamping covers the neighbour index one beyond the last sample.
    auto raised = [&](long x, long z) {
        x = std::clamp<long>(x, 0, g.width);
        z = std::clamp<long>(z, 0, g.height);
        return std::max<double>(g.at(static_cast<int>(z), static_cast<int>(x)), water);
    };
    const double fx = p.x - std::floor(p.x), fz = p.z - std::floor(p.z);
    Vector3 n, corner;
    // Both fractions are below 1, so a sum of 1 or more means neither is zero, and the ceilings
    // really are the far corner of the cell.
    if (fx + fz >= 1.0) {
        const long cx = static_cast<long>(std::ceil(p.x)), cz = static_cast<long>(std::ceil(p.z));
        const double w = raised(cx, cz), a = raised(cx - 1, cz), b = raised(cx, cz - 1);
        n = Vector3(a - w, 1.0, b - w);
        corner = Vector3(static_cast<double>(cx), w, static_cast<double>(cz));
    } else {
        const long tx = static_cast<long>(std::trunc(p.x)), tz = static_cast<long>(std::trunc(p.z));
        const double u = raised(tx, tz), v = raised(tx + 1, tz), w = raised(tx, tz + 1);
        n = Vector3(u - v, 1.0, u - w);
        corner = Vector3(static_cast<double>(tx), u, static_cast<double>(tz));
    }
    // Since n.y is 1, this asks whether the point lies below the triangle's plane. A point exactly
    // on the surface is not inside.
    return dot(p, n) < dot(n, corner) ? in : !in;
}

Vector3 HeightField::normal(const Vector3& point, TraceContext&) const {
    if (!grid || grid->width < 1 || grid->height < 1) return {0, 1, 0};
    const HeightFieldGrid& g = *grid;
    const Vector3 p = inverse_transform_point(point, *trans);
    // The cell under the point, kept to the grid before it becomes an int
    // (a point of a field scaled far out of range may be anywhere, or NaN).
    auto cell_of = [](double v, int cells) { return !(v > 0.0) ? 0 : v >= cells - 1 ? cells - 1 : static_cast<int>(v); };
    const int c = cell_of(p.x, g.width);
    const int r = cell_of(p.z, g.height);
    // Points slightly off the grid are pulled to the cell's edge, which keeps the blend weights
    // within 0..1.
    const double fu = std::clamp(p.x - c, 0.0, 1.0);
    const double fv = std::clamp(p.z - r, 0.0, 1.0);
    Vector3 n;
    // Also checks that the normals exist, so a field marked smooth after its grid was built falls
    // back to the triangle normals.
    if (smooth && !g.vertex_normals.empty()) {
        // The four weights add up to 1. At fu = 0.25 and fv = 0 they are 0.875 for sample (r, c),
        // 0.125 for (r, c + 1) and 0 for the other two.
        const double su = smooth_weight(fu), sv = smooth_weight(fv);
        n = g.vertex_normal(r, c) * ((1 - su) * (1 - sv)) + g.vertex_normal(r, c + 1) * (su * (1 - sv)) +
            g.vertex_normal(r + 1, c) * ((1 - su) * sv) + g.vertex_normal(r + 1, c + 1) * (su * sv);
    } else {
        n = fu + fv > 1.0 ? upper_normal(g, c, r) : lower_normal(g, c, r);
    }
    n = transform_normal_vector(n, *trans);
    // Needed in both branches: neither the scaled vertex normals nor the triangle normals are of
    // unit length, and the transform changes lengths as well.
    const double len = length(n);
    return len > 0.0 ? n / len : Vector3(0, 1, 0);
}

ObjectPtr HeightField::copy() const {
    // The copy starts with its own transform, which is then overwritten by value, so moving one
    // field leaves the other in place. Members of the SceneObject part are not carried over here.
    std::unique_ptr<HeightField> h = create_height_field();
    *h->trans = *trans;
    h->box_lower = box_lower;
    h->box_upper = box_upper;
    h->grid = grid;
    h->inverted = inverted;
    h->smooth = smooth;
    return h;
}

void HeightField::transform(const Transform& t) {
    *trans *= t;
    update_object_box();
}

// Toggles, so inverting twice restores the field; inside() reads the flag.
void HeightField::invert() { inverted = inverted ? 0 : 1; }

}  // namespace orv
