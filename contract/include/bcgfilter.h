/* The host ABI of the brightness/contrast/gamma plug-in (libbcgfilter.so).
 *
 * Everything crosses the boundary as a marshalled settings tree: a little-endian buffer of a
 * 32-bit total size followed by node records (name, attributes, value as UTF-16 strings with
 * 32-bit lengths, then a 32-bit child count and the children). Addresses inside a tree
 * ("Data", "Processing_Ptr", "Processing_Size", "Velox!KillSignal", "Data" under "Mask") are
 * the signed decimal text of the pointer-sized integer.
 *
 * Failures are results (false or 0); GetLastErrorMessage() then tells why, per thread, with the
 * entry point's name first ("ExecuteFilter: OutputImage0: Stride 30 is less than Width 16 × 3
 * bytes").
 *
 * Every record is checked before a pixel is read or written, the same way on one thread or many:
 * both pins have 8 bits per channel (PixelSize = 8 × ChannelCount) and the same channel count,
 * at least 1; Width and Height are at least 1 and their product fits in int32; both Data
 * addresses are non-zero; |Stride| is at least Width × ChannelCount bytes (for FilterCore, the
 * output's at least the tile's width); the output pin is no larger than the input pin. What no
 * record can show stays the host's part of the contract: each image buffer really holds
 * |Stride| × Height bytes from the first byte of its first row (a negative Stride walks rows
 * upwards from "Data"), the mask (Width + 7) / 8 bytes a row, and the run-control addresses name
 * int32 locations that live until the call returns.
 *
 * Windows appear only where a person asked for one: a non-silent CreateFilterSettings() shows
 * the settings dialog (or, for an unusable output pin, a message box) through the dialog
 * program bcgfilter/bcg-dialog beside the plug-in, in a process of its own, so that no toolkit
 * comes into the host; ExecuteFilter(), FilterCore() and silent calls never show one. A display
 * that cannot be used, that does not show the window within 5 seconds or that goes away ends
 * the call with 0 and the reason in GetLastErrorMessage(); any thread of the host may call.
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

/* The parameters as the settings dialog offers them; a tree may hold any int32, and a missing
 * parameter takes its default. */
#define BCG_BRIGHTNESS_MIN (-255)
#define BCG_BRIGHTNESS_MAX 255
#define BCG_CONTRAST_MIN (-127)
#define BCG_CONTRAST_MAX 127
#define BCG_GAMMA_MIN (-100)
#define BCG_GAMMA_MAX 100
#define BCG_BRIGHTNESS_DEFAULT 0
#define BCG_CONTRAST_DEFAULT 0
#define BCG_GAMMA_DEFAULT 0

/* "Selector": nine bits switching each adjustment on for one channel. Red, green and blue are
 * bytes 2, 1 and 0 of a pixel; each adjustment's red bit is its blue bit shifted left by 2.
 * Higher bits are ignored. */
#define BCG_SELECT_BRIGHTNESS_R 256
#define BCG_SELECT_BRIGHTNESS_G 128
#define BCG_SELECT_BRIGHTNESS_B 64
#define BCG_SELECT_CONTRAST_R 32
#define BCG_SELECT_CONTRAST_G 16
#define BCG_SELECT_CONTRAST_B 8
#define BCG_SELECT_GAMMA_R 4
#define BCG_SELECT_GAMMA_G 2
#define BCG_SELECT_GAMMA_B 1
#define BCG_SELECTOR_ALL 511
#define BCG_SELECTOR_DEFAULT BCG_SELECTOR_ALL

/* How the last call of an entry point on this thread ended, as GetLastResult() tells it: hosts
 * tell a cancelled dialog and a stopped run from a failure by these, never by the wording of
 * GetLastErrorMessage(), which is for people. */
#define BCG_RESULT_SUCCEEDED 0
#define BCG_RESULT_FAILED 1
#define BCG_RESULT_CANCELLED 2 /* CreateFilterSettings: the user closed the dialog without Apply \
                                */
#define BCG_RESULT_STOPPED 3   /* ExecuteFilter: the host's abort flag ended the run */

/* The interface version the plug-in speaks, BCG_API_VERSION for this header; a host checks it
 * before it calls anything else. */
int32_t GetAPIVersion(void);
/* The filter's display name, UTF-8 in static storage: for people, never for deciding. */
const char* GetFilterName(void);
/* The group a host's menu may show the filter under, UTF-8 in static storage. */
const char* GetFilterGroupName(void);
/* The filter's own version. */
int32_t GetFilterVersion(void);
/* Whether the filter's texts can be translated. */
bool CanLocalize(void);
/* A new marshalled tree of the pins and the pixel formats the filter takes and gives. */
intptr_t GetSupportedFormats(void);
/* The settings tree fs completed as a new marshalled tree: every parameter (defaults where fs
 * names none) and "OutputImage0" like the input pin; with silent false after the user chose in
 * the settings dialog. 0 for a failure or a cancelled dialog. */
intptr_t CreateFilterSettings(const uint8_t* fs, bool silent);
/* One run over the images that the marshalled tree fs names, on the plug-in's worker threads
 * when "Velox!Enabled" is 1; false for a refused record, a failed core or a stopped run. */
bool ExecuteFilter(const uint8_t* fs);
/* The filter's core over the tile (sx, sy, sw, sh) of a record the caller filled, on the
 * caller's thread, its top-left pixel written at f->outData. */
bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
/* Gives back a buffer the plug-in returned (a marshalled tree, an output image it allocated). */
void ReleaseBuffer(intptr_t buffer);
/* Why the last call on this thread failed, UTF-8, the entry point's name first; "" when it
 * succeeded. */
const char* GetLastErrorMessage(void);

/* Optional entry points: a host looks them up by name and works without them, as it does for a
 * plug-in without FilterCore.
 *
 * GetLastResult() is one of the BCG_RESULT_ values for the last call of another entry point on
 * this thread. Without it a host takes a null answer of a non-silent CreateFilterSettings()
 * with an empty GetLastErrorMessage() for a cancelled dialog, and every other failure for a
 * failure.
 *
 * GetFilterDescription() returns a new marshalled tree describing the filter and the settings it
 * takes, which the host gives back with ReleaseBuffer(); 0 with an empty GetLastErrorMessage()
 * when the filter does not describe itself (the host then works as without the entry point), 0
 * with a reason when it failed. The tree (keys in tree_keys.h; values are text, numbers decimal
 * int32, names case-insensitive as everywhere):
 *
 *   FilterDescription
 *     Kind           "Point": each output pixel depends on the input pixel at its place only;
 *                    "Neighbourhood": on the pixels within a reach around it;
 *                    "WholeImage": on the whole image.
 *     ReachKey       Neighbourhood only: the key of the Integer parameter whose value is the
 *                    reach, in pixels each way; a host that tiles the image gives each tile that
 *                    many pixels of margin, and the filter repeats the edge pixels beyond the
 *                    image.
 *     Tabulable      1 when each output byte is a function of the input byte at the same place
 *                    of the pixel only, given the settings: a host may run the filter once over
 *                    a ramp of 256 pixels (every byte of pixel v being v) and map any image of
 *                    those settings through the result. 0 or missing: it may not.
 *     ByteOrder      which colour byte comes first in pixels of 3 or more channels:
 *                    "BlueFirst" (the interface's order, also when missing), "RedFirst", or
 *                    "Any": every colour byte is treated alike except as the Switch nodes of
 *                    its ChannelSet parameters say, so a host may give red first and exchange
 *                    the bit of the k-th switch of byte 0 with that of the k-th of byte 2.
 *     ChannelCounts  one "Count" child per channel count of pixels the filter takes (1 to 4).
 *     Parameters     one "Parameter" child per setting, in the order a dialog shows them:
 *       Key          its key in the settings tree ("Radius")
 *       Type         "Integer"; "Boolean" (0 or 1); "ChannelSet" (a sum of switch bits)
 *       Minimum, Maximum, Default, Step   the range the filter accepts, the value of a tree that
 *                    names none, and the step of a slider (at least 1; missing: 1)
 *       Label        a few words for a control; Description one line about it
 *       Switches     ChannelSet only: one "Switch" child per bit, each with "Bit" (its value),
 *                    "Byte" (the byte of the pixel it switches, 0 first) and "Label".
 *
 * CreateFilterSettings() of a described filter returns every parameter of the description in
 * its completed tree; it may refuse (0 with a reason) a value outside Minimum..Maximum, which
 * hosts that check values themselves refuse too. */
int32_t GetLastResult(void);
/* The filter's description of itself, as above: a new marshalled tree, or 0. */
intptr_t GetFilterDescription(void);

#ifdef __cplusplus
}
#endif

#endif
