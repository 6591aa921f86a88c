#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/settings.h"

namespace orv::testing {
namespace {

void apply(RunContext& run, const std::vector<std::string>& words) {
    for (const auto& w : words) parse_option(run, w);
}

using RowAndColumnLimits = OptionWords;

TEST_F(RowAndColumnLimits, FractionUsesTheSizeInForceWhenRead) {
    apply(run, {"+W320", "+H200", "+SR0.5"});
    EXPECT_EQ(options().first_row, 100);
    set_default_options(run);
    apply(run, {"+SR0.5", "+W320", "+H200"});
    EXPECT_EQ(options().first_row, 50);
}

TEST_F(RowAndColumnLimits, StartAndEndRequestsTable) {
    struct Case {
        std::vector<std::string> words;
        int first_row, last_row, first_column, last_column;
    };
    const Case cases[] = {
        {{}, 0, -1, 0, -1},
        {{"+SR1"}, 0, -1, 0, -1},
        {{"+SR0"}, 0, -1, 0, -1},
        {{"+S0"}, 0, -1, 0, -1},
        {{"+SR0.5", "+ER0.75"}, 50, 75, 0, 100},
        {{"+SR11", "+ER20"}, 10, 20, 0, 100},
        {{"+S11", "+E20"}, 10, 20, 0, 100},
        {{"+sr11", "+er20"}, 10, 20, 0, 100},
        {{"+W320", "+EC0.5"}, 0, -1, 0, 160},
        {{"+W320", "+EC400"}, 0, -1, 0, 320},
        {{"+H50", "+ER80"}, 0, 50, 0, 100},
        {{"+W320", "+SC0.25"}, 0, -1, 80, -1},
        // Held one below the int limit so that first_row + 1 can be printed.
        {{"+SR1e300", "+ER1e300"}, 2147483646, 100, 0, 100},
    };
    for (const Case& c : cases) {
        set_default_options(run);
        apply(run, c.words);
        SCOPED_TRACE(c.words.empty() ? std::string("(none)") : c.words[0]);
        EXPECT_EQ(options().first_row, c.first_row);
        EXPECT_EQ(options().last_row, c.last_row);
        EXPECT_EQ(options().first_column, c.first_column);
        EXPECT_EQ(options().last_column, c.last_column);
    }
}

using OptionValues = OptionWords;

TEST_F(OptionValues, AntialiasDepthIsClampedToOneThroughNine) {
    const std::pair<const char*, int> cases[] = {{"+R0", 1}, {"+R12", 9}, {"+R4", 4}, {"-R-3", 1}};
    for (auto [word, depth] : cases) {
        parse_option(run, word);
        EXPECT_EQ(rec.settings.antialias_depth, depth) << word;
    }
}

TEST_F(OptionValues, JitterStaysOnOnlyWithPlusAndPositiveAmount) {
    parse_option(run, "+J0");
    EXPECT_FALSE(options().option_flags & OptionFlag::jitter);
    EXPECT_EQ(rec.settings.jitter_scale, 0.0);
    parse_option(run, "-J0.5");
    EXPECT_FALSE(options().option_flags & OptionFlag::jitter);
    EXPECT_EQ(rec.settings.jitter_scale, 0.5);
    parse_option(run, "+J");
    EXPECT_TRUE(options().option_flags & OptionFlag::jitter);
    EXPECT_EQ(rec.settings.jitter_scale, 0.5);
}

TEST_F(OptionValues, MinusMBTurnsSlabsOffAndKeepsTheThreshold) {
    rec.settings.slab_threshold = 25;
    parse_option(run, "-MB");
    EXPECT_EQ(options().use_slabs, 0);
    EXPECT_EQ(rec.settings.slab_threshold, 25);
    parse_option(run, "+MB100");
    EXPECT_EQ(options().use_slabs, 1);
    EXPECT_EQ(rec.settings.slab_threshold, 100);
    parse_option(run, "-Y");
    EXPECT_EQ(options().use_slabs, 0);
}

TEST_F(OptionValues, OutputFormatLetter) {
    parse_option(run, "+FD");
    EXPECT_EQ(options().output_format, 'd');
    EXPECT_TRUE(options().option_flags & OptionFlag::output_file);
    parse_option(run, "+F");
    EXPECT_EQ(options().output_format, 't');
    parse_option(run, "-Fr");
    EXPECT_EQ(options().output_format, 'r');
    EXPECT_FALSE(options().option_flags & OptionFlag::output_file);
}

TEST_F(OptionValues, BufferSizeInKilobytesAtLeast512Bytes) {
    parse_option(run, "+B0");
    EXPECT_EQ(options().output_buffer_size, 512);
    set_default_options(run);
    parse_option(run, "+B-3");
    EXPECT_EQ(options().output_buffer_size, 512);
    parse_option(run, "-B4");
    EXPECT_EQ(options().output_buffer_size, 4096);
    parse_option(run, "+B99999999999");
    EXPECT_GT(options().output_buffer_size, 0);
}

TEST_F(OptionValues, CaseSensitivityLetter) {
    const std::pair<const char*, int> cases[] = {{"+TY", 0}, {"+Tn", 1}, {"+TO", 2}, {"+T", 2}};
    for (auto [word, mode] : cases) {
        rec.settings.scene.case_sensitivity = static_cast<CaseSensitivity>(-1);
        parse_option(run, word);
        EXPECT_EQ(static_cast<int>(rec.settings.scene.case_sensitivity), mode) << word;
    }
}

TEST_F(OptionValues, DisplayVerboseAndStatusLetters) {
    parse_option(run, "+D");
    EXPECT_EQ(options().display_type, '0');
    EXPECT_EQ(options().display_palette, '3');
    parse_option(run, "+dxg");
    EXPECT_EQ(options().display_type, 'X');
    EXPECT_EQ(options().display_palette, 'G');
    EXPECT_TRUE(options().option_flags & OptionFlag::display);
    parse_option(run, "+V");
    EXPECT_EQ(options().verbose_level, '1');
    parse_option(run, "+vo");
    EXPECT_EQ(options().verbose_level, 'O');
    parse_option(run, "+@");
    EXPECT_EQ(options().status_file_name, "ORVSTAT.OUT");
    parse_option(run, "+@run.sta");
    EXPECT_EQ(options().status_file_name, "run.sta");
    EXPECT_TRUE(options().option_flags & OptionFlag::status_file);
}

TEST_F(OptionValues, QualityChoosesItsRowOfShadingFeatures) {
    const unsigned rows[10] = {3, 3, 2, 2, 6, 14, 28, 28, 124, 124};
    for (int q = 0; q <= 9; ++q) {
        parse_option(run, "+Q" + std::to_string(q));
        EXPECT_EQ(options().quality, q);
        EXPECT_EQ(options().quality_flags, QualityFlags::from_bits(rows[q]));
    }
}

TEST_F(OptionValues, QualityOutsideRangeEndsTheRunNamingTheOption) {
    EXPECT_EQ(run_end_code([&] { parse_option(run, "+Q12"); }), 1);
    EXPECT_EQ(rec.log, "+Q12: +Q takes a quality, 0 (rough) to 9 (full)\n");
    EXPECT_EQ(rec.err, "");
}

// Every option word with a value it cannot take ends the run naming the
// word and what it takes, and changes nothing.
TEST_F(OptionValues, BadValuesEndTheRunNamingTheWordAndWhatItTakes) {
    const struct {
        const char* word;
        const char* text;
    } cases[] = {
        {"+Wabc", "+W takes a width in pixels, 1 to 65535"},
        {"+W", "+W takes a width in pixels, 1 to 65535"},
        {"+W320x", "+W takes a width in pixels, 1 to 65535"},
        {"+W0", "+W takes a width in pixels, 1 to 65535"},
        {"+W-5", "+W takes a width in pixels, 1 to 65535"},
        {"+W65536", "+W takes a width in pixels, 1 to 65535"},
        {"+Habc", "+H takes a height in pixels, 1 to 65535"},
        {"-H-1", "-H takes a height in pixels, 1 to 65535"},
        {"+H0", "+H takes a height in pixels, 1 to 65535"},
        {"+Qa", "+Q takes a quality, 0 (rough) to 9 (full)"},
        {"+Q", "+Q takes a quality, 0 (rough) to 9 (full)"},
        {"+Q10", "+Q takes a quality, 0 (rough) to 9 (full)"},
        {"+Ax", "+A takes a threshold, a number of 0 or more"},
        {"+A-1", "+A takes a threshold, a number of 0 or more"},
        {"+Bx", "+B takes a buffer size in kilobytes"},
        {"+Cx", "+C takes no value"},
        {"+SRnan", "+SR takes a row from 1, or a fraction of the height"},
        {"+SR-7", "+SR takes a row from 1, or a fraction of the height"},
        {"+ER", "+ER takes a row from 1, or a fraction of the height"},
        {"+Sx", "+S takes a row from 1, or a fraction of the height"},
        {"+E-1", "+E takes a row from 1, or a fraction of the height"},
        {"+SCx", "+SC takes a column from 1, or a fraction of the width"},
        {"+EC-3", "+EC takes a column from 1, or a fraction of the width"},
        {"+FX", "+F takes a format letter: t (Targa), p (PNG), d (dump) or r (raw)"},
        {"+Jx", "+J takes a jitter amount, a number of 0 or more"},
        {"+Kx", "+K takes the clock value, a number"},
        {"+K", "+K takes the clock value, a number"},
        {"+KFIx", "+KFI takes a frame number, 0 or more"},
        {"+KFF-1", "+KFF takes a frame number, 0 or more"},
        {"+KIx", "+KI takes the clock at the first frame, a number"},
        {"+KF", "+KF takes the clock at the last frame, a number"},
        {"+SFx", "+SF takes a frame number, 0 or more"},
        {"+EF-2", "+EF takes a frame number, 0 or more"},
        {"+MAx", "+MA takes no value"},
        {"+MBx", "+MB takes a number of objects, 0 or more"},
        {"+MS", "+MS takes a symbol table size, 0 or more"},
        {"+MS-5", "+MS takes a symbol table size, 0 or more"},
        {"+MV", "+MV takes a language version, a number"},
        {"+MTabc", "+MT takes a number of threads, 0 (every core) or more"},
        {"+MT-1", "+MT takes a number of threads, 0 (every core) or more"},
        {"+MQ", "not an option word (orvane --help lists them)"},
        {"+Px", "+P takes no value"},
        {"+Rx", "+R takes an antialiasing depth, 1 to 9"},
        {"+Tx", "+T takes y (case sensitive), n (not) or o (keywords only)"},
        {"+V2", "+V takes a progress style: nothing, 0, O or P"},
        {"+Xx", "+X takes no value"},
        {"+Y1", "+Y takes no value"},
        {"+Z1", "+Z takes no value"},
        {"+G12", "not an option word (orvane --help lists them)"},
        {"--help=x", "not an option word (orvane --help lists them)"},
        {"+", "a sign without an option letter"},
    };
    const RenderOptions before = options();
    for (const auto& c : cases) {
        rec.clear_records();
        EXPECT_EQ(run_end_code([&] { parse_option(run, c.word); }), 1) << c.word;
        EXPECT_EQ(rec.log, std::string(c.word) + ": " + c.text + "\n");
    }
    EXPECT_EQ(options().image_width, before.image_width);
    EXPECT_EQ(options().image_height, before.image_height);
    EXPECT_EQ(options().quality, before.quality);
    EXPECT_EQ(options().option_flags, before.option_flags);
    EXPECT_EQ(options().thread_count, before.thread_count);
    EXPECT_EQ(rec.settings.scene.max_symbols, 1000);
}

// The same words from orvane.def or ORVANEOPT are warnings naming where
// they came from; the rest of the words still apply.
TEST_F(OptionValues, BadValuesFromALenientOriginAreSkippedWithAWarning) {
    parse_option_string(run, "+W64 +Wabc +G +H32 W9", OptionOrigin{"orvane.def", true});
    EXPECT_EQ(options().image_width, 64);
    EXPECT_EQ(options().image_height, 32);
    EXPECT_EQ(rec.log,
              "Warning: orvane.def: +Wabc: +W takes a width in pixels, 1 to 65535; the word is skipped.\n"
              "Warning: orvane.def: +G: not an option word (orvane --help lists them); the word is skipped.\n"
              "Warning: orvane.def: W9: an option word starts with + or -; the word is skipped.\n");
}

TEST_F(OptionValues, ClampingOptionsKeepClamping) {
    apply(run, {"+MS0", "+MT100000", "+B0", "+R99"});
    EXPECT_EQ(rec.settings.scene.max_symbols, 0);  // a table without slots: the first name is one too many
    EXPECT_EQ(options().thread_count, MAX_RENDER_THREADS);
    EXPECT_EQ(options().output_buffer_size, 512);
    EXPECT_EQ(rec.settings.antialias_depth, 9);
    EXPECT_TRUE(rec.log.empty()) << rec.log;
}

TEST_F(OptionValues, FileNamesAreCutTo149Characters) {
    const std::string longname(200, 'n');
    parse_option(run, "+I" + longname);
    parse_option(run, "+O" + longname);
    parse_option(run, "+@" + longname);
    EXPECT_EQ(options().input_file_name, longname.substr(0, 149));
    EXPECT_EQ(options().output_file_name, longname.substr(0, 149));
    EXPECT_EQ(options().status_file_name, longname.substr(0, 149));
}

TEST_F(OptionValues, EleventhLibraryPathEndsTheRun) {
    for (int i = 0; i < 10; ++i) parse_option(run, "+L/lib" + std::to_string(i));
    EXPECT_EQ(options().library_paths.size(), 10u);
    EXPECT_EQ(options().library_paths[9], "/lib9");
    EXPECT_EQ(run_end_code([&] { parse_option(run, "-L/more"); }), 1);
    EXPECT_EQ(rec.log, "Too many library directories specified\n");
}

using PlainWords = OptionWords;

TEST_F(PlainWords, NameAfterBareIOrOBecomesTheFileName) {
    parse_option(run, "+I");
    read_option_file(run, "scene.orv");
    parse_option(run, "+O");
    read_option_file(run, "picture.tga");
    EXPECT_EQ(options().input_file_name, "scene.orv");
    EXPECT_EQ(options().output_file_name, "picture.tga");
    EXPECT_EQ(options().option_file_count, 0);
}

TEST_F(PlainWords, AnOptionWordClearsTheExpectedName) {
    write_file("more.opt", "+W64\n");
    parse_option(run, "+I");
    parse_option(run, "+H30");
    read_option_file(run, "more.opt");
    EXPECT_EQ(options().input_file_name, "object.orv");
    EXPECT_EQ(options().option_file_count, 1);
    EXPECT_EQ(options().image_width, 64);
}

TEST_F(PlainWords, AMissingOptionFileAndASecondOneEndTheRun) {
    EXPECT_EQ(run_end_code([&] { read_option_file(run, "missing.opt"); }), 1);
    EXPECT_EQ(rec.log, "Cannot open option file missing.opt: No such file or directory\n");
    rec.clear_records();
    write_file("one.opt", "+W8\n");
    options().option_file_count = 0;
    read_option_file(run, "one.opt");
    EXPECT_EQ(run_end_code([&] { read_option_file(run, "one.opt"); }), 1);
    EXPECT_EQ(rec.log, "Only one option file is allowed on a command line: one.opt is a second one.\n");
}

TEST_F(PlainWords, AWordEndingInOrvIsTheScene) {
    read_option_file(run, "sub/scene.orv");
    EXPECT_EQ(options().input_file_name, "sub/scene.orv");
    EXPECT_EQ(options().option_file_count, 0);
    EXPECT_TRUE(rec.log.empty()) << rec.log;
}

TEST_F(PlainWords, ABadWordInAnOptionFileEndsTheRunNamingTheFile) {
    write_file("bad.opt", "+W8\n+Habc\n");
    EXPECT_EQ(run_end_code([&] { read_option_file(run, "bad.opt"); }), 1);
    EXPECT_EQ(rec.log, "bad.opt: +Habc: +H takes a height in pixels, 1 to 65535\n");
}

// An option file is read in bounded memory whatever its lines hold: a long
// line of words applies every word, and a word of a megabyte is one bad
// word, shown cut.
TEST_F(PlainWords, OptionFilesWithHugeLinesApplyEveryWord) {
    std::string many;
    for (int i = 1; i < 3000; ++i) many += "+W" + std::to_string(i) + " ";
    write_file("long.opt", many + "+H77");
    read_option_file(run, "long.opt");
    EXPECT_EQ(options().image_width, 2999);
    EXPECT_EQ(options().image_height, 77);

    write_file("huge.opt", "+W" + std::string(1 << 20, '1') + "\n+H5\n");
    rec.clear_records();
    options().option_file_count = 0;
    EXPECT_EQ(run_end_code([&] { read_option_file(run, "huge.opt"); }), 1);
    EXPECT_EQ(rec.log, "huge.opt: +W" + std::string(78, '1') + "...: option words are at most 80 characters long\n");
    EXPECT_LT(rec.log.size(), 10000u);
}

using OptionText = OptionWords;

TEST_F(OptionText, WordsSeparatedByAnyWhiteSpace) {
    parse_option_string(run, "  +W320 \t -D\r\n+H7");
    EXPECT_EQ(options().image_width, 320);
    EXPECT_EQ(options().image_height, 7);
    EXPECT_FALSE(options().option_flags & OptionFlag::display);
}

TEST_F(OptionText, SignsInsideAWordBelongToIt) {
    EXPECT_EQ(run_end_code([&] { parse_option_string(run, "+W320+H200"); }), 1);
    EXPECT_EQ(rec.log, "+W320+H200: +W takes a width in pixels, 1 to 65535\n");
    EXPECT_EQ(options().image_width, 100);
    EXPECT_EQ(options().image_height, 100);
}

TEST_F(OptionText, BadCharacterOutsideAWordEndsTheRun) {
    EXPECT_EQ(run_end_code([&] { parse_option_string(run, "+H10 W320"); }), 1);
    EXPECT_EQ(rec.log, "W320: an option word starts with + or -\n");
    EXPECT_EQ(options().image_height, 10);
}

TEST_F(OptionText, WordsLongerThan80CharactersAreRejected) {
    const std::string name78(78, 'a');
    parse_option_string(run, "+I" + name78);  // 80 characters: accepted
    EXPECT_EQ(options().input_file_name, name78);
    parse_option_string(run, "+I" + name78 + "b +W9", OptionOrigin{"ORVANEOPT", true});
    EXPECT_EQ(options().input_file_name, name78);
    EXPECT_EQ(rec.log, "Warning: ORVANEOPT: +I" + name78 +
                           "...: option words are at most 80 characters long; the word is skipped.\n");
    EXPECT_EQ(options().image_width, 9);
}

using DefaultOptions = OptionWords;

TEST_F(DefaultOptions, DefFileLinesApplyEveryWord) {
    write_file("orvane.def", "  +W320   -D  \n+H240\n-V");
    parse_option(run, "+D");
    parse_option(run, "+V");
    read_default_options(run);
    EXPECT_EQ(options().image_width, 320);
    EXPECT_EQ(options().image_height, 240);
    EXPECT_FALSE(options().option_flags & OptionFlag::display);
    EXPECT_FALSE(options().option_flags & OptionFlag::verbose);
    EXPECT_TRUE(options().option_flags & OptionFlag::output_file);
    EXPECT_EQ(options().output_format, 't');
}

TEST_F(DefaultOptions, DefLineWithoutSignIsAWarning) {
    write_file("orvane.def", "W320 +H9\n");
    read_default_options(run);
    EXPECT_EQ(rec.log, "Warning: orvane.def: W320: an option word starts with + or -; the word is skipped.\n");
    EXPECT_EQ(options().image_width, 100);
    EXPECT_EQ(options().image_height, 9);
}

TEST_F(DefaultOptions, EnvironmentFirstAndItsLibraryPathFindsTheDefFile) {
    std::filesystem::create_directory("defs");
    write_file("defs/orvane.def", "+W64\n");
    ScopedEnv env("ORVANEOPT", "+W32 +H16 +Ldefs");
    read_default_options(run);
    EXPECT_EQ(options().image_width, 64);
    EXPECT_EQ(options().image_height, 16);
}

TEST_F(DefaultOptions, NothingAppliedWithoutEnvironmentOrDefFile) {
    read_default_options(run);
    EXPECT_EQ(rec.log, "");
    EXPECT_EQ(options().image_width, 100);
    EXPECT_EQ(options().option_flags, OptionFlag::jitter | OptionFlag::output_file);
}

TEST_F(DefaultOptions, EveryRunStartsFromResetOptionsButKeepsTheSettings) {
    apply(run, {"+W320", "+A0.1", "+C", "+Ifoo.orv", "+R5", "+MV1.0"});
    set_default_options(run);
    EXPECT_EQ(options().image_width, 100);
    EXPECT_EQ(options().antialias_threshold, 0.3);
    EXPECT_EQ(options().option_flags, OptionFlag::jitter);
    EXPECT_EQ(options().input_file_name, "object.orv");
    EXPECT_EQ(rec.settings.antialias_depth, 5);
    EXPECT_EQ(rec.settings.scene.language_version, 1.0);
}

using OptionsLine = OptionWords;

TEST_F(OptionsLine, DefaultRun) {
    read_default_options(run);
    options().last_row = 100;
    options().output_file_name = "data.tga";
    print_options_in_effect(run);
    EXPECT_EQ(rec.out,
              "\nOrvane Options in effect: +ft +mb25 -q9 -w100 -h100 -s1 -e100\n"
              "-k0.000 -mv2.0 -iobject.orv -odata.tga \n");
}

TEST_F(OptionsLine, EveryPartInOrder) {
    apply(run, {"+C", "+DxG", "+V", "+@st.out", "+F", "+P", "+X", "+MB10", "+Z", "+B2", "+A0.2", "+J0.5", "+R4",
           "+Q5", "+W320", "+H200", "+SR11", "+ER20", "+K1.5", "+MV1.0", "+Iscene.orv", "+Oout.tga", "+L/a",
           "+L/b"});
    print_options_in_effect(run);
    EXPECT_EQ(rec.out,
              "\nOrvane Options in effect: +c +dXG +v1 +@st.out +ft +p +x +mb10 +z -b2 +a0.200 +j0.500 +r4 "
              "-q5 -w320 -h200 -s11 -e20\n"
              "-k1.500 -mv1.0 -iscene.orv -oout.tga -l/a -l/b \n");
}

TEST_F(OptionsLine, SlabsOffAndNoOutputFile) {
    apply(run, {"-MB", "-F", "+A", "-J"});
    print_options_in_effect(run);
    EXPECT_EQ(rec.out,
              "\nOrvane Options in effect: -mb +a0.300 +r3 -q9 -w100 -h100 -s1 -e-1\n"
              "-k0.000 -mv2.0 -iobject.orv \n");
}

}  // namespace
}  // namespace orv::testing
