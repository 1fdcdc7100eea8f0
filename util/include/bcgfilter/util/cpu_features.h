// What the x86 processor the code runs on can do, through its CPUID instruction. Every query
// executes CPUID afresh and keeps no state, except the SIMD level's, whose answers are kept for
// the process. Builds for processors without CPUID answer false
// and the empty name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace FilterSpace {

// Whether the processor has MMX.
bool Is_Supported_MMX();
// Whether the processor has SSE.
bool Is_Supported_SSE();
// Whether the processor has SSE2.
bool Is_Supported_SSE2();
// Whether the processor has SSE3.
bool Is_Supported_SSE3();
// AVX-512 with byte permutes (the F, BW and VBMI subsets), and an operating system that saves
// the 512-bit registers and the mask registers across context switches.
bool Is_Supported_AVX512VBMI();

// The instruction sets the pixel passes are written for, slowest first.
enum class SimdLevel { Portable, Avx2, Avx512Vbmi };
inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::Portable, SimdLevel::Avx2,
                                            SimdLevel::Avx512Vbmi};
// "portable", "avx2", "avx512vbmi": the names that BCG_PIXEL_PASS takes and reports show.
std::string_view SimdLevelName(SimdLevel level);
// Whether this processor (and its operating system) can run the pass of that level.
bool ProcessorRuns(SimdLevel level);
// The level that `requested` names when the processor runs it; otherwise (null, an unknown
// name or a level the processor lacks) the highest level the processor runs.
SimdLevel ChooseSimdLevel(const char* requested);
// ChooseSimdLevel of the environment variable BCG_PIXEL_PASS, read once per process.
SimdLevel ProcessSimdLevel();

// The brand string with every run of spaces collapsed to one space (leading and trailing runs
// leave one space); empty when the processor has no brand-string leaves.
std::string Get_Processor_Name_Helper();
// The same text, one code unit per byte (stringToString).
std::u16string Get_Processor_Name();

// The pieces below take register values instead of executing CPUID, so that the decisions can
// be checked with any processor's values.

// The four registers one CPUID leaf answers in.
struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Executes CPUID for one leaf (sub-leaf 0); all zero when the leaf or the instruction is not
// available.
using CpuidFunction = CpuidRegisters (*)(uint32_t leaf);
// The CpuidFunction of this processor.
CpuidRegisters ExecuteCpuid(uint32_t leaf);
// The register state the operating system saves (XCR0), or 0 where XGETBV is unavailable: the
// caller checks leaf 1's OSXSAVE flag first.
uint64_t ReadSavedStateMask();

// The features of leaf 1's EDX and ECX that Is_Supported_ asks for.
enum class CpuFeature { MMX, SSE, SSE2, SSE3 };
// The feature's flag in the registers of basic leaf 1.
bool HasFeature(CpuFeature feature, const CpuidRegisters& leaf1);

// The AVX-512 VBMI decision from basic leaves 1 and 7 and XCR0 (0 when leaf 1 lacks OSXSAVE).
bool HasAvx512Vbmi(const CpuidRegisters& leaf1, const CpuidRegisters& leaf7, uint64_t xcr0);

// The brand string read from leaves 0x80000002 to 0x80000004 (those that the highest extended
// leaf reported by 0x80000000 covers), spaces collapsed.
std::string ReadBrandString(CpuidFunction cpuid);

// The bytes up to the first zero byte (or all of them), every run of spaces made one space.
std::string CollapseSpaces(const uint8_t* bytes, size_t size);

}  // namespace FilterSpace
