#include "frontend/about_box.h"

#include <gtest/gtest.h>

#include "frontend/build_info.h"

namespace orv {
namespace {

TEST(AboutBox, NamesTheVersionAndDateOfThisBuild) {
    const std::string text = about_text(FrontEndSettings{});
    EXPECT_NE(text.find("Orvane " + std::string(build_version()) + " Linux GUI, build of " + std::string(build_date())),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("2009"), std::string::npos) << text;
    // The window's caption names the same version.
    EXPECT_NE(std::string(MAIN_CAPTION).find("Orvane " + std::string(build_version()) + " "), std::string::npos);
    // A calendar date, YYYY-MM-DD.
    const std::string date(build_date());
    ASSERT_EQ(date.size(), 10u) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
    const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(5, 2)), day = std::stoi(date.substr(8, 2));
    EXPECT_GE(year, 2024);
    EXPECT_TRUE(month >= 1 && month <= 12) << date;
    EXPECT_TRUE(day >= 1 && day <= 31) << date;
}

}  // namespace
}  // namespace orv
