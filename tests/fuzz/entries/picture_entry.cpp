// Picture files through the image map, bump map and material map paths.
#include <cstdint>
#include <string>
#include <string_view>

#include "entries/fuzz_entries.h"
#include "entries/fuzz_run.h"

namespace orv::fuzz {
namespace {

// Feeds one fuzz input to the tracer as a picture file, with a scene that reads it through several
// maps. run_picture hashes the bytes, lets words_of choose keyword and file name, stores the bytes
// unchanged under that name and renders what scene_for wrote. The hash is the only source of
// settings: scene_for and map_settings peel them off it one remainder at a time, so equal bytes
// give an equal scene. The InWorkspace object is made before the two files are written and lives
// until the tracer returns.
struct FormatWords {
    const char* keyword;
    const char* file;
    bool height_field = true;  // a height field may read it
};

FormatWords words_of(PictureFormat format, uint32_t choice) {
    switch (format) {
        case PictureFormat::targa: return {"tga", "picture.tga"};
        // An odd hash reads the GIF file through the "pot" keyword, an even one through "gif".
        // run_picture shifts this bit away before scene_for sees the hash, so the keyword does not
        // fix any map setting.
        case PictureFormat::gif: return {choice & 1 ? "pot" : "gif", "picture.gif"};
        case PictureFormat::iff: return {"iff", "picture.iff", false};
        case PictureFormat::dump: return {"dump", "picture.dis", false};
        case PictureFormat::png: return {"png", "picture.png"};
    }
    return {"tga", "picture.tga"};
}

// The settings of the maps come from the bytes, so that one picture keeps
// its settings while the fuzzer works on it.
uint32_t hash_of(const uint8_t* data, size_t size) {
    // 32-bit FNV-1a, where unsigned wraparound is part of the hash. An empty input gives the start
    // value and reads nothing.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// Takes its choices off `bits` as mixed-radix digits and leaves the quotient to the caller, so the
// next map gets other settings. With 47: 47 % 5 = 2 picks map type "2", 9 % 4 = 1 picks
// interpolation "2", 2 % 2 = 0 leaves out "once", and 1 remains.
std::string map_settings(uint32_t& bits) {
    auto take = [&](uint32_t n) {
        const uint32_t v = bits % n;
        bits /= n;
        return v;
    };
    static const char* const map_types[] = {"0", "1", "2", "5", "3"};
    static const char* const interpolations[] = {"0", "2", "4", "1"};
    std::string s = std::string(" map_type ") + map_types[take(5)] + " interpolate " + interpolations[take(4)];
    if (take(2)) s += " once";
    return s;
}

std::string scene_for(const FormatWords& w, uint32_t bits) {
    const std::string file = std::string(w.keyword) + " \"" + w.file + "\"";
    std::string image = map_settings(bits);
    switch (bits % 4) {
        case 1: image += " filter all 0.5"; break;
        case 2: image += " filter 1, 0.7"; break;
        case 3: image += " use_index"; break;
        default: break;
    }
    // The switch only looked at this digit; without the division the bump map settings would
    // follow the filter choice.
    bits /= 4;
    const std::string bump = map_settings(bits) + (bits % 2 ? " use_index" : " use_colour") + " bump_size 3";
    bits /= 2;
    const std::string material = map_settings(bits);
    // The height field reads the last bits twice without dividing. As 2 and 3 share no factor, all
    // pairings still occur: 3 gives smooth without a water level, 2 the reverse.
    return "camera { location <0, 0, -5> look_at <0, 0, 0> }\n"
           "light_source { <-5, 5, -5> colour rgb <1, 1, 1> }\n"
           "sphere { <-1.2, -0.6, 0>, 1 pigment { image_map { " + file + image + " } } }\n"
           "sphere { <1.2, -0.6, 0>, 1 pigment { colour rgb <0.8, 0.8, 0.8> }\n"
           "  normal { bump_map { " + file + bump + " } } }\n"
           "sphere { <0, 1.2, 0>, 1 texture { material_map { " + file + material + "\n"
           "  texture { pigment { colour rgb <1, 0, 0> } }\n"
           "  texture { pigment { colour rgb <0, 1, 0> } } } } }\n" +
           // Height fields take GIF, "pot", Targa and PNG pictures only; for
           // the others one would end every run before it renders.
           (!w.height_field ? std::string()
                            : "height_field { " + file + (bits % 2 ? " smooth" : "") +
                                  (bits % 3 ? " water_level 0.2" : "") +
                                  "\n  pigment { colour rgb <0.5, 0.5, 1> } translate <-0.5, -1.5, -1> scale <3, 1, 3> }\n");
}

}  // namespace

const char* picture_format_name(PictureFormat format) {
    switch (format) {
        case PictureFormat::targa: return "targa";
        case PictureFormat::gif: return "gif";
        case PictureFormat::iff: return "iff";
        case PictureFormat::dump: return "dump";
        case PictureFormat::png: return "png";
    }
    return "?";
}

int run_picture(PictureFormat format, const uint8_t* data, size_t size) {
    const uint32_t bits = hash_of(data, size);
    const FormatWords w = words_of(format, bits);
    InWorkspace inside;
    write_workspace_file(w.file, std::string_view(reinterpret_cast<const char*>(data), size));
    write_workspace_file("scene.orv", scene_for(w, bits >> 1));
    return run_tracer_words({"+Iscene.orv", "-F", "+W6", "+H6", "-V"});
}

}  // namespace orv::fuzz
