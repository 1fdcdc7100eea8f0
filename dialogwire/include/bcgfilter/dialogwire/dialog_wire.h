// What the plug-in and its dialog program (bcg-dialog) say to each other.
//
// The plug-in starts the program with one end of a SOCK_SEQPACKET socket pair as descriptor
// kSocketFd; for the settings dialog it also passes the input image, sealed read-only in a
// memory file, as descriptor kImageFd. Each message is one packet: a fixed head, then for some
// kinds a UTF-8 text. The plug-in sends one Request; the program answers `shown` as soon as its
// window is on the screen, then one final Reply (applied, cancelled, closed, or failed with the
// reason). The socket closing ends the conversation; a packet that is not of this wire is
// refused with the reason.
//
// A head is kHeadBytes: kMagic, kVersion, the kind and the nine numbers of Head in their order,
// each a little-endian 32-bit word. A plug-in and a program of different builds may meet (an
// update installed while a host runs): the magic and version let each side say so instead of
// misreading the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace DialogWire {

constexpr int kSocketFd = 3;
constexpr int kImageFd = 4;

constexpr uint32_t kMagic = 0x44474342;  // the bytes "BCGD"
constexpr uint32_t kVersion = 1;
constexpr size_t kHeadBytes = 12 * 4;
// Texts are reasons and message-box lines; anything longer is cut.
constexpr size_t kLargestPacket = 64 * 1024;

enum class Kind : uint32_t {
    settings_dialog = 1,  // request: the dialog over the image in kImageFd
    message_box = 2,      // request: the text in a box with one OK button
    shown = 3,            // reply: the window is on the screen
    applied = 4,          // reply: Apply, with the chosen values
    cancelled = 5,        // reply: the dialog was closed without Apply
    closed = 6,           // reply: the message box was closed
    failed = 7,           // reply: no window, with the reason as text
    // request: the dialog of a described filter over the image in kImageFd; the text is the
    // filter library's path, a newline, then its settings as "Key=value" lines. An applied
    // reply carries the chosen settings as the same lines.
    described_dialog = 8,
};

// The settings dialog's image is packed: rows of width * pixelSize / 8 bytes, top row first,
// followed by the mask (rows of (width + 7) / 8 bytes) when hasMask is 1.
struct Head {
    Kind kind;
    int32_t width = 0, height = 0, channelCount = 0, pixelSize = 0, hasMask = 0;
    int32_t brightness = 0, contrast = 0, gamma = 0, selector = 0;
    bool operator==(const Head&) const = default;
};

struct Message {
    Head head;
    std::string text;
};

// A packet that is not a message of this wire, with the reason.
struct WireError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bytes of the packed image and of its mask.
int64_t ImageBytes(const Head& head);
int64_t MaskBytes(const Head& head);

// The packet of a message, its text cut to fit kLargestPacket.
std::string Encode(const Head& head, std::string_view text = {});
// The message of a packet; throws WireError when it is too short or of another magic or
// version.
Message Decode(std::string_view packet);

// False when the packet could not be sent (the other side has gone); never raises SIGPIPE.
bool Send(int fd, const Head& head, std::string_view text = {});
// The next message, or nothing when the socket closed; throws WireError for a packet Decode
// refuses.
std::optional<Message> Receive(int fd);

}  // namespace DialogWire
