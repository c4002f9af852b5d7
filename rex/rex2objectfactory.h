#pragma once

#include "rex/irex2object.h"
#include "rex/rex2loop.h"
#include "rex/ski.h"

namespace Quelmarsh::Rex
{

// The module's one class: opens loops and hands each its own copy of the slice gap.
class REX2ObjectFactory final
    : public SKI::ImplementsImpl<SKI::Detail::QueryInterfaceEnd<SKI::Detail::RefCounted>,
                                 SKI::Directly<IREX2ObjectFactory>, SKI::Indirectly<>>
{
public:
    // The create function of the class: a new factory as FUnknown; the context is not used.
    static FUnknown* create(void* context);

    IREX2Object* createObject(IBStream* stream) override;
    tresult setSliceGap(float seconds) override;

private:
    float sliceGap = REX2Loop::kDefaultSliceGap;
};

} // namespace Quelmarsh::Rex
