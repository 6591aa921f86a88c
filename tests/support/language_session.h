#pragma once
// A parse session over a piece of scene text, for tests of the scene
// language routines (expressions, declarations, texture syntax) on their
// own: a recording host, a run, a tokenizer on a scratch file, a symbol
// table and the parse's defaults. The persistent settings are put back
// afterwards.
//
//     LanguageSession s;
//     s.open("<1, 2, 3>");
//     EXPECT_EQ(parse_vector(), Vector3(1, 2, 3));
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/run_exit.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/symbols.h"
#include "scene/tokenizer.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "texture/texture.h"

namespace orv::testing {

class LanguageSession : public ::testing::Test {
protected:
    void TearDown() override { settings() = saved_; }

    // Starts reading the text; the language version is set first.
    void open(const std::string& text, double version = 2.0) {
        settings().Language_Version = version;
        session.reset();
        tokenizer = std::make_unique<Tokenizer>();
        symbols = std::make_unique<SymbolTable>();
        path = dir.file("scene.orv");
        write_text(path, text + "\n");  // a scene must not end inside a number
        tokenizer->open_scene_file(path);
        tokenizer->set_declared_values(symbols.get());
        session = std::make_unique<ParseSession>(*tokenizer, symbols.get());
        host.clear_records();
    }

    // Reads the declarations at the start of the text, up to and including
    // a "|" that separates them from what the test reads next. (The token
    // after a declaration is read ahead while the name is still being
    // declared, so it must not be the new name itself.)
    void declare_all() {
        while (tokenizer->get_token().id == TOKEN_DECLARE) parse_declare();
        if (tokenizer->token().id != TOKEN_BAR) tokenizer->unget_token();
    }

    int next_id() { return tokenizer->get_token().id; }

    // The code the function ends the run with, or -1 when it returns.
    template <class Fn>
    int exit_code_of(Fn&& fn) {
        try {
            fn();
        } catch (const RunEnded& e) {
            return e.code;
        }
        return -1;
    }

    // The message header of an error at a 1-based line of the scene.
    std::string error_at(int line) const { return "\nError in file " + path + " line " + std::to_string(line) + "\n"; }
    std::string warning_at(int line) const {
        return "\nWarning in file " + path + " line " + std::to_string(line) + "\n";
    }

    InstalledRecordingHost host;
    RunScope run;
    TempDir dir;
    std::string path;
    std::unique_ptr<Tokenizer> tokenizer;
    std::unique_ptr<SymbolTable> symbols;
    std::unique_ptr<ParseSession> session;

private:
    PersistentSettings saved_ = settings();
};

}  // namespace orv::testing
