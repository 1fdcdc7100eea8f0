#include "gimp/filter_library.h"

#include <system_error>

namespace FilterSpace {

namespace {

struct MarshalledTree {
    uint8_t* bytes;
    ~MarshalledTree() { delete[] bytes; }
};

}  // namespace

std::filesystem::path DefaultFilterPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto folder = ec ? std::filesystem::current_path() : self.parent_path();
    const std::filesystem::path candidates[] = {
        folder / "libbcgfilter.so", folder / ".." / "lib" / "libbcgfilter.so",
        folder / ".." / BCG_INSTALL_LIBDIR / "libbcgfilter.so"};
    for (const auto& candidate : candidates)
        if (std::filesystem::exists(candidate)) return candidate.lexically_normal();
    return candidates[0];
}

std::string FilterLibrary::Reason(const char* call) const {
    const char* message = api_.GetLastErrorMessage();
    return std::string(call) + " failed" +
           (message && *message ? std::string(": ") + message : std::string());
}

std::optional<std::unique_ptr<xml_node>> FilterLibrary::CreateFilterSettings(const xml_node& tree,
                                                                             bool silent) const {
    const MarshalledTree request{tree.XML_Tree_Marshal()};
    const intptr_t answer = api_.CreateFilterSettings(request.bytes, silent);
    if (!answer) {
        const char* message = api_.GetLastErrorMessage();
        if (!silent && (!message || !*message)) return std::nullopt;
        throw BridgeError(Reason("CreateFilterSettings"));
    }
    try {
        auto completed = ReadMarshalledStrictly(reinterpret_cast<const void*>(answer));
        api_.ReleaseBuffer(answer);
        return completed;
    } catch (const std::exception& e) {
        api_.ReleaseBuffer(answer);
        throw BridgeError(std::string("CreateFilterSettings returned a damaged tree: ") + e.what());
    }
}

std::string FilterLibrary::ExecuteFilter(const xml_node& tree) const {
    const MarshalledTree request{tree.XML_Tree_Marshal()};
    return api_.ExecuteFilter(request.bytes) ? std::string() : Reason("ExecuteFilter");
}

}  // namespace FilterSpace
