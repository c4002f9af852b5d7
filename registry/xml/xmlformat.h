#pragma once

#include "registry/records/object.h"
#include "registry/stk/xml/defaultserialization.h"

namespace Quelmarsh::ServiceRegistry
{

// The XML format of the registry's two documents: the built-in forms, then encoded
// strings, the two value objects and futures of a service info. Made once per process
// by the registry's model, over its object creator and types.
class XML final : public STK::XML::DefaultSerialization<Object>
{
public:
    // The format, with the model set up first.
    static const XML& instance();

    void registerSerializers() override;

private:
    friend class Core::Singleton<XML>;
    XML() = default;
};

} // namespace Quelmarsh::ServiceRegistry
