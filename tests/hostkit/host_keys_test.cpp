// The keys a host sets for every run against the plug-in's own settings, matched as the settings
// tree matches names.
#include <bcgfilter/hostkit/host_keys.h>

#include <gtest/gtest.h>

#include <string_view>

namespace hostkit {
namespace {

TEST(HostKeys, PinsMaskAndRunControlAreTheHostsAndNothingElse) {
    const struct {
        std::string_view key;
        bool host;
    } cases[] = {
        {"InputImage0", true},    {"outputimage0", true},
        {"Mask", true},           {"Run_Local", true},
        {"processing_ptr", true}, {"Processing_Size", true},
        {"Velox!Enabled", true},  {"velox!KillSignal", true},
        {"Velox!", true},         {"Brightness", false},
        {"Radius", false},        {"InputImage1", false},
        {"Velox", false},         {"RunLocal", false},
        {"MaskThreshold", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHostKey(c.key), c.host) << '"' << c.key << '"';
}

}  // namespace
}  // namespace hostkit
