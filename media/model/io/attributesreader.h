#pragma once

#include "base/funknownimpl.h"
#include "cm/cmarray.h"
#include "media/model/iattributes.h"

namespace Quelmarsh::QmMedia
{
class IAttributeAccess;
}

namespace Quelmarsh::QmMedia::Raw
{

// A read-only view of an attribute set that shows every registered attribute's value
// as its raw text, so that filters, whose values are text, can test media whose
// values are not. An attribute the registry lacks reads as missing although the set
// contains it. Changes are refused. Every text handed out stays valid until the
// reader is released, and the reader grows by one text per successful read; one
// thread at a time.
class AttributesReader : public FUnknownImpl::ImplementsImpl<IAttributes>
{
public:
    // Holds a reference to the set; the registry is not counted and must outlive the reader.
    AttributesReader(IAttributeAccess* access, IAttributes* source);

    bool contains(const char8* id) override;
    tresult get(const char8* id, FVariant& value) override;
    tresult set(const char8* id, const FVariant& value, uint32 flags) override;
    tresult remove(const char8* id) override;
    int32 count() override;
    const char8* nameAt(int32 index) override;
    const char8* getAt(int32 index, uint32& flags, FVariant* value) override;
    tresult getFlags(const char8* id, uint32& flags) override;
    tresult setFlags(const char8* id, uint32 flags) override;

private:
    ~AttributesReader() override;

    IAttributes* source;
    IAttributeAccess* access;
    CmArray texts;
};

} // namespace Quelmarsh::QmMedia::Raw
