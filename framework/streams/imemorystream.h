#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// Marks a byte stream that keeps its content in memory: asking an IBStream for it
// tells whether the stream is a memory stream. It adds no operations. The same id
// creates a new empty memory stream through the class factory.
class IMemoryStream : public FUnknown
{
public:
    static constexpr FUID iid{0x0E7533ED, 0x80DA4E2B, 0x9DC36529, 0xC304A5DF};

protected:
    ~IMemoryStream() = default;
};

} // namespace Quelmarsh
