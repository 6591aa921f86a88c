// Antialiased pictures on one thread and on several keep the bytes of the
// renderer in which the rows of a second pass moved in lockstep (each row's
// pass waited for the row above it): the references in
// tests/render/antialias_threads/ were written by that renderer. One
// thread continues the run's one random sequence, more threads draw from
// seeds of the pixel or the sample position: a scene with random draws
// has a reference of each kind, the others one picture for both.
//
// A reference changes only deliberately, in a commit that says why:
//
//     ORVANE_ANTIALIAS_REFERENCE_BINARY=path/to/orvane \
//         build/tests/orvane_tests --gtest_filter='AntialiasThreads.*'
//
// renders every reference with that program instead of comparing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver_fixtures.h"

extern char** environ;

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

const fs::path REFERENCES = fs::path(ORVANE_SOURCE_DIR) / "tests" / "render" / "antialias_threads";

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where two files differ, in words (a failure then says where, not what).
std::string difference(const std::string& actual, const std::string& expected) {
    if (actual == expected) return "the same bytes";
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return "a difference at byte " + std::to_string(at) + " (" + std::to_string(actual.size()) + " bytes, " +
           std::to_string(expected.size()) + " expected)";
}

struct Case {
    const char* name;
    fs::path scene;
    std::vector<std::string> words;
    bool random = false;  // the scene draws random numbers: one thread has its own picture
};

fs::path example(const char* name) { return fs::path(ORVANE_SOURCE_DIR) / "examples" / name; }

std::vector<Case> cases() {
    return {
        // The jittered area light and jittered supersamples.
        {"optics", example("optics.orv"), {"+W48", "+H36", "+A0.3"}, true},
        {"optics_depth4", example("optics.orv"), {"+W40", "+H30", "+A0.2", "+R4", "-J"}, true},
        {"spheres_slabs", example("spheres.orv"), {"+W48", "+H36", "+A0.3", "+MB0"}},
        {"csg_depth1", REFERENCES / "csg.orv", {"+W40", "+H30", "+A0.1", "+R1"}},
        {"csg_half_jitter", REFERENCES / "csg.orv", {"+W40", "+H30", "+A0.15", "+J0.5"}},
        {"checker", REFERENCES / "checker.orv", {"+W48", "+H36", "+A0.3"}},
        {"checker_window", REFERENCES / "checker.orv", {"+W48", "+H36", "+A0.2", "-J", "+SR9", "+ER30", "+SC7", "+EC41"}},
        // The column left of the rectangle is compared with the first.
        {"checker_right_part", REFERENCES / "checker.orv", {"+W40", "+H30", "+A0.1", "+SC13"}},
        {"speckle", REFERENCES / "speckle.orv", {"+W40", "+H30", "+A0.1", "+R3"}, true},
        {"filters_window_dump", REFERENCES / "filters.orv",
         {"+W40", "+H30", "+A0.1", "+SR7", "+ER23", "+SC5", "+EC31", "+FD"}},
        {"patterns_every_pixel", REFERENCES / "patterns.orv", {"+W24", "+H18", "+A0.0", "+R2"}},
        {"csg_one_row", REFERENCES / "csg.orv", {"+W40", "+H30", "+A0.1", "+SR12", "+ER13"}},
    };
}

const char* const THREADS[] = {"+MT1", "+MT2", "+MT4", "+MT15"};

fs::path reference_of(const Case& c, bool one_thread) {
    return REFERENCES / (std::string(c.name) + (one_thread ? "_mt1" : "_threads") + ".ref");
}

std::vector<std::string> words_of(const Case& c, const char* threads, const fs::path& picture) {
    std::vector<std::string> words = {"+I" + c.scene.string(), "-D", "-V", threads, "+O" + picture.string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    return words;
}

// Runs another program with the words; its exit status.
int run_program(const std::string& program, const std::vector<std::string>& words) {
    std::vector<std::string> args{program};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AntialiasThreads : public DriverTest {};

TEST_F(AntialiasThreads, EveryThreadCountKeepsTheBytesOfTheLockstepRenderer) {
    if (const char* program = std::getenv("ORVANE_ANTIALIAS_REFERENCE_BINARY")) {
        for (const Case& c : cases())
            for (const bool one_thread : {true, false}) {
                const fs::path reference = reference_of(c, one_thread);
                fs::remove(reference);
                EXPECT_EQ(run_program(program, words_of(c, one_thread ? "+MT1" : "+MT3", reference)), 0) << c.name;
                std::cout << "wrote " << reference.string() << "\n";
            }
        return;
    }
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string one_thread = read_all(reference_of(c, true));
        const std::string threads = read_all(reference_of(c, false));
        ASSERT_FALSE(one_thread.empty()) << reference_of(c, true);
        ASSERT_FALSE(threads.empty()) << reference_of(c, false);
        // Only random draws tell one thread from several.
        EXPECT_EQ(one_thread == threads, !c.random);
        for (const char* count : THREADS) {
            SCOPED_TRACE(count);
            const fs::path picture = fs::current_path() / (std::string(c.name) + count);
            // A program of its own: the depth and the jitter scale of one
            // run would carry over to the next.
            RecordingProgram program;
            ASSERT_EQ(run_words(program, words_of(c, count, picture)), 0) << program.log << program.err;
            EXPECT_EQ(difference(read_all(picture), std::string(count) == "+MT1" ? one_thread : threads),
                      "the same bytes");
        }
    }
}

// Without shadows (quality 3) nothing a thread did before changes what it
// counts: the statistics of every thread count are those of one thread,
// however many supersamples were traced ahead of the passes and not used.
TEST_F(AntialiasThreads, StatisticsCountWhatThePassesUsed) {
    auto counts = [&](const char* threads) {
        RecordingProgram rec;
        const fs::path scene = REFERENCES / "checker.orv";
        EXPECT_EQ(run_words(rec, {"+I" + scene.string(), "-D", "-F", "+W48", "+H36", "+Q3", "+A0.2", threads}), 0);
        const size_t box = rec.out.find("Image Resolution");
        EXPECT_NE(box, std::string::npos) << rec.out;
        std::istringstream lines(box == std::string::npos ? std::string() : rec.out.substr(box));
        std::string figures;
        for (std::string line; std::getline(lines, line);)
            if (line.find_first_of("0123456789") != std::string::npos && line.find("Time") == std::string::npos)
                figures += line + "\n";
        return figures;
    };
    const std::string one = counts("+MT1");
    EXPECT_NE(one.find("# Pixels Supersampled"), std::string::npos) << one;
    EXPECT_EQ(one.find("# Pixels Supersampled :           0"), std::string::npos) << one;
    for (const char* threads : {"+MT2", "+MT4", "+MT15"}) EXPECT_EQ(counts(threads), one) << threads;
}

}  // namespace
}  // namespace orv::testing
