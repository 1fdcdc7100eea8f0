// Character streams of UTF-16 code units for the XML text form of settings trees, with
// adapters for UTF-8 byte streams (files) and for in-memory text.
//
// Shared rules: the line end that WriteLine adds is "\n". Errors of an underlying byte stream
// are its own business: set its exceptions(std::ios::badbit) to have them reach the caller.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace FilterSpace {

// Reads with one code unit of look-ahead.
class TextReader {
public:
    static constexpr int32_t kEnd = -1;  // what Peek and Read give once the stream has ended

    virtual ~TextReader() = default;
    // The next code unit without consuming it, or kEnd when the stream has ended.
    virtual int32_t Peek() = 0;
    // The next code unit, consumed, or kEnd when the stream has ended.
    virtual int32_t Read() = 0;
};

// Writes code units.
class TextWriter {
public:
    virtual ~TextWriter() = default;
    // text as it is.
    virtual void Write(std::u16string_view text) = 0;
    // text followed by the line end.
    virtual void WriteLine(std::u16string_view text) = 0;
};

// Decodes UTF-8 bytes (for example a std::ifstream opened in binary mode). A leading byte
// order mark is skipped; characters outside the Basic Multilingual Plane become surrogate
// pairs. Each maximal ill-formed byte sequence (stray or missing continuation bytes, overlong
// forms, surrogates, values above U+10FFFF) reads as one U+FFFD.
class Utf8Reader : public TextReader {
public:
    // Reads from bytes, which must outlive the reader.
    explicit Utf8Reader(std::istream& bytes);
    int32_t Peek() override;
    int32_t Read() override;

private:
    // Decodes the next character into pending_ when pending_ is used up.
    bool Fill();
    char32_t DecodeCharacter(uint8_t lead);
    // Consumes the next byte when it is a continuation byte within [low, high].
    bool TakeContinuation(uint8_t low, uint8_t high, char32_t& code_point);

    std::istream& bytes_;
    bool at_start_ = true;
    char16_t pending_[2] = {};
    int pending_size_ = 0;
    int pending_pos_ = 0;
};

// Encodes as UTF-8 without a byte order mark. Each call encodes its text on its own, so a
// surrogate pair split over two calls, like any lone surrogate, is written as U+FFFD.
class Utf8Writer : public TextWriter {
public:
    // Writes to bytes, which must outlive the writer.
    explicit Utf8Writer(std::ostream& bytes) : bytes_(bytes) {}
    void Write(std::u16string_view text) override;
    void WriteLine(std::u16string_view text) override;

private:
    std::ostream& bytes_;
};

// Reads an in-memory text.
class StringReader : public TextReader {
public:
    // Reads text from its first code unit.
    explicit StringReader(std::u16string text) : text_(std::move(text)) {}
    int32_t Peek() override;
    int32_t Read() override;

private:
    std::u16string text_;
    size_t pos_ = 0;
};

// Collects what is written in memory.
class StringWriter : public TextWriter {
public:
    void Write(std::u16string_view text) override { text_ += text; }
    void WriteLine(std::u16string_view text) override;
    // Everything written so far.
    const std::u16string& Text() const { return text_; }

private:
    std::u16string text_;
};

}  // namespace FilterSpace
