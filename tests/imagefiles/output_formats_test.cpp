// The table of output formats: what each row says is what its handle does.
#include "imagefiles/output_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "imagefiles/dump_output.h"
#include "imagefiles/output_file.h"
#include "imagefiles/png_output.h"
#include "imagefiles/raw_output.h"
#include "imagefiles/targa_output.h"
#include "support/recording_host.h"

namespace orv {
namespace {

TEST(OutputFormats, EachRowMakesItsWriterWithItsNamesAndFirstRow) {
    struct Case {
        char letter;
        const char* name;
        const char* default_name;
        const std::type_info& writer;
        bool records_first_row;
        int first_row_given;  // the handle's first_row when made for row 7
    };
    const Case cases[] = {
        {'t', "Targa", "data.tga", typeid(TargaOutput), true, 7},
        {'d', "dump", "data.dis", typeid(DumpOutput), false, 0},
        {'r', "raw", "data", typeid(RawOutput), false, 7},
        {'p', "PNG", "data.png", typeid(PngOutput), true, 7},
    };
    testing::RecordingHost rec;
    Reporter reporter(rec);
    ASSERT_EQ(output_formats().size(), std::size(cases));
    for (const Case& c : cases) {
        for (char letter : {c.letter, static_cast<char>(c.letter - 'a' + 'A')}) {
            ASSERT_EQ(find_output_format(letter), find_output_format(c.letter)) << letter;
            const std::unique_ptr<OutputFile> handle = create_output_file(letter, reporter, 7);
            ASSERT_NE(handle, nullptr) << letter;
            const OutputFile& writer = *handle;
            EXPECT_EQ(typeid(writer), c.writer) << letter;
            EXPECT_STREQ(handle->format_name(), c.name);
            EXPECT_STREQ(handle->default_name(), c.default_name);
            EXPECT_EQ(handle->first_row, c.first_row_given) << letter;
            EXPECT_EQ(output_records_first_row(letter), c.records_first_row) << letter;
        }
    }
    EXPECT_EQ(find_output_format(0), find_output_format('d'));
    EXPECT_EQ(find_output_format('x'), nullptr);
    EXPECT_EQ(rec.log, "");
}

TEST(OutputFormats, NameEndingsAreReadInAnyCase) {
    EXPECT_TRUE(name_ends_with("pic.PnG", ".png"));
    EXPECT_TRUE(name_ends_with(".png", ".png"));
    EXPECT_FALSE(name_ends_with("png", ".png"));
    EXPECT_FALSE(name_ends_with("pic.png.tga", ".png"));
}

}  // namespace
}  // namespace orv
