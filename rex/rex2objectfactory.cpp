/*
 * Opens a loop from a stream, gives it the factory's current slice gap and moves it into the
 * object returned.
 */
#include "rex/rex2objectfactory.h"

#include "rex/rex2objectimpl.h"

#include <memory>
#include <new>

namespace Quelmarsh::Rex
{

FUnknown* REX2ObjectFactory::create(void*)
{
    auto* factory = new (std::nothrow) REX2ObjectFactory;
    return factory ? static_cast<IREX2ObjectFactory*>(factory) : nullptr;
}

IREX2Object* REX2ObjectFactory::createObject(IBStream* stream)
{
    std::unique_ptr<REX2Loop> loop(new (std::nothrow) REX2Loop);
    // When the stream does not open as a loop, the unique_ptr frees the REX2Loop and the caller
    // gets null.
    if (!loop || !loop->open(stream)) return nullptr;
    loop->setSliceGap(sliceGap);
    return new (std::nothrow) REX2ObjectImpl(std::move(loop));
}

tresult REX2ObjectFactory::setSliceGap(float seconds)
{
    sliceGap = seconds;
    return kResultOk;
}

} // namespace Quelmarsh::Rex
