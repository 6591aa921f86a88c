#pragma once
// A fixture for the parser tests: writes a scene to a scratch file, parses it
// into the run's frame and reports how the run ended.
//
//     EXPECT_EQ(parse("sphere { <0, 0, 0>, 1 }"), 0);
//     const Sphere& s = object_as<Sphere>(0);
//
// Messages land in host_.log, parse_error texts in host_.err and warnings in
// host_.out. Every test has settings of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/object.h"
#include "core/run_exit.h"
#include "driver/run_context.h"
#include "imagefiles/picture_readers.h"
#include "platform/reporter.h"
#include "scene/frame.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv::testing {

class ParserFixture : public ::testing::Test {
protected:
    // Opens the scene text in the fixture's tokenizer, with a reader on it.
    Tokenizer& open(const std::string& text) {
        const std::string name = dir_.file("scene.orv");
        write_text(name, text);
        reader_.reset();
        tokenizer_ = std::make_unique<Tokenizer>(settings_, reporter_, FileSearch{&library_paths_, nullptr});
        tokenizer_->open_scene_file(name);
        reader_ = std::make_unique<SceneReader>(*tokenizer_, settings_, reporter_, options_, format_picture_readers(),
                                                PictureAccess{FileSearch{&library_paths_, nullptr}, {}});
        host_.clear_records();
        return *tokenizer_;
    }

    // Parses a whole scene: 0, or the exit code the run ended with. A
    // failure below the scene language (RunFailure) is shown as a run would.
    int parse(const std::string& text) {
        return ends_with([&] {
            open(text);
            try {
                reader_->read_frame(frame());
            } catch (const RunFailure& failure) {
                show(failure);
                throw;
            }
            options_ = reader_->options;
        });
    }

    // What a run shows of a failure found below the driver.
    void show(const RunFailure& failure) { show_run_failure(reporter_, *reader_, failure); }

    template <class F>
    static int ends_with(F f) {
        try {
            f();
        } catch (const RunEnded& e) {
            return e.code;
        }
        return 0;
    }

    SceneFrame& frame() { return frame_; }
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

    RecordingHost host_;
    Reporter reporter_{host_};
    SceneSettings settings_;
    SceneOptions options_;
    std::vector<std::string> library_paths_;
    TempDir dir_;
    std::unique_ptr<Tokenizer> tokenizer_;
    std::unique_ptr<SceneReader> reader_;
    SceneFrame frame_;
};

}  // namespace orv::testing
