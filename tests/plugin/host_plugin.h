// The built plug-in loaded as every host loads it (hostkit's Plugin: dlopen, entry points
// resolved by name), settings passed as marshalled trees.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <bcgfilter/hostkit/plugin.h>
#include "support/test_trees.h"

namespace FilterSpace::test {

// Loaded once and never unloaded, so that what the library's globals hold stays reachable for
// the leak checker until the process ends.
inline const hostkit::Plugin& loaded() {
    static const hostkit::Plugin& p = *new hostkit::Plugin(BCGFILTER_PATH, "the tests");
    return p;
}

// Every entry point callable by name, as in plugin().ExecuteFilter(buffer).
inline const hostkit::PluginBinder& plugin() {
    return loaded().Api();
}

// Rebuilds a returned tree, refusing a malformed one, and gives the buffer back.
inline std::unique_ptr<xml_node> Take(intptr_t buffer) {
    return loaded().Take(buffer, "the call");
}

struct RunControl {
    int32_t progress = -1, total = -1, kill = 0;
    void AddTo(xml_node& tree, bool threads) {
        AddAddress(tree, u"Processing_Ptr", &progress);
        AddAddress(tree, u"Processing_Size", &total);
        AddAddress(tree, u"Velox!KillSignal", &kill);
        // Through the setter: g++ 12 takes assigning a literal of a ternary to an overlapping
        // copy where it is inlined.
        tree.XmlSetChildValueByName(u"Velox!Enabled", threads ? 1 : 0);
    }
};

inline void Randomise(std::vector<uint8_t>& bytes, uint32_t seed) {
    std::mt19937 random(seed);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
}

inline std::unique_ptr<xml_node> Create(const xml_node& tree, bool silent = true) {
    const Marshalled buffer(tree);
    const auto before = buffer.copy();
    const intptr_t result = plugin().CreateFilterSettings(buffer.get(), silent);
    EXPECT_EQ(buffer.copy(), before);
    if (!result) return nullptr;
    return Take(result);
}

inline intptr_t DataOf(const xml_node& tree, const char16_t* pin) {
    intptr_t address = 0;
    tree.XmlFindChild(pin)->XmlGetChildIntPtrValueByName(u"Data", address);
    return address;
}

}  // namespace FilterSpace::test
