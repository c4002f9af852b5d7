/*
 * Pairs each proxy's construction with its destruction, so that the owner's count and references
 * stay balanced.
 */
#include "framework/streams/fpluginstreamproxy.h"

namespace Quelmarsh
{

FPluginStreamProxy::FPluginStreamProxy(IBStream* stream, IPluginStreamOwner* owner)
    : IStreamProxy(stream), owner(owner)
{
    owner->addRef();
    owner->openStreamCount().fetch_add(1);
}

// Going through the public constructor makes a clone count itself and take its own references.
FPluginStreamProxy::FPluginStreamProxy(const FPluginStreamProxy& other)
    : FPluginStreamProxy(other.stream, other.owner)
{
    setByteOrder(other.getByteOrder());
}

FPluginStreamProxy::~FPluginStreamProxy()
{
    // Counted down first, because the release may end the owner.
    owner->openStreamCount().fetch_sub(1);
    owner->release();
}

FPluginStreamProxy* FPluginStreamProxy::clone() const
{
    return new FPluginStreamProxy(*this);
}

} // namespace Quelmarsh
