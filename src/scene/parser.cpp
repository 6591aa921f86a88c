// First stage of the scene parser: the parse session and a statement loop
// that reads every token of the scene and its include files up to the end
// of the main file, so a run meets every tokenizer error. The statements
// themselves come later.
#include "scene/parser.h"

#include "driver/run_context.h"
#include "scene/frame.h"
#include "scene/keywords.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

ParseSession* active_parse = nullptr;

}  // namespace

ParseSession::ParseSession(Tokenizer& tokenizer_, SymbolTable* symbols_)
    : tokenizer(tokenizer_), symbols(symbols_), previous_(active_parse) {
    active_parse = this;
}

ParseSession::~ParseSession() { active_parse = previous_; }

ParseSession& current_parse() { return *active_parse; }

bool parse_in_progress() { return active_parse != nullptr; }

void parse_frame(Tokenizer& tokenizer, SceneFrame& frame, RenderOptions& options) {
    (void)frame;
    (void)options;
    ParseSession session(tokenizer, nullptr);
    while (tokenizer.get_token().id != TOKEN_END_OF_FILE) {
    }
}

void parse_frame(Tokenizer& tokenizer, SceneFrame& frame) {
    parse_frame(tokenizer, frame, current_run().options);
}

}  // namespace orv
