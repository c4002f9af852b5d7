/*
 * Holds one reference on the target from construction to destruction; target must not be null.
 */
#include "framework/streams/filearchive/progressproxyhook.h"

namespace Quelmarsh
{

ProgressProxyHook::ProgressProxyHook(ProgressHook* target) : target(target)
{
    target->addRef();
}

ProgressProxyHook::~ProgressProxyHook()
{
    target->release();
}

} // namespace Quelmarsh
