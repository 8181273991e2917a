#pragma once
// Helpers of the sound engine's tests: a decoder cursor over bytes in memory
// or over a file, and reading a cursor out.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qan/QanDecoder.h"
#include "qan/QanStream.h"

namespace qantest {

// Stream, reader, decoder and cursor, torn down in the engine's order.
class CursorOver {
public:
    // Memory stream holding a copy of bytes.
    CursorOver(const std::vector<std::uint8_t>& bytes, QanDecoderFactory factory, const void* argument = nullptr)
    {
        QanMemoryDescriptor descriptor{const_cast<std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()),
                                       1, 0};
        Build(QanCreateMemoryStream(&descriptor), factory, argument);
    }
    // File stream through the engine file system.
    CursorOver(const std::string& path, QanDecoderFactory factory, const void* argument = nullptr)
    {
        Build(QanCreateFileStream(path.c_str()), factory, argument);
    }
    ~CursorOver()
    {
        if (cursor)
            decoder->DestroyCursor(cursor);
        delete decoder;
        if (reader)
            stream->DestroyReader(reader);
        delete stream;
    }
    CursorOver(const CursorOver&) = delete;
    CursorOver& operator=(const CursorOver&) = delete;

    QanCursor* operator->() const { return cursor; }

    QanStream* stream = nullptr;
    QanStreamReader* reader = nullptr;
    QanDecoder* decoder = nullptr;
    QanCursor* cursor = nullptr;

private:
    void Build(QanStream* s, QanDecoderFactory factory, const void* argument)
    {
        stream = s;
        reader = stream->CreateReader();
        decoder = factory(argument);
        cursor = decoder->CreateCursor(reader);
    }
};

// Reads in slices of chunkBytes until a read gives nothing or limit bytes
// have come.
inline std::vector<std::uint8_t> ReadAll(QanCursor* cursor, std::int32_t chunkBytes, std::size_t limit = 1u << 26)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> slice(static_cast<std::size_t>(chunkBytes));
    while (out.size() < limit) {
        const std::int32_t n = cursor->Read(slice.data(), chunkBytes);
        if (n <= 0)
            break;
        out.insert(out.end(), slice.begin(), slice.begin() + n);
    }
    return out;
}

inline std::vector<std::int16_t> AsSamples(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::int16_t> out(bytes.size() / 2);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// A file of a sound fuzz target's seed corpus (damaged inputs found by
// fuzzing are kept there).
inline std::string CorpusFile(const std::string& target, const std::string& name)
{
    return std::string(DRIVON_FUZZ_CORPUS_DIR) + "/" + target + "/" + name;
}

inline std::vector<std::int16_t> ReadSamples(QanCursor* cursor, std::int32_t chunkBytes, std::size_t limit = 1u << 26)
{
    return AsSamples(ReadAll(cursor, chunkBytes, limit));
}

} // namespace qantest
