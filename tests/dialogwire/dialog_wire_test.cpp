// The wire's packets as bytes: what a head encodes to, that every field comes back, and that a
// packet of another magic, version or size is refused with the reason.
#include <bcgfilter/dialogwire/dialog_wire.h>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace DialogWire {
namespace {

using namespace std::string_literals;

// The words of a head, each little-endian, as another build or language writes them.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string bytes;
    // Shifting takes the low byte first on a host of either byte order, so 0x44474342 becomes 42
    // 43 47 44, which reads "BCGD".
    for (const uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(word >> shift & 0xff));
    return bytes;
}

// Each field has a different value, so two fields swapped in encoding would show; the negative
// ones check that the sign survives the unsigned words.
const Head kFull{Kind::applied, 640, 480, 3, 24, 1, -255, 127, -100, 511};

TEST(DialogWire, AHeadIsMagicVersionKindAndItsNumbersAsLittleEndianWords) {
    // Spelled out by hand, not through Encode, so the layout is pinned: 12 words of 4 bytes make
    // the 48-byte head, and the text follows with no length or terminator.
    const std::string expected =
        Words({0x44474342, 1, 4, 640, 480, 3, 24, 1, static_cast<uint32_t>(-255), 127,
               static_cast<uint32_t>(-100), 511}) +
        "text";
    EXPECT_EQ(Encode(kFull, "text"), expected);
    EXPECT_EQ(expected.substr(0, 4), "BCGD");
    EXPECT_EQ(expected.size(), kHeadBytes + 4);
}

TEST(DialogWire, EveryFieldAndTheTextComeBack) {
    // The cases take in the int32 limits, an empty text and zero bytes inside a text. The s suffix
    // matters: it keeps all 7 characters of the last text, where a plain literal would end at its
    // leading zero.
    const std::pair<Head, std::string> cases[] = {
        {kFull, "Brightness=3\nÄ\n"},
        {Head{Kind::message_box}, ""},
        {Head{Kind::failed, INT32_MIN, INT32_MAX, -1, 0, 0, INT32_MIN, 0, 0, -1}, "why"},
        {Head{Kind::shown}, "\0inner\0"s},
    };
    for (const auto& [head, text] : cases) {
        SCOPED_TRACE(text);
        const Message message = Decode(Encode(head, text));
        EXPECT_EQ(message.head, head);
        EXPECT_EQ(message.text, text);
    }
}

TEST(DialogWire, APacketOfAnotherMagicVersionOrSizeIsRefusedWithTheReason) {
    const std::string good = Encode(kFull, "text");
    // Each packet passes the checks before the one it is meant to fail: the 12 words starting with
    // 4 fill a whole 48-byte head, so the magic number is what refuses them. 0x42434744 is the
    // magic with its bytes reversed, and the last case replaces only bytes 4 to 7, the version.
    const std::pair<std::string, std::string> cases[] = {
        {"", "a packet of 0 bytes on the dialog's wire is shorter than its head (48)"},
        {good.substr(0, kHeadBytes - 1),
         "a packet of 47 bytes on the dialog's wire is shorter than its head (48)"},
        // the raw head of an earlier build, which began with the kind
        {Words({4, 640, 480, 3, 24, 1, 0, 0, 0, 511, 0, 0}),
         "a packet on the dialog's wire starts with 0x00000004, not its magic number 0x44474342"},
        {Words({0x42434744}) + good.substr(4),
         "a packet on the dialog's wire starts with 0x42434744, not its magic number 0x44474342"},
        {good.substr(0, 4) + Words({2}) + good.substr(8),
         "the other side of the dialog's wire speaks version 2, this side version 1 (the plug-in "
         "and its dialog program are of different builds)"},
    };
    for (const auto& [packet, why] : cases) {
        SCOPED_TRACE(why);
        try {
            Decode(packet);
            ADD_FAILURE() << "the packet was taken";
        } catch (const WireError& e) {
            EXPECT_EQ(e.what(), why);
        }
    }
}

class DialogWireSocket : public ::testing::Test {
protected:
    void SetUp() override {
        // SOCK_SEQPACKET keeps packet boundaries, which a stream socket would not.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0);
    }
    void TearDown() override {
        for (const int fd : fds_)
            if (fd >= 0) close(fd);
    }
    void CloseSender() {
        close(fds_[0]);
        // Marks the descriptor as closed, so TearDown doesn't close a number that may since belong
        // to something else.
        fds_[0] = -1;
    }
    int sender() const { return fds_[0]; }
    int receiver() const { return fds_[1]; }

private:
    int fds_[2] = {-1, -1};
};

TEST_F(DialogWireSocket, SentMessagesArriveOnePacketEachLongTextsCut) {
    // The text alone fills the largest packet, so with its head it is 48 bytes too long; 65536 -
    // 48 = 65488 characters arrive, and Send still returns true.
    const std::string long_text(kLargestPacket, 'x');
    ASSERT_TRUE(Send(sender(), kFull, "first"));
    ASSERT_TRUE(Send(sender(), Head{Kind::message_box}, long_text));
    const std::optional<Message> first = Receive(receiver());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->head, kFull);
    EXPECT_EQ(first->text, "first");
    const std::optional<Message> second = Receive(receiver());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, long_text.substr(0, kLargestPacket - kHeadBytes));
    CloseSender();
    EXPECT_FALSE(Receive(receiver())) << "a closed socket ends the conversation";
    // The peer is closed by now, so this must come back as false and not as a SIGPIPE that ends
    // the test process.
    EXPECT_FALSE(Send(receiver(), kFull)) << "nobody is there to read it";
}

TEST_F(DialogWireSocket, AReceivedPacketThatIsNotOfTheWireIsRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"short", "a packet of 5 bytes on the dialog's wire is shorter than its head (48)"},
        {Encode(kFull) + std::string(kLargestPacket, 'x'),
         "a packet on the dialog's wire is longer than 65536 bytes"},
    };
    for (const auto& [packet, why] : cases) {
        SCOPED_TRACE(why);
        // The plain socket call is needed here because Send would add a head and cut the text to
        // fit.
        ASSERT_EQ(send(sender(), packet.data(), packet.size(), 0),
                  static_cast<ssize_t>(packet.size()));
        EXPECT_THROW(
            {
                try {
                    Receive(receiver());
                } catch (const WireError& e) {
                    EXPECT_EQ(e.what(), why);
                    // Rethrown so that EXPECT_THROW sees the type after the wording is checked.
                    throw;
                }
            },
            WireError);
    }
}

}  // namespace
}  // namespace DialogWire
