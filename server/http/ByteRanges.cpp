/*
 * Reads a single "bytes=FIRST-LAST" or "bytes=-N" Range header against a file size and says
 * whether to send the whole file, a part, or report the range unsatisfiable. Any header it cannot
 * read, or one with several ranges, yields Whole. Tabs and spaces around the parts are ignored.
 */
#include "ByteRanges.h"

#include <charconv>
#include <optional>

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> number(std::string_view text)
{
    // At most 19 digits always fits in 64 bits. from_chars for an unsigned type takes no sign, so
    // "-5" or "+5" is refused.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

ByteRanges ByteRanges::parse(std::string_view header, std::uint64_t size)
{
    ByteRanges whole;
    header = trimmed(header);
    constexpr std::string_view unit = "bytes=";
    if (header.size() <= unit.size() || header.substr(0, unit.size()) != unit)
        return whole;
    const std::string_view spec = trimmed(header.substr(unit.size()));
    // A comma means several ranges, which are answered with the whole file.
    if (spec.find(',') != std::string_view::npos)
        return whole;
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const std::string_view before = trimmed(spec.substr(0, dash));
    const std::string_view after = trimmed(spec.substr(dash + 1));
    ByteRanges range;
    range.answer = Answer::Partial;
    if (before.empty()) {
        // The last N bytes.
        const auto suffix = number(after);
        if (!suffix)
            return whole;
        // For example, with a size of 1000, "bytes=-500" gives first 500 and length 500, and
        // "bytes=-2000" gives first 0 and length 1000. "bytes=-0", or any suffix on an empty file,
        // is unsatisfiable.
        if (*suffix == 0 || size == 0) {
            range.answer = Answer::Unsatisfiable;
            return range;
        }
        range.length = std::min(*suffix, size);
        range.first = size - range.length;
        return range;
    }
    const auto first = number(before);
    // An open end such as "bytes=100-" is read as the largest value and then cut at the file's
    // end.
    const auto last = after.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(after);
    if (!first || !last || *last < *first)
        return whole;
    if (*first >= size) {
        range.answer = Answer::Unsatisfiable;
        return range;
    }
    range.first = *first;
    // With a size of 1000, "bytes=100-" gives min(max, 999) - 100 + 1 = 900 bytes, and "bytes=0-0"
    // gives 1 byte.
    range.length = std::min(*last, size - 1) - *first + 1;
    return range;
}
