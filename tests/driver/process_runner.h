#pragma once
// Starting the built command-line program in a child process: standard
// input from /dev/null, standard output and error into files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_fixtures.h"

extern char** environ;

namespace orv::testing {

struct ChildProcess {
    pid_t pid = -1;
    std::string out_path, err_path;
};

// How the child's output is kept: standard output and error in two files,
// or both in one (as a terminal shows them, in the order they were written).
enum class Streams { separate, merged };

// Starts ORVANE_BINARY with the words in the working directory. With merged
// streams both go to the ".stdout" file. A stdout_fd of 0 or more is the
// child's standard output instead (a pipe's end, a file opened to append).
inline ChildProcess start_orvane(const std::vector<std::string>& words, const std::string& tag = "run",
                                 Streams streams = Streams::separate, int stdout_fd = -1) {
    ChildProcess child;
    child.out_path = tag + ".stdout";
    child.err_path = streams == Streams::merged ? child.out_path : tag + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, child.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (streams == Streams::merged)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args{ORVANE_BINARY};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&child.pid, ORVANE_BINARY, &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status of the child, or 128 + the signal that ended it.
inline int wait_for(const ChildProcess& child) {
    int status = 0;
    if (child.pid <= 0 || waitpid(child.pid, &status, 0) != child.pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// As wait_for, but a child still running after the time is killed and -1
// returned: a test of something that used to hang fails instead of hanging.
inline int wait_for_within(const ChildProcess& child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (child.pid > 0) {
        const pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

struct ProcessResult {
    int status = -1;
    std::string out, err;
};

inline ProcessResult run_orvane(const std::vector<std::string>& words, const std::string& tag = "run",
                                Streams streams = Streams::separate) {
    ChildProcess child = start_orvane(words, tag, streams);
    ProcessResult r;
    r.status = wait_for_within(child, std::chrono::seconds(300));
    r.out = read_file(child.out_path);
    if (streams == Streams::separate) r.err = read_file(child.err_path);
    return r;
}

}  // namespace orv::testing
