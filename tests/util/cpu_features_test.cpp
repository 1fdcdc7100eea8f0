/*
 * Checks the CPUID decisions in two ways. Most tests pass in made-up register values, or a fake
 * CPUID function, so their results do not depend on the machine. The others run the real queries
 * and compare them with each other or with what the Linux kernel lists in /proc/cpuinfo. Level
 * selection is tested against whatever ProcessorRuns reports here, so it holds on old and new
 * processors alike.
 */
#include <bcgfilter/util/cpu_features.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <bcgfilter/util/string_conversions.h>

namespace FilterSpace {
namespace {

TEST(CpuFeatures, FlagsComeFromLeafOneBits) {
    struct Case {
        uint32_t edx, ecx;
        bool mmx, sse, sse2, sse3;
    };
    // MMX, SSE and SSE2 are EDX bits 23, 25 and 26, which together make 0x06800000; SSE3 is ECX
    // bit 0. The last two rows set the neighbouring bits instead: 0xFFFFFFFE is all of ECX except
    // bit 0, and 0xF97FFFFF is all of EDX except the three flags.
    for (const Case& c : std::vector<Case>{{0x06800000, 0x00000001, true, true, true, true},
                                           {0x02000000, 0, false, true, false, false},
                                           {0x00800000, 0, true, false, false, false},
                                           {0x04000000, 0xFFFFFFFE, false, false, true, false},
                                           {0xF97FFFFF, 0, false, false, false, false}}) {
        CpuidRegisters leaf1;
        leaf1.edx = c.edx;
        leaf1.ecx = c.ecx;
        EXPECT_EQ(HasFeature(CpuFeature::MMX, leaf1), c.mmx) << std::hex << c.edx;
        EXPECT_EQ(HasFeature(CpuFeature::SSE, leaf1), c.sse) << std::hex << c.edx;
        EXPECT_EQ(HasFeature(CpuFeature::SSE2, leaf1), c.sse2) << std::hex << c.edx;
        EXPECT_EQ(HasFeature(CpuFeature::SSE3, leaf1), c.sse3) << std::hex << c.ecx;
    }
}

// The byte-permute pass needs all three AVX-512 subsets and an operating system that saves the
// mask and 512-bit registers; any one missing is a no.
TEST(CpuFeatures, Avx512VbmiNeedsTheSubsetsAndTheSavedState) {
    constexpr uint32_t kOsxsave = 1u << 27;
    constexpr uint32_t kF = 1u << 16, kBw = 1u << 30, kVbmi = 1u << 1;
    struct Case {
        uint32_t leaf1Ecx, leaf7Ebx, leaf7Ecx;
        uint64_t xcr0;
        bool expected;
    };
    // The first two rows hold all that is needed, exactly and with every other bit set as well.
    // The third lacks OSXSAVE, so the good xcr0 must not count. The next three each lack part of
    // the 0xE6 state: 0x07 has none of the AVX-512 bits, 0xC7 lacks bit 5 and 0x66 lacks bit 7.
    // The last three drop one subset each.
    for (const Case& c : std::vector<Case>{{kOsxsave, kF | kBw, kVbmi, 0xE7, true},
                                           {kOsxsave, ~0u, ~0u, ~uint64_t{0}, true},
                                           {0, kF | kBw, kVbmi, 0xE7, false},
                                           {kOsxsave, kF | kBw, kVbmi, 0x07, false},
                                           {kOsxsave, kF | kBw, kVbmi, 0xC7, false},
                                           {kOsxsave, kF | kBw, kVbmi, 0x66, false},
                                           {kOsxsave, kBw, kVbmi, 0xE7, false},
                                           {kOsxsave, kF, kVbmi, 0xE7, false},
                                           {kOsxsave, kF | kBw, ~kVbmi, 0xE7, false}}) {
        CpuidRegisters leaf1, leaf7;
        leaf1.ecx = c.leaf1Ecx;
        leaf7.ebx = c.leaf7Ebx;
        leaf7.ecx = c.leaf7Ecx;
        EXPECT_EQ(HasAvx512Vbmi(leaf1, leaf7, c.xcr0), c.expected)
            << std::hex << c.leaf1Ecx << " " << c.leaf7Ebx << " " << c.leaf7Ecx << " " << c.xcr0;
    }
}

// BCG_PIXEL_PASS's value: a level by name when the processor runs it, else the highest it runs.
TEST(CpuFeatures, ChoosesTheNamedLevelOnlyWhereItRuns) {
    SimdLevel highest = SimdLevel::Portable;
    for (SimdLevel level : kSimdLevels) {
        // The last level that runs wins, so this relies on kSimdLevels being in ascending order,
        // as ChooseSimdLevel does.
        if (ProcessorRuns(level)) highest = level;
    }
    EXPECT_TRUE(ProcessorRuns(SimdLevel::Portable));
    EXPECT_EQ(ChooseSimdLevel(nullptr), highest);
    EXPECT_EQ(ChooseSimdLevel("AVX2 "), highest) << "names are exact";
    EXPECT_EQ(ChooseSimdLevel(""), highest);
    for (SimdLevel level : kSimdLevels) {
        const std::string name(SimdLevelName(level));
        // A known name whose level cannot run here gives the highest level, not the nearest lower
        // one.
        EXPECT_EQ(ChooseSimdLevel(name.c_str()), ProcessorRuns(level) ? level : highest) << name;
    }
}

TEST(CpuFeatures, CollapsesRunsOfSpaces) {
    struct Case {
        std::string bytes, result;
    };
    // The explicit length 7 keeps the embedded zero byte in the string; built from the literal
    // alone it would already end at "ab", and the stop at a zero byte would go untested.
    for (const Case& c : std::vector<Case>{{"Intel(R)   Core(TM)", "Intel(R) Core(TM)"},
                                           {"     Genuine CPU", " Genuine CPU"},
                                           {"CPU @ 2.40GHz    ", "CPU @ 2.40GHz "},
                                           {std::string("ab\0  cd", 7), "ab"},
                                           {"", ""}}) {
        std::vector<uint8_t> buffer(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(CollapseSpaces(buffer.data(), buffer.size()), c.result) << c.bytes;
    }
}

// A processor whose brand-string leaves hold kBrand, 16 bytes per leaf in the order EAX, EBX,
// ECX, EDX, little-endian; the highest extended leaf is set by each test.
uint32_t g_highest_extended_leaf = 0;
// Exactly 48 characters, so no zero byte ends the brand before the buffer does.
const char kBrand[49] = "  Test   Processor 9000 @ 1.00GHz,48 bytes, full";

// CpuidFunction is a plain function pointer and cannot carry captured state, so the highest leaf
// comes from the global that the test sets before each call. Leaves outside the reported range
// return zeros.
CpuidRegisters FakeCpuid(uint32_t leaf) {
    CpuidRegisters r;
    if (leaf == 0x80000000u) {
        r.eax = g_highest_extended_leaf;
    } else if (leaf >= 0x80000002u && leaf <= g_highest_extended_leaf) {
        uint32_t words[4];
        // Only leaves up to 0x80000004 may be asked for, since kBrand has 48 characters;
        // 0x80000005 would start at offset 48. On a little-endian host the copied words turn back
        // into the same characters when ReadBrandString stores them.
        std::memcpy(words, kBrand + 16 * (leaf - 0x80000002u), sizeof words);
        r = {words[0], words[1], words[2], words[3]};
    }
    return r;
}

TEST(CpuFeatures, BrandStringUsesOnlyTheLeavesThatExist) {
    struct Case {
        uint32_t highest;
        std::string result;
    };
    // With 0x80000003 two leaves are read, so 32 characters remain before the spaces collapse and
    // the text ends at "GH"; with 0x80000002 it is 16. 0x80000008 must still read only three
    // leaves. The values below 0x80000002 read none.
    for (const Case& c :
         std::vector<Case>{{0x80000004u, " Test Processor 9000 @ 1.00GHz,48 bytes, full"},
                           {0x80000008u, " Test Processor 9000 @ 1.00GHz,48 bytes, full"},
                           {0x80000003u, " Test Processor 9000 @ 1.00GH"},
                           {0x80000002u, " Test Process"},
                           {0x80000001u, ""},
                           {0x00000000u, ""},
                           {0x7FFFFFFFu, ""}}) {
        g_highest_extended_leaf = c.highest;
        EXPECT_EQ(ReadBrandString(FakeCpuid), c.result) << std::hex << c.highest;
    }
}

// The fields of the first processor in /proc/cpuinfo, empty when there is none.
std::map<std::string, std::string> FirstCpuinfoEntry() {
    std::map<std::string, std::string> fields;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // An empty line ends the entry of one processor. If the file cannot be opened, the first
    // getline fails and the map stays empty.
    while (std::getline(in, line) && !line.empty()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        // The kernel pads keys with tabs before the colon; without the trim a lookup of "flags"
        // would miss.
        key.erase(key.find_last_not_of(" \t") + 1);
        // The value starts after the colon and one space. A line that ends at its colon has no
        // such position, and substr would throw, hence the length check.
        fields[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    }
    return fields;
}

// Lets two spellings of a processor name be compared when they differ only in how they are spaced.
std::string WithoutSpaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

TEST(CpuFeatures, RealQueriesAgreeWithTheKernel) {
#if !defined(__i386__) && !defined(__x86_64__)
    EXPECT_FALSE(Is_Supported_MMX() || Is_Supported_SSE() || Is_Supported_SSE2() ||
                 Is_Supported_SSE3());
    EXPECT_EQ(Get_Processor_Name_Helper(), "");
#else
    const auto cpuinfo = FirstCpuinfoEntry();
    if (!cpuinfo.count("flags")) GTEST_SKIP() << "no flags line in /proc/cpuinfo";
    std::istringstream words(cpuinfo.at("flags"));
    // Splitting into whole words keeps "sse" from being satisfied by "sse2".
    const std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
    EXPECT_EQ(Is_Supported_MMX(), flags.count("mmx") == 1);
    EXPECT_EQ(Is_Supported_SSE(), flags.count("sse") == 1);
    EXPECT_EQ(Is_Supported_SSE2(), flags.count("sse2") == 1);
    // Linux lists SSE3 under the name pni.
    EXPECT_EQ(Is_Supported_SSE3(), flags.count("pni") == 1);

    const std::string name = Get_Processor_Name_Helper();
    // Spacing is checked here on its own, because the comparison with the kernel's model name
    // ignores spaces.
    EXPECT_EQ(name.find("  "), std::string::npos) << name;
    if (cpuinfo.count("model name")) {
        EXPECT_EQ(WithoutSpaces(name), WithoutSpaces(cpuinfo.at("model name")));
    }
    EXPECT_EQ(Get_Processor_Name(), stringToString(name));
#endif
}

}  // namespace
}  // namespace FilterSpace
