#pragma once

#include "framework/streams/fmemorystream.h"

#include <string>

namespace Quelmarsh::QmMedia::Testing
{

// A document's bytes as a stream that reads them from memory.
class DocumentStream
{
public:
    explicit DocumentStream(std::string text)
        : bytes(std::move(text)), stream(new FMemoryStream(bytes.data(), int64(bytes.size())))
    {
    }
    ~DocumentStream() { stream->release(); }
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    IBStream* get() { return stream; }

private:
    std::string bytes;
    FMemoryStream* stream;
};

// The 8-bit text of a framework string as stored, without conversion.
inline std::string storedText8(const String& text)
{
    String copy(text);
    return copy.isEmpty() ? std::string() : std::string(copy.text8());
}

} // namespace Quelmarsh::QmMedia::Testing
