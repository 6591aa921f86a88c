#pragma once
// Starting the built command-line program in a child process: standard
// input from /dev/null, standard output and error into files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/driver_fixtures.h"

extern char** environ;

namespace orv::testing {

struct ChildProcess {
    pid_t pid = -1;
    std::string out_path, err_path;
};

// Starts ORVANE_BINARY with the words in the working directory.
inline ChildProcess start_orvane(const std::vector<std::string>& words, const std::string& tag = "run") {
    ChildProcess child;
    child.out_path = tag + ".stdout";
    child.err_path = tag + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, child.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

struct ProcessResult {
    int status = -1;
    std::string out, err;
};

inline ProcessResult run_orvane(const std::vector<std::string>& words, const std::string& tag = "run") {
    ChildProcess child = start_orvane(words, tag);
    ProcessResult r;
    r.status = wait_for(child);
    r.out = read_file(child.out_path);
    r.err = read_file(child.err_path);
    return r;
}

}  // namespace orv::testing
