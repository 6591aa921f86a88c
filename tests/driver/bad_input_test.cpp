// Bad input met by the command-line program, each in a child process: the
// run's status, its message and the files it leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/process_runner.h"

namespace orv::testing {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

size_t targa_size(int width, int rows) { return 18 + static_cast<size_t>(width) * rows * 3; }

std::vector<std::string> plus(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

class BadInput : public DriverTest {
protected:
    void SetUp() override { write_file("scene.orv", one_sphere_scene()); }
};

// Output and status files that do not take what is written

using WriteErrors = BadInput;

TEST_F(WriteErrors, AFullDiskEndsTheRunNamingTheFile) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Without a buffer the header's flush fails; with one, the close at the end.
    for (bool buffered : {false, true}) {
        std::vector<std::string> words{"+Iscene.orv", "+W4", "+H4", "+O/dev/full"};
        if (buffered) words.push_back("+B1");
        ProcessResult r = run_orvane(words);
        EXPECT_EQ(r.status, 1) << buffered;
        EXPECT_TRUE(contains(r.err, "Error writing output file /dev/full: No space left on device\n")) << buffered;
        EXPECT_EQ(count_of(r.err, "Error writing output file"), 1u) << buffered;
        EXPECT_FALSE(contains(r.out, "statistics")) << buffered;
    }
}

// A file size limit lets the first rows reach the file and the third fail
// in the middle: the run ends at once, and the file left behind is a
// partial picture that "+C" finishes.
TEST_F(WriteErrors, ADiskFullInTheMiddleLeavesAFileThatContinues) {
    // Rows longer than what the run says on its two streams, which the limit
    // holds to as well.
    const std::vector<std::string> words{"+Iscene.orv", "+W400", "+H6", "+Opart.tga"};
    const rlim_t limit = targa_size(400, 2) + 5;
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limited = saved;
    limited.rlim_cur = limit;
    // An ignored SIGXFSZ stays ignored in the child, whose writes then fail
    // with an error instead of ending it.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    ChildProcess child = start_orvane(words, "limited");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(wait_for_within(child, 60s), 1);
    EXPECT_TRUE(contains(read_file(child.err_path), "Error writing output file part.tga: File too large\n"));
    EXPECT_FALSE(contains(read_file(child.out_path), "statistics"));
    EXPECT_EQ(read_file("part.tga").size(), limit);

    ProcessResult continued = run_orvane(plus(words, {"+C"}), "continued");
    ASSERT_EQ(continued.status, 0);
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W400", "+H6", "+Ofull.tga"}, "full").status, 0);
    EXPECT_EQ(read_file("part.tga"), read_file("full.tga"));
}

TEST_F(WriteErrors, StatusFileThatDoesNotTakeTheTextEndsTheRun) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ProcessResult r = run_orvane({"+Iscene.orv", "+W4", "+H4", "+@/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Error writing status file /dev/full\n"));
    EXPECT_FALSE(contains(r.err, "Preprocessing"));
}

TEST_F(WriteErrors, StatusFileThatCannotBeOpenedIsToldOnceAndTheStatisticsStayOnTheConsole) {
    ProcessResult r = run_orvane({"+Iscene.orv", "+W4", "+H4", "+@no/such/dir/run.sta"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.err, "Cannot open status file no/such/dir/run.sta; the statistics go to the console.\n"), 1u);
    EXPECT_TRUE(contains(r.out, "  scene.orv statistics"));
    EXPECT_TRUE(contains(r.out, " # Pixels Calculated   :          16"));
    EXPECT_EQ(read_file("data.tga").size(), targa_size(4, 4));
    EXPECT_FALSE(file_exists("no"));
}

// Continuing a trace

using Continue = BadInput;

TEST_F(Continue, AFileThatIsNotAPartialPictureIsLeftAsItIs) {
    const std::string header_only_png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x04\0\0\0\x04";
    const std::string texts[] = {
        "Notes for the scene: a red sphere, one light.\n",  // a text file given as +O by mistake
        "short",
        header_only_png,
    };
    for (const std::string& text : texts) {
        write_file("notes.txt", text);
        ProcessResult r = run_orvane({"+Iscene.orv", "+W4", "+H4", "+Onotes.txt", "+C"});
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_TRUE(contains(r.err, "Error opening continue trace output file\n"
                                    "notes.txt is not a partial Targa picture; it is left as it is.\n"))
            << text;
        EXPECT_FALSE(contains(r.err, "Opening new output file"));
        EXPECT_EQ(read_file("notes.txt"), text);
    }
}

TEST_F(Continue, AnotherSizeThanTheFilesFinishesTheFilesPicture) {
    ASSERT_EQ(run_orvane({"+Iscene.orv", "+W6", "+H5", "+Ofull.tga"}, "full").status, 0);
    const std::string full = read_file("full.tga");
    ASSERT_EQ(full.size(), targa_size(6, 5));
    const std::vector<std::vector<std::string>> asked = {{"+W3", "+H9"}, {"+W20", "+H2"}, {}};
    for (const auto& size : asked) {
        write_file("part.tga", full.substr(0, targa_size(6, 2)));
        ProcessResult r = run_orvane(plus({"+Iscene.orv", "+Opart.tga", "+C"}, size));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(read_file("part.tga"), full);
        EXPECT_TRUE(contains(r.out, " Image Resolution 6 pixels wide x 5 pixels high"));
        EXPECT_TRUE(contains(r.out, " # Pixels Calculated   :          18"));
    }
}

// Scene, include and option files that are not files of text

using NotAFile = BadInput;

TEST_F(NotAFile, DirectoriesAndDevicesGetTheMessagesOfAMissingFile) {
    std::filesystem::create_directory("folder");
    write_file("includes_folder.orv", "include \"folder\"\n" + one_sphere_scene());
    write_file("includes_zero.orv", "include \"/dev/zero\"\n" + one_sphere_scene());
    write_file("includes_fifo.orv", "include \"fifo\"\n" + one_sphere_scene());
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const struct {
        std::vector<std::string> words;
        int status;
        std::string message;
    } cases[] = {
        {{"+Ifolder"}, 1, "Cannot open input file folder: Is a directory\n"},
        {{"+I/dev/zero"}, 1, "Cannot open input file /dev/zero: Is a device, not a file\n"},
        {{"+Iincludes_folder.orv"}, 1, "Cannot open include file folder: Is a directory\n"},
        {{"+Iincludes_zero.orv"}, 1, "Cannot open include file /dev/zero: Is a device, not a file\n"},
        // A FIFO nobody writes is not waited for, not even to say why.
        {{"+Ififo"}, 1, "Cannot open input file fifo: Not a regular file\n"},
        {{"+Iincludes_fifo.orv"}, 1, "Cannot open include file fifo: Not a regular file\n"},
        // An option file that cannot be read ends the run before anything is written.
        {{"+Iscene.orv", "+W2", "+H2", "folder"}, 1, "Cannot open option file folder: Is a directory\n"},
        {{"+Iscene.orv", "+W2", "+H2", "/dev/zero"}, 1, "Cannot open option file /dev/zero: Is a device, not a file\n"},
    };
    for (const auto& c : cases) {
        ChildProcess child = start_orvane(c.words);
        const int status = wait_for_within(child, 20s);
        EXPECT_EQ(status, c.status) << c.words.back();
        EXPECT_TRUE(contains(read_file(child.err_path), c.message)) << c.words.back();
        EXPECT_EQ(file_exists("data.tga"), c.status == 0) << c.words.back();
        std::filesystem::remove("data.tga");
    }
}

// A scene of a terabyte of NUL bytes (a sparse file) makes no token; the
// first Ctrl-C still stops the run while they are skipped.
TEST_F(NotAFile, CtrlCStopsASceneOfNothingButSkippedBytes) {
    {
        std::ofstream("nothing.orv");
    }
    std::error_code error;
    std::filesystem::resize_file("nothing.orv", std::uintmax_t{1} << 40, error);
    if (error) GTEST_SKIP() << "no sparse file of a terabyte here";
    ChildProcess child = start_orvane({"+Inothing.orv", "+@run.sta"});
    ASSERT_GT(child.pid, 0);
    for (int i = 0; i < 10000 && !contains(read_file("run.sta"), "Parsing..."); ++i)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    kill(child.pid, SIGINT);
    EXPECT_EQ(wait_for_within(child, 20s), 2);
    EXPECT_FALSE(contains(read_file(child.out_path), "statistics"));
    EXPECT_FALSE(file_exists("data.tga"));
}

// Option words and sizes

using Options = BadInput;

TEST_F(Options, ErrorsNameTheOptionAndSizesThatCannotBeRenderedAreRefused) {
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"+Q99"}, "+Q99: +Q takes a quality, 0 (rough) to 9 (full)\n"},
        {{"+W-5"}, "+W-5: +W takes a width in pixels, 1 to 65535\n"},
        {{"+W0"}, "+W0: +W takes a width in pixels, 1 to 65535\n"},
        {{"+H0"}, "+H0: +H takes a height in pixels, 1 to 65535\n"},
        {{"+W99999999", "+H2"}, "+W99999999: +W takes a width in pixels, 1 to 65535\n"},
        {{"+W4", "+H70000"}, "+H70000: +H takes a height in pixels, 1 to 65535\n"},
        {{"+W4", "+H10", "+SR8", "+ER5"}, "No rows to render: the range starts at row 8 and ends at row 5.\n"},
        {{"+W4", "+H10", "+SR20"}, "No rows to render: the range starts at row 20 and ends at row 10.\n"},
        {{"+W4", "+H10", "+SC5"}, "No columns to render: the range starts at column 5 and ends at column 4.\n"},
        {{"+W4", "+H10", "+SR8", "+ER5", "-F"}, "No rows to render"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_orvane(plus({"+Iscene.orv"}, c.words));
        EXPECT_EQ(r.status, 1) << c.words.front();
        EXPECT_TRUE(contains(r.err, c.message)) << c.words.front() << "\n" << r.err;
        EXPECT_FALSE(contains(r.err, "Error in file")) << c.words.front();
        EXPECT_FALSE(contains(r.err, "Parsing")) << c.words.front();
        EXPECT_FALSE(file_exists("data.tga")) << c.words.front();
    }
}

TEST_F(Options, NegativeSymbolTableSizeEndsTheRun) {
    ProcessResult r = run_orvane({"+Iscene.orv", "+W2", "+H2", "+MS-5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "+MS-5: +MS takes a symbol table size, 0 or more\n"));
    EXPECT_FALSE(contains(r.err, "Out of memory"));
    EXPECT_FALSE(file_exists("data.tga"));
}

TEST_F(Options, AnEmptySceneIsReportedInItsFile) {
    write_file("empty.orv", "");
    ProcessResult r = run_orvane({"+Iempty.orv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "\nError in file empty.orv line 1\n"));
    EXPECT_TRUE(contains(r.err, "No objects in scene"));
}

// Warnings

using Warnings = BadInput;

TEST_F(Warnings, AWarningsLineEndsBeforeTheNextMessage) {
    // Two warnings without a line end, then an illegal character (a message
    // that starts without one) and a parse error.
    write_file("warned.orv", "sphere { <0, 0, 0>, 1 pigment { } }\n\xE9 sphere { 1 }\n");
    ProcessResult r = run_orvane({"+Iwarned.orv", "+W2", "+H2"}, "merged", Streams::merged);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out,
                         "\nWarning in file warned.orv line 1\nPigment type unspecified or not 1st item"
                         "\nWarning in file warned.orv line 1\nNo pigment type given\n"
                         "Error in warned.orv line 2 column 1\nIllegal character in input file, value is e9\n"))
        << r.out;

    // Warnings are messages: all of it is on standard error, nothing on
    // standard output.
    ProcessResult separate = run_orvane({"+Iwarned.orv", "+W2", "+H2"}, "separate");
    EXPECT_EQ(separate.out, "");
    EXPECT_EQ(separate.err, r.out);
}

}  // namespace
}  // namespace orv::testing
