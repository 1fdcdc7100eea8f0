/*
 * Checks how bcg's command line becomes an Options value, how that value is laid over base tone
 * parameters, and what is said when a line is refused. The tests hand argument lists, without the
 * program's name, to the parser and compare single fields, or catch the usage error and compare
 * its whole text. Parsing comes first where tone values are tested, since ApplyOptions takes the
 * parsed Options together with the base. The option table and the help text are read directly. The
 * tests share no state, so they can run in any order.
 */
#include <bcgfilter/host/cli_options.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace bcg {
namespace {

// Taking the vector by value lets each test write its arguments as a braced list.
Options Parse(std::vector<std::string> args) {
    return ParseOptions(args);
}

// Gives the text of the usage error that args cause. An accepted line yields "no error", which
// equals none of the expected messages and so fails the comparison; an exception of another type
// passes through and fails the test.
std::string UsageMessage(std::vector<std::string> args) {
    try {
        Parse(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "no error";
}

TEST(CliOptionsTest, ChoosesTheModeFromTheFiles) {
    // Options without files ask for nothing to be adjusted: the usage; the sample only on --demo.
    EXPECT_EQ(Parse({}).mode, Mode::usage);
    // The 200 belongs to --brightness. Were it read as a file name, the line would no longer count
    // as one without files.
    EXPECT_EQ(Parse({"--brightness", "200", "-q"}).mode, Mode::usage);
    EXPECT_EQ(Parse({"--save-preset", "w.xml", "--gamma", "33"}).mode, Mode::usage);
    EXPECT_EQ(Parse({"--demo", "--gamma", "33"}).mode, Mode::demo);
    EXPECT_EQ(Parse({"--info"}).mode, Mode::info);
    // --help wins over the lone input, which without it would be refused for having no OUTPUT.
    EXPECT_EQ(Parse({"a.png", "--help"}).mode, Mode::help);
    EXPECT_EQ(Parse({"--version"}).mode, Mode::version);
    // Without -o, two plain arguments are the input and the output, in that order, and options may
    // follow them.
    const Options single = Parse({"in.png", "out.jpg", "--quality", "90"});
    EXPECT_EQ(single.mode, Mode::single);
    EXPECT_EQ(single.inputs, std::vector<std::string>{"in.png"});
    EXPECT_EQ(single.output, "out.jpg");
    EXPECT_EQ(single.quality, 90);
    // With -o every plain argument is an input. The dot of ".tif" is dropped, "-x" is taken as the
    // value of --suffix although it starts with a dash, and after "--" even "-c.png" is a file
    // name.
    const Options batch = Parse({"-o", "dir", "a.png", "b.png", "--jobs", "3", "--format", ".tif",
                                 "--suffix", "-x", "--in-place", "--", "-c.png"});
    EXPECT_EQ(batch.mode, Mode::batch);
    EXPECT_EQ(batch.jobs, 3);
    EXPECT_EQ(batch.format, "tif");
    EXPECT_EQ(batch.suffix, "-x");
    EXPECT_TRUE(batch.inPlace);
    EXPECT_EQ(batch.outputDir, "dir");
    EXPECT_EQ(batch.inputs, (std::vector<std::string>{"a.png", "b.png", "-c.png"}));
    // --in-place without a folder writes each output in its input's folder; -r searches trees.
    const Options inPlace = Parse({"--in-place", "-r", "photos", "--mask-threshold", "128"});
    EXPECT_EQ(inPlace.mode, Mode::batch);
    EXPECT_TRUE(inPlace.recursive);
    EXPECT_TRUE(inPlace.outputDir.empty());
    EXPECT_EQ(inPlace.maskThreshold, 128);
}

// The table other front ends build their options from holds every option, short names beside
// the long ones they stand for.
TEST(CliOptionsTest, TheOptionTableHoldsEveryOptionWithItsUse) {
    const std::vector<OptionInfo> table = OptionTable();
    // A missing name is reported and answered with an empty OptionInfo, so the test goes on to its
    // other checks without reading past the table's end.
    const auto find = [&](const std::string& name) {
        const auto at = std::ranges::find(table, name, &OptionInfo::name);
        EXPECT_NE(at, table.end()) << name;
        return at == table.end() ? OptionInfo{} : *at;
    };
    // A short name has an entry of its own, whose longName leads to the long form.
    EXPECT_EQ(find("-r").longName, "--recursive");
    EXPECT_EQ(find("-o").longName, "--output-dir");
    EXPECT_EQ(find("--recursive").use, OptionUse::plan);
    EXPECT_TRUE(find("--mask").takesPath && find("--mask").use == OptionUse::file);
    EXPECT_TRUE(find("--strip").use == OptionUse::file && !find("--strip").takesValue);
    EXPECT_TRUE(find("--background").takesValue && !find("--background").takesPath);
    EXPECT_EQ(find("--jobs").use, OptionUse::running);
    EXPECT_EQ(find("--dialog").use, OptionUse::mode);
    // Every flag of the files' options parses in a single run.
    for (const OptionInfo& option : table) {
        // Options that need a value are left out, because as the last argument they would be
        // refused with "needs a value".
        if (option.use == OptionUse::file && !option.takesValue) {
            EXPECT_NO_THROW(Parse({"i", "o", option.name})) << option.name;
        }
    }
}

TEST(CliOptionsTest, ParametersOverrideTheBaseAndChannelsOnlyTheirAdjustment) {
    // "-20" has to be read as a number and not as an option, and "--gamma=15" covers the form with
    // the value attached.
    const Options o = Parse({"i", "o", "--brightness", "-20", "--gamma=15", "--channels",
                             "b=rg,g=b", "--single-thread", "-q"});
    EXPECT_EQ(o.threads, 1);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(Parse({"i", "o", "--threads", "4"}).threads, 4);
    const Options reading = Parse({"i", "o", "--allow-8bit", "--first-frame", "--compression=9"});
    EXPECT_TRUE(reading.allow8bit && reading.firstFrame);
    EXPECT_EQ(reading.compression, 9);
    // The base's four values are brightness, contrast, gamma and selector; contrast is not on the
    // command line, so its 2 must survive.
    const ToneParams p = ApplyOptions(o, ToneParams{1, 2, 3, 0});
    // In the selector, 256 and 128 are brightness on red and green, and 1 is gamma on blue. The
    // base selector is 0, so contrast, which --channels does not name, stays off: 256 + 128 + 1 =
    // 385.
    EXPECT_EQ(p, (ToneParams{-20, 2, 15, 256 + 128 + 1}));
    EXPECT_EQ(ApplyOptions(Parse({"i", "o", "--channels", "contrast=bgr"}), ToneParams{}).selector,
              511);
    // The default selector has all nine bits set. "c=g" leaves contrast only its green bit, 16,
    // and clears 32 and 8, while brightness and gamma keep theirs: 511 - 40 = 471.
    EXPECT_EQ(ApplyOptions(Parse({"i", "o", "--channels", "c=g"}), ToneParams{}).selector,
              511 - 32 - 8);
    // Unlike --channels, --selector replaces the whole value: 7 stays 7, and no bits of the
    // default 511 remain.
    EXPECT_EQ(ApplyOptions(Parse({"i", "o", "--selector", "7"}), ToneParams{}).selector, 7);
}

TEST(CliOptionsTest, RefusesWhatItCannotObeyWithTheReason) {
    // Messages are compared in full, so a change of wording must be made here too. Several range
    // rows use the first value past a limit, such as 256 where 255 is the highest, to catch a
    // limit that is off by one.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"i", "o", "--brightness", "256"}, "--brightness: 256 is out of range (-255 to 255)"},
        {{"i", "o", "--contrast", "-128"}, "--contrast: -128 is out of range (-127 to 127)"},
        {{"i", "o", "--gamma", "101"}, "--gamma: 101 is out of range (-100 to 100)"},
        {{"i", "o", "--selector", "512"}, "--selector: 512 is out of range (0 to 511)"},
        {{"i", "o", "--quality", "101"}, "--quality: 101 is out of range (0 to 100)"},
        {{"i", "o", "--compression", "10"}, "--compression: 10 is out of range (0 to 9)"},
        {{"i", "o", "--threads", "0"}, "--threads: 0 is out of range (1 to 1024)"},
        {{"i", "o", "--threads"}, "--threads: needs a value"},
        {{"-o", "d", "a", "--jobs", "300"}, "--jobs: 300 is out of range (1 to 256)"},
        {{"-o", "d", "a", "--format", "a/b"},
         "--format: \"a/b\" is not a file extension (e.g. jpg)"},
        {{"-o", "d", "a", "--suffix", "x/"},
         "--suffix: \"x/\" holds a \"/\"; it is part of a file name"},
        {{"-r", "photos"},
         "-r: give -o DIR to write the tree's results into DIR, or --in-place to adjust the "
         "files where they are"},
        {{"i", "o", "--mask-threshold", "0"}, "--mask-threshold: 0 is out of range (1 to 255)"},
        {{"i", "o", "--skip-existing"},
         "--format, --suffix, --in-place, --skip-existing and --jobs are for batch mode (-o DIR)"},
        {{"i", "o", "--gamma", "1.5"}, "--gamma: \"1.5\" is not a whole number from -100 to 100"},
        {{"--demo", "a.png"}, "--demo adjusts the sample photograph and takes no files"},
        {{"i", "o", "--background", "255,255"},
         "--background: \"255,255\" is not R,G,B (e.g. 255,255,255)"},
        {{"i", "o", "--background", "1,2,300"}, "--background: 300 is out of range (0 to 255)"},
        {{"i", "o", "--gamma"}, "--gamma: needs a value"},
        {{"i", "o", "--dialog=yes"}, "--dialog: takes no value"},
        {{"i", "o", "--bright", "5"}, "--bright: unknown option (see bcg --help)"},
        {{"i", "o", "--channels", "x=r"}, "--channels: unknown adjustment \"x\" (use b, c or g)"},
        {{"i", "o", "--channels", "b=rq"}, "--channels: unknown channel 'q' (use r, g and b)"},
        {{"i", "o", "--channels", "b="}, "--channels: name at least one channel of r, g, b"},
        {{"i", "o", "--channels", "b=r,b=g"}, "--channels: brightness named twice"},
        {{"i", "o", "--channels", "rgb"}, "--channels: \"rgb\" is not ADJUSTMENT=CHANNELS"},
        {{"i", "o", "--channels", "b=r", "--selector", "1"},
         "--selector and --channels both choose the channels: give one of them"},
        {{"in.png"}, "in.png: no OUTPUT file given (bcg INPUT OUTPUT, or -o DIR)"},
        {{"a", "b", "c"}, "several inputs need an output folder: bcg -o DIR INPUT..."},
        {{"-o", "dir"}, "-o dir: no INPUT files given"},
        {{"-o", "d", "a", "--compare", "c.png"},
         "--dialog, --compare and --save-preset take a single INPUT OUTPUT pair"},
        {{"i", "o", "--set", "Radius"}, "--set: \"Radius\" is not KEY=VALUE (e.g. --set Radius=3)"},
        {{"i", "o", "--set", "=3"}, "--set: \"=3\" is not KEY=VALUE (e.g. --set Radius=3)"},
        {{"i", "o", "--set", "Velox!Enabled=1"},
         "--set Velox!Enabled: bcg sets Velox!Enabled itself"},
        {{"i", "o", "--set", "InputImage0=1"}, "--set InputImage0: bcg sets InputImage0 itself"},
        {{"i", "o", "--set", "a b=1"}, "--set a b: not a settings key"},
    };
    // The last argument labels a failing row, so every row needs at least one argument: back() on
    // an empty vector is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(UsageMessage(c.args), c.message) << c.args.back();
}

TEST(CliOptionsTest, SetKeepsEveryPairInOrderWithTheValueAfterTheFirstEquals) {
    // In "--set=Mode=a=b" the first equals sign ends the option's name and the next one ends the
    // key, which leaves "a=b" as the value. "Empty=" is accepted with an empty value, whereas an
    // empty key is refused.
    const Options o = Parse({"i", "o", "--set", "Radius=3", "--set=Mode=a=b", "--set", "Empty="});
    EXPECT_EQ(o.settings, (std::vector<std::pair<std::string, std::string>>{
                              {"Radius", "3"}, {"Mode", "a=b"}, {"Empty", ""}}));
}

TEST(CliOptionsTest, HelpExplainsEveryOption) {
    const std::string help = HelpText();
    // The list is kept by hand, so a new option is checked only once it is added here. "Examples:"
    // is no option but a heading the help must also contain.
    for (const char* option :
         {"--brightness",    "--contrast",      "--gamma",   "--channels",      "--selector",
          "--mask",          "--dialog",        "--preset",  "--save-preset",   "--threads",
          "--single-thread", "--quiet",         "--compare", "--info",          "--quality",
          "--plugin",        "--output-dir",    "--help",    "Examples:",       "--version",
          "--jobs",          "--format",        "--suffix",  "--in-place",      "--allow-8bit",
          "--first-frame",   "--compression",   "--set",     "--allow-damaged", "--strip",
          "--background",    "--skip-existing", "--demo"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace bcg
