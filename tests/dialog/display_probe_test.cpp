#include "display_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "child_process.h"

namespace Orvanel {
namespace {

// What the probe says in a child process whose display variables are exactly `env`.
std::string ProbeInChild(const std::vector<std::pair<const char*, const char*>>& env) {
    return test::StderrOfChild([&env] {
        unsetenv(kAllowUnseen);
        for (auto [name, value] : env)
            setenv(name, value, 1);
        const DisplayProbe probe;
        fprintf(stderr, "%s|%s", probe.platform().c_str(), probe.why().c_str());
    });
}

TEST(DisplayProbe, NamesThePlatformThatOpensOrWhyNoneDoes) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        const char* said;
    };
    const Case cases[] = {
        {{}, "|none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set"},
        {{{"DISPLAY", ":4097"}}, "|cannot connect to display :4097"},
        {{{"QT_QPA_PLATFORM", "nosuchplatform"}},
         "|cannot connect to display: the Qt platform \"nosuchplatform\" cannot be checked before "
         "it is opened (xcb, wayland, offscreen and minimal can)"},
        {{{"QT_QPA_PLATFORM", "xcb"}},
         "|cannot connect to display: the Qt platform \"xcb\" needs DISPLAY, which is not set"},
        {{{"QT_QPA_PLATFORM", "nosuchplatform;xcb"}, {"DISPLAY", ":4097"}},
         "|cannot connect to display: the Qt platform \"nosuchplatform\" cannot be checked before "
         "it is opened (xcb, wayland, offscreen and minimal can); cannot connect to display :4097"},
        // A window nobody can see only where it was asked for in so many words.
        {{{"QT_QPA_PLATFORM", "offscreen"}},
         "|the Qt platform \"offscreen\" shows no window (BCG_DIALOG_OFFSCREEN=1 allows it)"},
        {{{"QT_QPA_PLATFORM", "xcb;minimal"}, {"DISPLAY", ":4097"}, {kAllowUnseen, "true"}},
         "|cannot connect to display :4097; the Qt platform \"minimal\" shows no window "
         "(BCG_DIALOG_OFFSCREEN=1 allows it)"},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":4097"}, {kAllowUnseen, "1"}},
         "offscreen|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProbeInChild(c.env), c.said);
    // Whether or not Qt's Wayland plug-in is installed, a socket that is not there is refused.
    const std::string wayland =
        ProbeInChild({{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", "/nonexistent"}});
    EXPECT_EQ(wayland.rfind("|cannot connect to display", 0), 0u) << wayland;
}

}  // namespace
}  // namespace Orvanel
