#pragma once
// Helpers of the driver tests: a temporary working directory, the
// environment variable of the options, files in and out, and a run scope
// with the persistent settings put back afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "core/run_exit.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "support/recording_host.h"

namespace orv::testing {

// A fresh directory that is the working directory for the scope, removed
// afterwards.
class TempWorkDir {
public:
    TempWorkDir() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-driver-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (!made) throw std::runtime_error("mkdtemp failed");
        dir_ = made;
        std::filesystem::current_path(dir_);
    }
    ~TempWorkDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (previous_)
            setenv(name_.c_str(), previous_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Keeps the persistent settings of the process and puts them back.
class SavedSettings {
public:
    SavedSettings() : saved_(settings()) {}
    ~SavedSettings() { settings() = saved_; }

private:
    PersistentSettings saved_;
};

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// A recording host, an empty working directory, no "ORVANEOPT", and the
// persistent settings put back after the test.
class DriverTest : public ::testing::Test {
protected:
    InstalledRecordingHost rec;
    TempWorkDir dir;
    ScopedEnv no_env{"ORVANEOPT", std::nullopt};
    SavedSettings saved;
};

// Runs a test's body inside a RunScope with the defaults of a fresh run.
class OptionWords : public DriverTest {
protected:
    void SetUp() override {
        settings() = PersistentSettings{};
        set_default_options();
    }
    RenderOptions& options() { return scope.run().options; }
    RunScope scope;
};

// The code of the RunEnded that fn throws, or -1 when it returns.
template <class Fn>
int run_end_code(Fn&& fn) {
    try {
        fn();
    } catch (const RunEnded& e) {
        return e.code;
    }
    return -1;
}

// A scene of one sphere in front of the camera, lit by one light, on a
// dark blue background.
inline std::string one_sphere_scene() {
    return "camera { location <0, 0, -5> direction <0, 0, 1> up <0, 1, 0> right <1, 0, 0> look_at <0, 0, 0> }\n"
           "light_source { <-10, 10, -10> colour red 1 green 1 blue 1 }\n"
           "background { colour red 0 green 0 blue 0.2 }\n"
           "sphere { <0, 0, 0>, 1 pigment { colour red 1 green 0 blue 0 } finish { ambient 0.2 diffuse 0.8 } }\n";
}

}  // namespace orv::testing
