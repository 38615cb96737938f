#pragma once

#include <cstdint>
#include <string_view>

// What a Range header asks of a file of `size` bytes. One satisfiable range is served as it is
// (cut at the end of the file); several ranges get the whole file, because a multipart reply
// built from them can be many times the file's size; a header that cannot be read is ignored.
struct ByteRanges
{
    enum class Answer { Whole, Partial, Unsatisfiable };
    Answer answer = Answer::Whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;

    static ByteRanges parse(std::string_view header, std::uint64_t size);
};
