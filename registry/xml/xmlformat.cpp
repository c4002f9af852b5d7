/*
 * Builds the registry's XML format by adding its own serializers and value types to the default
 * ones. Callers reach the singleton through an accessor that touches the model first, because the
 * model triggers the set-up.
 */
#include "registry/xml/xmlformat.h"

#include "registry/records/futuretypes.h"
#include "registry/records/model.h"
#include "registry/records/values.h"
#include "registry/stk/xml/futureserializer.h"
#include "registry/stk/xml/valueobjectserializer.h"
#include "registry/xml/encodedstringserializer.h"

namespace Quelmarsh::ServiceRegistry
{

const XML& XML::instance()
{
    Model::instance(); // sets the format up while it is made
    return Core::Singleton<XML>::instance();
}

void XML::registerSerializers()
{
    DefaultSerialization::registerSerializers();
    using ServiceQueryForm = STK::XML::ValueObjectSerializer<ServiceQuery, XML>;
    using ServiceInfoForm = STK::XML::ValueObjectSerializer<ServiceInfo, XML>;
    addPolicy<EncodedStringSerializer>();
    addPolicy<ServiceQueryForm>();
    addPolicy<ServiceInfoForm>();
    addPolicy<STK::XML::FutureSerializer<ServiceInfo, ServiceInfoForm>>();
    // The id for the lookup comes from registerType itself, so neither lookup can run ahead of
    // that call.
    addValueType(*RTK::TypeRepository::reflectedType(ServiceQuery::registerType()));
    addValueType(*RTK::TypeRepository::reflectedType(ServiceInfo::registerType()));
}

} // namespace Quelmarsh::ServiceRegistry
