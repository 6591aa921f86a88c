#pragma once
// A sequence of frames from one scene: the frame numbers, the clock of each
// frame, the file each is written to, and which frames a render makes.
// Every frame is a run of its own (the scene read and parsed again) with
// the clock of its frame, as "+K" with that value would give.
#include <functional>
#include <string>
#include <vector>

namespace orv {

// What the option words ask for ("+KFI", "+KFF", "+KI", "+KF", "+SF", "+EF").
struct FrameSequence {
    bool on = false;  // any of the words was given
    int first_frame = 1;
    int last_frame = -1;  // -1: the first frame
    double first_clock = 0.0, last_clock = 1.0;
    int first_rendered = -1, last_rendered = -1;  // -1: the sequence's ends

    int last() const { return last_frame < 0 ? first_frame : last_frame; }
    int first_to_render() const { return first_rendered < 0 ? first_frame : first_rendered; }
    int last_to_render() const { return last_rendered < 0 ? last() : last_rendered; }
};

// The file of a frame: the number, padded with zeros to the width of the
// last frame number, goes before the name's extension ("orbit.png", frame 7
// of 1 to 60: "orbit07.png"), or at the end of a name without one.
std::string frame_file_name(const std::string& name, int frame, int last_frame);

// The clock of a frame: first_clock at the first frame, last_clock at the
// last, linear between; a sequence of one frame keeps `single_clock` (+K).
double frame_clock(const FrameSequence& sequence, int frame, double single_clock);

// The shortest text that reads back as exactly this number ("+K" with it
// gives the frame's clock to the last bit).
std::string exact_number(double value);

// The most frames one render makes (each is planned before the first).
constexpr int MAX_FRAMES_RENDERED = 1000000;

// Why the words do not make a sequence ("" when they do).
std::string sequence_problem(const FrameSequence& sequence);

// One frame a render makes: its number and whether its file holds part of
// it already ("+C" continues that file).
struct PlannedFrame {
    int number = 0;
    bool continued = false;
};

// What a cluster does with the frames process 0 planned: every process is
// handed them (processes other than 0 plan without looking at files) and
// renders the frames returned, in order.
using FrameShare = std::function<std::vector<PlannedFrame>(const std::vector<PlannedFrame>&)>;

// Around each frame of a sequence on a cluster: before its run, and after it
// with the run's exit status, which the hook may replace (0 goes on with
// the next frame).
// When the words make no sequence, `single` is called before the picture.
struct FrameHooks {
    FrameShare share;
    std::function<void()> starts;
    std::function<int(int status)> ended;
    std::function<void()> single;
};

}  // namespace orv
