#pragma once

#include "base/fobject.h"
#include "base/fstring.h"
#include "base/istring.h"

namespace Quelmarsh
{

// A framework string that travels through interfaces: the caller creates it,
// a callee fills or reads it through IString or IStringResult, and the caller
// reads the result through the String side. Starts empty and wide, count 1.
class StringObject : public FObject, public String, public IStringResult, public IString
{
public:
    StringObject() = default;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    QM_DECLARE_CLASS(StringObject, FObject)

    void setText8(const char8* text) override;
    void setText(const char8* text) override;
    void setText16(const char16* text) override;
    const char8* getText8() override;
    const char16* getText16() override;
    void take(void* buffer, bool wide) override;
    bool isWideString() const override;
};

} // namespace Quelmarsh
