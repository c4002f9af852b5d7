// How compression streams find their engines among the components.
#include "framework/streams/compression/fcompressionstream.h"

#include "framework/services/fcomponentregistry.h"

namespace Quelmarsh
{

// Gets compression engines out of a component registry, either the first one whose flags allow it
// as default or the one with a given class id. Both ways create an instance, cast it to the engine
// type and release the reference that creation gave, so an engine lives on only through a
// reference taken on it before that.
FCompressionEngine* FCompressionStream::defaultEngine()
{
    return defaultEngine(FComponentRegistry::instance());
}

FCompressionEngine* FCompressionStream::defaultEngine(FComponentRegistry* registry)
{
    if (!registry) return nullptr;
    const int32 count = registry->countComponents(FCompressionEngine::kCategory);
    for (int32 index = 0; index < count; ++index)
    {
        FUnknown* made = registry->createInstance(nullptr, FCompressionEngine::kCategory, index);
        auto* engine = castToObject<FCompressionEngine>(made);
        if (engine && (engine->getFlags() & FCompressionEngine::kMayBeDefault))
        {
            engine->addRef();
            made->release();
            return engine;
        }
        if (made) made->release();
    }
    return nullptr;
}

FCompressionStream::FCompressionStream(IBStream* inner, const FUID& engineClassId) : inner(inner)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    FUnknown* made =
        registry ? registry->createInstance(static_cast<FObject*>(this), engineClassId) : nullptr;
    // The member takes its reference here, before the creation reference goes; a component of
    // another type casts to null and is simply released.
    engine = castToObject<FCompressionEngine>(made);
    if (made) made->release();
}

} // namespace Quelmarsh
