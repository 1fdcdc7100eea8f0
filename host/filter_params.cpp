/*
 * Turns the text of a numeric setting into an int32_t within a caller's bounds, or into a one-line
 * message saying why it cannot be used.
 */
#include <bcgfilter/host/filter_params.h>

#include <bcgfilter/settings/number_text.h>
#include <bcgfilter/settings/utf8.h>

namespace bcg {

namespace {

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    // Blank text has to leave here, since substr would throw on a start of npos.
    if (first == std::string_view::npos) return {};
    // For " 42\n" first is 1 and the last kept index 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string OutOfRange(std::string_view number, int32_t min, int32_t max) {
    return std::string(number) + " is out of range (" + std::to_string(min) + " to " +
           std::to_string(max) + ")";
}

}  // namespace

// value is written only on success; on a problem it keeps what the caller had in it.
std::optional<std::string> RangeProblem(std::string_view text, int32_t min, int32_t max,
                                        int32_t& value) {
    int32_t number = 0;
    switch (FilterSpace::ParseInt32(FilterSpace::FromUtf8(text), number)) {
        case FilterSpace::NumberParse::malformed:
            return "\"" + std::string(text) + "\" is not a whole number from " +
                   std::to_string(min) + " to " + std::to_string(max);
        case FilterSpace::NumberParse::out_of_range:
            // No int32_t holds this number, so the message quotes the digits as typed, without the
            // surrounding blanks.
            return OutOfRange(Trimmed(text), min, max);
        case FilterSpace::NumberParse::ok:
            break;
    }
    // Both bounds are allowed: with -127 to 127, 127 passes and 128 is reported.
    if (number < min || number > max) return OutOfRange(std::to_string(number), min, max);
    value = number;
    return std::nullopt;
}

}  // namespace bcg
