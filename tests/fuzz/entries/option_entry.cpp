// Option words, option files, the default option file and ORVANEOPT.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_exit.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "entries/fuzz_entries.h"
#include "entries/fuzz_run.h"

namespace orv::fuzz {
namespace {

constexpr int64_t LARGEST_PICTURE = 4096;

// The scene of a run whose options name none; "scene.orv" is the same.
constexpr std::string_view SMALL_SCENE =
    "camera { location <0, 0, -3> look_at <0, 0, 0> }\n"
    "light_source { <-4, 4, -4> colour rgb <1, 1, 1> }\n"
    "sphere { <0, 0, 0>, 1 pigment { colour rgb <1, 0.5, 0.2> } finish { phong 0.5 } }\n";

struct OptionInput {
    std::vector<std::string> words;
    std::optional<std::string> option_file;
    std::optional<std::string> default_file;
    std::optional<std::string> environment;
};

OptionInput split_input(std::string_view text) {
    OptionInput in;
    int part = 0;
    std::string body;
    auto finish_part = [&] {
        if (part == 1) in.option_file = body;
        if (part == 2) in.default_file = body;
        if (part == 3) in.environment = body;
        body.clear();
    };
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line == "--" && part < 3) {
            finish_part();
            ++part;
            continue;
        }
        if (part == 0) {
            if (!line.empty()) in.words.emplace_back(line);
        } else {
            body.append(line);
            if (end < text.size()) body.push_back('\n');
        }
    }
    finish_part();
    if (in.option_file) in.words.push_back("opts.ini");
    return in;
}

// Files the run writes or reads stay in the scratch directory.
bool stays_inside(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "." &&
           name != "..";
}

// Applies the options as a run does and decides whether the run may go on
// to render: a small enough picture and files only in the scratch directory.
bool worth_rendering(const std::vector<std::string>& words) {
    QuietRun quiet;
    RunContext run(quiet.fuzz_host(), quiet.settings);
    try {
        set_default_options(run);
        read_default_options(run);
        for (const std::string& word : words) {
            if (word[0] == '+' || word[0] == '-')
                parse_option(run, word);
            else
                read_option_file(run, word);
        }
    } catch (const RunEnded&) {
        return true;  // the run ends before it renders anything
    }
    const RenderOptions& o = run.options;
    const int64_t pixels = int64_t{o.image_width} * o.image_height;
    if (pixels > LARGEST_PICTURE || o.image_width > LARGEST_PICTURE || o.image_height > LARGEST_PICTURE)
        return false;
    // "+O-" would write the picture on the fuzzer's own standard output.
    if (o.output_file_name == "-") return false;
    return stays_inside(o.output_file_name) && stays_inside(o.status_file_name) && stays_inside(o.input_file_name);
}

class ScopedOptionVariable {
public:
    explicit ScopedOptionVariable(const std::optional<std::string>& value) {
        if (value)
            ::setenv("ORVANEOPT", value->c_str(), 1);
        else
            ::unsetenv("ORVANEOPT");
    }
    ~ScopedOptionVariable() { ::unsetenv("ORVANEOPT"); }
};

}  // namespace

int run_option_words(const uint8_t* data, size_t size) {
    const OptionInput in = split_input(std::string_view(reinterpret_cast<const char*>(data), size));
    InWorkspace inside;
    clear_workspace();
    write_workspace_file("object.orv", SMALL_SCENE);
    write_workspace_file("scene.orv", SMALL_SCENE);
    if (in.option_file) write_workspace_file("opts.ini", *in.option_file);
    if (in.default_file) write_workspace_file("orvane.def", *in.default_file);
    ScopedOptionVariable variable(in.environment);
    if (!worth_rendering(in.words)) return -1;
    return run_tracer_words(in.words);
}

}  // namespace orv::fuzz
