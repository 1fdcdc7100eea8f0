/*
 * Decides whether a settings key belongs to the host, first by matching the whole name against six
 * fixed keys, then by matching its opening characters against kVeloxPrefix.
 */
#include <bcgfilter/hostkit/host_keys.h>

#include <string>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/settings/utf8.h>
#include <bcgfilter/settings/xml_node.h>

namespace hostkit {

namespace keys = FilterSpace::keys;

bool IsHostKey(std::string_view key) {
    const std::u16string name = FilterSpace::FromUtf8(key);
    for (std::u16string_view host : {keys::kInputImage0, keys::kOutputImage0, keys::kMask,
                                     keys::kRunLocal, keys::kProcessingPtr, keys::kProcessingSize})
        if (FilterSpace::XmlNamesMatch(name, host)) return true;
    const std::u16string_view velox = keys::kVeloxPrefix;
    // substr stops at the end of the name, so a key shorter than the prefix is compared whole.
    return FilterSpace::XmlNamesMatch(name.substr(0, velox.size()), velox);
}

}  // namespace hostkit
