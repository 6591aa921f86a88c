// The structure-aware scene generator: the fuzz input is read as a stream
// of choices, and each choice picks the next piece of a scene that parses.
// Byte-level mutation of scene text mostly stops at the first parse error;
// scenes written this way reach the shapes, solvers, textures, lights and
// shading with hostile numbers (0, denormals, 1e308, infinities, NaN,
// negative sizes) in every place a number goes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "entries/fuzz_entries.h"
#include "texture/normal.h"
#include "texture/pigment.h"

namespace orv::fuzz {
namespace {

// The shapes the scene language has; those whose code is not in this tree
// yet are left out, so that scenes do not stop at an unknown keyword.
#if __has_include("shapes/plane.h")
constexpr bool HAVE_PLANE = true;
#else
// When a shape is false here, its case in shape_head breaks out of the switch and the loop there
// draws another shape.
constexpr bool HAVE_PLANE = false;
#endif
#if __has_include("shapes/box.h")
constexpr bool HAVE_BOX = true;
#else
constexpr bool HAVE_BOX = false;
#endif
#if __has_include("shapes/quadric.h")
constexpr bool HAVE_QUADRIC = true;
#else
constexpr bool HAVE_QUADRIC = false;
#endif
#if __has_include("shapes/cone.h")
constexpr bool HAVE_CONE = true;
#else
constexpr bool HAVE_CONE = false;
#endif
#if __has_include("shapes/disc.h")
constexpr bool HAVE_DISC = true;
#else
constexpr bool HAVE_DISC = false;
#endif
#if __has_include("shapes/triangle.h")
constexpr bool HAVE_TRIANGLE = true;
#else
constexpr bool HAVE_TRIANGLE = false;
#endif
#if __has_include("shapes/bicubic_patch.h") || __has_include("shapes/patch.h")
constexpr bool HAVE_PATCH = true;
#else
constexpr bool HAVE_PATCH = false;
#endif
#if __has_include("shapes/height_field.h")
constexpr bool HAVE_HEIGHT_FIELD = true;
#else
constexpr bool HAVE_HEIGHT_FIELD = false;
#endif

#if __has_include("imagefiles/png_reader.h")
constexpr bool HAVE_PNG = true;
#else
// picture() then writes the GIF in place of the PNG, so the draw still names a picture.
constexpr bool HAVE_PNG = false;
#endif

// The input as choices; once it runs out every choice is 0, which always
// picks the shortest way to finish the scene.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The position stops at size_, so reading past the end is allowed any number of times and
    // needs no check by the caller.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Uses one byte, or none when n is 0. One byte also means the result is at most 255, however
    // large n is.
    uint32_t below(uint32_t n) { return n ? byte() % n : 0; }
    // True one time in `in`; never once the input has run out.
    bool chance(uint32_t in) { return in > 1 ? below(in) == in - 1 : done() ? false : (byte(), true); }
    bool done() const { return at_ >= size_; }
    // How far a scene may grow: shrinks as it grows so that it ends.
    int budget = 200;

private:
    // Borrowed, not copied: the input has to outlive this object.
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Writer {
public:
    Writer(Choices& c, int hostility) : c_(c), hostility_(hostility) {}

    std::string scene();

private:
    // Numbers

    std::string plain_number() {
        const int whole = static_cast<int>(c_.below(17)) - 8;
        const int tenths = c_.below(10);
        char text[32];
        // The sign is printed apart from the digits, so a whole part of 0 is never negative. Bytes
        // 5 and 3 give 5 - 8 = -3 and 3 tenths, written "-3.3"; the range is -8.9 to 8.9.
        std::snprintf(text, sizeof text, "%s%d.%d", whole < 0 ? "-" : "", whole < 0 ? -whole : whole, tenths);
        return text;
    }
    // From 0.0 to 4.9, so zero is possible in spite of the name.
    std::string small_positive() { return std::to_string(c_.below(5)) + "." + std::to_string(c_.below(10)); }
    std::string extreme_number() {
        static const char* const extremes[] = {
            "0", "-0", "1", "-1", "0.5", "2", "1e-310", "4.9e-324", "1e-300", "-1e-300", "1e308", "-1e308",
            "1e999", "-1e999", "(1e999 - 1e999)", "(0/0)", "(1/0)", "(-1/0)", "1e-30", "1e30", "-1e30",
            "2147483648", "-2147483649", "4294967296", "1e19", "-1e19", "0.000001", "65536", "1e154", "1.5e-154"};
        // Below version 1.5 a float is one factor: no infix operators.
        const char* pick = extremes[c_.below(sizeof extremes / sizeof extremes[0])];
        // The first character is enough to find the entries with an operator, because each of them
        // is in parentheses. A new entry with an operator has to start with one too, or it reaches
        // version 1.0 scenes.
        return old_syntax_ && pick[0] == '(' ? "1e999" : pick;
    }
    // A number: mostly ordinary, more often extreme the more hostile the
    // scene is.
    std::string number() {
        // The draw is 0 to 7, so a hostility of 2 makes two numbers in eight extreme, 0 makes none
        // and 8 makes all of them. On spent input the draw is 0: any hostility above 0 then gives
        // "0", the first extreme, and hostility 0 gives "-8.0".
        if (static_cast<int>(c_.below(8)) < hostility_) return extreme_number();
        return c_.chance(2) ? small_positive() : plain_number();
    }
    // Seven times in eight a whole number from 0 to `most`, otherwise an extreme one, whatever the
    // hostility is. The number comes from a single byte, so count(300) reaches 255 at most.
    std::string count(int most) { return c_.below(8) < 7 ? std::to_string(c_.below(most + 1)) : extreme_number(); }
    std::string vector() {
        switch (c_.below(5)) {
            case 0: return "x";
            case 1: return "-y";
            default: return "<" + number() + ", " + number() + ", " + number() + ">";
        }
    }
    // Scales also take one float for all three axes.
    std::string scale_vector() { return c_.chance(3) ? number() : vector(); }
    std::string full_vector() { return "<" + number() + ", " + number() + ", " + number() + ">"; }
    std::string colour_body() {
        switch (c_.below(4)) {
            case 0: return "rgbf <" + number() + ", " + number() + ", " + number() + ", " + number() + ">";
            case 1: return "red " + number() + " green " + number() + " filter " + number();
            // Two components stay between 0.0 and 4.9; only the last can turn extreme.
            default: return "rgb <" + small_positive() + ", " + small_positive() + ", " + number() + ">";
        }
    }
    std::string colour() { return "colour " + colour_body(); }

    // Transformations

    std::string transformation() {
        switch (c_.below(3)) {
            case 0: return " translate " + vector();
            case 1: return " rotate " + vector();
            default: return " scale " + scale_vector();
        }
    }
    std::string transformations(int most) {
        std::string s;
        // The number of transformations is drawn once, before the loop, and may be 0, which gives
        // an empty string.
        for (int n = c_.below(most + 1); n > 0; --n) s += transformation();
        return s;
    }

    // Textures

    std::string colour_map() {
        std::string s = " colour_map {";
        for (int n = 1 + c_.below(4); n > 0; --n) s += " [" + number() + " " + colour() + "]";
        return s + " }";
    }
    std::string pigment() {
        struct Pattern {
            const char* words;
            PigmentType type;
            bool takes_map;
        };
        static const Pattern patterns[] = {
            {"agate", PigmentType::agate, true},       {"bozo", PigmentType::bozo, true},
            {"marble", PigmentType::marble, true},     {"wood", PigmentType::wood, true},
            {"spotted", PigmentType::spotted, true},   {"granite", PigmentType::granite, true},
            {"onion", PigmentType::onion, true},       {"leopard", PigmentType::leopard, true},
            {"radial", PigmentType::radial, true},     {"painted1", PigmentType::painted1, true},
            {"painted2", PigmentType::painted2, true}, {"painted3", PigmentType::painted3, false},
        };
        std::string s = " pigment {";
        const uint32_t pick = c_.below(16);
        if (pick < 12) {
            s += std::string(" ") + patterns[pick].words;
            if (patterns[pick].takes_map && c_.chance(2)) s += colour_map();
        } else if (pick == 12) {
            s += " checker " + colour() + " " + colour();
        } else if (pick == 13) {
            s += " hexagon " + colour() + " " + colour() + " " + colour();
        } else if (pick == 14) {
            s += " gradient " + vector() + colour_map();
        } else if (pick == 15) {
            s += " mandel " + count(300) + colour_map();
        } else if (c_.chance(4)) {
            s += " image_map { " + picture() + map_options();
            if (c_.chance(3)) s += " filter all " + number();
            if (c_.chance(3)) s += " filter " + count(3) + ", " + number();
            s += c_.chance(2) ? " use_index }" : " }";
        } else {
            s += " " + colour();
        }
        while (c_.chance(3)) {
            switch (c_.below(7)) {
                case 0: s += " turbulence " + vector(); break;
                case 1: s += " octaves " + count(12); break;
                case 2: s += " omega " + number(); break;
                case 3: s += " lambda " + number(); break;
                case 4: s += " frequency " + number(); break;
                case 5: s += " phase " + number(); break;
                default: s += " quick_colour " + colour_body(); break;
            }
        }
        return s + transformations(2) + " }";
    }
    std::string normal() {
        struct Pattern {
            const char* word;
            NormalType type;
        };
        static const Pattern patterns[] = {
            {"waves", NormalType::waves},   {"ripples", NormalType::ripples}, {"wrinkles", NormalType::wrinkles},
            {"bumps", NormalType::bumps},   {"dents", NormalType::dents},     {"bumpy1", NormalType::bumpy1},
            {"bumpy2", NormalType::bumpy2}, {"bumpy3", NormalType::bumpy3},
        };
        if (c_.chance(5))
            return " normal { bump_map { " + picture() + map_options() + " bump_size " + number() +
                   (c_.chance(2) ? " use_colour" : "") + " }" + transformations(1) + " }";
        const Pattern& p = patterns[c_.below(sizeof patterns / sizeof patterns[0])];
        std::string s = std::string(" normal { ") + p.word + " " + number();
        // Only waves and ripples have a frequency and a phase; on the others
        // they are a warning.
        const bool periodic = p.type == NormalType::waves || p.type == NormalType::ripples;
        while (c_.chance(3)) {
            switch (c_.below(6)) {
                case 0: s += periodic || c_.chance(4) ? " frequency " + number() : ""; break;
                case 1: s += periodic || c_.chance(4) ? " phase " + number() : ""; break;
                case 2: s += " octaves " + count(12); break;
                case 3: s += " omega " + number(); break;
                case 4: s += " lambda " + number(); break;
                default: s += " turbulence " + vector(); break;
            }
        }
        return s + transformations(1) + " }";
    }
    std::string finish() {
        static const char* const items[] = {"ambient", "diffuse",  "brilliance", "phong",      "phong_size",
                                            "specular", "roughness", "reflection", "refraction", "ior",
                                            "crand"};
        std::string s = " finish {";
        for (int n = c_.below(5); n > 0; --n) {
            const uint32_t pick = c_.below(12);
            s += pick == 11 ? std::string(" metallic") : std::string(" ") + items[pick] + " " + number();
        }
        return s + " }";
    }
    std::string plain_texture() {
        std::string s = " texture {" + pigment();
        if (c_.chance(2)) s += normal();
        if (c_.chance(2)) s += finish();
        return s + transformations(1) + " }";
    }
    std::string texture() {
        if (c_.budget > 0 && c_.chance(8)) {
            c_.budget -= 4;
            return " texture { material_map { tga \"map.tga\"" + map_options() + plain_texture() + plain_texture() +
                   " }" + transformations(1) + " }";
        }
        if (c_.budget > 0 && c_.chance(6)) {
            c_.budget -= 4;
            std::string s = " texture { tiles {" + plain_texture() + " tile2" + plain_texture() + " }";
            return s + transformations(1) + " }";
        }
        return plain_texture();
    }
    std::string surface() {
        switch (c_.below(5)) {
            case 0: return "";
            case 1: return texture();
            case 2: return texture() + texture();  // layers
            default: {
                std::string s = pigment();
                if (c_.chance(2)) s += normal();
                if (c_.chance(2)) s += finish();
                return s;
            }
        }
    }

    // The pictures the entry writes beside the scene: a colour-mapped
    // Targa picture, a GIF and a 16-bit grey PNG.
    std::string picture() {
        switch (c_.below(3)) {
            case 1: return "gif \"map.gif\"";
            case 2: return HAVE_PNG ? "png \"map.png\"" : "gif \"map.gif\"";
            default: return "tga \"map.tga\"";
        }
    }
    std::string map_options() {
        std::string s;
        if (c_.chance(2)) s += " map_type " + count(5);
        if (c_.chance(2)) s += " interpolate " + count(4);
        if (c_.chance(3)) s += " once";
        return s;
    }

    // Objects

    std::string modifiers(bool sturm_allowed) {
        std::string s = transformations(2) + surface();
        while (c_.chance(4)) {
            switch (c_.below(6)) {
                case 0: s += " inverse"; break;
                case 1: s += " no_shadow"; break;
                case 2:
                    if (sturm_allowed) s += " sturm";
                    break;
                // bare_shape adds no modifiers of its own, so a bound or clip cannot hold another
                // one and this recursion ends after one level.
                case 3: s += " bounded_by {" + bare_shape() + " }"; break;
                case 4: s += " clipped_by {" + bare_shape() + " }"; break;
                default: s += " clipped_by { bounded_by }"; break;
            }
        }
        return s + transformations(1);
    }
    std::string coefficients(int n) {
        std::string s = "<";
        // Two in three coefficients are zero, which keeps most of the long polynomials sparse.
        for (int i = 0; i < n; ++i) s += (i ? ", " : "") + (c_.chance(3) ? number() : std::string("0"));
        return s + ">";
    }
    // The shapes without any texture, for bounds, clips and CSG. Bounds and
    // clips take solid shapes only (no patches: triangles, bicubic patches,
    // height fields).
    std::string shape_head(bool& sturm_allowed, bool solid = false) {
        // Written on each call, so a value left by an earlier shape does not carry over.
        sturm_allowed = false;
        // Draws until a shape is both allowed and available. Spent input draws 0, the sphere, so
        // the loop ends. Every returned head leaves its brace open, and the caller adds what
        // follows and closes it.
        for (;;) {
            const uint32_t pick = c_.below(16);
            // These numbers are the cases of the triangles, the bicubic patch and the height field
            // below; renumbering a case means changing them here.
            if (solid && (pick == 12 || pick == 13 || pick == 14)) continue;
            switch (pick) {
                case 0:
                case 1: return " sphere { " + full_vector() + ", " + number();
                case 2: sturm_allowed = true; return " torus { " + number() + ", " + number();
                case 3: {
                    sturm_allowed = true;
                    const int order = 2 + c_.below(8);
                    // The number of terms x^i y^j z^k with i + j + k up to the order. Order 2
                    // gives 3 * 4 * 5 / 6 = 10, order 3 gives 20 and order 4 gives 35, the same
                    // counts that cubic and quartic pass below; order 9, the highest, gives 220.
                    // Three consecutive factors always divide by 6, so nothing is rounded.
                    const int terms = (order + 1) * (order + 2) * (order + 3) / 6;
                    return " poly { " + std::to_string(order) + ", " + coefficients(terms);
                }
                case 4: sturm_allowed = true; return " cubic { " + coefficients(20);
                case 5: sturm_allowed = true; return " quartic { " + coefficients(35);
                case 6: {
                    sturm_allowed = true;
                    std::string s = " blob { threshold " + number();
                    for (int n = 1 + c_.below(5); n > 0; --n)
                        s += " component " + number() + ", " + number() + ", " + full_vector();
                    return s;
                }
                case 7:
                    if (HAVE_PLANE) return " plane { " + full_vector() + ", " + number();
                    break;
                case 8:
                    if (HAVE_BOX) return " box { " + full_vector() + ", " + full_vector();
                    break;
                case 9:
                    if (HAVE_QUADRIC)
                        return " quadric { " + full_vector() + ", " + full_vector() + ", " + full_vector() + ", " +
                               number();
                    break;
                case 10:
                    if (HAVE_CONE) {
                        if (c_.chance(2))
                            return " cone { " + full_vector() + ", " + number() + ", " + full_vector() + ", " +
                                   number() + (c_.chance(2) ? " open" : "");
                        return " cylinder { " + full_vector() + ", " + full_vector() + ", " + number() +
                               (c_.chance(2) ? " open" : "");
                    }
                    break;
                case 11:
                    if (HAVE_DISC)
                        return " disc { " + full_vector() + ", " + full_vector() + ", " + number() +
                               (c_.chance(2) ? ", " + number() : "");
                    break;
                case 12:
                    if (HAVE_TRIANGLE) {
                        if (c_.chance(2))
                            return " triangle { " + full_vector() + ", " + full_vector() + ", " + full_vector();
                        std::string s = " smooth_triangle { ";
                        for (int i = 0; i < 6; ++i) s += (i ? ", " : "") + full_vector();
                        return s;
                    }
                    break;
                case 13:
                    if (HAVE_PATCH) {
                        std::string s = " bicubic_patch { type " + count(3) + " flatness " + number() +
                                        " u_steps " + count(5) + " v_steps " + count(5);
                        // The sixteen points lie on a 4 by 4 grid, and only the middle coordinate
                        // varies. Point 6 gets 6 % 4 = 2 and 6 / 4 = 1, so it is <2, h, 1>, with h
                        // being 0 half the time.
                        for (int i = 0; i < 16; ++i)
                            s += (i ? ", <" : " <") + std::to_string(i % 4) + ", " +
                                 (c_.chance(2) ? number() : std::string("0")) + ", " + std::to_string(i / 4) + ">";
                        return s;
                    }
                    break;
                case 14:
                    if (HAVE_HEIGHT_FIELD)
                        return " height_field { " + picture() +
                               (c_.chance(2) ? " water_level " + number() : "") + (c_.chance(2) ? " smooth" : "");
                    break;
                default: return " sphere { " + full_vector() + ", " + number();
            }
        }
    }
    std::string bare_shape() {
        bool sturm = false;
        return shape_head(sturm, true) + transformations(1) + (sturm && c_.chance(2) ? " sturm" : "") + " }";
    }
    std::string light_source() {
        std::string s = " light_source { " + full_vector() + " " + colour();
        if (c_.chance(3)) {
            s += " spotlight point_at " + full_vector() + " radius " + number() + " falloff " + number() +
                 " tightness " + number();
        }
        if (c_.chance(4)) {
            // Both light counts are normally 0 to 6, but count() can also ask for something like
            // 1e30, one of the errors that the generator's test allows for.
            s += " area_light " + full_vector() + ", " + full_vector() + ", " + count(6) + ", " + count(6);
            if (c_.chance(2)) s += " adaptive " + count(4);
            if (c_.chance(2)) s += " jitter";
        }
        if (c_.budget > 0 && c_.chance(6)) {
            // Paid only for the shape inside looks_like; the light itself costs nothing here.
            c_.budget -= 3;
            s += " looks_like {" + bare_shape() + " }";
        }
        return s + transformations(1) + " }";
    }
    std::string object(int depth) {
        // Charged before the test below, so every object costs something, nested ones included.
        c_.budget -= 1;
        const uint32_t pick = c_.below(10);
        // Picks 7 to 9 make a container while depth and budget allow; otherwise they fall through
        // to a plain shape. Containers stand at depths 0 to 4, so the deepest object is at 5. A
        // container begun on the last of the budget still writes all its children, but as leaves,
        // and so always has at least one.
        if (depth < 5 && c_.budget > 0 && pick >= 7) {
            static const char* const kinds[] = {"union", "merge", "intersection", "difference", "composite"};
            std::string s = std::string(" ") + kinds[c_.below(5)] + " {";
            for (int n = 1 + c_.below(4); n > 0; --n) s += object(depth + 1);
            return s + modifiers(false) + " }";
        }
        // Without the empty test, below(0) would give 0 and index an empty vector. A pick of 5
        // before anything is declared becomes a plain shape.
        if (pick == 5 && !objects_.empty()) return " object { " + objects_[c_.below(objects_.size())] + modifiers(false) + " }";
        // Not at depth 0, where scene() writes its own lights. Declared objects start at depth 1,
        // so one of them can be a light.
        if (pick == 6 && depth > 0) return light_source();
        bool sturm = false;
        return shape_head(sturm) + modifiers(sturm) + " }";
    }

    // Scene statements

    std::string camera() {
        std::string s = "camera { location " + full_vector();
        while (c_.chance(3)) {
            static const char* const items[] = {"sky", "up", "right", "direction"};
            s += std::string(" ") + items[c_.below(4)] + " " + vector();
        }
        // Three cameras in four look at the origin, around which plain_number spreads its values.
        s += " look_at " + (c_.chance(4) ? full_vector() : std::string("<0, 0, 0>"));
        if (c_.chance(4)) s += transformation();
        return s + " }\n";
    }

    Choices& c_;
    int hostility_;
    // Has to be set before the first number is written, since extreme_number reads it; scene()
    // does so in its first statement. It stays false when no version is written.
    bool old_syntax_ = false;
    std::vector<std::string> objects_;  // declared object names
};

std::string Writer::scene() {
    std::string s;
    if (c_.chance(8)) {
        old_syntax_ = c_.chance(2);
        s += std::string("version ") + (old_syntax_ ? "1.0" : "2.0") + "\n";
    }
    if (c_.chance(4)) {
        static const char* const levels[] = {"0", "1", "3", "8", "-1", "(0/0)", "1e999"};
        const char* level = levels[c_.below(7)];
        // The level comes from its own table and not from extreme_number, so the rule against
        // operators in version 1.0 is applied again here.
        s += std::string("max_trace_level ") + (old_syntax_ && level[0] == '(' ? "1e999" : level) + "\n";
    }
    if (c_.chance(6)) s += "max_intersections " + count(200) + "\n";
    s += camera();
    if (c_.chance(4)) s += "background { " + colour() + " }\n";
    if (c_.chance(5)) s += "fog { distance " + number() + " " + colour() + " }\n";
    if (c_.chance(6)) s += "default {" + finish() + " }\n";
    // One to three lights, so even an empty input has one.
    for (int n = 1 + c_.below(3); n > 0; --n) s += light_source() + "\n";
    for (int n = c_.below(3); n > 0; --n) {
        const std::string name = "Thing" + std::to_string(objects_.size());
        s += "declare " + name + " =" + object(1) + "\n";
        // Added only after the object is written, so a declaration can name earlier objects but
        // never itself.
        objects_.push_back(name);
    }
    // The body runs before any test, so even an empty input gets one object. After that the loop
    // stops on a spent budget, on spent input or one time in four.
    do {
        s += object(0) + "\n";
    } while (c_.budget > 0 && !c_.done() && !c_.chance(4));
    return s;
}

}  // namespace

std::string generate_scene(const uint8_t* data, size_t size) {
    Choices choices(data, size);
    // Taken from the first byte, before anything else is drawn, so changes further on keep the
    // hostility. A first byte of 20 gives 20 % 9 = 2; an empty input gives 0, the tamest scene.
    const int hostility = choices.below(9);
    Writer writer(choices, hostility);
    return writer.scene();
}

}  // namespace orv::fuzz
