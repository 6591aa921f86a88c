// The standard include library (include/*.inc) and its sample sheets
// (docs/samples/library_*.orv): every file reads without an error or a
// warning, alone and all together, and the named colours hold their
// published byte values exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/process_runner.h"
#include "scene/keywords.h"
#include "scene/parser_fixture.h"
#include "shapes/sphere.h"

namespace orv::testing {
namespace {

const std::string library_dir = ORVANE_SOURCE_DIR "/include";
const std::vector<std::string> library_files = {"colors.inc", "finishes.inc", "textures.inc", "shapes.inc"};

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names a file declares, in order.
std::vector<std::string> declared_names(const std::string& path) {
    std::vector<std::string> names;
    std::istringstream lines(file_text(path));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, name;
        if (words >> first >> name && first == "#declare") names.push_back(name);
    }
    return names;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class IncludeLibrary : public ParserFixture {
protected:
    void SetUp() override {
        ParserFixture::SetUp();
        library_paths_ = {library_dir};
    }

    // Parses the scene and expects it to end well without a warning on any
    // channel.
    void expect_clean_parse(const std::string& scene) {
        EXPECT_EQ(parse(scene), 0) << host_.log;
        for (const std::string* channel : {&host_.out, &host_.err, &host_.log})
            EXPECT_FALSE(contains(*channel, "Warning")) << *channel;
    }

    // The plain colour of the i-th top-level sphere's pigment.
    Colour sphere_colour(size_t i) {
        const Sphere& s = object_as<Sphere>(i);
        EXPECT_TRUE(s.texture && s.texture->pigment && s.texture->pigment->colour);
        return s.texture && s.texture->pigment && s.texture->pigment->colour ? *s.texture->pigment->colour : Colour{};
    }
};

const std::string one_object = "\nsphere { <0, 0, 0>, 1 pigment { colour rgb <1, 1, 1> } }\n";

TEST_F(IncludeLibrary, EachFileReadsAloneWithoutAWarning) {
    for (const std::string& name : library_files) {
        SCOPED_TRACE(name);
        expect_clean_parse("#include \"" + name + "\"" + one_object);
    }
}

// One scene may use the whole library: no name is declared by two files as
// values of different kinds, and the names fit the default symbol table.
TEST_F(IncludeLibrary, AllFilesReadTogetherInAnyOrder) {
    expect_clean_parse("#include \"colors.inc\"\n#include \"finishes.inc\"\n#include \"textures.inc\"\n"
                       "#include \"shapes.inc\"" + one_object);
    expect_clean_parse("#include \"shapes.inc\"\n#include \"textures.inc\"\n#include \"finishes.inc\"\n"
                       "#include \"colors.inc\"" + one_object);
}

// The manual's example: the include line first, the names after it.
TEST_F(IncludeLibrary, TheManualsIncludeExampleReads) {
    expect_clean_parse("#include \"colors.inc\"\n"
                       "sphere { <0, 0, 0>, 1 pigment { colour Red } }\n"
                       "sphere { <0, 0, 0>, 1 pigment { colour SteelBlue filter 0.6 } }\n");
    EXPECT_EQ(sphere_colour(0), (Colour{70 / 255.0, 130 / 255.0, 180 / 255.0, 0.6}));
    EXPECT_EQ(sphere_colour(1), (Colour{1, 0, 0, 0}));
}

TEST_F(IncludeLibrary, NamedColoursHoldTheirPublishedBytesExactly) {
    struct Case {
        const char* name;
        int r, g, b;
    };
    const Case cases[] = {
        {"CornflowerBlue", 100, 149, 237}, {"RebeccaPurple", 102, 51, 153}, {"LightGoldenrodYellow", 250, 250, 210},
        {"Black", 0, 0, 0},                {"White", 255, 255, 255},       {"Green", 0, 128, 0},
        {"Gray", 128, 128, 128},           {"Grey", 128, 128, 128},        {"DarkSlateGrey", 47, 79, 79},
        {"Aqua", 0, 255, 255},             {"Cyan", 0, 255, 255},          {"YellowGreen", 154, 205, 50},
    };
    std::string scene = "#include \"colors.inc\"\n";
    for (const Case& c : cases) scene += std::string("sphere { <0, 0, 0>, 1 pigment { colour ") + c.name + " } }\n";
    expect_clean_parse(scene);
    // The parser puts each new object in front.
    const size_t n = std::size(cases);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(sphere_colour(n - 1 - i), (Colour{cases[i].r / 255.0, cases[i].g / 255.0, cases[i].b / 255.0, 0}));
    }
}

// The 148 names of the CSS list, each once, and no name of the library
// that another file declares too or that differs from another only in
// letter case (under +TN they would be one name). Red, Green and Blue are
// the three that read as keywords without case (see colors.inc).
TEST(IncludeLibraryNames, EveryNameOnceWhateverTheCase) {
    EXPECT_EQ(declared_names(library_dir + "/colors.inc").size(), 148u);
    std::set<std::string> seen;
    std::vector<std::string> keyword_like;
    for (const std::string& file : library_files)
        for (const std::string& name : declared_names(library_dir + "/" + file)) {
            EXPECT_TRUE(seen.insert(lower(name)).second) << name << " in " << file;
            EXPECT_LE(name.size(), 39u) << name;
            for (int id = 0; id < 196; ++id)
                if (lower(name) == token_name(id)) keyword_like.push_back(name);
        }
    EXPECT_EQ(keyword_like, (std::vector<std::string>{"Blue", "Green", "Red"}));
}

// Under +TN and +TO the keywords are read in any case: every file but
// colors.inc is written so that it still reads, and colors.inc stops with
// the error at its line rather than misreading a colour.
TEST_F(IncludeLibrary, OtherFilesReadWithoutCaseSensitivity) {
    for (int mode : {1, 2}) {
        settings_.case_sensitivity = static_cast<CaseSensitivity>(mode);
        for (const std::string& name : {"finishes.inc", "textures.inc", "shapes.inc"}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode));
            expect_clean_parse(std::string("#include \"") + name + "\"" + one_object);
        }
        EXPECT_EQ(parse("#include \"colors.inc\"" + one_object), 1);
        EXPECT_TRUE(contains(host_.log, "Error in file colors.inc line 32")) << host_.log;
    }
}

TEST_F(IncludeLibrary, EverySampleSheetReadsWithoutAWarning) {
    int sheets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_SOURCE_DIR "/docs/samples")) {
        if (entry.path().extension() != ".orv") continue;
        SCOPED_TRACE(entry.path().string());
        expect_clean_parse(file_text(entry.path().string()));
        EXPECT_FALSE(frame().objects.empty());
        ++sheets;
    }
    EXPECT_EQ(sheets, 4);
}

// Through the built program, from a folder that holds no include file: the
// library path finds colors.inc, and a self-lit square shows the colour's
// bytes in the picture (Targa stores blue, green, red).
TEST(IncludeLibraryRun, ALibraryColourReachesThePictureByteForByte) {
    TempWorkDir dir;
    write_file("swatch.orv",
               "#include \"colors.inc\"\n#include \"finishes.inc\"\n"
               "camera { location <0, 0, -2> look_at <0, 0, 0> }\n"
               "box { <-4, -4, 0>, <4, 4, 1> pigment { colour CornflowerBlue } finish { Glow } }\n");
    const ProcessResult r = run_orvane({"+Iswatch.orv", "+Oswatch.tga", "+FT", "+W4", "+H4", "-D", "-V",
                                        "+L" + library_dir});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<unsigned char> bytes = read_bytes("swatch.tga");
    ASSERT_EQ(bytes.size(), 18u + 4 * 4 * 3);
    for (size_t i = 18; i < bytes.size(); i += 3) {
        EXPECT_EQ(bytes[i], 237);
        EXPECT_EQ(bytes[i + 1], 149);
        EXPECT_EQ(bytes[i + 2], 100);
    }
}

}  // namespace
}  // namespace orv::testing
