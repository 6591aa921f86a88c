#pragma once
// Colour maps: the ordered (value, colour) entries through which pattern
// values become colours, and the short colour lists of checker and hexagon.
// Maps are shared by every pigment that uses them; the std::shared_ptr that
// holds a map is its reference count. The built-in maps of the patterns live
// for the whole process and are never released.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/colour.h"

namespace orv {

struct Pigment;

struct ColourMapEntry {
    double value = 0.0;
    Colour colour;
};

struct ColourMap {
    // Ordered by non-decreasing value; two equal values in a row make a
    // sharp edge. A colour list of checker or hexagon has entry i at value i.
    std::vector<ColourMapEntry> entries;

    int count() const { return static_cast<int>(entries.size()); }
};

using ColourMapPtr = std::shared_ptr<ColourMap>;

// An empty map (no entries).
ColourMapPtr create_colour_map();
// A copy of the first n entries; empty for none.
std::vector<ColourMapEntry> copy_colour_map_entries(const ColourMapEntry* entries, int n);

// The same map with one more sharer; none stays none. A holder drops its
// share by resetting its pointer; the last share frees the map.
inline ColourMapPtr copy_colour_map(const ColourMapPtr& map) { return map; }

// The built-in maps patterns get when they have none after parsing; which
// pattern gets which is its row of the pattern table
// (texture/pigment_patterns.h).
enum class BuiltinMap : uint8_t { none, grey, bozo, marble, wood, agate, mandel, radial };

// The built-in map; none for BuiltinMap::none.
ColourMapPtr builtin_colour_map(BuiltinMap which);
enum class PigmentType : int;  // texture/pigment.h
// The built-in map of a pattern code (texture/pigment_patterns.cpp), or none.
ColourMapPtr builtin_colour_map(PigmentType pigment_type);

// The pigment's colour-map colour at a pattern value, after its frequency
// and phase. The pigment must have a map with at least one entry.
Colour colour_map_lookup(const Pigment& pigment, double value);

}  // namespace orv
