// The command-line program in child processes: exit statuses, repeated runs
// compared with fresh processes, and Ctrl-C.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/process_runner.h"

namespace orv::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The rendering time (whole seconds, so it may be 0 or 1 for a short run)
// is taken out of the report, with the separator above it.
std::string without_rendering_time(std::string text) {
    size_t at = text.find("Rendering Time");
    if (at == std::string::npos) return text;
    size_t line_start = text.rfind('\n', at);
    size_t separator_start = text.rfind('\n', line_start - 1);
    size_t line_end = text.find('\n', at);
    text.erase(separator_start + 1, line_end - separator_start);
    return text;
}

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
    EXPECT_TRUE(contains(usage.out, "\n[ Paused for keypress... ]\n"));
    EXPECT_TRUE(contains(usage.out, "    L<pathname> = library path prefix\n"));
}

using RepeatedRuns = ProgramRun;

TEST_F(RepeatedRuns, TwoRunsInOneProcessMatchTheSameRunsInFreshProcesses) {
    write_file("other.orv", "// another scene\n" + one_sphere_scene());
    const std::vector<std::string> first{"+Iscene.orv", "+W8", "+H6", "+Oa.tga", "+A0.1", "+R2", "+V", "+C",
                                         "+B1",         "+X"};
    const std::vector<std::string> second{"+Iother.orv", "+W5", "+H3", "+Ob.tga", "-MB", "+@b.sta", "+SR2"};

    ASSERT_EQ(run_words(rec, first), 0);
    const std::string first_out = rec.out, first_log = rec.log, first_file = read_file("a.tga");
    rec.clear_records();
    ASSERT_EQ(run_words(rec, second), 0);
    const std::string second_out = rec.out, second_log = rec.log, second_file = read_file("b.tga");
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
    ASSERT_GT(child.pid, 0);
    // Signal once the first row is under way.
    for (int i = 0; i < 20000 && !contains(read_file("run.sta"), "Line"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child.pid, SIGINT);
    ASSERT_EQ(wait_for(child), 2);
    const std::string status = read_file("run.sta");
    EXPECT_TRUE(contains(status, "  Partial Image Rendered"));
    EXPECT_FALSE(contains(status, "Done Tracing"));
    const size_t partial = read_file("big.tga").size();
    EXPECT_LT(partial, 18u + 1000u * 1500 * 3);
    EXPECT_EQ((partial - 18) % 3000, 0u);

    ProcessResult continued = run_orvane(plus(words, {"+C"}), "continued");
    ASSERT_EQ(continued.status, 0);
    ProcessResult full = run_orvane({"+Iscene.orv", "+W1000", "+H1500", "+Ofull.tga"}, "full");
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(read_file("big.tga"), read_file("full.tga"));
}

}  // namespace
}  // namespace orv::testing
