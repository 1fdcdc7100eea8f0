// A small C++ host on hostkit: loads a plug-in (libbcgfilter.so as every host finds it, or the
// path given), prints what it says of itself, and runs it on a row of four pixels with the
// settings given as KEY=VALUE.
//
//   cpp_host [PLUGIN] [KEY=VALUE]...
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/hostkit/plugin.h>
#include <bcgfilter/hostkit/plugin_search.h>
#include <bcgfilter/settings/utf8.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace keys = FilterSpace::keys;

namespace {

void PrintDescription(const hostkit::Plugin& plugin) {
    std::printf("%s (%s), filter version %d\n", plugin.Name().c_str(), plugin.Path().c_str(),
                plugin.FilterVersion());
    if (!plugin.Description()) return;
    for (const hostkit::ParameterDescription& p : plugin.Description()->parameters)
        std::printf("  %s: %s, %d to %d, default %d\n", p.key.c_str(), p.label.c_str(), p.minimum,
                    p.maximum, p.defaultValue);
}

void PrintPixels(const char* label, const std::vector<uint8_t>& pixels) {
    std::printf("%s", label);
    for (const uint8_t byte : pixels)
        std::printf(" %u", byte);
    std::printf("\n");
}

// Runs the plug-in on in, writing out: the host describes its input and its settings, the plug-in
// completes them (adding the output pin, like the input), and the host points that pin at out.
void Run(const hostkit::Plugin& plugin, const std::vector<std::string>& settings,
         const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    const int64_t width = static_cast<int64_t>(in.size() / 3);
    FilterSpace::xml_node tree;
    hostkit::AddPinDescription(tree, keys::kInputImage0, width, 1, width * 3, 3, in.data());
    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        tree.XmlSetChildValueByName(FilterSpace::FromUtf8(setting.substr(0, equals)),
                                    FilterSpace::FromUtf8(setting.substr(equals + 1)), false);
    }
    // The output is the host's own buffer, not one the plug-in allocates.
    hostkit::SetNumber(tree, keys::kRunLocal, 1);
    const auto completed = plugin.CreateFilterSettings(tree, /*silent=*/true);
    hostkit::SetAddress(*completed->XmlFindChild(keys::kOutputImage0), keys::kData, out.data());
    plugin.ExecuteFilter(*completed);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string path = hostkit::FindPlugin(hostkit::kToneFilterFile).string();
    if (!args.empty() && args.front().find('=') == std::string::npos) {
        path = args.front();
        args.erase(args.begin());
    }
    for (const std::string& arg : args) {
        if (arg.find('=') == std::string::npos) {
            std::fprintf(stderr, "usage: cpp_host [PLUGIN] [KEY=VALUE]...\n");
            return 2;
        }
    }
    try {
        const hostkit::Plugin plugin(path, "cpp_host");
        PrintDescription(plugin);
        // Four grey pixels, three bytes each (blue, green, red).
        const std::vector<uint8_t> in = {0, 0, 0, 64, 64, 64, 128, 128, 128, 255, 255, 255};
        std::vector<uint8_t> out(in.size());
        Run(plugin, args, in, out);
        PrintPixels("in: ", in);
        PrintPixels("out:", out);
    } catch (const hostkit::HostError& e) {
        std::fprintf(stderr, "cpp_host: %s\n", e.what());
        return 1;
    }
    return 0;
}
