#include "host/preset_file.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/xml_text.h"

namespace FilterSpace {

namespace {

constexpr std::string_view kTopName = "FilterSettings";

bool LooksLikeXml(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool opensTag = first != std::string_view::npos && text[first] == '<';
    const bool binary = text.find('\0') != std::string_view::npos;
    return opensTag && !binary &&
           g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

bool HoldsParams(const HostNode& node) {
    return std::ranges::any_of(kParamRanges, [&](const ParamRange& r) { return node.Find(r.key); });
}

FilterParams ReadParams(const std::string& path, const HostNode& top) {
    FilterParams params;
    for (const ParamRange& range : kParamRanges) {
        const HostNode* node = top.Find(range.key);
        if (!node) continue;
        if (auto problem = RangeProblem(range, node->value, params.*range.field))
            throw HostError(path + ": " + std::string(range.key) + " " + *problem);
    }
    return params;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf()) || file.bad())
        throw HostError(path + ": cannot read the preset: " + std::strerror(errno));
    return std::move(text).str();
}

}  // namespace

HostNode PresetTree(const HostNode& settings) {
    HostNode top{std::string(kTopName), {}, {}, {}};
    for (const ParamRange& range : kParamRanges)
        if (const HostNode* node = settings.Find(range.key)) top.Add(range.key, node->value);
    return top;
}

FilterParams ParsePreset(const std::string& path, std::string_view text) {
    if (!LooksLikeXml(text)) throw HostError(path + ": not an XML settings file");
    HostNode root;
    ReadXmlText(text, root);
    auto top = std::ranges::find_if(root.children, HoldsParams);
    if (top == root.children.end())
        throw HostError(path +
                        ": holds no filter settings (Brightness, Contrast, Gamma, Selector)");
    return ReadParams(path, *top);
}

FilterParams ReadPreset(const std::string& path) {
    return ParsePreset(path, ReadWholeFile(path));
}

void SavePreset(const std::string& path, const HostNode& settings) {
    const std::string text = WriteXmlText(PresetTree(settings));
    GError* error = nullptr;  // writes a temporary file and renames it into place
    if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
        const std::string why = error->message;
        g_error_free(error);
        throw HostError(path + ": cannot write the preset: " + why);
    }
}

}  // namespace FilterSpace
