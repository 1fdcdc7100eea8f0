/*
 * Moves the dialog protocol's messages over a socket, one packet each, and works out the byte
 * sizes of the image and mask that a head describes. Send joins head and text in a single sendmsg
 * call, and Receive splits the packet again at sizeof(Head), so both ends must share the same Head
 * layout.
 */
#include "dialogwire/dialog_wire.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace DialogWire {
namespace {

// Texts are reasons and message-box lines; anything longer is cut.
constexpr size_t kLargestPacket = 64 * 1024;

}  // namespace

// pixelSize counts bits, and rows round up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 =
// 2 bytes.
int64_t ImageBytes(const Head& head) {
    return int64_t{head.height} * ((int64_t{head.width} * head.pixelSize + 7) / 8);
}

int64_t MaskBytes(const Head& head) {
    return head.hasMask != 0 ? int64_t{head.height} * ((int64_t{head.width} + 7) / 8) : 0;
}

bool Send(int fd, const Head& head, std::string_view text) {
    if (text.size() > kLargestPacket - sizeof head)
        text = text.substr(0, kLargestPacket - sizeof head);
    iovec parts[2] = {{const_cast<Head*>(&head), sizeof head},
                      {const_cast<char*>(text.data()), text.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ssize_t sent;
    do {
        sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof head + text.size());
}

std::optional<Message> Receive(int fd) {
    std::vector<char> packet(kLargestPacket);
    ssize_t got;
    do {
        got = recv(fd, packet.data(), packet.size(), 0);
    } while (got < 0 && errno == EINTR);
    // Covers errors (-1), a closed socket (0) and short packets alike; a packet of exactly one
    // head gives an empty text.
    if (got < static_cast<ssize_t>(sizeof(Head))) return std::nullopt;
    Message message;
    std::memcpy(&message.head, packet.data(), sizeof(Head));
    message.text.assign(packet.data() + sizeof(Head), static_cast<size_t>(got) - sizeof(Head));
    return message;
}

}  // namespace DialogWire
