/*
 * Checks the Base64 encoder, the decoder and the decoding table. Known pairs fix the padding on
 * output and the lenient reading of input, where characters outside the alphabet count as 0 and an
 * incomplete last group is dropped. The last test runs decoding on several threads at once over
 * shared input.
 */
#include <bcgfilter/util/base64.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace FilterSpace {
namespace {

std::string Encode(const std::vector<uint8_t>& bytes) {
    return base64(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Decodes text and returns the first `length` bytes.
std::vector<uint8_t> Decode(const std::string& text) {
    // The decoder allocates the array and hands it over, so it goes into an owner before the copy
    // is made. The length starts at -1 so that a decoder that failed to set it would not pass for
    // an empty result.
    uint8_t* data = nullptr;
    int32_t length = -1;
    base64(text, data, length);
    std::unique_ptr<uint8_t[]> owner(data);
    return std::vector<uint8_t>(data, data + length);
}

TEST(Base64Encode, PadsFinalGroupAndNeverReadsPastLength) {
    struct Case {
        std::vector<uint8_t> in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
        {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
        {{0x00, 0x00}, "AAA="},
    };
    for (const Case& c : cases) {
        // An exactly sized heap copy lets the sanitizer builds catch any read beyond length.
        auto copy = std::make_unique<uint8_t[]>(c.in.size());
        std::copy(c.in.begin(), c.in.end(), copy.get());
        EXPECT_EQ(base64(copy.get(), static_cast<int32_t>(c.in.size())), c.out) << c.out;
    }
    // A negative length counts as nothing to encode.
    const uint8_t byte = 'x';
    EXPECT_EQ(base64(&byte, -3), "");
}

TEST(Base64Decode, IsLenientAndCountsWholeGroups) {
    struct Case {
        std::string in;
        std::vector<uint8_t> out;
    };
    const std::vector<Case> cases = {
        {"QUJD", {0x41, 0x42, 0x43}},
        {"QQ==", {0x41, 0x00, 0x00}},    // padding counts as value 0
        {"QUJDRA", {0x41, 0x42, 0x43}},  // trailing characters ignored
        {"Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}},
        {"+/+/", {0xFB, 0xFF, 0xBF}},
        {"Q \nD", {0x40, 0x00, 0x03}},       // white space has value 0
        {"\xC3\xA9QA", {0x00, 0x04, 0x00}},  // so do bytes of 0x80 and above
        {"QU", {}},
        {"QUJ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.in), c.out) << c.in;
}

TEST(Base64Decode, AllocatesThreeQuartersOfTheText) {
    uint8_t* data = nullptr;
    int32_t length = 0;
    // Six characters give 6 * 3 / 4 = 4 bytes of room, but the last two form no whole group.
    base64("QUJDRA", data, length);
    std::unique_ptr<uint8_t[]> owner(data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 3);  // the array holds 4 bytes; only 3 of them are decoded

    for (const std::string text : {"", "Q"}) {
        // Three quarters of one character rounds down to 0, so nothing is allocated: the pointer
        // must still be the caller's own, while the length is set to 0.
        uint8_t sentinel = 0;
        uint8_t* untouched = &sentinel;
        int32_t len = 99;
        base64(text, untouched, len);
        EXPECT_EQ(untouched, &sentinel) << text;
        EXPECT_EQ(len, 0) << text;
    }
}

TEST(Base64Decode, TableHoldsOnlyTheAlphabet) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int c = 0; c < 256; ++c) {
        const size_t index = alphabet.find(static_cast<char>(c));
        const int expected = index == std::string::npos ? 0 : static_cast<int>(index);
        EXPECT_EQ(Base64Dec[c], expected) << c;
    }
}

TEST(Base64, RoundTripsEveryByteOnSeveralThreads) {
    // 768 bytes divide into whole groups of three, so the text has no padding and decodes to the
    // same length. As 7 is odd, each run of 256 steps of i * 7 yields every byte value once.
    std::vector<uint8_t> bytes(3 * 256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    const std::string text = Encode(bytes);
    std::vector<std::thread> threads;
    std::vector<int> matches(4, 0);
    for (int& match : matches) {
        // Each thread adds to its own element, and the vector has its full size before the first
        // thread starts, so the references stay valid. The counts are read only after the joins.
        threads.emplace_back([&text, &bytes, &match] {
            for (int i = 0; i < 50; ++i)
                match += Decode(text) == bytes;
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int match : matches)
        EXPECT_EQ(match, 50);
}

}  // namespace
}  // namespace FilterSpace
