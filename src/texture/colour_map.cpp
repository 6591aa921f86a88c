#include "texture/colour_map.h"

#include <cmath>
#include <initializer_list>

#include "texture/pigment.h"
#include "core/record_allocation.h"

namespace orv {

namespace {

ColourMapPtr make_builtin(std::initializer_list<ColourMapEntry> entries) {
    auto map = std::make_shared<ColourMap>();
    map->entries.assign(entries);
    return map;
}

// The built-in maps, built once for the process and shared read-only by every
// run; the pointers held here keep them alive, so they are never released.
struct BuiltinMaps {
    ColourMapPtr grey = make_builtin({{0.0, {0, 0, 0, 0}}, {1.0, {1, 1, 1, 0}}});
    // Pairs of equal values bound flat bands: 0.39 lies below the first entry and gives white, 0.4
    // passes both entries at 0.4 and gives green, and from 0.8 on the last entry gives red.
    ColourMapPtr bozo = make_builtin({{0.4, {1, 1, 1, 0}},
                                      {0.4, {0, 1, 0, 0}},
                                      {0.6, {0, 1, 0, 0}},
                                      {0.6, {0, 0, 1, 0}},
                                      {0.8, {0, 0, 1, 0}},
                                      {0.8, {1, 0, 0, 0}}});
    ColourMapPtr wood = make_builtin({{0.6, {0.666, 0.312, 0.2, 0}}, {0.6, {0.4, 0.1333, 0.066, 0}}});
    ColourMapPtr mandel = make_builtin({{0.001, {0, 0, 0, 0}},
                                        {0.001, {0, 1, 1, 0}},
                                        {0.012, {1, 1, 0, 0}},
                                        {0.015, {1, 0, 1, 0}},
                                        {0.1, {0, 1, 1, 0}}});
    ColourMapPtr agate = make_builtin({{0.0, {1, 1, 1, 0}},
                                       {0.5, {0.95, 0.75, 0.5, 0}},
                                       {0.5, {0.9, 0.7, 0.5, 0}},
                                       {0.6, {0.9, 0.7, 0.4, 0}},
                                       {0.6, {1, 0.7, 0.4, 0}},
                                       {1.0, {0.6, 0.3, 0, 0}}});
    // The first and last colours match, so the pattern closes without a seam where the value
    // wraps.
    ColourMapPtr radial = make_builtin(
        {{0.0, {0, 1, 1, 0}}, {0.333, {1, 1, 0, 0}}, {0.666, {1, 0, 1, 0}}, {1.0, {0, 1, 1, 0}}});
    ColourMapPtr marble =
        make_builtin({{0.0, {0.9, 0.8, 0.8, 0}}, {0.9, {0.9, 0.08, 0.08, 0}}, {0.9, {0, 0, 0, 0}}});
};

const BuiltinMaps& builtin_maps() {
    static const BuiltinMaps maps;
    return maps;
}

}  // namespace

ColourMapPtr create_colour_map() {
    try {
        return std::make_shared<ColourMap>();
    } catch (const std::bad_alloc&) {
        // Nothing is returned after this call, so the function relies on it not coming back.
        out_of_memory("colour map");
    }
}

std::vector<ColourMapEntry> copy_colour_map_entries(const ColourMapEntry* entries, int n) {
    if (!entries || n <= 0) return {};
    try {
        return std::vector<ColourMapEntry>(entries, entries + n);
    } catch (const std::bad_alloc&) {
        out_of_memory("colour map entry");
    }
}

ColourMapPtr builtin_colour_map(BuiltinMap which) {
    const BuiltinMaps& maps = builtin_maps();
    switch (which) {
        case BuiltinMap::grey: return maps.grey;
        case BuiltinMap::bozo: return maps.bozo;
        case BuiltinMap::marble: return maps.marble;
        case BuiltinMap::wood: return maps.wood;
        case BuiltinMap::agate: return maps.agate;
        case BuiltinMap::mandel: return maps.mandel;
        case BuiltinMap::radial: return maps.radial;
        case BuiltinMap::none: break;
    }
    return nullptr;
}

Colour colour_map_lookup(const Pigment& pigment, double value) {
    const ColourMap* map = pigment.colour_map.get();
    if (!map || map->entries.empty()) return Colour();
    const std::vector<ColourMapEntry>& e = map->entries;

    // The period is a little longer than 1 so that a value of exactly 1 keeps
    // the last colour instead of wrapping to the first.
    double v = std::fmod(value * pigment.frequency + pigment.phase, 1.00001);
    // fmod keeps the sign of its first operand, so a negative value is lifted into the period
    // here: -0.25 becomes 0.75.
    if (v < 0.0) v -= std::floor(v);

    // Besides holding the last colour, this return ensures that the scan below finds an entry
    // above v, so e[i] exists.
    if (v >= e.back().value) return e.back().colour;

    // First entry above v; a value that is not a number stops at the first.
    size_t i = 0;
    while (i < e.size() && e[i].value <= v) ++i;
    if (i == 0) return e[0].colour;

    // Here p.value <= v < q.value, so the divisor is above zero even beside duplicate values. In
    // the radial map, v = 0.5 falls between 0.333 and 0.666 and gives t = 0.167 / 0.333, about
    // 0.5.
    const ColourMapEntry& p = e[i - 1];
    const ColourMapEntry& q = e[i];
    double t = (v - p.value) / (q.value - p.value);
    return lerp(p.colour, q.colour, t);
}

}  // namespace orv
