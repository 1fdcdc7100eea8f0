/*
 * Turns a Head and its text into one packet and back, and moves such packets over a socket. Send
 * encodes and writes a packet in one call; Receive reads one and hands it to Decode, which checks
 * length, magic and version before it trusts any other word. Encode and Decode share nothing but
 * the word order, so both must change together. No state is kept between calls.
 */
#include <bcgfilter/dialogwire/dialog_wire.h>

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace DialogWire {
namespace {

using Words = std::array<uint32_t, kHeadBytes / 4>;

// Shifting, not copying memory, fixes the byte order whatever the machine's: 513 becomes 01 02 00
// 00.
void PutWord(std::string& packet, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        packet.push_back(static_cast<char>((word >> shift) & 0xff));
}

// The packet must hold 4 * index + 4 bytes; Decode checks the size before calling.
uint32_t WordAt(std::string_view packet, size_t index) {
    uint32_t word = 0;
    // Starts at the highest byte. The cast to uint8_t keeps a char of 0x80 or more from
    // sign-extending over the bytes already gathered.
    for (int byte = 3; byte >= 0; --byte)
        word = word << 8 | static_cast<uint8_t>(packet[4 * index + static_cast<size_t>(byte)]);
    return word;
}

std::string Hex(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", word);
    return text;
}

}  // namespace

// Rows round up to whole bytes: 3 pixels of 24 bits take (72 + 7) / 8 = 9. Widening comes before
// the products, since 50000 x 50000 pixels of 32 bits make 10^10 bytes, too many for 32 bits.
int64_t ImageBytes(const Head& head) {
    return int64_t{head.height} * ((int64_t{head.width} * head.pixelSize + 7) / 8);
}

int64_t MaskBytes(const Head& head) {
    return head.hasMask != 0 ? int64_t{head.height} * ((int64_t{head.width} + 7) / 8) : 0;
}

std::string Encode(const Head& head, std::string_view text) {
    const Words words = {kMagic,
                         kVersion,
                         static_cast<uint32_t>(head.kind),
                         static_cast<uint32_t>(head.width),
                         static_cast<uint32_t>(head.height),
                         static_cast<uint32_t>(head.channelCount),
                         static_cast<uint32_t>(head.pixelSize),
                         static_cast<uint32_t>(head.hasMask),
                         static_cast<uint32_t>(head.brightness),
                         static_cast<uint32_t>(head.contrast),
                         static_cast<uint32_t>(head.gamma),
                         static_cast<uint32_t>(head.selector)};
    std::string packet;
    packet.reserve(kHeadBytes + text.size());
    for (const uint32_t word : words)
        PutWord(packet, word);
    // At most 65536 - 48 = 65488 bytes of text go in, so Receive never refuses a packet made here
    // for its length.
    packet.append(text.substr(0, kLargestPacket - kHeadBytes));
    return packet;
}

Message Decode(std::string_view packet) {
    if (packet.size() < kHeadBytes)
        throw WireError("a packet of " + std::to_string(packet.size()) +
                        " bytes on the dialog's wire is shorter than its head (" +
                        std::to_string(kHeadBytes) + ")");
    // Magic comes before version, so a foreign packet is not reported as a mismatch of builds.
    if (WordAt(packet, 0) != kMagic)
        throw WireError("a packet on the dialog's wire starts with " + Hex(WordAt(packet, 0)) +
                        ", not its magic number " + Hex(kMagic));
    if (WordAt(packet, 1) != kVersion)
        throw WireError("the other side of the dialog's wire speaks version " +
                        std::to_string(WordAt(packet, 1)) + ", this side version " +
                        std::to_string(kVersion) +
                        " (the plug-in and its dialog program are of different builds)");
    Words words;
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = WordAt(packet, i);
    // Undoes Encode's cast: -1 travels as 0xffffffff and returns as -1.
    const auto number = [&](size_t i) { return static_cast<int32_t>(words[i]); };
    Message message;
    message.head = Head{static_cast<Kind>(words[2]),
                        number(3),
                        number(4),
                        number(5),
                        number(6),
                        number(7),
                        number(8),
                        number(9),
                        number(10),
                        number(11)};
    // A packet of just the head gives an empty text.
    message.text = packet.substr(kHeadBytes);
    return message;
}

bool Send(int fd, const Head& head, std::string_view text) {
    const std::string packet = Encode(head, text);
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a signal that could end the
        // host.
        sent = send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(packet.size());
}

std::optional<Message> Receive(int fd) {
    // One byte more than the largest packet, so that a longer one shows as too long.
    std::string packet(kLargestPacket + 1, '\0');
    ssize_t got;
    do {
        got = recv(fd, packet.data(), packet.size(), 0);
    } while (got < 0 && errno == EINTR);
    // An orderly close (0) and a receive error (-1) both come back as nothing.
    if (got <= 0) return std::nullopt;
    if (static_cast<size_t>(got) > kLargestPacket)
        throw WireError("a packet on the dialog's wire is longer than " +
                        std::to_string(kLargestPacket) + " bytes");
    // Drops the unused zero bytes, which Decode would otherwise take as text.
    packet.resize(static_cast<size_t>(got));
    return Decode(packet);
}

}  // namespace DialogWire
