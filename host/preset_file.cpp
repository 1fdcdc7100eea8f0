#include "host/preset_file.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>

#include "host/xml_text.h"

namespace FilterSpace {

namespace {

constexpr std::string_view kTopName = "FilterSettings";
constexpr std::string_view kPins[] = {"InputImage0", "OutputImage0"};

bool LooksLikeXml(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool opensTag = first != std::string_view::npos && text[first] == '<';
    const bool binary = text.find('\0') != std::string_view::npos;
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return opensTag && !binary && QString::fromUtf8(bytes).toUtf8() == bytes;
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
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw HostError(path + ": cannot read the preset: " + file.errorString().toStdString());
    return file.readAll().toStdString();
}

}  // namespace

HostNode PresetTree(const HostNode& settings) {
    HostNode top{std::string(kTopName), {}, {}, {}};
    for (std::string_view pin : kPins) {
        if (const HostNode* node = settings.Find(pin)) {
            HostNode& copy = top.children.emplace_back(*node);
            copy.Remove("Data");
        }
    }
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
    QSaveFile file(QString::fromStdString(path));
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(text.data(), static_cast<qint64>(text.size())) ==
                        static_cast<qint64>(text.size()) &&
                    file.commit();
    if (!ok)
        throw HostError(path + ": cannot write the preset: " + file.errorString().toStdString());
}

}  // namespace FilterSpace
