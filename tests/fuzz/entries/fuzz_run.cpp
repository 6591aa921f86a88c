#include "entries/fuzz_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "driver/settings.h"
#include "driver/tracer_main.h"
#include "platform/host.h"

namespace orv::fuzz {
namespace {

namespace fs = std::filesystem;

// The scratch directory, removed when the process ends normally.
class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("orvane fuzz: mkdtemp");
            std::abort();
        }
        // mkdtemp has replaced the XXXXXX in pattern with the real name, so the path is taken only
        // now.
        path_ = pattern;
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Made on the first call rather than at program start, and destroyed with the other statics at
// exit.
Workspace& workspace() {
    static Workspace w;
    return w;
}

// Only the variable's presence counts, and it is looked up once.
bool verbose() {
    static const bool on = std::getenv("ORVANE_FUZZ_VERBOSE") != nullptr;
    return on;
}

// Keeps nothing; asks for a user stop once the run is over its budget.
class FuzzHost : public Host {
public:
    // The budget starts at construction, so a host serves one run; steady_clock keeps changes of
    // the system time out of it.
    explicit FuzzHost(std::chrono::milliseconds budget)
        : deadline_(std::chrono::steady_clock::now() + budget) {}

    void log_message(std::string_view message) override { say(message); }
    void write_stdout(std::string_view text) override { say(text); }
    void write_stderr(std::string_view text) override { say(text); }
    bool interrupt_requested() override { return std::chrono::steady_clock::now() >= deadline_; }

private:
    static void say(std::string_view text) {
        if (verbose()) std::fwrite(text.data(), 1, text.size(), stderr);
    }
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

int run_budget_ms() {
    static const int budget = [] {
        const char* text = std::getenv("ORVANE_FUZZ_BUDGET_MS");
        const int ms = text ? std::atoi(text) : 0;
        // Unset, non-numeric, zero and negative values all fall back to 2000; "500" gives 500.
        return ms > 0 ? ms : 2000;
    }();
    return budget;
}

InWorkspace::InWorkspace() {
    const fs::path& dir = workspace().path();
    // An open descriptor leads back to the old directory without needing its path. If this fails,
    // previous_ is -1 and the destructor leaves the process where it is.
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(dir.c_str()) != 0) {
        std::perror("orvane fuzz: chdir");
        std::abort();
    }
}

InWorkspace::~InWorkspace() {
    if (previous_ >= 0) {
        if (::fchdir(previous_) != 0) std::perror("orvane fuzz: fchdir");
        ::close(previous_);
    }
}

void clear_workspace() {
    std::error_code ignored;
    // Only the entries go; the directory itself stays, as the process may be standing in it.
    for (const auto& entry : fs::directory_iterator(workspace().path(), ignored))
        fs::remove_all(entry.path(), ignored);
}

void write_workspace_file(const std::string& name, std::string_view bytes) {
    // Binary mode and the explicit length keep the bytes as given, zeros included; an existing
    // file is replaced.
    std::ofstream out(workspace().path() / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

QuietRun::QuietRun() : host_(std::make_unique<FuzzHost>(std::chrono::milliseconds(run_budget_ms()))) {}

QuietRun::~QuietRun() = default;

int run_tracer_words(const std::vector<std::string>& words) {
    std::vector<const char*> argv{"orvane"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    QuietRun quiet;
    return run_tracer(quiet.fuzz_host(), quiet.settings, static_cast<int>(argv.size()), argv.data());
}

}  // namespace orv::fuzz
