#include "platform/cli_host.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::testing {
namespace {

TEST(StatisticsBoxCharacters, BordersBecomeUnicodeAndTheTextStaysAsItIs) {
    const std::string top = "\xC9" + std::string(3, '\xCD') + "\xBB\n";
    const std::string text = "\xBA" "a \xC2\xBA b" "\xBA\n";  // a UTF-8 "º" inside
    const std::string heading = "\xBA   Ray -\xAF Shape\xBA\n";
    const std::string separator = "\xBA---\xBA\n";
    const std::string bottom = "\xC8" + std::string(3, '\xCD') + "\xBC\n";
    EXPECT_EQ(box_to_unicode("\n" + top + text + heading + separator + bottom),
              "\n\u2554\u2550\u2550\u2550\u2557\n"
              "\u2551a \xC2\xBA b\u2551\n"
              "\u2551   Ray -\u00BB Shape\u2551\n"
              "\u2551---\u2551\n"
              "\u255A\u2550\u2550\u2550\u255D\n");
}

TEST(StatisticsBoxCharacters, PlainTextIsLeftAlone) {
    EXPECT_EQ(box_to_unicode("Done Tracing\n"), "Done Tracing\n");
    EXPECT_EQ(box_to_unicode("\xBA"), "\xBA");
}

}  // namespace
}  // namespace orv::testing
