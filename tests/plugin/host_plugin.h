// The built plug-in loaded as a host loads it: dlopen, entry points resolved by name, settings
// passed as marshalled trees.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "contract/bcgfilter.h"
#include "support/test_trees.h"

namespace FilterSpace::test {

struct Plugin {
    void* handle = dlopen(BCGFILTER_PATH, RTLD_NOW | RTLD_LOCAL);

    template <typename F>
    F* Resolve(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    decltype(&::GetAPIVersion) GetAPIVersion = Resolve<int32_t()>("GetAPIVersion");
    decltype(&::GetFilterName) GetFilterName = Resolve<const char*()>("GetFilterName");
    decltype(&::GetFilterGroupName) GetFilterGroupName =
        Resolve<const char*()>("GetFilterGroupName");
    decltype(&::GetFilterVersion) GetFilterVersion = Resolve<int32_t()>("GetFilterVersion");
    decltype(&::CanLocalize) CanLocalize = Resolve<bool()>("CanLocalize");
    decltype(&::GetSupportedFormats) GetSupportedFormats =
        Resolve<intptr_t()>("GetSupportedFormats");
    decltype(&::CreateFilterSettings) CreateFilterSettings =
        Resolve<intptr_t(const uint8_t*, bool)>("CreateFilterSettings");
    decltype(&::ExecuteFilter) ExecuteFilter = Resolve<bool(const uint8_t*)>("ExecuteFilter");
    decltype(&::FilterCore) FilterCore =
        Resolve<bool(filtersettings*, int32_t, int32_t, int32_t, int32_t)>("FilterCore");
    decltype(&::ReleaseBuffer) ReleaseBuffer = Resolve<void(intptr_t)>("ReleaseBuffer");
    decltype(&::GetLastErrorMessage) GetLastErrorMessage =
        Resolve<const char*()>("GetLastErrorMessage");

    // Rebuilds a returned tree and gives the buffer back.
    std::unique_ptr<xml_node> Take(intptr_t buffer) const {
        auto tree = std::make_unique<xml_node>(reinterpret_cast<const void*>(buffer));
        ReleaseBuffer(buffer);
        return tree;
    }
};

inline const Plugin& plugin() {
    static const Plugin p;
    return p;
}

struct RunControl {
    int32_t progress = -1, total = -1, kill = 0;
    void AddTo(xml_node& tree, bool threads) {
        AddAddress(tree, u"Processing_Ptr", &progress);
        AddAddress(tree, u"Processing_Size", &total);
        AddAddress(tree, u"Velox!KillSignal", &kill);
        tree.XmlAddTag(u"Velox!Enabled").value = threads ? u"1" : u"0";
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
    return plugin().Take(result);
}

inline intptr_t DataOf(const xml_node& tree, const char16_t* pin) {
    intptr_t address = 0;
    tree.XmlFindChild(pin)->XmlGetChildIntPtrValueByName(u"Data", address);
    return address;
}

}  // namespace FilterSpace::test
