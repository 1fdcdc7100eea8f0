// What the x86 processor the code runs on can do, through its CPUID instruction. Every query
// executes CPUID afresh and keeps no state. Builds for processors without CPUID answer false
// and the empty name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace FilterSpace {

bool Is_Supported_MMX();
bool Is_Supported_SSE();
bool Is_Supported_SSE2();
bool Is_Supported_SSE3();

// The brand string with every run of spaces collapsed to one space (leading and trailing runs
// leave one space); empty when the processor has no brand-string leaves.
std::string Get_Processor_Name_Helper();
// The same text, one code unit per byte (stringToString).
std::u16string Get_Processor_Name();

// The pieces below take register values instead of executing CPUID, so that the decisions can
// be checked with any processor's values.

struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Executes CPUID for one leaf; all zero when the leaf or the instruction is not available.
using CpuidFunction = CpuidRegisters (*)(uint32_t leaf);
CpuidRegisters ExecuteCpuid(uint32_t leaf);

enum class CpuFeature { MMX, SSE, SSE2, SSE3 };
// The feature's flag in the registers of basic leaf 1.
bool HasFeature(CpuFeature feature, const CpuidRegisters& leaf1);

// The brand string read from leaves 0x80000002 to 0x80000004 (those that the highest extended
// leaf reported by 0x80000000 covers), spaces collapsed.
std::string ReadBrandString(CpuidFunction cpuid);

// The bytes up to the first zero byte (or all of them), every run of spaces made one space.
std::string CollapseSpaces(const uint8_t* bytes, size_t size);

}  // namespace FilterSpace
