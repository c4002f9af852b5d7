#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// Receives a text from a callee.
class IStringResult : public FUnknown
{
public:
    // {550798BC-8720-49DB-8492-0A153B50B7A8}
    static constexpr FUID iid{0x550798BC, 0x872049DB, 0x84920A15, 0x3B50B7A8};

    virtual void setText(const char8* text) = 0;

protected:
    ~IStringResult() = default;
};

// A text that travels through interfaces in either width.
class IString : public FUnknown
{
public:
    // {F99DB7A3-0FC1-4821-800B-0CF98E348EDF}
    static constexpr FUID iid{0xF99DB7A3, 0x0FC14821, 0x800B0CF9, 0x8E348EDF};

    virtual void setText8(const char8* text) = 0;
    virtual void setText16(const char16* text) = 0;
    virtual const char8* getText8() = 0;
    virtual const char16* getText16() = 0;
    // Adopts a block from malloc holding a terminated text of the given width.
    virtual void take(void* buffer, bool wide) = 0;
    virtual bool isWideString() const = 0;

protected:
    ~IString() = default;
};

} // namespace Quelmarsh
