// The command-line program in child processes: exit statuses, repeated runs
// compared with fresh processes, and Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/process_runner.h"
#include "platform/box_text.h"
#include "platform/cli_host.h"

namespace orv::testing {
namespace {

// Runs the program both as spawned children, through run_orvane and start_orvane, and inside the
// test process, through run_words, whose output collects in rec. Both ways meet in the working
// directory: the scene is written there, children inherit it, and images and status files are read
// back from it by relative name. The comparisons are byte for byte, except that reports which
// carry a rendering time first lose those lines.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The rendering time (whole seconds, so it may be 0 or 1 for a short run)
// is taken out of the report, with the separator above it.
std::string without_rendering_time(std::string text) {
    // Cuts from just after the newline before the separator through the newline ending the time
    // line: "a\n---\nRendering Time\nb" has newlines at 1, 5 and 20, so 19 characters go from
    // index 2, leaving "a\nb". Text without the heading comes back unchanged.
    size_t at = text.find("Rendering Time");
    if (at == std::string::npos) return text;
    size_t line_start = text.rfind('\n', at);
    size_t separator_start = text.rfind('\n', line_start - 1);
    size_t line_end = text.find('\n', at);
    text.erase(separator_start + 1, line_end - separator_start);
    return text;
}

// The first list is taken by value, so the caller's own list stays as it was.
std::vector<std::string> plus(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

class ProgramRun : public DriverTest {
protected:
    void SetUp() override { write_file("scene.orv", one_sphere_scene()); }
};

using ExitStatus = ProgramRun;

TEST_F(ExitStatus, NormalErrorAndUsage) {
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    const Case cases[] = {
        {{"+Iscene.orv", "+W4", "+H2"}, 0},
        {{"+Iscene.orv", "+W4", "+H2", "+P"}, 0},  // no wait without a terminal
        {{"+Iscene.orv", "+FX"}, 1},
        {{"+Imissing.orv"}, 1},
        {{"+Iscene.orv", "+Q10"}, 1},
        {{}, 1},  // the usage does not wait without a terminal
    };
    for (const Case& c : cases) {
        ProcessResult r = run_orvane(c.words);
        EXPECT_EQ(r.status, c.status) << (c.words.empty() ? "(none)" : c.words.back());
    }
    ProcessResult usage = run_orvane({});
    EXPECT_EQ(usage.out, "");
    EXPECT_TRUE(usage.err.starts_with("Usage: orvane [options] [scene.orv] [option file]\n")) << usage.err;
}

// Help and version through the built program: standard output alone, status
// 0, nothing rendered, wherever the word stands.
TEST_F(ExitStatus, HelpAndVersionWordsAnswerOnStandardOutput) {
    const std::vector<std::vector<std::string>> lists{{"--help"}, {"-?"}, {"-h"}, {"+h"},
                                                      {"scene.orv", "+W4", "--help"}, {"--version"},
                                                      {"+Iscene.orv", "--version", "+Wabc"}};
    for (const auto& words : lists) {
        ProcessResult r = run_orvane(words);
        EXPECT_EQ(r.status, 0) << words.back();
        EXPECT_EQ(r.err, "") << words.back();
        const bool version = std::find(words.begin(), words.end(), "--version") != words.end();
        EXPECT_TRUE(r.out.starts_with(version ? "Orvane 2.2\nBuilt with " : "Usage: orvane ")) << r.out;
        EXPECT_TRUE(contains(r.out, version ? "Optional parts: PNG" : "  +MTn ")) << r.out;
        EXPECT_FALSE(file_exists("data.tga")) << words.back();
    }
}

// Every bad option word on the command line ends the run before anything is
// opened, naming the word; in ORVANEOPT it is a warning and the run goes on.
TEST_F(ExitStatus, BadOptionWordsEndTheRunBeforeAnythingIsOpened) {
    const struct {
        std::string word, message;
    } cases[] = {
        {"+Wabc", "+Wabc: +W takes a width in pixels, 1 to 65535\n"},
        {"+Habc", "+Habc: +H takes a height in pixels, 1 to 65535\n"},
        {"+Qa", "+Qa: +Q takes a quality, 0 (rough) to 9 (full)\n"},
        {"+MTabc", "+MTabc: +MT takes a number of threads, 0 (every core) or more\n"},
        {"+MT-1", "+MT-1: +MT takes a number of threads, 0 (every core) or more\n"},
        {"+G", "+G: not an option word (orvane --help lists them)\n"},
        {"--helpme", "--helpme: not an option word (orvane --help lists them)\n"},
        {"nosuch.opt", "Cannot open option file nosuch.opt: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_orvane({"+Iscene.orv", "+@run.sta", c.word});
        EXPECT_EQ(r.status, 1) << c.word;
        EXPECT_TRUE(r.err.ends_with(c.message)) << r.err;
        EXPECT_EQ(r.out, "") << c.word;
        EXPECT_FALSE(file_exists("data.tga")) << c.word;
        EXPECT_FALSE(file_exists("run.sta")) << c.word;
    }
    setenv("ORVANEOPT", "+Wabc +W3", 1);
    ProcessResult lenient = run_orvane({"+Iscene.orv", "+H2"});
    unsetenv("ORVANEOPT");
    EXPECT_EQ(lenient.status, 0);
    EXPECT_TRUE(contains(lenient.err,
                         "Warning: ORVANEOPT: +Wabc: +W takes a width in pixels, 1 to 65535; the word is skipped.\n"));
    EXPECT_EQ(read_file("data.tga").size(), 18u + 3 * 2 * 3);
}

// A word ending in ".orv" is the scene; a missing scene is named with the
// system's reason.
TEST_F(ExitStatus, AnOrvWordIsTheSceneAndAMissingOneIsNamed) {
    ProcessResult r = run_orvane({"scene.orv", "+W4", "+H2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("data.tga").size(), 18u + 4 * 2 * 3);
    ProcessResult missing = run_orvane({"nosuch.orv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "Cannot open input file nosuch.orv: No such file or directory\n")) << missing.err;
}

using RepeatedRuns = ProgramRun;

TEST_F(RepeatedRuns, TwoRunsInOneProcessMatchTheSameRunsInFreshProcesses) {
    write_file("other.orv", "// another scene\n" + one_sphere_scene());
    const std::vector<std::string> first{"+Iscene.orv", "+W8", "+H6", "+Oa.tga", "+A0.1", "+R2", "+V", "+C",
                                         "+B1",         "+X"};
    const std::vector<std::string> second{"+Iother.orv", "+W5", "+H3", "+Ob.tga", "-MB", "+@b.sta", "+SR2"};

    // The program draws the box for the locale; its standard error holds
    // everything else the run says.
    auto box = [](const std::string& cp437) { return locale_is_utf8() ? box_to_unicode(cp437) : box_to_ascii(cp437); };
    ASSERT_EQ(run_words(rec, first), 0);
    const std::string first_out = box(rec.statistics), first_log = rec.console, first_file = read_file("a.tga");
    rec.clear_records();
    ASSERT_EQ(run_words(rec, second), 0);
    const std::string second_out = box(rec.statistics), second_log = rec.console, second_file = read_file("b.tga");
    const std::string second_status = read_file("b.sta");
    EXPECT_EQ(rec.err, "");

    std::filesystem::remove("a.tga");
    std::filesystem::remove("b.tga");
    std::filesystem::remove("b.sta");
    ProcessResult fresh_first = run_orvane(first, "first");
    ProcessResult fresh_second = run_orvane(second, "second");
    ASSERT_EQ(fresh_first.status, 0);
    ASSERT_EQ(fresh_second.status, 0);
    EXPECT_EQ(without_rendering_time(first_out), without_rendering_time(fresh_first.out));
    EXPECT_EQ(first_log, fresh_first.err);
    EXPECT_EQ(first_file, read_file("a.tga"));
    EXPECT_EQ(second_out, fresh_second.out);
    EXPECT_EQ(second_log, fresh_second.err);
    EXPECT_EQ(second_file, read_file("b.tga"));
    EXPECT_EQ(without_rendering_time(second_status), without_rendering_time(read_file("b.sta")));
    EXPECT_EQ(second_file.size(), 18u + 5 * 2 * 3);
}

TEST_F(RepeatedRuns, PersistentSettingsCarryIntoTheNextRun) {
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+W2", "+H2", "+A", "+R5", "+MB7", "+J0.25"}), 0);
    rec.clear_records();
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+W2", "+H2", "+A"}), 0);
    EXPECT_TRUE(contains(rec.out, "+mb7 +a0.300 +j0.250 +r5 -q9 -w2 -h2 -s1 -e2\n"));
}

using Interrupt = ProgramRun;

TEST_F(Interrupt, CtrlCStopsWithStatus2AndTheFileContinues) {
    const std::vector<std::string> words{"+Iscene.orv", "+W1000", "+H1500", "+Obig.tga", "+@run.sta"};
    ChildProcess child = start_orvane(words, "stopped");
    // A failed spawn leaves pid at -1, and kill with -1 would signal every process the user may
    // signal.
    ASSERT_GT(child.pid, 0);
    // Signal once the first row is under way.
    for (int i = 0; i < 20000 && !contains(read_file("run.sta"), "Line"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child.pid, SIGINT);
    // Status 2 means the program exited by itself; death from SIGINT would give 128 + 2 = 130.
    ASSERT_EQ(wait_for(child), 2);
    const std::string status = read_file("run.sta");
    EXPECT_TRUE(contains(status, "  Partial Image Rendered"));
    EXPECT_FALSE(contains(status, "Done Tracing"));
    const size_t partial = read_file("big.tga").size();
    EXPECT_LT(partial, 18u + 1000u * 1500 * 3);
    // A row is 1000 * 3 bytes, so the stopped file must end on a whole row.
    EXPECT_EQ((partial - 18) % 3000, 0u);

    // Needs big.tga and run.sta as the stopped run left them.
    ProcessResult continued = run_orvane(plus(words, {"+C"}), "continued");
    ASSERT_EQ(continued.status, 0);
    ProcessResult full = run_orvane({"+Iscene.orv", "+W1000", "+H1500", "+Ofull.tga"}, "full");
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(read_file("big.tga"), read_file("full.tga"));
}

// SIGTERM and SIGHUP stop a run as Ctrl-C does: status 2, a file "+C"
// continues to the bytes of an uninterrupted run, and a message that says
// where it stopped and how to go on.
TEST_F(Interrupt, TermAndHangUpStopLikeCtrlCAndSayHowToContinue) {
    ProcessResult full = run_orvane({"+Iscene.orv", "+W600", "+H900", "+Ofull.png"}, "full");
    ASSERT_EQ(full.status, 0);
    for (const int sig : {SIGTERM, SIGHUP}) {
        const std::vector<std::string> words{"+Iscene.orv", "+W600", "+H900", "+Obig.png", "+@run.sta"};
        std::filesystem::remove("big.png");
        std::filesystem::remove("run.sta");
        ChildProcess child = start_orvane(words, "stopped");
        ASSERT_GT(child.pid, 0);
        for (int i = 0; i < 20000 && !contains(read_file("run.sta"), "Line"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(child.pid, sig);
        ASSERT_EQ(wait_for(child), 2) << sig;
        const std::string err = read_file(child.err_path);
        const size_t at = err.find("Stopped after row ");
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_TRUE(err.ends_with(" of 900; continue with the same command and +C\n")) << err;
        EXPECT_NE(read_file("big.png"), read_file("full.png"));

        // "+C" with another size continues at the file's size and says so;
        // the completed picture is not called partial.
        const std::vector<std::string> more = sig == SIGHUP ? std::vector<std::string>{"+C", "+W300", "+H100"}
                                                            : std::vector<std::string>{"+C"};
        ProcessResult continued = run_orvane(plus(words, more), "continued");
        ASSERT_EQ(continued.status, 0) << continued.err;
        EXPECT_EQ(read_file("big.png"), read_file("full.png")) << sig;
        EXPECT_EQ(contains(continued.err,
                           "big.png is 600 x 900 pixels: continuing at that size, not at the 300 x 100 asked for.\n"),
                  sig == SIGHUP)
            << continued.err;
        EXPECT_FALSE(contains(read_file("run.sta"), "Partial Image Rendered"));
        EXPECT_TRUE(contains(read_file("run.sta"), "Done Tracing"));
    }
}

// A stop during frame 3 of 5 leaves frames 1 and 2 whole and frame 3
// continuable; "+C" keeps the first two files as they are (not even
// opened for writing), continues the third and renders the rest: the five
// files of an uninterrupted sequence.
TEST_F(Interrupt, AStoppedSequenceContinuesWithoutRenderingItsDoneFramesAgain) {
    write_file("moving.orv", "camera { location <0, 0, -5> look_at <0, 0, 0> }\n"
                             "light_source { <-10, 10, -10> colour red 1 green 1 blue 1 }\n"
                             "sphere { <clock * 2 - 1, 0, 0>, 1 pigment { colour red 1 green clock blue 0.5 } }\n");
    const std::vector<std::string> sequence{"+Imoving.orv", "+W500", "+H900", "+KFF5"};
    std::filesystem::create_directory("whole");
    ProcessResult whole = run_orvane(plus(sequence, {"+Owhole/f.png"}), "whole");
    ASSERT_EQ(whole.status, 0) << whole.err;

    const std::vector<std::string> words = plus(sequence, {"+Of.png", "+@run.sta"});
    ChildProcess child = start_orvane(words, "stopped");
    ASSERT_GT(child.pid, 0);
    // Frame 3 has started rendering rows once its line is out and the
    // status file (rewritten by every frame) names a row.
    for (int i = 0; i < 20000 && !(contains(read_file(child.err_path), "Frame 3 (") && contains(read_file("run.sta"), "Line"));
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child.pid, SIGTERM);
    ASSERT_EQ(wait_for(child), 2);
    const std::string err = read_file(child.err_path);
    EXPECT_TRUE(contains(err, "Stopped in frame 3 (f3.png, 3 of 5 this run) after row ")) << err;
    EXPECT_TRUE(err.ends_with("; the frames before it are done. Continue with the same command and +C\n")) << err;
    for (const char* name : {"f1.png", "f2.png"}) EXPECT_EQ(read_file(name), read_file(std::string("whole/") + name));
    EXPECT_NE(read_file("f3.png"), read_file("whole/f3.png"));
    EXPECT_FALSE(file_exists("f4.png"));

    // The done frames get a time of their own, long past, that a rewrite
    // would change.
    const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* name : {"f1.png", "f2.png"}) std::filesystem::last_write_time(name, long_ago);
    ProcessResult continued = run_orvane(plus(words, {"+C"}), "continued");
    ASSERT_EQ(continued.status, 0) << continued.err;
    for (const char* name : {"f1.png", "f2.png"}) EXPECT_EQ(std::filesystem::last_write_time(name), long_ago) << name;
    for (const char* name : {"f1.png", "f2.png", "f3.png", "f4.png", "f5.png"})
        EXPECT_EQ(read_file(name), read_file(std::string("whole/") + name)) << name;
    EXPECT_TRUE(contains(continued.err, "Keeping 2 complete frames as they are; 3 frames to render.\n")) << continued.err;
    EXPECT_TRUE(contains(continued.err, "Frame 3 (1 of 3): f3.png continued, clock 0.5")) << continued.err;
    EXPECT_FALSE(contains(continued.err, "Frame 1 ")) << continued.err;
    EXPECT_TRUE(contains(continued.err, "Rendered 3 frames in ")) << continued.err;

    // Everything whole: nothing is rendered.
    ProcessResult again = run_orvane(plus(words, {"+C"}), "again");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(contains(again.err, "Every frame is complete (5 frames kept); nothing to render.\n")) << again.err;
}

using FileSearchOrder = ProgramRun;

// Includes are found beside the file that names them and pictures beside
// the scene, from another folder; the standard library without +L.
TEST_F(FileSearchOrder, IncludesAndPicturesBesideTheSceneAndTheStandardLibrary) {
    std::filesystem::create_directories("sub/deeper");
    write_file("sub/a.orv", "#include \"deeper/x.inc\"\n"
                            "camera { location <0, 0, -5> look_at <0, 0, 0> }\n"
                            "background { colour Back }\n"
                            "sphere { <0, 0, 0>, 1 pigment { image_map { tga \"m.tga\" } } }\n");
    write_file("sub/deeper/x.inc", "#include \"y.inc\"\n");
    write_file("sub/deeper/y.inc", "#declare Back = colour red 0 green 1 blue 0\n");
    // A 1 x 1 Targa picture.
    write_file("sub/m.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\x10\x20\x30", 21));
    ProcessResult beside = run_orvane({"+Isub/a.orv", "+W2", "+H2", "+Oout.tga"}, "beside");
    EXPECT_EQ(beside.status, 0) << beside.err;
    const std::string picture = read_file("out.tga");
    ASSERT_EQ(picture.size(), 18u + 2 * 2 * 3);
    EXPECT_EQ(picture.substr(18, 3), std::string("\0\xff\0", 3));  // the corner shows the background

    write_file("lib.orv", "#include \"colors.inc\"\n"
                          "camera { location <0, 0, -5> look_at <0, 0, 0> }\n"
                          "background { colour SteelBlue }\n"
                          "sphere { <50, 50, 0>, 1 pigment { colour Gold } }\n");
    ProcessResult library = run_orvane({"lib.orv", "+W1", "+H1", "+Olib.tga"}, "library");
    EXPECT_EQ(library.status, 0) << library.err;
    EXPECT_EQ(read_file("lib.tga").substr(18), std::string("\xb4\x82\x46", 3));  // #4682b4, stored blue first
}

// "+I-" reads the scene through a pipe, with includes from the current
// folder, and gives the bytes of the same scene read from its file.
TEST_F(FileSearchOrder, ASceneFromStandardInput) {
    write_file("back.inc", "#declare Back = colour red 0 green 0 blue 1\n");
    write_file("piped.orv", "#include \"back.inc\"\nbackground { colour Back }\n" + one_sphere_scene());
    ProcessResult from_file = run_orvane({"piped.orv", "+W6", "+H4", "+Ofile.tga"}, "file");
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    const std::string command = std::string("cat piped.orv | ") + ORVANE_BINARY +
                                " +I- +W6 +H4 +Opipe.tga >pipe.stdout 2>pipe.stderr";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file("pipe.stderr");
    EXPECT_EQ(read_file("pipe.tga"), read_file("file.tga"));
    EXPECT_EQ(read_file("pipe.tga").size(), 18u + 6 * 4 * 3);
}

using ConsoleStreams = ProgramRun;

// Standard output holds the statistics box alone, drawn for the locale:
// UTF-8 box drawing under a UTF-8 locale, plain ASCII under C, also in a
// pipe or a file; everything else is on standard error, without CR LF.
// The status file keeps its code page 437 bytes for programs that read it.
TEST_F(ConsoleStreams, TheBoxFollowsTheLocaleAndMessagesGoToStandardError) {
    const char* saved = std::getenv("LC_ALL");
    const std::string saved_value = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    ProcessResult plain = run_orvane({"scene.orv", "+W4", "+H2"}, "plain");
    setenv("LC_ALL", "C.UTF-8", 1);
    ProcessResult utf8 = run_orvane({"scene.orv", "+W4", "+H2"}, "utf8");
    ProcessResult status = run_orvane({"scene.orv", "+W4", "+H2", "+@run.sta"}, "status");
    if (saved)
        setenv("LC_ALL", saved_value.c_str(), 1);
    else
        unsetenv("LC_ALL");
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(utf8.status, 0);
    const std::string ascii_top = "\n+" + std::string(72, '-') + "+\n|  Orvane Raytracer Ver 2.2.ibmbc";
    EXPECT_TRUE(plain.out.starts_with(ascii_top)) << plain.out;
    EXPECT_TRUE(contains(plain.out, "|   Ray -> Shape Intersection Tests"));
    for (char c : plain.out) EXPECT_GE(static_cast<signed char>(c), 0) << "a byte outside ASCII";
    std::string utf8_top = "\n\u2554";
    for (int i = 0; i < 72; ++i) utf8_top += "\u2550";
    utf8_top += "\u2557\n\u2551  Orvane Raytracer Ver 2.2.ibmbc";
    EXPECT_TRUE(utf8.out.starts_with(utf8_top)) << utf8.out;
    EXPECT_TRUE(contains(utf8.out, "Ray -\u00BB Shape"));
    for (const ProcessResult* r : {&plain, &utf8}) {
        EXPECT_FALSE(contains(r->out, "Options in effect"));
        EXPECT_FALSE(contains(r->out, "Rendering with"));
        EXPECT_TRUE(contains(r->err, "\nOrvane Options in effect: "));
        EXPECT_TRUE(contains(r->err, "Parsing...\nPreprocessing...\n")) << r->err;
        EXPECT_FALSE(contains(r->err, "\r\n"));
        EXPECT_FALSE(contains(r->err, "\xC9"));
    }
    EXPECT_EQ(status.out, "");
    EXPECT_TRUE(contains(read_file("run.sta"), "\xC9\xCD\xCD"));
}

// A standard output that does not take the box (a full disk) is an error.
TEST_F(ConsoleStreams, AWriteErrorOnStandardOutputIsAnError) {
    const std::string command = std::string(ORVANE_BINARY) + " scene.orv +W2 +H2 >/dev/full 2>full.stderr";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(read_file("full.stderr").ends_with("Cannot write standard output: No space left on device\n"))
        << read_file("full.stderr");
    const int help = std::system((std::string(ORVANE_BINARY) + " --help >/dev/full 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(help), 1);
}

// A warning during parsing starts its own line after "Parsing...".
TEST_F(ConsoleStreams, AMessageDuringParsingStartsItsOwnLine) {
    write_file("blob.orv", "blob { threshold 0.5 component 0, 1, <0, 0, 0> }\n" + one_sphere_scene());
    ProcessResult r = run_orvane({"blob.orv", "+W2", "+H2"});
    EXPECT_TRUE(contains(r.err, "Parsing...\nDegenerate blob element\n")) << r.err;
    EXPECT_EQ(r.out.find("Degenerate"), std::string::npos);
}

TEST_F(ConsoleStreams, OneThreadIsOneThread) {
    ProcessResult r = run_orvane({"scene.orv", "+W2", "+H2", "+MT1"});
    EXPECT_TRUE(contains(r.err, "Rendering with 1 thread.\n")) << r.err;
}

}  // namespace
}  // namespace orv::testing
