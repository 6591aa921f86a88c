// The output file against hostile use, in child processes of the built
// program: two renders of one file, an output that is a file the scene
// reads, a FIFO, threads the system refuses, and stops of large PNG renders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/process_runner.h"
#include "platform/console.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_TESTS_SANITIZED 1
#else
#define ORVANE_TESTS_SANITIZED 0
#endif

namespace orv::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> plus(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// Waits (at most a minute) until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 60000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

constexpr std::chrono::seconds LIMIT{120};

#define HELD_RENDER "+Iscene.orv", "+W400", "+H300", "-V", "+MT1"

// Starts a render with the status file `status` and holds it still with
// SIGSTOP once it has written its first rows. On a loaded machine the test
// may be kept off the processor long enough for the render to finish first
// (its status file then holds the statistics): such a render is let go and
// started again. Returns a held render, or one with no pid.
ChildProcess start_held_render(const std::vector<std::string>& words, const std::string& status) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        ChildProcess child = start_orvane(plus(words, {"+@" + status}), "held");
        if (child.pid <= 0) return child;
        if (!eventually([&] { return contains(read_file(status), "Line"); })) break;
        // kill only sends the signal: the render is still until waitpid
        // sees it stopped (or it ended first, and is reaped here).
        kill(child.pid, SIGSTOP);
        int how = 0;
        if (waitpid(child.pid, &how, WUNTRACED) != child.pid) break;
        if (!WIFSTOPPED(how)) continue;
        if (!contains(read_file(status), "statistics")) return child;
        kill(child.pid, SIGCONT);
        wait_for_within(child, LIMIT);
    }
    return ChildProcess{};
}

class OutputSafety : public DriverTest {
protected:
    void SetUp() override { write_file("scene.orv", one_sphere_scene()); }
};

// One render holds its file (it is held still with SIGSTOP after its first
// rows); a second render of the same file is refused at once, naming the
// file, and the first one's file is what an undisturbed render writes.
TEST_F(OutputSafety, ASecondRenderOfTheSameFileIsRefusedAndTheFirstGoesOnUndisturbed) {
    struct Case {
        const char* format;
        std::string name;         // +O
        std::vector<std::string> files;  // what the render writes
        std::string locked;       // the file named in the refusal
    };
    const Case cases[] = {
        {"+FT", "m.tga", {"m.tga"}, "m.tga"},
        {"+FD", "m.dis", {"m.dis"}, "m.dis"},
        {"+FR", "m", {"m.r8", "m.g8", "m.b8"}, "m.r8"},
        {"+FP", "m.png", {"m.png"}, "m.png.part"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> words{HELD_RENDER, c.format, "+O" + c.name};
        ChildProcess first = start_held_render(words, "first.sta");
        ASSERT_GT(first.pid, 0) << c.format;
        std::vector<std::string> before;
        for (const std::string& f : c.files) before.push_back(read_file(f));

        ProcessResult second = run_orvane(words, "second");
        EXPECT_EQ(second.status, 1) << c.format;
        EXPECT_TRUE(contains(second.err, c.locked + " is in use by another render")) << second.err;
        for (size_t i = 0; i < c.files.size(); ++i) EXPECT_TRUE(read_file(c.files[i]) == before[i]) << c.files[i];

        kill(first.pid, SIGCONT);
        EXPECT_EQ(wait_for_within(first, LIMIT), 0) << c.format;
        ASSERT_EQ(run_orvane({HELD_RENDER, c.format, "+Oref" + c.name.substr(1)}, "ref").status, 0);
        for (const std::string& f : c.files) {
            const std::string ref = "ref" + f.substr(1);  // m.tga -> ref.tga
            EXPECT_TRUE(read_file(f) == read_file(ref)) << f;
            std::filesystem::remove(f);
            std::filesystem::remove(ref);
        }
        EXPECT_FALSE(file_exists(c.name + ".part"));
    }
}

// The status file is locked as well; the lock goes with the run, and a file
// the refused lock would have made is not left behind.
TEST_F(OutputSafety, TheStatusFileIsLockedTooAndTheLocksEndWithTheRun) {
    ChildProcess first = start_held_render({HELD_RENDER, "+Oa.tga"}, "run.sta");
    ASSERT_GT(first.pid, 0);
    ProcessResult second = run_orvane({"+Iscene.orv", "+W4", "+H3", "+Ob.tga", "+@run.sta"}, "second");
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(contains(second.err, "run.sta is in use by another render")) << second.err;
    EXPECT_FALSE(file_exists("b.tga"));  // made for its lock, removed again empty
    kill(first.pid, SIGCONT);
    EXPECT_EQ(wait_for_within(first, LIMIT), 0);
    // Once the first run has ended, the same files render again.
    EXPECT_EQ(run_orvane({"+Iscene.orv", "+W4", "+H3", "+Oa.tga", "+@run.sta"}, "again").status, 0);
    // A run that ends before writing leaves no empty output behind.
    EXPECT_EQ(run_orvane({"+Imissing.orv", "+Onever.tga"}, "missing").status, 1);
    EXPECT_FALSE(file_exists("never.tga"));
}

// An output (or status file) that is the scene, an include file or a
// picture the scene reads is refused before anything is written.
TEST_F(OutputSafety, AnOutputThatIsAFileTheSceneReadsIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W2", "+H2", "+Opic.tga"}, "picture").status, 0);
    write_file("lights.inc", "light_source { <10, 10, -10> colour red 1 green 1 blue 1 }\n");
    write_file("mapped.orv",
               "#include \"lights.inc\"\n"
               "camera { location <0, 0, -5> look_at <0, 0, 0> }\n"
               "sphere { <0, 0, 0>, 1 pigment { image_map { tga \"pic.tga\" } } }\n");
    mkdir("sub", 0755);
    struct Case {
        std::vector<std::string> words;
        std::string victim;
    };
    const Case cases[] = {
        {{"+Iscene.orv", "+Oscene.orv"}, "scene.orv"},
        {{"+Iscene.orv", "+O./scene.orv", "+FD"}, "scene.orv"},
        {{"+Imapped.orv", "+Olights.inc"}, "lights.inc"},
        {{"+Imapped.orv", "+Opic.tga"}, "pic.tga"},
        {{"+Imapped.orv", "+Osub/../pic.tga", "+FP"}, "pic.tga"},
        {{"+Iscene.orv", "+Oout.tga", "+@scene.orv"}, "scene.orv"},
    };
    for (const Case& c : cases) {
        const std::string before = read_file(c.victim);
        ProcessResult r = run_orvane(plus(c.words, {"+W8", "+H6"}));
        EXPECT_EQ(r.status, 1) << c.words[1];
        EXPECT_TRUE(contains(r.err, "is a file the scene reads")) << r.err;
        EXPECT_EQ(read_file(c.victim), before) << c.words[1];
    }
    EXPECT_FALSE(file_exists("pic.tga.part"));
}

// A FIFO output is one stream from header to last row, and a stop ends a
// render whose FIFO has no reader or a reader that stopped reading.
TEST_F(OutputSafety, AFifoOutputIsOneStreamAndAStopEndsAWaitForItsReader) {
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W200", "+H150", "-V", "+Oref.tga"}, "ref").status, 0);
    ASSERT_EQ(::mkfifo("pipe.tga", 0600), 0);
    {
        std::string got;
        std::thread reader([&] { got = read_file("pipe.tga"); });
        ProcessResult r = run_orvane({"+Iscene.orv", "+W200", "+H150", "-V", "+Opipe.tga"}, "piped");
        reader.join();
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(got == read_file("ref.tga"));
    }
    {
        // Nobody opens the FIFO: the render waits for a reader until stopped.
        ChildProcess child = start_orvane({"+Iscene.orv", "+W200", "+H150", "-V", "+Opipe.tga"}, "unread");
        ASSERT_TRUE(eventually([&] { return contains(read_file(child.err_path), "Parsing..."); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(child.pid, SIGINT);
        EXPECT_EQ(wait_for_within(child, LIMIT), 2);
    }
    {
        // The reader takes the header and stops reading: the pipe fills.
        const int fd = ::open("pipe.tga", O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ChildProcess child = start_orvane({"+Iscene.orv", "+W2000", "+H1500", "-V", "+Opipe.tga"}, "stalled");
        char header[18];
        ASSERT_TRUE(eventually([&] { return ::read(fd, header, sizeof header) > 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(child.pid, SIGINT);
        EXPECT_EQ(wait_for_within(child, LIMIT), 2);
        ::close(fd);
    }
}

// Threads the system will not give: the ones started render the picture
// (said so), or with none the run ends with a message; it never aborts.
TEST_F(OutputSafety, ThreadsThatCannotStartAreDoneWithout) {
    if (ORVANE_TESTS_SANITIZED) GTEST_SKIP() << "a sanitizer's memory map does not fit under a memory limit";
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W40", "+H30", "-V", "+MT1", "+Oref.tga"}, "ref").status, 0);
    auto limited = [](const std::string& kilobytes, const std::string& output) {
        const std::string command = "ulimit -v " + kilobytes + "; exec " + std::string(ORVANE_BINARY) +
                                    " +Iscene.orv +W40 +H30 -V +MT64 +O" + output + " 2>" + output + ".err";
        ProcessResult r;
        r.status = std::system(command.c_str());
        r.status = WIFEXITED(r.status) ? WEXITSTATUS(r.status) : 128 + WTERMSIG(r.status);
        r.err = read_file(output + ".err");
        return r;
    };
    ProcessResult some = limited("120000", "some.tga");
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_TRUE(contains(some.err, "of 64 rendering threads could be started")) << some.err;
    EXPECT_TRUE(read_file("some.tga") == read_file("ref.tga"));

    ProcessResult none = limited("20000", "none.tga");
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_TRUE(contains(none.err, "Cannot start a rendering thread")) << none.err;
}

// A stop of a PNG render too large to be made quickly ends at once; its
// rows stay in the side file, no temporary file is left, and "+C" makes
// the bytes of an uninterrupted render.
TEST_F(OutputSafety, AStoppedLargePngKeepsItsSideFileAndContinues) {
    const std::vector<std::string> words{"+Iscene.orv", "+W4100", "+H4100", "-V", "+MT4", "+FP", "+Obig.png"};
    ChildProcess child = start_orvane(words, "stopped");
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(eventually([] {
        struct stat st {};
        return ::stat("big.png.part", &st) == 0 && st.st_size > 20 + 3 * 4100 * 10;
    }));
    kill(child.pid, SIGINT);
    EXPECT_EQ(wait_for_within(child, LIMIT), 2);
    EXPECT_TRUE(contains(read_file(child.err_path), "its rows are kept in big.png.part")) << read_file(child.err_path);
    EXPECT_FALSE(file_exists("big.png"));
    EXPECT_FALSE(file_exists("big.png.new"));
    const auto side = std::filesystem::file_size("big.png.part");
    EXPECT_EQ((side - 20) % (3 * 4100), 0u);

    ProcessResult continued = run_orvane(plus(words, {"+C"}), "continued");
    ASSERT_EQ(continued.status, 0) << continued.err;
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W4100", "+H4100", "-V", "+MT4", "+FP", "+Ofull.png"}, "full").status, 0);
    EXPECT_TRUE(read_file("big.png") == read_file("full.png"));
    EXPECT_FALSE(file_exists("big.png.part"));
}

// A signal that ends the process removes the temporary file it was told of.
TEST(AbruptEnd, ASignalRemovesTheTemporaryFile) {
    TempDir dir;
    const std::string name = dir.file("half.png.new");
    write_text(name, "half a picture");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        console::remove_on_abrupt_end(name.c_str());
        struct sigaction sa {};
        sa.sa_handler = console::restore_and_reraise;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        raise(SIGTERM);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace
}  // namespace orv::testing
