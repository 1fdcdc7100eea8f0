// One run of the plug-in on one image: the host's side of CreateFilterSettings and
// ExecuteFilter, with the host's own output buffer, mask, progress counter and abort flag.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/filter_params.h"
#include "host/host_tree.h"
#include "host/image_io.h"
#include "host/plugin_loader.h"

namespace FilterSpace {

// The user closed the settings dialog without applying.
struct DialogCancelled : HostError {
    using HostError::HostError;
};

struct RunRequest {
    FilterParams params;
    bool dialog = false;
    bool multiCore = true;
    const std::vector<uint8_t>* mask = nullptr;  // LoadMask's bits, or none
    std::FILE* progress = nullptr;               // where the bar goes, or none
    std::string label;                           // the bar's text
    bool keepProgressLine = false;
};

struct RunResult {
    QImage output;
    HostNode settings;  // the tree the plug-in completed, as the run used it
};

// Throws HostError with the plug-in's reason; the caller checks Interrupted() afterwards.
RunResult RunFilter(const Plugin& plugin, const HostImage& input, const RunRequest& request);

// The pin description of an image whose pixels are at data.
HostNode PinDescription(const char* pin, const HostImage& image, const uchar* data);

}  // namespace FilterSpace
