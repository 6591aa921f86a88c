#include "frontend/desktop_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

extern char** environ;

namespace orv {

bool DesktopOpener::open(const std::string& target) {
    reap();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string program = program_;
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    children_.push_back({pid, target});
    return true;
}

void DesktopOpener::ended(const Child& child, int status) {
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (code != 0) failures_.push_back({child.target, code});
}

size_t DesktopOpener::reap() {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [this](const Child& child) {
                                       int status = 0;
                                       const pid_t r = waitpid(child.pid, &status, WNOHANG);
                                       if (r == child.pid) ended(child, status);
                                       return r != 0;
                                   }),
                    children_.end());
    return children_.size();
}

void DesktopOpener::wait_all() {
    for (const Child& child : children_) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == child.pid) ended(child, status);
    }
    children_.clear();
}

std::vector<DesktopOpener::Failure> DesktopOpener::take_failures() {
    std::vector<Failure> out;
    out.swap(failures_);
    return out;
}

std::string find_document(std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> folders = {fs::current_path(ec)};
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.push_back(exe.parent_path() / "docs");
        folders.push_back(exe.parent_path().parent_path() / "docs");
        folders.push_back(exe.parent_path().parent_path() / "share" / "doc" / "orvane");
    }
    // This file sits in src/frontend of the source tree.
    folders.push_back(fs::path(__FILE__).parent_path().parent_path().parent_path() / "docs");
    for (const fs::path& folder : folders) {
        // current_path gives an empty path when it fails.
        if (folder.empty()) continue;
        const fs::path candidate = folder / fs::path(name);
        if (fs::is_regular_file(candidate, ec)) return fs::absolute(candidate, ec).string();
    }
    return std::string(name);
}

std::string mail_address_of(std::string_view setting) {
    if (setting.substr(0, 7) == "mailto:") return std::string(setting);
    return "mailto:" + std::string(setting);
}

}  // namespace orv
