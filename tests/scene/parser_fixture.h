#pragma once
// A fixture for the parser tests: writes a scene to a scratch file, parses it
// into the run's frame and reports how the run ended.
//
//     EXPECT_EQ(parse("sphere { <0, 0, 0>, 1 }"), 0);
//     const Sphere& s = object_as<Sphere>(0);
//
// Messages land in host_.log, parse_error texts in host_.err and warnings in
// host_.out. Persistent settings are restored after every test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/object.h"
#include "core/run_exit.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "scene/frame.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv::testing {

class ParserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        settings().Language_Version = 2.0;
    }
    void TearDown() override { settings() = saved_; }

    // Opens the scene text in the run's tokenizer.
    Tokenizer& open(const std::string& text) {
        const std::string name = dir_.file("scene.orv");
        write_text(name, text);
        run_.run().tokenizer = std::make_unique<Tokenizer>();
        Tokenizer& tokenizer = *run_.run().tokenizer;
        tokenizer.open_scene_file(name);
        host_.clear_records();
        return tokenizer;
    }

    // Parses a whole scene: 0, or the exit code the run ended with.
    int parse(const std::string& text) {
        return ends_with([&] { parse_frame(open(text), frame(), options_); });
    }

    template <class F>
    static int ends_with(F f) {
        try {
            f();
        } catch (const RunEnded& e) {
            return e.code;
        }
        return 0;
    }

    SceneFrame& frame() { return run_.run().frame; }
    std::string scene_file() const { return dir_.file("scene.orv"); }

    // The i-th top-level object, which must be of kind T.
    template <class T>
    T& object_as(size_t i) {
        EXPECT_LT(i, frame().objects.size());
        T* object = i < frame().objects.size() ? dynamic_cast<T*>(frame().objects[i].get()) : nullptr;
        if (!object) throw std::runtime_error("top-level object of another kind");
        return *object;
    }

    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    InstalledRecordingHost host_;
    RunScope run_;
    TempDir dir_;
    RenderOptions options_;
    PersistentSettings saved_;
};

}  // namespace orv::testing
