// Console keys and Ctrl-C of the command-line host, on a pseudo-terminal
// and without a terminal.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver_fixtures.h"
#include "platform/cli_host.h"
#include "platform/pseudo_terminal.h"

namespace orv::testing {
namespace {

// Not the opposite of line_mode: with just one of the two flags set, both functions return false.
bool key_mode(tcflag_t modes) { return !(modes & ICANON) && !(modes & ECHO); }
bool line_mode(tcflag_t modes) { return (modes & ICANON) && (modes & ECHO); }

// Runs the program in a child whose terminal is the pseudo-terminal.
pid_t start_on_terminal(PseudoTerminal& pty, const std::vector<std::string>& words) {
    pid_t pid = fork();
    if (pid == 0) {
        pty.become_terminal_of_child();
        // LC_ALL and LC_CTYPE take precedence over LANG, so they are removed to make the UTF-8
        // locale take effect.
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        std::vector<std::string> args{ORVANE_BINARY};
        args.insert(args.end(), words.begin(), words.end());
        // The pointers refer into the strings of args, so they are collected after the last
        // insertion; growing args later could move the strings.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(ORVANE_BINARY, argv.data());
        // Reached when execv fails. _exit ends the child without running the exit handlers it
        // inherited from the test process.
        _exit(121);
    }
    return pid;
}

// The check runs in a child so that the test process keeps its own standard input. The exit code
// names the call that failed, and reading at the end of input gives -1 instead of blocking.
TEST(ConsoleWithoutTerminal, NoKeyIsPressedAndReadingDoesNotWait) {
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        if (console::keys_available()) _exit(1);
        if (console::key_pressed()) _exit(2);
        if (console::read_key() != -1) _exit(3);
        _exit(0);
    }
    EXPECT_EQ(wait_for_child(pid), 0);
}

// Needs a child, since the second signal ends the process. raise returns after the handler has
// run, so the request is visible at once. Exit code 3 would mean that the second SIGINT was
// survived; 128 + SIGINT is expected.
TEST(CliInterrupt, FirstCtrlCAsksForAStopAndTheSecondEndsTheProcess) {
    pid_t pid = fork();
    if (pid == 0) {
        CliHost host;
        if (host.interrupt_requested()) _exit(1);
        raise(SIGINT);
        if (!host.interrupt_requested()) _exit(2);
        raise(SIGINT);
        _exit(3);
    }
    EXPECT_EQ(wait_for_child(pid), 128 + SIGINT);
}

TEST(CliInterrupt, ReadingAKeyReturnsWhenInterrupted) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pid_t pid = fork();
    if (pid == 0) {
        pty.become_terminal_of_child();
        CliHost host;
        alarm(10);  // the test fails rather than hangs
        // If the key is still awaited after the parent's SIGINT, this raises a second one, which
        // ends the process with a code other than 0.
        std::signal(SIGALRM, [](int) { raise(SIGINT); });
        (void)!write(1, "R", 1);
        // SIGINT arrives from the test while the key is awaited.
        int key = host.read_key();
        _exit(key == -1 && host.interrupt_requested() ? 0 : 1);
    }
    // Waiting for "R" makes sure that the host exists in the child before the signal is sent.
    ASSERT_TRUE(pty.read_until("R"));
    kill(pid, SIGINT);
    EXPECT_EQ(wait_for_child(pid), 0);
}

TEST(ConsoleOnTerminal, KeyModeWhileInUseAndTheTerminalRestoredOnASignal) {
    // The letters keep both processes in step: "R" follows keys_available, so the parent finds the
    // terminal already in key mode, and "K" shows that the key was consumed before SIGTERM is
    // sent.
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(line_mode(pty.local_modes()));
    pid_t pid = fork();
    if (pid == 0) {
        pty.become_terminal_of_child();
        if (!console::keys_available()) _exit(1);
        (void)!write(1, "R", 1);
        // The key typed by the test, without Enter.
        if (console::read_key() != 'k') _exit(2);
        if (console::key_pressed()) _exit(3);
        (void)!write(1, "K", 1);
        // A handler that merely returned would end the pause and give exit code 4. The expected
        // 128 + SIGTERM, with line mode back, means that the terminal is restored and the process
        // still ends from the signal.
        pause();  // SIGTERM from the test
        _exit(4);
    }
    ASSERT_TRUE(pty.read_until("R"));
    EXPECT_TRUE(key_mode(pty.local_modes()));
    pty.type("k");
    ASSERT_TRUE(pty.read_until("K"));
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for_child(pid), 128 + SIGTERM);
    EXPECT_TRUE(line_mode(pty.local_modes()));
}

// A sequence has to yield one 0x1B and have its remaining bytes swallowed. If the "[A" of the
// first were left over, the second read would return "[" and the child would exit with 3.
TEST(ConsoleOnTerminal, AKeyThatSendsAnEscapeSequenceIsReadAsOneKey) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pid_t pid = fork();
    if (pid == 0) {
        pty.become_terminal_of_child();
        if (!console::keys_available()) _exit(1);
        (void)!write(1, "R", 1);
        // Up arrow, F1 (SS3 and Linux console forms), F5, Alt+x, then "k".
        for (int i = 0; i < 5; ++i)
            if (console::read_key() != 0x1B) _exit(2 + i);
        if (console::read_key() != 'k') _exit(10);
        _exit(console::key_pressed() ? 11 : 0);
    }
    ASSERT_TRUE(pty.read_until("R"));
    // All sequences are sent in one go, so the reader has to find where one ends although the next
    // is already waiting.
    pty.type("\x1b[A\x1bOP\x1b[[A\x1b[15~\x1bxk");
    EXPECT_EQ(wait_for_child(pid), 0);
}

using ProgramOnTerminal = DriverTest;

// Without arguments the usage is shown whole and the program ends at once:
// nothing waits for a key, and the terminal keeps its mode.
TEST_F(ProgramOnTerminal, UsageDoesNotWaitForAKeyAndTheTerminalIsRestored) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pid_t pid = start_on_terminal(pty, {});
    EXPECT_TRUE(pty.read_until("See orvane(1)."));
    EXPECT_EQ(wait_for_child(pid), 1);
    EXPECT_EQ(pty.output().find("Paused"), std::string::npos);
    EXPECT_TRUE(line_mode(pty.local_modes()));
}

TEST_F(ProgramOnTerminal, KeyWithXStopsTheRenderWithAUnicodeStatisticsBox) {
    write_file("scene.orv", one_sphere_scene());
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    // The picture is large so that rendering is still going on when the key arrives.
    pid_t pid = start_on_terminal(pty, {"+Iscene.orv", "+W1000", "+H2000", "+X", "+Ostop.tga"});
    ASSERT_TRUE(pty.read_until("Options in effect"));
    // The first row is under way once the file holds more than its header.
    for (int i = 0; i < 20000 && read_file("stop.tga").size() <= 18; ++i) usleep(1000);
    // Sent after the wait for more than the 18 header bytes, which gives up after 20000 pauses of
    // a millisecond.
    pty.type("q");
    // This corner is the last border character of the box, so once it has arrived the checks below
    // can search the whole box.
    EXPECT_TRUE(pty.read_until("\u255D"));  // the box's bottom right corner
    EXPECT_EQ(wait_for_child(pid), 2);
    const std::string& out = pty.output();
    EXPECT_NE(out.find("\u2554" + std::string() + "\u2550\u2550"), std::string::npos);
    EXPECT_NE(out.find("\u2551  Partial Image Rendered"), std::string::npos);
    EXPECT_NE(out.find("Ray -\u00BB Shape"), std::string::npos);
    // 0xCD is the single-byte horizontal border; finding one would mean that a line reached the
    // terminal unconverted.
    EXPECT_EQ(out.find('\xCD'), std::string::npos);
    EXPECT_TRUE(line_mode(pty.local_modes()));
}

}  // namespace
}  // namespace orv::testing
