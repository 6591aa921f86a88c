// Sequences of frames: file names, clocks, the words that ask for them, and
// whole sequences run in this process.
#include "driver/frame_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/options.h"
#include "driver/progress_line.h"
#include "imagefiles/output_file.h"

namespace orv::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(FrameNames, TheNumberPaddedToTheLastFrameGoesBeforeTheExtension) {
    const struct {
        const char* name;
        int frame, last;
        const char* expected;
    } cases[] = {
        {"orbit.png", 1, 1, "orbit1.png"},           // one frame
        {"orbit.png", 7, 60, "orbit07.png"},
        {"orbit.png", 1, 100, "orbit001.png"},
        {"orbit.png", 100, 100, "orbit100.png"},
        {"orbit.png", 0, 9, "orbit0.png"},
        {"orbit", 12, 120, "orbit012"},              // no extension: at the end
        {"out.d/orbit", 3, 10, "out.d/orbit03"},     // a folder's dot is no extension
        {"out/.orbit", 3, 10, "out/.orbit03"},       // nor a leading dot
        {"a.b.tga", 5, 5, "a.b5.tga"},               // the last dot is
        {"frames/orbit.tga", 42, 1000, "frames/orbit0042.tga"},
    };
    for (const auto& c : cases) EXPECT_EQ(frame_file_name(c.name, c.frame, c.last), c.expected) << c.name;
}

TEST(FrameClocks, LinearFromTheFirstToTheLastFrameAndOneFrameKeepsTheClock) {
    auto sequence = [](int first, int last, double clock0, double clock1) {
        FrameSequence s;
        s.on = true;
        s.first_frame = first;
        s.last_frame = last;
        s.first_clock = clock0;
        s.last_clock = clock1;
        return s;
    };
    const struct {
        FrameSequence sequence;
        int frame;
        double expected;
    } cases[] = {
        {sequence(1, 5, 0.0, 1.0), 1, 0.0},
        {sequence(1, 5, 0.0, 1.0), 3, 0.5},
        {sequence(1, 5, 0.0, 1.0), 5, 1.0},
        {sequence(0, 4, 2.0, -2.0), 1, 1.0},
        {sequence(1, 100, 0.0, 99.0), 51, 50.0},
        {sequence(1, 100, 0.0, 1.0), 100, 1.0},
        {sequence(10, 20, 5.0, 5.0), 17, 5.0},
        {sequence(7, 7, 0.0, 1.0), 7, 0.375},  // one frame: +K's value
        {sequence(7, -1, 0.0, 1.0), 7, 0.375},  // the last frame unset: one frame
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_clock(c.sequence, c.frame, 0.375), c.expected)
            << c.sequence.first_frame << " to " << c.sequence.last() << ", frame " << c.frame;
}

// The clock printed for a frame is what "+K" reads back as the same double,
// to the last bit.
TEST(FrameClocks, TheClockTextReadsBackAsTheSameNumber) {
    FrameSequence s;
    s.first_frame = 1;
    s.last_frame = 97;
    s.first_clock = 0.1;
    s.last_clock = 0.7;
    for (int f = 1; f <= 97; ++f) {
        const double clock = frame_clock(s, f, 0.0);
        EXPECT_EQ(std::strtod(exact_number(clock).c_str(), nullptr), clock) << f;
    }
    for (double v : {0.1 + 0.2, 1.0 / 3.0, -2.5e-300, 1e22, 0.0})
        EXPECT_EQ(std::strtod(exact_number(v).c_str(), nullptr), v) << exact_number(v);
    EXPECT_EQ(exact_number(0.25), "0.25");
    EXPECT_EQ(exact_number(-3.0), "-3");
}

TEST(ProgressText, ASequenceLineGivesTheFrameAndTheTimeLeftForEveryFrame) {
    // Frame 2 of 4 half done after 10 seconds: 1.5 of 4 frames, 0:00:17 left.
    EXPECT_EQ(format_sequence_progress(2, 4, 50, 100, 8000, 2.0, 10.0, 120),
              "Frame 2 of 4: 50 of 100 rows, 4000 rays/s, 0:00:10 elapsed, 0:00:17 left");
    EXPECT_EQ(format_sequence_progress(1, 3, 0, 100, 0, 0.0, 0.0, 120),
              "Frame 1 of 3: 0 of 100 rows, 0 rays/s, 0:00:00 elapsed, --:--:-- left");
    EXPECT_EQ(format_sequence_progress(2, 4, 50, 100, 8000, 2.0, 10.0, 40), "Frame 2/4: 50/100 rows, 0:00:17 left");
    EXPECT_EQ(format_sequence_progress(2, 4, 50, 100, 8000, 2.0, 10.0, 10), "Frame 2/4");
}

class SequenceWords : public OptionWords {};

TEST_F(SequenceWords, FrameAndClockWordsMakeASequence) {
    const struct {
        std::vector<std::string> words;
        bool on;
        int first, last, first_rendered, last_rendered;
        double clock0, clock1;
    } cases[] = {
        {{}, false, 1, 1, 1, 1, 0.0, 1.0},
        {{"+K0.5"}, false, 1, 1, 1, 1, 0.0, 1.0},
        {{"+KFF60"}, true, 1, 60, 1, 60, 0.0, 1.0},
        {{"+kfi5", "+kff9", "+ki-1", "+kf2.5"}, true, 5, 9, 5, 9, -1.0, 2.5},
        {{"+KFI3"}, true, 3, 3, 3, 3, 0.0, 1.0},
        {{"+KFF100", "+SF10", "+EF12"}, true, 1, 100, 10, 12, 0.0, 1.0},
        {{"+KFF100", "-sf90"}, true, 1, 100, 90, 100, 0.0, 1.0},
        {{"+KI0.25"}, true, 1, 1, 1, 1, 0.25, 1.0},
    };
    for (const auto& c : cases) {
        set_default_options(run);
        for (const std::string& w : c.words) parse_option(run, w);
        const FrameSequence& f = options().frames;
        EXPECT_EQ(f.on, c.on) << c.words.size();
        EXPECT_EQ(f.first_frame, c.first);
        EXPECT_EQ(f.last(), c.last);
        EXPECT_EQ(f.first_to_render(), c.first_rendered);
        EXPECT_EQ(f.last_to_render(), c.last_rendered);
        EXPECT_EQ(f.first_clock, c.clock0);
        EXPECT_EQ(f.last_clock, c.clock1);
    }
}

// From orvane.def or ORVANEOPT a bad frame word is a warning, as any word is.
TEST_F(SequenceWords, ABadFrameWordFromOrvaneDefIsSkippedWithAWarning) {
    parse_option_string(run, "+KFFx +KFF3 +KIy", OptionOrigin{"orvane.def", true});
    EXPECT_EQ(options().frames.last(), 3);
    EXPECT_EQ(rec.log,
              "Warning: orvane.def: +KFFx: +KFF takes a frame number, 0 or more; the word is skipped.\n"
              "Warning: orvane.def: +KIy: +KI takes the clock at the first frame, a number; the word is skipped.\n");
}

class Sequence : public DriverTest {
protected:
    // A sphere that moves with the clock.
    void SetUp() override {
        write_file("scene.orv",
                   "camera { location <0, 0, -5> direction <0, 0, 1> up <0, 1, 0> right <1, 0, 0> look_at <0, 0, 0> }\n"
                   "light_source { <-10, 10, -10> colour red 1 green 1 blue 1 }\n"
                   "sphere { <clock * 3 - 1, 0, 0>, 1 pigment { colour red 1 green clock blue 0 } }\n");
    }
    // The clock text of each "Frame" line of the log, in order.
    static std::vector<std::string> clocks_said(const std::string& log) {
        std::vector<std::string> clocks;
        for (size_t at = log.find("Frame "); at != std::string::npos; at = log.find("Frame ", at + 1)) {
            const size_t clock = log.find(", clock ", at);
            const size_t end = log.find('\n', clock);
            clocks.push_back(log.substr(clock + 8, end - clock - 8));
        }
        return clocks;
    }
};

// Refused before the scene is read, with status 1: nothing is written.
TEST_F(Sequence, WordsThatMakeNoSequenceAreRefused) {
    const struct {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"+KFI5", "+KFF2"}, "The last frame (2, +KFF) comes before the first (5, +KFI).\n"},
        {{"+KFF5", "+SF4", "+EF7"}, "The frames to render, 4 to 7 (+SF, +EF), are not all in the sequence 1 to 5.\n"},
        {{"+KFI3", "+KFF5", "+SF1"}, "The frames to render, 1 to 5 (+SF, +EF), are not all in the sequence 3 to 5.\n"},
        {{"+KFF5", "+SF3", "+EF2"}, "The frames to render start at 3 (+SF) after they end at 2 (+EF).\n"},
        {{"+SF2"}, "The frames to render, 2 to 1 (+SF, +EF), are not all in the sequence 1 to 1.\n"},
        {{"+KFF2000000000"}, "A render makes at most 1000000 frames: render frames 1 to 2000000000 in parts (+SF, +EF).\n"},
        {{"+KFF5", "+I-"}, "A sequence reads its scene once for every frame: +I- (standard input) can be read only once.\n"},
    };
    for (const auto& c : cases) {
        rec.clear_records();
        std::vector<std::string> words{"+Iscene.orv", "+Oseq.tga", "+W8", "+H6"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run_words(rec, words), 1) << c.message;
        EXPECT_TRUE(contains(rec.log, c.message)) << rec.log;
        EXPECT_FALSE(contains(rec.log, "Frame ")) << c.message;
        EXPECT_FALSE(contains(rec.out, "Options in effect")) << c.message;
    }
    for (const char* name : {"seq.tga", "seq1.tga", "seq2.tga", "seq4.tga", "seq5.tga"}) EXPECT_FALSE(file_exists(name));
}

// Every frame's file has the bytes of a single run with "+K" and the clock
// its line gives; the frames differ, the options line is printed once and
// a statistics box only with +V.
TEST_F(Sequence, EachFrameIsTheSingleRunOfItsClock) {
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+Oseq.tga", "+W24", "+H18", "+KFF4", "+KI0.1", "+KF0.7"}), 0) << rec.log;
    const std::vector<std::string> clocks = clocks_said(rec.log);
    ASSERT_EQ(clocks.size(), 4u) << rec.log;
    EXPECT_EQ(clocks[0], "0.1");
    EXPECT_EQ(clocks[3], "0.7");
    EXPECT_EQ(occurrences(rec.console, "Options in effect"), 1u);
    EXPECT_EQ(rec.statistics, "");
    EXPECT_TRUE(contains(rec.log, "Rendered 4 frames in ")) << rec.log;
    EXPECT_FALSE(contains(rec.log, "Parsing..."));
    EXPECT_NE(read_file("seq1.tga"), read_file("seq4.tga"));
    for (int f = 1; f <= 4; ++f) {
        RecordingProgram single;
        ASSERT_EQ(run_words(single, {"+Iscene.orv", "+Oone.tga", "+W24", "+H18", "+K" + clocks[f - 1]}), 0);
        EXPECT_EQ(read_file("one.tga"), read_file("seq" + std::to_string(f) + ".tga")) << f;
    }

    // With +V each frame has its box and its phases.
    rec.clear_records();
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+Oseq.tga", "+W24", "+H18", "+KFF2", "+V"}), 0);
    EXPECT_EQ(occurrences(rec.statistics, "statistics"), 2u);
    EXPECT_EQ(occurrences(rec.log, "Parsing..."), 2u);
}

// A scene's "#version" changes the setting that persists from run to run;
// every frame still starts from the settings the options left.
TEST_F(Sequence, EveryFrameStartsFromTheSettingsOfTheOptions) {
    write_file("versioned.orv",
               "#declare Before = version\n#version 1.0\n"
               "camera { location <0, 0, -5> direction <0, 0, 1> up <0, 1, 0> right <1, 0, 0> look_at <0, 0, 0> }\n"
               "light_source { <-10, 10, -10> colour red 1 green 1 blue 1 }\n"
               "sphere { <0, 0, 0>, Before pigment { colour red 1 } }\n");
    ASSERT_EQ(run_words(rec, {"+Iversioned.orv", "+Oseq.tga", "+W16", "+H12", "+KFF2", "+KI0.5", "+KF0.5"}), 0)
        << rec.log;
    EXPECT_EQ(read_file("seq1.tga"), read_file("seq2.tga"));
}

TEST_F(Sequence, ASubRangeRendersOnlyItsFramesNamedForTheWholeSequence) {
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+Oseq", "+W8", "+H6", "+KFF12", "+SF10", "+EF11"}), 0) << rec.log;
    EXPECT_TRUE(file_exists("seq10"));
    EXPECT_TRUE(file_exists("seq11"));
    for (const char* name : {"seq09", "seq12", "seq1", "seq01"}) EXPECT_FALSE(file_exists(name)) << name;
    EXPECT_TRUE(contains(rec.log, "Frame 10 (1 of 2): seq10, clock ")) << rec.log;
    EXPECT_TRUE(contains(rec.log, "Rendered 2 frames in ")) << rec.log;
}

// Each format tells a whole picture of the asked rows from a part of one.
TEST_F(Sequence, EveryFormatTellsAWholePictureFromAPart) {
    Reporter reporter(rec);
    for (const char format : {'t', 'p', 'd', 'r'}) {
        const std::string f(1, format);
        ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+Ow", "+F" + f, "+W10", "+H8"}), 0);
        ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+Oh", "+F" + f, "+W10", "+H8", "+ER5"}), 0);
        std::unique_ptr<OutputFile> out = create_output_file(format, reporter);
        EXPECT_TRUE(out->holds_whole_picture("w", 10, 8, 0, 8)) << format;
        EXPECT_TRUE(out->holds_anything("w")) << format;
        if (format != 'r') EXPECT_FALSE(out->holds_whole_picture("w", 10, 9, 0, 8)) << format;  // raw records no size
        EXPECT_FALSE(out->holds_whole_picture("w", 10, 8, 0, 7)) << format;
        EXPECT_FALSE(out->holds_whole_picture("h", 10, 8, 0, 8)) << format;
        EXPECT_TRUE(out->holds_whole_picture("h", 10, 8, 0, 5)) << format;
        EXPECT_FALSE(out->holds_whole_picture("none", 10, 8, 0, 8)) << format;
        EXPECT_FALSE(out->holds_anything("none")) << format;
    }
}

}  // namespace
}  // namespace orv::testing
