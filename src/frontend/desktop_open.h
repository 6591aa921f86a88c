#pragma once
// Opening documents and addresses with the desktop's opener (xdg-open),
// started without a shell with the name as one argument.
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace orv {

class DesktopOpener {
public:
    explicit DesktopOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    ~DesktopOpener() { reap(); }
    DesktopOpener(const DesktopOpener&) = delete;
    DesktopOpener& operator=(const DesktopOpener&) = delete;

    // Starts the opener on the target; false when it cannot be started.
    // Children that have ended are collected first.
    bool open(const std::string& target);
    // Collects the children that have ended; returns how many still run.
    size_t reap();
    // Waits for every child to end (tests, and nothing else).
    void wait_all();

private:
    std::string program_;
    std::vector<pid_t> children_;
};

// The full name of a help document: the first of these folders holding
// it (the current folder, "docs" beside the program or one level up, the
// source tree's "docs"), else the bare name.
std::string find_document(std::string_view name);

// A "mailto:" address from a mail setting that may or may not carry it.
std::string mail_address_of(std::string_view setting);

}  // namespace orv
