/*
 * Turns the command line into Options by way of a table that maps each option name to a rule with
 * a setter. ParseOptions walks the words once: TakeOption looks up an option and runs its setter,
 * and other words are gathered as inputs. Only then does ChooseMode settle the mode from the files
 * and flags found, and CheckCombination refuses options that do not fit it. Bad input throws
 * UsageError. ApplyOptions later lays the given values over a base set of parameters.
 */
#include <bcgfilter/host/cli_options.h>

#include <algorithm>
#include <functional>
#include <map>

#include <bcgfilter/contract/tone_channels.h>
#include <bcgfilter/host/plugin_settings.h>
#include <bcgfilter/settings/utf8.h>
#include <bcgfilter/settings/xml_node.h>

namespace bcg {

namespace {

using Setter = std::function<void(Options&, const std::string&)>;

// How one option is read and what it stores. set runs as soon as the option is met, so of two
// options writing the same field the later one wins, as with --threads 4 --single-thread, which
// leaves 1.
struct OptionRule {
    bool takesValue;
    bool takesPath;
    OptionUse use;
    std::string longName;  // for a short name, the long one
    Setter set;
};

int32_t ParseRanged(const std::string& option, const std::string& text, int32_t min, int32_t max) {
    int32_t value = 0;
    // RangeProblem either fills value or returns what is wrong; the option's name is put in front,
    // so that the message says which one to correct.
    if (auto problem = RangeProblem(text, min, max, value))
        throw UsageError(option + ": " + *problem);
    return value;
}

// The same index picks the range in kToneParameters, the name in kAdjustmentNames and the slot in
// o.params, so the three must keep one order.
Setter ParamSetter(size_t index) {
    return [index](Options& o, const std::string& text) {
        const ToneParameter& r = kToneParameters[index];
        o.params[index] = ParseRanged("--" + std::string(FilterSpace::kAdjustmentNames[index]),
                                      text, r.min, r.max);
    };
}

void SetSelector(Options& o, const std::string& text) {
    // Slot 3 comes after the three adjustments. Giving 0 fills it as well, so --selector 0 still
    // conflicts with --channels in CheckCombination.
    o.params[3] = ParseRanged("--selector", text, 0, BCG_SELECTOR_ALL);
}

// Each adjustment's channels from list; an adjustment named by an earlier --channels too is
// named twice.
void SetChannels(Options& o, const std::string& list) {
    try {
        const FilterSpace::ChannelChoice choice = FilterSpace::ParseChannelChoice(list);
        for (size_t i = 0; i < choice.size(); ++i) {
            // An adjustment that this list does not name keeps what an earlier --channels gave it,
            // so the option may be repeated for different adjustments. The exception for a
            // repeated one is caught below, where it gets the option's name like a parsing error.
            if (!choice[i]) continue;
            if (o.channels[i])
                throw FilterSpace::ChannelChoiceError(
                    std::string(FilterSpace::kAdjustmentNames[i]) + " named twice");
            o.channels[i] = choice[i];
        }
    } catch (const FilterSpace::ChannelChoiceError& e) {
        throw UsageError("--channels: " + std::string(e.what()));
    }
}

// KEY=VALUE for the plug-in's tree. The keys bcg sets for every run are refused here; whether
// the plug-in has the key is checked once it is loaded.
void AddSetting(Options& o, const std::string& text) {
    // Only the first "=" splits: "Name=a=b" gives the key "Name" and the value "a=b", and
    // "Radius=" gives an empty value, while "=3" is refused for its missing key.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set: \"" + text + "\" is not KEY=VALUE (e.g. --set Radius=3)");
    const std::string key = text.substr(0, eq);
    if (IsHostKey(key)) throw UsageError("--set " + key + ": bcg sets " + key + " itself");
    // These characters are refused in the key only; the value is stored as given.
    if (key.find_first_of(" \t<>/") != std::string::npos)
        throw UsageError("--set " + key + ": not a settings key");
    o.settings.emplace_back(key, text.substr(eq + 1));
}

void SetBackground(Options& o, const std::string& text) {
    std::array<int, 3> rgb{};
    size_t start = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        // The last part runs to the end of the text instead of to a comma. For "255,128,0" the
        // parts start at 0, 4 and 8; "1,2" fails at its second part, where no comma is found, and
        // "1,2,3,4" leaves "3,4" for ParseRanged to judge.
        const size_t comma = i + 1 < rgb.size() ? text.find(',', start) : text.size();
        if (comma == std::string::npos)
            throw UsageError("--background: \"" + text + "\" is not R,G,B (e.g. 255,255,255)");
        rgb[i] = ParseRanged("--background", text.substr(start, comma - start), 0, 255);
        start = comma + 1;
    }
    // Stored only once all three parts have passed.
    o.background = rgb;
}

void SetFormat(Options& o, const std::string& extension) {
    // ".jpg" and "jpg" both store "jpg", because the batch plan adds the dot itself. A lone "."
    // ends up empty and is refused below.
    o.format = extension.starts_with('.') ? extension.substr(1) : extension;
    if (o.format.empty() || o.format.find('/') != std::string::npos)
        throw UsageError("--format: \"" + extension + "\" is not a file extension (e.g. jpg)");
}

void SetSuffix(Options& o, const std::string& text) {
    // A "/" would move the output to another folder, as the suffix is joined into the file name.
    if (text.find('/') != std::string::npos)
        throw UsageError("--suffix: \"" + text + "\" holds a \"/\"; it is part of a file name");
    o.suffix = text;
}

void SetMaskThreshold(Options& o, const std::string& text) {
    o.maskThreshold = ParseRanged("--mask-threshold", text, 1, 255);
}

constexpr OptionUse kFile = OptionUse::file, kPlan = OptionUse::plan, kRunning = OptionUse::running,
                    kMode = OptionUse::mode;

// A flag (no value), an option with a value, and one whose value is a path.
OptionRule Flag(OptionUse use, std::function<void(Options&)> set) {
    // Adapts a setter without a value to the common signature; the string it ignores is the empty
    // one TakeOption passes for a flag.
    return {false, false, use, {}, [set](Options& o, const std::string&) { set(o); }};
}
OptionRule Valued(OptionUse use, Setter set) {
    return {true, false, use, {}, std::move(set)};
}
// Stores the path as given, in whichever member field points to; nothing here looks at the file
// system.
OptionRule Path(OptionUse use, std::string Options::*field) {
    return {true, true, use, {}, [field](Options& o, const std::string& v) { o.*field = v; }};
}
// A short name: the rule of longName under another name.
OptionRule Short(const std::map<std::string, OptionRule, std::less<>>& rules,
                 const std::string& longName) {
    // at() throws if longName is not in the table yet, so a short name can only be added after its
    // long one.
    OptionRule rule = rules.at(longName);
    rule.longName = longName;
    return rule;
}

// --help, --info, --version and --demo write the same field, so the last one given decides.
// --dialog, --compare and --save-preset are listed with them but leave mode alone.
std::map<std::string, OptionRule, std::less<>> MakeRules() {
    std::map<std::string, OptionRule, std::less<>> rules{
        {"--help", Flag(kMode, [](Options& o) { o.mode = Mode::help; })},
        {"--info", Flag(kMode, [](Options& o) { o.mode = Mode::info; })},
        {"--version", Flag(kMode, [](Options& o) { o.mode = Mode::version; })},
        {"--demo", Flag(kMode, [](Options& o) { o.mode = Mode::demo; })},
        {"--dialog", Flag(kMode, [](Options& o) { o.dialog = true; })},
        {"--compare", Path(kMode, &Options::compare)},
        {"--save-preset", Path(kMode, &Options::savePreset)},
        {"--brightness", Valued(kFile, ParamSetter(0))},
        {"--contrast", Valued(kFile, ParamSetter(1))},
        {"--gamma", Valued(kFile, ParamSetter(2))},
        {"--selector", Valued(kFile, SetSelector)},
        {"--channels", Valued(kFile, SetChannels)},
        {"--mask", Path(kFile, &Options::mask)},
        {"--mask-threshold", Valued(kFile, SetMaskThreshold)},
        {"--preset", Path(kFile, &Options::preset)},
        {"--plugin", Path(kFile, &Options::plugin)},
        {"--set", Valued(kFile, AddSetting)},
        {"--allow-8bit", Flag(kFile, [](Options& o) { o.allow8bit = true; })},
        {"--first-frame", Flag(kFile, [](Options& o) { o.firstFrame = true; })},
        {"--allow-damaged", Flag(kFile, [](Options& o) { o.allowDamaged = true; })},
        {"--overwrite", Flag(kFile, [](Options& o) { o.overwrite = true; })},
        {"--strip", Flag(kFile, [](Options& o) { o.strip = true; })},
        {"--background", Valued(kFile, SetBackground)},
        {"--quality",
         Valued(kFile,
                [](Options& o, auto& v) { o.quality = ParseRanged("--quality", v, 0, 100); })},
        {"--compression",
         Valued(kFile, [](Options& o,
                          auto& v) { o.compression = ParseRanged("--compression", v, 0, 9); })},
        {"--output-dir", Path(kPlan, &Options::outputDir)},
        {"--format", Valued(kPlan, SetFormat)},
        {"--suffix", Valued(kPlan, SetSuffix)},
        {"--in-place", Flag(kPlan, [](Options& o) { o.inPlace = true; })},
        {"--recursive", Flag(kPlan, [](Options& o) { o.recursive = true; })},
        {"--skip-existing", Flag(kPlan, [](Options& o) { o.skipExisting = true; })},
        {"--threads",
         Valued(kRunning,
                [](Options& o, auto& v) { o.threads = ParseRanged("--threads", v, 1, 1024); })},
        {"--single-thread", Flag(kRunning, [](Options& o) { o.threads = 1; })},
        {"--jobs",
         Valued(kRunning,
                [](Options& o, auto& v) { o.jobs = ParseRanged("--jobs", v, 1, kMaxJobs); })},
        {"--quiet", Flag(kRunning, [](Options& o) { o.quiet = true; })},
    };
    for (const auto& [name, longName] : {std::pair{"-h", "--help"},
                                         {"-q", "--quiet"},
                                         {"-o", "--output-dir"},
                                         {"-r", "--recursive"}})
        rules.emplace(name, Short(rules, longName));
    return rules;
}

const std::map<std::string, OptionRule, std::less<>>& OptionRules() {
    // Built on first use and never changed afterwards, so references and iterators into it stay
    // valid.
    static const std::map<std::string, OptionRule, std::less<>> rules = MakeRules();
    return rules;
}

// Consumes one option at args[i] (with its value, given as the next word or after "=").
void TakeOption(Options& o, const std::vector<std::string>& args, size_t& i) {
    const std::string& word = args[i];
    // Splits at the first "=" only: "--set=Radius=3" gives the name "--set" and the value
    // "Radius=3".
    const size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    const auto rule = OptionRules().find(name);
    if (rule == OptionRules().end()) throw UsageError(name + ": unknown option (see bcg --help)");
    if (!rule->second.takesValue && eq != std::string::npos)
        throw UsageError(name + ": takes no value");
    if (rule->second.takesValue && eq == std::string::npos && i + 1 == args.size())
        throw UsageError(name + ": needs a value");
    // ++i moves the caller's index past the value, so that ParseOptions does not take it for an
    // input. The next word is used even if it starts with "-", which lets "--brightness -20"
    // through.
    const std::string value = eq != std::string::npos   ? word.substr(eq + 1)
                              : rule->second.takesValue ? args[++i]
                                                        : std::string();
    rule->second.set(o, value);
}

void CheckCombination(const Options& o) {
    // Checked in every mode, --help included.
    if (o.params[3] && std::ranges::any_of(o.channels, [](auto& c) { return c.has_value(); }))
        throw UsageError("--selector and --channels both choose the channels: give one of them");
    // jobs can be compared with 0 because --jobs accepts nothing below 1, so 0 means it was not
    // given.
    if (o.mode == Mode::single &&
        (!o.format.empty() || !o.suffix.empty() || o.inPlace || o.skipExisting || o.jobs != 0))
        throw UsageError(
            "--format, --suffix, --in-place, --skip-existing and --jobs are for batch mode (-o "
            "DIR)");
    if (o.mode != Mode::batch) return;
    if (o.dialog || !o.compare.empty() || !o.savePreset.empty())
        throw UsageError("--dialog, --compare and --save-preset take a single INPUT OUTPUT pair");
}

void ChooseMode(Options& o) {
    // These modes return before the inputs are looked at, so file names given with them are
    // ignored.
    if (o.mode == Mode::help || o.mode == Mode::version || o.mode == Mode::info) return;
    if (o.mode == Mode::demo) {
        if (!o.inputs.empty() || !o.outputDir.empty())
            throw UsageError("--demo adjusts the sample photograph and takes no files");
        return;
    }
    // Tested before --in-place: with both given, outputs go to DIR and inPlace only permits an
    // output to replace its own input.
    if (!o.outputDir.empty()) {
        if (o.inputs.empty()) throw UsageError("-o " + o.outputDir + ": no INPUT files given");
        o.mode = Mode::batch;
    } else if (o.inPlace && !o.inputs.empty()) {
        // Comes before the count of inputs, so that "a.jpg b.jpg --in-place" adjusts both files
        // rather than taking b.jpg as the output.
        o.mode = Mode::batch;  // each output written in its input's folder
    } else if (o.recursive) {
        throw UsageError(
            "-r: give -o DIR to write the tree's results into DIR, or --in-place to adjust the "
            "files where they are");
    } else if (o.inputs.size() == 2) {
        // "bcg a.jpg b.jpg" leaves a.jpg as the only input and makes b.jpg the output.
        o.output = o.inputs.back();
        o.inputs.pop_back();
        o.mode = Mode::single;
    } else if (o.inputs.size() == 1) {
        throw UsageError(o.inputs[0] + ": no OUTPUT file given (bcg INPUT OUTPUT, or -o DIR)");
    } else if (o.inputs.size() > 2) {
        throw UsageError("several inputs need an output folder: bcg -o DIR INPUT...");
    }
}

}  // namespace

std::vector<OptionInfo> OptionTable() {
    std::vector<OptionInfo> table;
    // The map's order lists names by their bytes, so the long ones, starting with "--", come
    // before "-h" and the other short ones.
    for (const auto& [name, rule] : OptionRules())
        table.push_back({name, rule.longName, rule.takesValue, rule.takesPath, rule.use});
    return table;
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // The first "--" is dropped and makes each later word a file, even one starting with "-"
        // or a second "--". A lone "-" counts as a file anyway, because of the size test below.
        if (!onlyFiles && args[i] == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && args[i].size() > 1 && args[i][0] == '-') {
            TakeOption(o, args, i);
        } else {
            o.inputs.push_back(args[i]);
        }
    }
    // Has to come before CheckCombination, which tests o.mode.
    ChooseMode(o);
    CheckCombination(o);
    return o;
}

ToneParams ApplyOptions(const Options& options, ToneParams base) {
    // Only options that were given replace a value, so the rest of base, such as a preset's
    // values, comes through unchanged.
    for (size_t i = 0; i < kToneParameters.size(); ++i)
        if (options.params[i]) base.*kToneParameters[i].field = *options.params[i];
    // Done after the loop, so the channel choice starts from the selector as the loop left it.
    base.selector = FilterSpace::ApplyChannelChoice(options.channels, base.selector);
    return base;
}

}  // namespace bcg
