#pragma once
// Helpers of the driver tests (files and the environment come from
// support/temp_dir.h): a temporary working directory, and a run of the
// test's own program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/run_exit.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv::testing {

// A fresh directory that is the working directory for the scope, removed
// afterwards.
class TempWorkDir : public TempDir {
public:
    TempWorkDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
    ~TempWorkDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

private:
    std::filesystem::path previous_;
};

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// A recording program (its host and the settings it keeps), an empty
// working directory, no "ORVANEOPT".
class DriverTest : public ::testing::Test {
protected:
    RecordingProgram rec;
    TempWorkDir dir;
    ScopedEnv no_env{"ORVANEOPT", nullptr};
};

// A test's body with a run of the program, with the defaults of a fresh run.
class OptionWords : public DriverTest {
protected:
    void SetUp() override { set_default_options(run); }
    RenderOptions& options() { return run.options; }
    RunContext run{rec, rec.settings};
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
