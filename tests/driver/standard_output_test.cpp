// "+O-" through the built program: the picture on standard output, byte for
// byte the file the same render writes, and nothing else there; the
// statistics box on standard error; a reader that goes away or never reads;
// what cannot go to standard output refused before anything is opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/process_runner.h"
#include "platform/pseudo_terminal.h"

namespace orv::testing {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> plus(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// Everything that can be read from the descriptor until its writers close it.
std::string read_to_end(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return bytes;
    }
}

// A pipe whose write end becomes the child's standard output.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

struct PipedRun {
    int status = -1;
    std::string out, err;
};

// The program with its standard output into a pipe the test reads to the end.
PipedRun run_into_pipe(const std::vector<std::string>& words, const std::string& tag) {
    Pipe pipe;
    ChildProcess child = start_orvane(words, tag, Streams::separate, pipe.write_end);
    pipe.close_write();
    PipedRun r;
    std::thread reader([&] { r.out = read_to_end(pipe.read_end); });
    r.status = wait_for_within(child, 120s);
    reader.join();
    r.err = read_file(child.err_path);
    return r;
}

class PictureOnStandardOutput : public DriverTest {
protected:
    void SetUp() override {
        write_file("scene.orv", one_sphere_scene() +
                                    "sphere { <1, 1, 1>, 0.7 pigment { bozo colour_map { [0 colour red 1] [1 colour "
                                    "green 1 blue 0.5] } scale 0.3 } }\n");
    }
};

// Targa, PNG and dump, whole pictures and partial ones: standard output,
// a file or a pipe, holds exactly the bytes of the file.
TEST_F(PictureOnStandardOutput, HoldsTheBytesOfTheFileAndNothingElse) {
    const std::vector<std::string> cases[] = {
        {"+FT"}, {"+FT", "+SR3", "+ER7", "+MT1"}, {"+FP"}, {"+FP", "+SR3", "+ER7", "+A0.1"},
        {"+FD", "+MT1"}, {"+FD", "+SC2", "+EC5"},
    };
    for (const auto& more : cases) {
        std::string name;
        for (const std::string& word : more) name += word + " ";
        SCOPED_TRACE(name);
        const std::vector<std::string> words = plus({"scene.orv", "+W12", "+H10"}, more);
        ProcessResult to_file = run_orvane(plus(words, {"+Opicture"}), "file");
        ASSERT_EQ(to_file.status, 0) << to_file.err;
        const std::string picture = read_file("picture");
        ASSERT_GT(picture.size(), 20u);
        EXPECT_TRUE(contains(to_file.out, " Image Resolution 12 pixels wide x 10 pixels high"));

        ProcessResult into_file = run_orvane(plus(words, {"+O-"}), "stdout");
        EXPECT_EQ(into_file.status, 0) << into_file.err;
        EXPECT_TRUE(into_file.out == picture) << "standard output as a file";
        EXPECT_TRUE(contains(into_file.err, " Image Resolution 12 pixels wide x 10 pixels high")) << into_file.err;
        EXPECT_TRUE(contains(into_file.err, "-o- ")) << into_file.err;

        PipedRun piped = run_into_pipe(plus(words, {"+O-"}), "pipe");
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == picture) << "standard output as a pipe";
        EXPECT_TRUE(contains(piped.err, " Image Resolution 12 pixels wide x 10 pixels high")) << piped.err;
        // No file of the name, no side file, no default picture.
        for (const char* left : {"-", "-.part", "-.new", "data.tga", "data.png", "data.dis"})
            EXPECT_FALSE(file_exists(left)) << left;
    }
}

// A reader that takes ten bytes and goes: a write error (status 1), not
// the end of the program by SIGPIPE.
TEST_F(PictureOnStandardOutput, AClosedPipeIsAWriteError) {
    for (const char* format : {"+FT", "+FP"}) {
        SCOPED_TRACE(format);
        Pipe pipe;
        ChildProcess child = start_orvane({"scene.orv", "+W400", "+H400", format, "+O-"}, "closed", Streams::separate,
                                          pipe.write_end);
        pipe.close_write();
        char first[10];
        ASSERT_EQ(::read(pipe.read_end, first, sizeof first), 10);
        pipe.close_read();
        EXPECT_EQ(wait_for_within(child, 120s), 1);
        EXPECT_TRUE(read_file(child.err_path).ends_with("Error writing the picture to standard output: Broken pipe\n"))
            << read_file(child.err_path);
    }
}

// A reader that never reads holds the run no longer than a stop; a PNG cut
// short by the stop stays without its end, so no reader takes it for whole.
TEST_F(PictureOnStandardOutput, AStopEndsTheRunWhateverTheReaderDoes) {
    {
        Pipe pipe;
        ChildProcess child = start_orvane({"scene.orv", "+W600", "+H900", "+O-"}, "held", Streams::separate,
                                          pipe.write_end);
        pipe.close_write();
        // Until the pipe fills and the program waits for room in it.
        int held = 0;
        const int half = ::fcntl(pipe.read_end, F_GETPIPE_SZ) / 2;
        for (int i = 0; i < 20000 && held < half; ++i) {
            std::this_thread::sleep_for(1ms);
            ::ioctl(pipe.read_end, FIONREAD, &held);
        }
        ASSERT_GE(held, half);
        kill(child.pid, SIGTERM);
        EXPECT_EQ(wait_for_within(child, 60s), 2);
        const std::string err = read_file(child.err_path);
        EXPECT_TRUE(contains(err, "Stopped after row ")) << err;
        EXPECT_TRUE(err.ends_with(" of 900; the picture on standard output is unfinished.\n")) << err;
    }
    Pipe pipe;
    ChildProcess child = start_orvane({"scene.orv", "+W600", "+H900", "+FP", "+O-", "+@run.sta"}, "cut",
                                      Streams::separate, pipe.write_end);
    pipe.close_write();
    std::string bytes;
    std::thread reader([&] { bytes = read_to_end(pipe.read_end); });
    for (int i = 0; i < 20000 && !contains(read_file("run.sta"), "Line"); ++i) std::this_thread::sleep_for(1ms);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(wait_for_within(child, 60s), 2);
    reader.join();
    EXPECT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n")) << bytes.size();
    EXPECT_FALSE(contains(bytes, "IEND"));
}

// Refused before anything is opened, with status 1 and nothing on
// standard output: continuing, a format of several files, a terminal, and
// a standard output that is the scene itself.
TEST_F(PictureOnStandardOutput, WhatCannotGoThereIsRefused) {
    const std::string scene = read_file("scene.orv");
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"+C"}, "+C: a picture on standard output (+O-) cannot be read back to be continued.\n"},
        {{"+FR"}, "+O-: the raw format writes several files, which standard output cannot hold; choose one of +FT, "
                  "+FD, +FP.\n"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_orvane(plus({"scene.orv", "+W4", "+H2", "+O-", "+@run.sta"}, c.words));
        EXPECT_EQ(r.status, 1) << c.words.back();
        EXPECT_TRUE(r.err.ends_with(c.message)) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(file_exists("run.sta"));
    }

    const int appended = ::open("scene.orv", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    ChildProcess child = start_orvane({"scene.orv", "+W4", "+H2", "+O-"}, "scene", Streams::separate, appended);
    ::close(appended);
    EXPECT_EQ(wait_for_within(child, 60s), 1);
    EXPECT_TRUE(contains(read_file(child.err_path), "Standard output is a file the scene reads (scene.orv); it is "
                                                    "not written over."))
        << read_file(child.err_path);
    EXPECT_EQ(read_file("scene.orv"), scene);

    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    const pid_t pid = fork();
    if (pid == 0) {
        pty.become_terminal_of_child();
        const char* argv[] = {ORVANE_BINARY, "scene.orv", "+W4", "+H2", "+O-", nullptr};
        execv(ORVANE_BINARY, const_cast<char* const*>(argv));
        _exit(121);
    }
    EXPECT_TRUE(pty.read_until("+O-: standard output is a terminal; send the picture to a file or a pipe.")) << pty.output();
    EXPECT_EQ(wait_for_child(pid), 1);
    EXPECT_FALSE(file_exists("data.tga"));
}

}  // namespace
}  // namespace orv::testing
