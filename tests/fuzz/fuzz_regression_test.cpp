// Every input that fuzzing once broke, run again through the entry that
// found it: each must end the run with a status (under the sanitizer build
// without any report). The inputs live in tests/fuzz/regressions/<entry>/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "entries/fuzz_entries.h"

namespace orv::fuzz {
namespace {

namespace fs = std::filesystem;

using Entry = std::function<int(const uint8_t*, size_t)>;

// Binary mode keeps line-end bytes as they are in the file. A file that cannot be opened gives an
// empty vector, and the entry then runs with size 0.
std::vector<uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> inputs_of(const std::string& entry) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(ORVANE_SOURCE_DIR) / "tests" / "fuzz" / "regressions" / entry;
    // With the error code a missing directory gives an empty range and does not throw, so an entry
    // without kept inputs passes.
    std::error_code ignored;
    for (const auto& f : fs::directory_iterator(dir, ignored))
        if (f.is_regular_file()) files.push_back(f.path());
    // Directory order is unspecified; sorting makes every run take the inputs in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

struct EntryCase {
    const char* name;
    // A std::function, so that the table can hold plain functions beside the lambdas that fix a
    // picture format.
    Entry run;
};

// Each name is both the directory under regressions and the suffix of the test name, so it has to
// be unique and made of characters GoogleTest accepts.
const EntryCase entries[] = {
    {"scene", run_scene_text},
    {"options", run_option_words},
    {"generated", run_generated_scene},
    {"targa", [](const uint8_t* d, size_t n) { return run_picture(PictureFormat::targa, d, n); }},
    {"gif", [](const uint8_t* d, size_t n) { return run_picture(PictureFormat::gif, d, n); }},
    {"iff", [](const uint8_t* d, size_t n) { return run_picture(PictureFormat::iff, d, n); }},
    {"dump", [](const uint8_t* d, size_t n) { return run_picture(PictureFormat::dump, d, n); }},
    {"png", [](const uint8_t* d, size_t n) { return run_picture(PictureFormat::png, d, n); }},
};

class FuzzRegressions : public ::testing::TestWithParam<EntryCase> {};

TEST_P(FuzzRegressions, EveryKeptInputEndsTheRunCleanly) {
    for (const fs::path& file : inputs_of(GetParam().name)) {
        const std::vector<uint8_t> data = bytes_of(file);
        const int status = GetParam().run(data.data(), data.size());
        // EXPECT and not ASSERT, so one bad status does not keep the remaining inputs from
        // running.
        EXPECT_TRUE(status >= -1 && status <= 2) << file << " status " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, FuzzRegressions, ::testing::ValuesIn(entries),
                         [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::fuzz
