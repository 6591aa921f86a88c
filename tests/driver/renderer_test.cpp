// The library's interface, used as a program that embeds the tracer uses it.
#include "orvane/renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using orvane::Renderer;
using orvane::RenderResult;

constexpr const char* GLASS_SCENE =
    "camera { location <0, 1, -4> look_at <0, 0, 0> }\n"
    "light_source { <-4, 6, -4> colour red 1 green 1 blue 1 }\n"
    "plane { <0, 1, 0>, -1 pigment { checker colour red 1 colour blue 1 } }\n"
    "sphere { <0, 0, 0>, 1 pigment { colour red 1 green 1 blue 1 filter 0.9 }\n"
    "         finish { refraction 1 ior 1.5 phong 0.8 } }\n";

constexpr const char* NOISE_SCENE =
    "camera { location <0, 0, -3> look_at <0, 0, 0> }\n"
    "light_source { <4, 4, -4> colour red 1 green 1 blue 1 }\n"
    "box { <-1, -1, -1>, <1, 1, 1> rotate <20, 30, 0>\n"
    "      pigment { granite colour_map { [0 colour red 1] [1 colour green 0.5 blue 1] } }\n"
    "      normal { bumps 0.5 scale 0.2 } }\n";

// What a render gives that must not depend on when or beside what it ran
// (one rendering thread each: with several, the shadow caches of the threads
// make some counters depend on which thread traced which row):
// its status, its text without the clock's seconds, and the picture.
struct Outcome {
    int status;
    std::string messages, standard_output, standard_error, picture;
    bool operator==(const Outcome&) const = default;
};

// The box shows the time (after a separator line of its own) only once a
// render has taken a second by the clock, which a short one may cross.
// A sequence's summary with its times blanked: "Rendered 1 frame in T
// seconds, T seconds per frame."
std::string without_sequence_times(const std::string& text) {
    static const std::regex times(R"(in [0-9]+\.[0-9]+ seconds, [0-9]+\.[0-9]+ seconds per frame)");
    return std::regex_replace(text, times, "in T seconds, T seconds per frame");
}

std::string without_rendering_time(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    std::string kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool time_follows = i + 1 < lines.size() && lines[i + 1].find("Rendering Time") != std::string::npos;
        if (time_follows || lines[i].find("Rendering Time") != std::string::npos) continue;
        kept += lines[i];
    }
    return kept;
}

class LibraryRender : public ::testing::Test {
protected:
    orv::testing::TempDir dir;

    Outcome render(Renderer& renderer, const std::string& scene, const std::string& picture) {
        const RenderResult r = renderer.render({"+I" + dir.file(scene), "+O" + dir.file(picture), "+W48", "+H36",
                                                "-D", "+A0.2", "+MT1"});
        return {r.status, r.messages, without_rendering_time(r.standard_output), r.standard_error,
                orv::testing::read_file(dir.file(picture))};
    }
    void SetUp() override {
        orv::testing::write_text(dir.file("glass.orv"), GLASS_SCENE);
        orv::testing::write_text(dir.file("noise.orv"), NOISE_SCENE);
    }
};

TEST_F(LibraryRender, TheSameSceneTwiceGivesTheSameResult) {
    Renderer renderer;
    const Outcome first = render(renderer, "glass.orv", "first.tga");
    ASSERT_EQ(first.status, 0) << first.messages << first.standard_error;
    EXPECT_NE(first.standard_output.find("statistics"), std::string::npos);
    EXPECT_EQ(first.picture.size(), 18u + 48u * 36u * 3u);
    Outcome second = render(renderer, "glass.orv", "second.tga");
    // The output name is part of the options line.
    const std::string line_first = "-o" + dir.file("first.tga"), line_second = "-o" + dir.file("second.tga");
    second.standard_output.replace(second.standard_output.find(line_second), line_second.size(), line_first);
    EXPECT_EQ(second, first);
}

TEST_F(LibraryRender, TwoScenesAtTheSameTimeEachGetTheirOwnResult) {
    Outcome glass_alone, noise_alone;
    {
        Renderer renderer;
        glass_alone = render(renderer, "glass.orv", "glass_alone.tga");
        noise_alone = render(renderer, "noise.orv", "noise_alone.tga");
    }
    ASSERT_EQ(glass_alone.status, 0) << glass_alone.messages;
    ASSERT_EQ(noise_alone.status, 0) << noise_alone.messages;
    ASSERT_NE(glass_alone.picture, noise_alone.picture);

    for (int round = 0; round < 3; ++round) {
        Outcome glass, noise;
        Renderer first, second;
        std::thread a([&] { glass = render(first, "glass.orv", "glass_alone.tga"); });
        std::thread b([&] { noise = render(second, "noise.orv", "noise_alone.tga"); });
        a.join();
        b.join();
        EXPECT_EQ(glass, glass_alone) << round;
        EXPECT_EQ(noise, noise_alone) << round;
    }
}

TEST_F(LibraryRender, TextReachesTheCallbacksAsItIsMade) {
    Renderer renderer;
    std::string log, out;
    int last_rows = 0;
    orvane::RenderCallbacks callbacks;
    callbacks.message = [&](std::string_view m) { log.append(m); };
    callbacks.standard_output = [&](std::string_view t) { out.append(t); };
    callbacks.progress = [&](int done, int) { last_rows = done; };
    const RenderResult r = renderer.render({"+I" + dir.file("noise.orv"), "-F", "-D", "+W8", "+H6"}, callbacks);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log, r.messages);
    EXPECT_EQ(out, r.standard_output);
    EXPECT_EQ(last_rows, 6);
}

// A sequence made in code: its words as the command line has them, each
// frame told to the callbacks before its rows, with its file and clock.
TEST_F(LibraryRender, ASequenceInSettingsTellsEachFrameAsItStarts) {
    orvane::RenderSettings settings;
    settings.scene_file = dir.file("noise.orv");
    settings.output_file = dir.file("frame.tga");
    settings.width = 8;
    settings.height = 6;
    settings.first_frame = 0;
    settings.last_frame = 10;
    settings.first_frame_clock = 0.1;
    settings.last_frame_clock = 1.0 / 3.0;
    settings.first_frame_rendered = 9;
    settings.last_frame_rendered = 10;
    struct Told {
        int number, position, count;
        std::string file;
        double clock;
        int rows_before;
    };
    std::vector<Told> told;
    int rows = 0;
    orvane::RenderCallbacks callbacks;
    callbacks.progress = [&](int done, int) { rows = done; };
    callbacks.frame_started = [&](const orvane::FrameStart& f) {
        told.push_back({f.number, f.position, f.count, std::string(f.file), f.clock, rows});
    };
    Renderer renderer;
    const RenderResult r = renderer.render_with(settings, callbacks);
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(told.size(), 2u);
    const double clock9 = 0.1 + (1.0 / 3.0 - 0.1) * 9 / 10;
    EXPECT_EQ(told[0].number, 9);
    EXPECT_EQ(told[0].position, 1);
    EXPECT_EQ(told[0].count, 2);
    EXPECT_EQ(told[0].file, dir.file("frame09.tga"));
    EXPECT_EQ(told[0].clock, clock9);
    EXPECT_EQ(told[1].number, 10);
    EXPECT_EQ(told[1].clock, 1.0 / 3.0);
    EXPECT_EQ(told[1].rows_before, 6);  // the first frame's rows came before
    EXPECT_EQ(rows, 6);
    EXPECT_TRUE(orv::testing::read_file(dir.file("frame10.tga")).size() == 18 + 8 * 6 * 3);
    EXPECT_NE(r.standard_output.find("+kfi0 +kff10 +ki0.1 +kf0.3333333333333333 +sf9 +ef10 "), std::string::npos)
        << r.standard_output;
}

TEST_F(LibraryRender, AStopRequestEndsTheRenderAsAUserStop) {
    Renderer renderer;
    orvane::RenderCallbacks callbacks;
    callbacks.stop_requested = [] { return true; };
    EXPECT_EQ(renderer.render({"+I" + dir.file("noise.orv"), "-F", "-D", "+W8", "+H6"}, callbacks).status, 2);
    const RenderResult missing = renderer.render({"+I" + dir.file("none.orv"), "-F", "-D"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.messages.find("Cannot open input file"), std::string::npos);
}

// A scene given as text gives what the file of that name gives: the
// picture, the messages, the options line and the statistics, for a scene
// that reads an include file (found in the text's folder), for one with
// an error in it and for an empty one.
TEST_F(LibraryRender, ASceneGivenAsTextGivesWhatItsFileGives) {
    orv::testing::write_text(dir.file("lights.inc"), "light_source { <-4, 6, -4> colour red 1 green 1 blue 1 }\n");
    const std::string with_include =
        "camera { location <0, 1, -4> look_at <0, 0, 0> }\n"
        "#include \"lights.inc\"\n"
        "sphere { <0, 0, 0>, 1 pigment { granite } normal { bumps 0.5 scale 0.2 } }\n";
    const std::string with_error = "camera { location <0, 1, -4> look_at <0, 0, 0> }\n\nsphere { <0, 0, 0>, }\n";
    const std::string empty;
    for (const std::string* scene_ptr : {&with_include, &with_error, &empty}) {
        const std::string& scene = *scene_ptr;
        std::remove(dir.file("picture.tga").c_str());
        orv::testing::write_text(dir.file("scene.orv"), scene);
        orvane::RenderSettings settings;
        settings.library_paths = {dir.file("")};  // where the file finds its include file
        settings.output_file = dir.file("picture.tga");
        settings.width = 24;
        settings.height = 18;
        settings.preview = false;
        settings.option_words = {"+A0.2", "+MT1"};
        Renderer renderer;

        settings.scene_file = dir.file("scene.orv");
        const RenderResult from_file = renderer.render_with(settings);
        const std::string picture_from_file = orv::testing::read_file(dir.file("picture.tga"));
        std::remove(dir.file("picture.tga").c_str());

        settings.scene_file.reset();
        settings.scene_text = orvane::SceneText{dir.file("scene.orv"), dir.file(""), scene};
        const RenderResult from_text = renderer.render_with(settings);

        EXPECT_EQ(from_text.status, from_file.status);
        EXPECT_EQ(from_file.status, &scene == &with_include ? 0 : 1) << from_file.messages;
        EXPECT_EQ(from_text.messages, from_file.messages);
        EXPECT_EQ(without_rendering_time(from_text.standard_output), without_rendering_time(from_file.standard_output));
        EXPECT_EQ(from_text.standard_error, from_file.standard_error);
        EXPECT_EQ(orv::testing::read_file(dir.file("picture.tga")), picture_from_file);
    }
}

// A setting means what its option word means: the same picture, options
// line, messages and status, for settings that work and for bad values
// (reported naming the word), with the option words read after them.
TEST_F(LibraryRender, EachSettingGivesWhatItsOptionWordGives) {
    const std::string scene = dir.file("glass.orv"), out = dir.file("out.tga");
    struct Case {
        const char* what;
        orvane::RenderSettings settings;
        std::vector<std::string> words;
        bool renders;
        std::string picture = "out.tga";  // the file compared
    };
    const std::vector<std::string> common = {"+A0.2", "+MT1"};
    auto settings = [&](auto&& fill) {
        orvane::RenderSettings s;
        s.option_words = common;
        fill(s);
        return s;
    };
    auto words = [&](std::vector<std::string> w) {
        w.insert(w.end(), common.begin(), common.end());
        return w;
    };
    const Case cases[] = {
        {"every setting",
         settings([&](orvane::RenderSettings& s) {
             s.library_paths = {dir.file(""), "elsewhere"};
             s.scene_file = scene;
             s.output_file = out;
             s.width = 40;
             s.height = 30;
             s.preview = false;
             s.output_format = 't';
         }),
         words({"+L" + dir.file(""), "+Lelsewhere", "+I" + scene, "+O" + out, "+W40", "+H30", "-D", "+Ft"}), true},
        {"the option words come last",
         settings([&](orvane::RenderSettings& s) {
             s.scene_file = scene;
             s.output_file = out;
             s.width = 40;
             s.height = 30;
             s.option_words.insert(s.option_words.begin(), {"+W20", "-D"});
         }),
         {"+I" + scene, "+O" + out, "+W40", "+H30", "+W20", "-D", "+A0.2", "+MT1"}, true},
        {"an empty scene name takes the next plain word",
         settings([&](orvane::RenderSettings& s) {
             s.scene_file = "";
             s.option_words.insert(s.option_words.begin(), scene);
             s.output_file = out;
             s.width = 16;
             s.height = 12;
             s.preview = false;
         }),
         {"+I", "+O" + out, "+W16", "+H12", "-D", scene, "+A0.2", "+MT1"}, true},
        {"a sequence of frames",
         settings([&](orvane::RenderSettings& s) {
             s.scene_file = scene;
             s.output_file = out;
             s.width = 16;
             s.height = 12;
             s.first_frame = 1;
             s.last_frame = 2;
             s.first_frame_clock = 0.25;
             s.last_frame_clock = 1.0 / 3.0;
             s.first_frame_rendered = 2;
             s.last_frame_rendered = 2;
         }),
         words({"+I" + scene, "+O" + out, "+W16", "+H12", "+KFI1", "+KFF2", "+KI0.25", "+KF0.3333333333333333",
                "+SF2", "+EF2"}),
         true, "out2.tga"},
        {"a frame number below 0",
         settings([&](orvane::RenderSettings& s) {
             s.scene_file = scene;
             s.first_frame = -1;
         }),
         words({"+I" + scene, "+KFI-1"}), false},
        {"a width out of range",
         settings([&](orvane::RenderSettings& s) {
             s.scene_file = scene;
             s.width = 70000;
         }),
         words({"+I" + scene, "+W70000"}), false},
        {"a height below 1",
         settings([&](orvane::RenderSettings& s) {
             s.scene_file = scene;
             s.height = -3;
         }),
         words({"+I" + scene, "+H-3"}), false},
        {"an unknown format letter",
         settings([&](orvane::RenderSettings& s) {
             s.scene_file = scene;
             s.output_format = 'q';
         }),
         words({"+I" + scene, "+Fq"}), false},
    };
    for (const Case& c : cases) {
        // A Renderer of each: what a render keeps for the next (the clock
        // after a sequence) must not tell them apart.
        Renderer renderer, other;
        const std::string picture = dir.file(c.picture);
        std::remove(picture.c_str());
        const RenderResult from_settings = renderer.render_with(c.settings);
        const std::string picture_from_settings = orv::testing::read_file(picture);
        std::remove(picture.c_str());
        const RenderResult from_words = other.render(c.words);
        EXPECT_EQ(from_settings.status, c.renders ? 0 : 1) << c.what << from_settings.messages;
        EXPECT_EQ(picture_from_settings.empty(), !c.renders) << c.what;
        EXPECT_EQ(from_settings.status, from_words.status) << c.what;
        EXPECT_EQ(without_sequence_times(from_settings.messages), without_sequence_times(from_words.messages))
            << c.what;
        EXPECT_EQ(without_rendering_time(from_settings.standard_output),
                  without_rendering_time(from_words.standard_output))
            << c.what;
        EXPECT_EQ(without_sequence_times(from_settings.standard_error),
                  without_sequence_times(from_words.standard_error))
            << c.what;
        EXPECT_EQ(picture_from_settings, orv::testing::read_file(picture)) << c.what;
    }
    // The bad values end the run naming their word.
    Renderer renderer;
    const RenderResult bad = renderer.render_with(cases[5].settings);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.messages.find("+W70000: +W takes a width in pixels, 1 to 65535\n"), std::string::npos) << bad.messages;
    // Neither settings nor words is the usage error of an empty command line.
    const RenderResult nothing = renderer.render_with(orvane::RenderSettings{});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.standard_error, renderer.render(std::vector<std::string>{}).standard_error);
    EXPECT_NE(nothing.standard_error.find("+W"), std::string::npos);
}

// The text's folder is where its include files are looked for, before the
// name as written and the library paths.
TEST_F(LibraryRender, ASceneGivenAsTextReadsIncludeFilesFromItsFolder) {
    orv::testing::write_text(dir.file("lights.inc"), "light_source { <-4, 6, -4> colour red 1 green 1 blue 1 }\n");
    const std::string scene = "#include \"lights.inc\"\n" + std::string(GLASS_SCENE);
    orvane::RenderSettings settings;
    settings.output_file = dir.file("picture.tga");
    settings.preview = false;
    settings.width = 8;
    settings.height = 6;
    Renderer renderer;
    settings.scene_text = orvane::SceneText{"scene.orv", dir.file(""), scene};
    const RenderResult found = renderer.render_with(settings);
    EXPECT_EQ(found.status, 0) << found.messages;
    settings.scene_text = orvane::SceneText{"scene.orv", "", scene};
    const RenderResult missing = renderer.render_with(settings);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.messages.find("Error in file scene.orv line 1 column 10\nCannot open include file lights.inc: No such file or directory\n"),
              std::string::npos)
        << missing.messages;
}

}  // namespace
