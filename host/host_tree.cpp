/*
 * Keeps settings as text in a tree of named nodes and converts integers to and from that text.
 * Find, Set, Int and Remove act on the first direct child that SameKey matches, while Add appends
 * without looking, so a duplicate it creates stays hidden behind the earlier child.
 */
#include "host/host_tree.h"

#include <algorithm>
#include <charconv>

namespace FilterSpace {

namespace {

char Upper(char c) {
    // Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8 characters
    // compare exactly.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSpace(char c) {
    return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos;
}

}  // namespace

bool SameKey(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Upper(x) == Upper(y); });
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    // from_chars takes a leading "-" but no "+", and neither may follow an explicit "+".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    int64_t v = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Text left over fails as overflow does: " +42 " gives 42, while "12 3", "4x" and an empty
    // string give no value.
    if (err != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string AddressText(const void* address) {
    return std::to_string(reinterpret_cast<intptr_t>(address));
}

HostNode* HostNode::Find(std::string_view key) {
    auto it =
        std::ranges::find_if(children, [&](const HostNode& c) { return SameKey(c.name, key); });
    return it == children.end() ? nullptr : &*it;
}

const HostNode* HostNode::Find(std::string_view key) const {
    // The non-const overload only searches, so casting const away changes nothing in the tree.
    return const_cast<HostNode*>(this)->Find(key);
}

HostNode& HostNode::Set(std::string_view key, std::string value) {
    HostNode* child = Find(key);
    if (!child) return Add(key, std::move(value));
    child->value = std::move(value);
    return *child;
}

HostNode& HostNode::Set(std::string_view key, int64_t value) {
    return Set(key, std::to_string(value));
}

HostNode& HostNode::Add(std::string_view key, std::string value) {
    // Growing the vector may move the siblings, so pointers and references from earlier Find, Set
    // or Add calls on this node can dangle afterwards.
    children.push_back(HostNode{std::string(key), {}, std::move(value), {}});
    return children.back();
}

void HostNode::Remove(std::string_view key) {
    auto it =
        std::ranges::find_if(children, [&](const HostNode& c) { return SameKey(c.name, key); });
    if (it != children.end()) children.erase(it);
}

std::optional<int64_t> HostNode::Int(std::string_view key) const {
    const HostNode* child = Find(key);
    return child ? ParseInteger(child->value) : std::nullopt;
}

}  // namespace FilterSpace
