/* The host ABI of the brightness/contrast/gamma plug-in (libbcgfilter.so).
 *
 * Everything crosses the boundary as a marshalled settings tree: a little-endian buffer of a
 * 32-bit total size followed by node records (name, attributes, value as UTF-16 strings with
 * 32-bit lengths, then a 32-bit child count and the children). Addresses inside a tree
 * ("Data", "Processing_Ptr", "Processing_Size", "Velox!KillSignal", "Data" under "Mask") are
 * the signed decimal text of the pointer-sized integer.
 *
 * Failures are results (false or 0); GetLastErrorMessage() then tells why, per thread.
 * Buffers the plug-in returns (marshalled trees, an output image it allocated) belong to the
 * host, which gives them back through ReleaseBuffer().
 */
#ifndef BCGFILTER_H
#define BCGFILTER_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The settings of one run, read out of a settings tree. Fields in this order are part of the
 * ABI: FilterCore() takes a record that the caller fills. */
typedef struct filtersettings {
    int32_t width;
    int32_t height;
    int32_t inStride;
    int32_t outStride;
    int32_t inChannelCount;
    int32_t outChannelCount;
    int32_t inPixelSize;  /* bits per pixel */
    int32_t outPixelSize; /* bits per pixel */
    uint8_t* mask;        /* one bit per pixel, least significant bit first, or NULL */
    uint8_t* inData;
    uint8_t* outData;
    int32_t* processedPtr;      /* host progress counter (pixels done), or NULL */
    int32_t* processingSizePtr; /* host total-work location, or NULL */
    int32_t multiCoreEnabled;
    int32_t* killSignalPtr; /* host abort flag, non-zero stops the run, or NULL */
    int32_t executionSize;
    int32_t taskIndex;
    int32_t pendingProgress;
    int32_t brightness; /* -255 .. 255 */
    int32_t contrast;   /* -127 .. 127 */
    int32_t gamma;      /* -100 .. 100 */
    int32_t selector;   /* 256,128,64 brightness R,G,B; 32,16,8 contrast; 4,2,1 gamma */
} filtersettings;

#define BCG_API_VERSION 1020000

int32_t GetAPIVersion(void);
const char* GetFilterName(void);      /* UTF-8, static storage */
const char* GetFilterGroupName(void); /* UTF-8, static storage */
int32_t GetFilterVersion(void);
bool CanLocalize(void);
intptr_t GetSupportedFormats(void);
intptr_t CreateFilterSettings(const uint8_t* fs, bool silent);
bool ExecuteFilter(const uint8_t* fs);
bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
void ReleaseBuffer(intptr_t buffer);
const char* GetLastErrorMessage(void); /* UTF-8; "" when the last call on this thread succeeded */

#ifdef __cplusplus
}
#endif

#endif
