// Whether a dialog program may be started: only one that nobody but root and the owner of the
// library starting it could have put or changed there, as the dynamic loader and sudo judge
// such paths, so that a program planted in a folder others may write never runs as the host.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace DialogWire {

// Every folder on the way to path and path itself, as written and with its links resolved:
// why the first that someone other than root and `owner` could have changed is not to be
// trusted ("/x (owner root) may be written by others than root"), or nothing. A folder that
// others may write into passes only with its sticky bit (as /tmp), where nobody may rename or
// remove what is not theirs.
std::optional<std::string> UntrustedOnTheWay(const std::string& path, uid_t owner);

}  // namespace DialogWire
