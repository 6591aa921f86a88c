// The pattern tables: one row per code, found by code and by keyword, and
// codes no pattern has adding nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/trace_context.h"
#include "scene/keywords.h"
#include "texture/noise.h"
#include "texture/normal_patterns.h"
#include "texture/pigment_patterns.h"

namespace orv {
namespace {

TEST(PatternTable, PigmentRowsAreFoundByCodeAndByTheirSceneKeyword) {
    std::set<std::string> keywords;
    int code = 0;
    for (const PigmentPatternRow& row : pigment_pattern_rows()) {
        EXPECT_EQ(static_cast<int>(row.type), code);
        EXPECT_EQ(&pigment_pattern(static_cast<PigmentType>(code)), &row);
        ++code;
        if (!row.keyword) continue;
        EXPECT_TRUE(keywords.insert(row.keyword).second) << row.keyword;
        EXPECT_EQ(find_pigment_pattern(row.keyword), &row);
        EXPECT_GE(find_keyword(row.keyword, false), 0) << row.keyword;
        EXPECT_TRUE(row.value || row.colour || row.type == PigmentType::painted3) << row.keyword;
    }
    EXPECT_EQ(code, static_cast<int>(PigmentType::radial) + 1);
    EXPECT_EQ(find_pigment_pattern("sphere"), nullptr);
    EXPECT_EQ(find_pigment_pattern(""), nullptr);
}

TEST(PatternTable, NormalRowsAreFoundByCodeAndByTheirSceneKeyword) {
    std::set<std::string> keywords;
    int code = 0;
    for (const NormalPatternRow& row : normal_pattern_rows()) {
        EXPECT_EQ(static_cast<int>(row.type), code);
        EXPECT_EQ(&normal_pattern(static_cast<NormalType>(code)), &row);
        ++code;
        if (!row.keyword) continue;
        EXPECT_TRUE(keywords.insert(row.keyword).second) << row.keyword;
        EXPECT_EQ(find_normal_pattern(row.keyword), &row);
        EXPECT_GE(find_keyword(row.keyword, false), 0) << row.keyword;
    }
    EXPECT_EQ(code, static_cast<int>(NormalType::bump_map) + 1);
    EXPECT_EQ(find_normal_pattern("bozo"), nullptr);
}

TEST(PatternTable, WhatTheSyntaxReadsAfterAPatternKeyword) {
    EXPECT_EQ(pigment_pattern(PigmentType::checker).colour_list_size, 2);
    EXPECT_EQ(pigment_pattern(PigmentType::hexagon).colour_list_size, 3);
    EXPECT_EQ(pigment_pattern(PigmentType::gradient).argument, PatternArgument::vector);
    EXPECT_EQ(pigment_pattern(PigmentType::mandel).argument, PatternArgument::iterations);
    EXPECT_EQ(pigment_pattern(PigmentType::image_map).argument, PatternArgument::picture);
    EXPECT_EQ(pigment_pattern(PigmentType::radial).argument, PatternArgument::further_pattern);
    EXPECT_EQ(pigment_pattern(PigmentType::bozo).argument, PatternArgument::none);
    // Exactly the patterns that take their colours elsewhere warn about a map.
    for (const PigmentPatternRow& row : pigment_pattern_rows()) {
        const bool elsewhere = row.type == PigmentType::checker || row.type == PigmentType::hexagon ||
                               row.type == PigmentType::colour || row.type == PigmentType::image_map;
        EXPECT_EQ(row.takes_colour_map, !elsewhere) << static_cast<int>(row.type);
    }
    EXPECT_TRUE(normal_pattern(NormalType::waves).takes_wave_parameters);
    EXPECT_TRUE(normal_pattern(NormalType::ripples).takes_wave_parameters);
    EXPECT_FALSE(normal_pattern(NormalType::bumps).takes_wave_parameters);
    EXPECT_TRUE(normal_pattern(NormalType::bump_map).picture);
}

// A code beyond the table still moves the point by its turbulence (counting
// the noise calls) and then adds nothing, like the unassigned code 16.
TEST(PatternTable, CodesWithoutAPatternAddNothing) {
    TraceContext ctx;
    auto tables = initialise_noise(ctx);
    ctx.noise = tables.get();
    for (int type : {16, 20, 99, -3}) {
        PigmentPtr p = create_pigment();
        p->type = static_cast<PigmentType>(type);
        p->turbulence = Vector3(1, 1, 1);
        p->flags |= PatternFlag::has_turbulence;
        ctx.stats = RenderStatistics{};
        Colour c(0.25, 0.5, 0.75, 0);
        evaluate_pigment(c, *p, Vector3(0.3, 0.2, 0.1), ctx);
        EXPECT_EQ(c, Colour(0.25, 0.5, 0.75, 0)) << type;
        EXPECT_GT(ctx.stats.dnoise_calls, 0u) << type;
        const PigmentPatternRow& row = pigment_pattern(p->type);
        EXPECT_FALSE(row.value || row.colour) << type;
    }
    EXPECT_EQ(normal_pattern(static_cast<NormalType>(42)).perturb, nullptr);
}

}  // namespace
}  // namespace orv
