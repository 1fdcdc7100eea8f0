// Arbitrary bytes as a marshalled settings tree: the reader must stay inside the bytes its
// total size covers, and whatever it built must marshal back to a buffer that reads the same.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <bcgfilter/settings/xml_node.h>

using FilterSpace::xml_node;

namespace {

bool SameTree(const xml_node& a, const xml_node& b) {
    std::vector<std::pair<const xml_node*, const xml_node*>> stack{{&a, &b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x->name != y->name || x->attributes != y->attributes || x->value != y->value ||
            x->children.size() != y->children.size()) {
            return false;
        }
        for (size_t i = 0; i < x->children.size(); ++i) {
            stack.push_back({x->children[i].get(), y->children[i].get()});
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The buffer holds exactly what its total size promises; a larger promise is cut to fit,
    // since a host's buffer is as long as its total size says.
    std::vector<uint8_t> buffer(data, data + size);
    while (buffer.size() < 4)
        buffer.push_back(0);
    int32_t total;
    std::memcpy(&total, buffer.data(), 4);
    const auto available = static_cast<int32_t>(buffer.size() - 4);
    if (total > available) std::memcpy(buffer.data(), &available, 4);
    buffer.shrink_to_fit();

    xml_node tree(buffer.data());
    std::unique_ptr<uint8_t[]> again(tree.XML_Tree_Marshal());
    xml_node copy(again.get());
    if (!SameTree(tree, copy)) __builtin_trap();
    return 0;
}
