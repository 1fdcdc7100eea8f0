// A Qt 5 Widgets application as a host: with its own window open and its event loop running it
// loads the plug-in and asks for the settings dialog. It prints the values Apply returned (or
// the reason for 0), and whether any Qt 6 library came into its process.
//   qt5_host PLUGIN
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>

#include <bcgfilter/hostkit/plugin_binder.h>
#include <bcgfilter/settings/utf8.h>
#include "support/test_trees.h"

namespace {

std::string AskForSettings(const hostkit::PluginBinder& plugin) {
    FilterSpace::test::Image in(64, 48, 3);
    FilterSpace::xml_node tree;
    FilterSpace::test::AddPin(tree, u"InputImage0", in);
    const intptr_t result =
        plugin.CreateFilterSettings(FilterSpace::test::Marshalled(tree).get(), false);
    if (result == 0) return plugin.GetLastErrorMessage();
    const auto settings =
        FilterSpace::ReadMarshalledStrictly(reinterpret_cast<const void*>(result));
    plugin.ReleaseBuffer(result);
    std::string said;
    for (const char16_t* key : {u"Brightness", u"Contrast", u"Gamma", u"Selector"})
        said += FilterSpace::ToUtf8(settings->XmlGetChildStringValueByName(key)) + " ";
    return said;
}

bool MapsQt6() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libQt6") != std::string::npos) return true;
    return false;
}

}  // namespace

// Under AddressSanitizer: Qt 5's code has no frame pointers, so the quick unwinder loses the
// frames that show a block Qt keeps at exit to be Qt's (which the suppressions let pass).
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 60);
    window.show();
    const hostkit::PluginBinder plugin(argv[1], "the Qt 5 host");
    QTimer::singleShot(0, [&] {
        std::string said = AskForSettings(plugin);
        said += MapsQt6() ? "|Qt 6 in the process" : "|Qt 5 alone";
        std::printf("%s\n", said.c_str());
        app.quit();
    });
    return app.exec();
}
