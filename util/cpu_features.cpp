/*
 * Answers what the processor can do, what it is called and which SIMD level to use. ExecuteCpuid
 * fetches raw registers, while HasFeature, HasAvx512Vbmi and ReadBrandString interpret values they
 * are given, so they also work with registers from elsewhere. The public queries join the two
 * halves. ChooseSimdLevel builds on ProcessorRuns, and ProcessSimdLevel fixes its choice for the
 * life of the process.
 */
#include <bcgfilter/util/cpu_features.h>

#include <array>
#include <cstdlib>

#include <bcgfilter/util/string_conversions.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace FilterSpace {

namespace {

constexpr uint32_t kFeatureLeaf = 1;
constexpr uint32_t kExtendedFeatureLeaf = 7;
constexpr uint32_t kExtendedRangeLeaf = 0x80000000u;
constexpr uint32_t kFirstBrandLeaf = 0x80000002u;
constexpr uint32_t kBrandLeafCount = 3;
constexpr size_t kBytesPerLeaf = 16;

// Shifting instead of copying memory gives the same byte order on any host.
void StoreLittleEndian(uint32_t word, uint8_t* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(word >> (8 * i));
}

bool Supported(CpuFeature feature) {
    return HasFeature(feature, ExecuteCpuid(kFeatureLeaf));
}

}  // namespace

CpuidRegisters ExecuteCpuid(uint32_t leaf) {
    CpuidRegisters r;
#if defined(__i386__) || defined(__x86_64__)
    // The count form sets subleaf 0, which leaf 7 needs for its feature flags. It returns 0 when
    // the processor does not offer the leaf, and callers then see all registers as zero.
    if (__get_cpuid_count(leaf, 0, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) r = CpuidRegisters{};
#else
    (void)leaf;
#endif
    return r;
}

// XGETBV with ECX = 0 reads XCR0, the register states the operating system has enabled. It raises
// an invalid-opcode fault unless OSXSAVE is set, so callers must check that bit first.
uint64_t ReadSavedStateMask() {
#if defined(__i386__) || defined(__x86_64__)
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t{high} << 32 | low;
#else
    return 0;
#endif
}

bool HasAvx512Vbmi(const CpuidRegisters& leaf1, const CpuidRegisters& leaf7, uint64_t xcr0) {
    const bool osSavesState = (leaf1.ecx >> 27) & 1;  // OSXSAVE: XGETBV may run
    // SSE, AVX, the mask registers and both halves of the 512-bit register file.
    constexpr uint64_t kZmmState = 0xE6;
    // Every bit of the mask must be present: 0x66 & 0xE6 is 0x66, not 0xE6, so a partly saved
    // state counts as none.
    const bool zmmSaved = osSavesState && (xcr0 & kZmmState) == kZmmState;
    const bool avx512f = (leaf7.ebx >> 16) & 1;
    const bool avx512bw = (leaf7.ebx >> 30) & 1;
    const bool avx512vbmi = (leaf7.ecx >> 1) & 1;
    return zmmSaved && avx512f && avx512bw && avx512vbmi;
}

bool HasFeature(CpuFeature feature, const CpuidRegisters& leaf1) {
    switch (feature) {
        case CpuFeature::MMX:
            return (leaf1.edx >> 23) & 1;
        case CpuFeature::SSE:
            return (leaf1.edx >> 25) & 1;
        case CpuFeature::SSE2:
            return (leaf1.edx >> 26) & 1;
        case CpuFeature::SSE3:
            return leaf1.ecx & 1;
    }
    return false;
}

bool Is_Supported_MMX() {
    return Supported(CpuFeature::MMX);
}
bool Is_Supported_SSE() {
    return Supported(CpuFeature::SSE);
}
bool Is_Supported_SSE2() {
    return Supported(CpuFeature::SSE2);
}
bool Is_Supported_SSE3() {
    return Supported(CpuFeature::SSE3);
}

bool Is_Supported_AVX512VBMI() {
    const CpuidRegisters leaf1 = ExecuteCpuid(kFeatureLeaf);
    const bool osxsave = (leaf1.ecx >> 27) & 1;
    // Without OSXSAVE the mask is taken as 0, which makes HasAvx512Vbmi answer false.
    const uint64_t xcr0 = osxsave ? ReadSavedStateMask() : 0;
    return HasAvx512Vbmi(leaf1, ExecuteCpuid(kExtendedFeatureLeaf), xcr0);
}

std::string_view SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Portable:
            return "portable";
        case SimdLevel::Avx2:
            return "avx2";
        case SimdLevel::Avx512Vbmi:
            return "avx512vbmi";
    }
    return "portable";
}

bool ProcessorRuns(SimdLevel level) {
    // Both answers are worked out on the first call and kept, since the processor does not change
    // while the program runs.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512vbmi = Is_Supported_AVX512VBMI();
    switch (level) {
        case SimdLevel::Portable:
            return true;
        case SimdLevel::Avx2:
            return avx2;
        case SimdLevel::Avx512Vbmi:
            return avx512vbmi;
    }
    return false;
}

// Goes through kSimdLevels in order and remembers the last level that runs, so the array must
// ascend. Levels that cannot run are skipped before the name is compared, so asking for one ends
// in the highest that does run, as does a null or unknown name.
SimdLevel ChooseSimdLevel(const char* requested) {
    SimdLevel highest = SimdLevel::Portable;
    for (SimdLevel level : kSimdLevels) {
        if (!ProcessorRuns(level)) continue;
        if (requested != nullptr && SimdLevelName(level) == requested) return level;
        highest = level;
    }
    return highest;
}

SimdLevel ProcessSimdLevel() {
    // The environment variable is read once, on the first call; later changes to it have no
    // effect.
    static const SimdLevel level = ChooseSimdLevel(std::getenv("BCG_PIXEL_PASS"));
    return level;
}

std::string CollapseSpaces(const uint8_t* bytes, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && bytes[i] != 0; ++i) {
        // Compares with the previous input byte, so the first space of a run is kept and the rest
        // are dropped.
        if (bytes[i] == ' ' && i > 0 && bytes[i - 1] == ' ') continue;
        out += static_cast<char>(bytes[i]);
    }
    return out;
}

std::string ReadBrandString(CpuidFunction cpuid) {
    // Three leaves fill 48 of the 64 bytes; the zeros behind them end the text even when the brand
    // uses all 48.
    std::array<uint8_t, 64> buffer{};
    const uint32_t highest = cpuid(kExtendedRangeLeaf).eax;
    // A highest leaf of 0x80000003 allows two rounds. One below 0x80000002, including the 0 of an
    // unavailable leaf, allows none and gives an empty name.
    for (uint32_t i = 0; i < kBrandLeafCount && kFirstBrandLeaf + i <= highest; ++i) {
        const CpuidRegisters r = cpuid(kFirstBrandLeaf + i);
        uint8_t* out = buffer.data() + i * kBytesPerLeaf;
        StoreLittleEndian(r.eax, out);
        StoreLittleEndian(r.ebx, out + 4);
        StoreLittleEndian(r.ecx, out + 8);
        StoreLittleEndian(r.edx, out + 12);
    }
    return CollapseSpaces(buffer.data(), buffer.size());
}

std::string Get_Processor_Name_Helper() {
    return ReadBrandString(ExecuteCpuid);
}

std::u16string Get_Processor_Name() {
    return stringToString(Get_Processor_Name_Helper());
}

}  // namespace FilterSpace
