#pragma once
// The settings of the scene language that survive from one run to the next
// in one program: an option word or a scene statement changes them,
// starting a run does not. The program's Renderer keeps them (inside its
// persistent settings) and hands them to each run's scene reader.
namespace orv {

// How identifiers and keywords compare: the "+T" option word and the
// case_sensitive_yes/no/opt words of a scene set it.
enum class CaseSensitivity { yes, no, optional };

struct SceneSettings {
    // Slots of the tokenizer's name table.
    int max_symbols = 1000;
    double language_version = 2.0;
    // The value of "clock".
    double clock = 0.0;
    CaseSensitivity case_sensitivity = CaseSensitivity::yes;
    // "max_trace_level" of the scene or the options.
    double max_trace_level = 5.0;
};

}  // namespace orv
