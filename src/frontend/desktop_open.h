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
    // The openers that ended with a failure since the last call (xdg-open
    // found nothing to open the target with, or the target is missing),
    // each as its target and exit status.
    struct Failure {
        std::string target;
        int status = 0;
    };
    std::vector<Failure> take_failures();

private:
    struct Child {
        pid_t pid;
        std::string target;
    };
    void ended(const Child& child, int status);

    std::string program_;
    std::vector<Child> children_;
    std::vector<Failure> failures_;
};

// The full name of a help document: the first of these folders holding
// it (the current folder, "docs" beside the program or one level up, the
// source tree's "docs"), else the bare name.
std::string find_document(std::string_view name);

// A "mailto:" address from a mail setting that may or may not carry it.
std::string mail_address_of(std::string_view setting);

}  // namespace orv
