#pragma once
// A scene reader over a piece of scene text, for tests of the scene
// language routines (expressions, declarations, texture syntax) on their
// own: a recording host, the language settings, a tokenizer on a scratch
// file, a symbol table and the reader with its defaults.
//
//     LanguageSession s;
//     s.open("<1, 2, 3>");
//     EXPECT_EQ(s.reader->parse_vector(), Vector3(1, 2, 3));
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/run_exit.h"
#include "driver/run_context.h"
#include "imagefiles/picture_readers.h"
#include "platform/reporter.h"
#include "scene/keywords.h"
#include "scene/scene_reader.h"
#include "scene/symbols.h"
#include "scene/tokenizer.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "texture/texture.h"

namespace orv::testing {

class LanguageSession : public ::testing::Test {
protected:
    // Starts reading the text; the language version is set first.
    void open(const std::string& text, double version = 2.0) {
        settings.language_version = version;
        reader.reset();
        tokenizer = std::make_unique<Tokenizer>(settings, reporter);
        symbols = std::make_unique<SymbolTable>();
        path = dir.file("scene.orv");
        write_text(path, text + "\n");  // a scene must not end inside a number
        tokenizer->open_scene_file(path);
        tokenizer->set_declared_values(symbols.get());
        reader = std::make_unique<SceneReader>(*tokenizer, settings, reporter, SceneOptions{}, format_picture_readers());
        reader->symbols = symbols.get();
        host.clear_records();
    }

    // Reads the declarations at the start of the text, up to and including
    // a "|" that separates them from what the test reads next. (The token
    // after a declaration is read ahead while the name is still being
    // declared, so it must not be the new name itself.)
    void declare_all() {
        while (tokenizer->get_token().id == TOKEN_DECLARE) reader->parse_declare();
        if (tokenizer->token().id != TOKEN_BAR) tokenizer->unget_token();
    }

    int next_id() { return tokenizer->get_token().id; }

    // The code the function ends the run with, or -1 when it returns. A
    // failure found below the scene language is shown as a run shows it.
    template <class Fn>
    int exit_code_of(Fn&& fn) {
        try {
            fn();
        } catch (const RunFailure& failure) {
            show_run_failure(reporter, *reader, failure);
            return failure.code;
        } catch (const RunEnded& e) {
            return e.code;
        }
        return -1;
    }

    // The message header of an error at a 1-based line and column of the scene.
    std::string error_at(int line, int column) const {
        return "\nError in file " + path + " line " + std::to_string(line) + " column " + std::to_string(column) + "\n";
    }
    std::string warning_at(int line) const {
        return "\nWarning in file " + path + " line " + std::to_string(line) + "\n";
    }

    RecordingHost host;
    Reporter reporter{host};
    SceneSettings settings;
    TempDir dir;
    std::string path;
    std::unique_ptr<Tokenizer> tokenizer;
    std::unique_ptr<SymbolTable> symbols;
    std::unique_ptr<SceneReader> reader;
};

}  // namespace orv::testing
