/*
 * Describes the query and the answer of the registry's calls for reflection, and defines when two
 * queries are equal. Both are registered as values, with a value creator besides the describer,
 * where the record classes pass a describer alone.
 */
#include "registry/records/values.h"

#include "ipc/reflection/anyvalue.h"
#include "ipc/reflection/reflector.h"
#include "registry/records/describer.h"

namespace Quelmarsh::ServiceRegistry
{

RTK::TypeId ServiceQuery::registerType()
{
    return RTK::registerReflectedClass<ServiceQuery, SelfDescriber<ServiceQuery>>(
        std::make_unique<RTK::ValueCreator<ServiceQuery>>());
}

void ServiceQuery::describe(RTK::ReflectedType& type)
{
    type.setName("service-query");
    RTK::declareField(type, "name", &ServiceQuery::name);
    RTK::declareField(type, "version", &ServiceQuery::version);
    RTK::declareField(type, "client-process-id", &ServiceQuery::clientProcessId);
    RTK::declareField(type, "client-name", &ServiceQuery::clientName);
    RTK::declareField(type, "client-executable-path", &ServiceQuery::clientExecutablePath);
}

// The client's fields count as much as the service's, so two processes asking for the same name
// and version have different queries. Versions are compared as strings: "1.0" and "1.00" differ.
bool ServiceQuery::operator==(const ServiceQuery& other) const
{
    return name == other.name && version == other.version && clientProcessId == other.clientProcessId &&
           clientName == other.clientName && clientExecutablePath == other.clientExecutablePath;
}

RTK::TypeId ServiceInfo::registerType()
{
    return RTK::registerReflectedClass<ServiceInfo, SelfDescriber<ServiceInfo>>(
        std::make_unique<RTK::ValueCreator<ServiceInfo>>());
}

void ServiceInfo::describe(RTK::ReflectedType& type)
{
    type.setName("service-info");
    // The field's type is EncodedString, unlike the plain string url of ServiceRecord, so a
    // serializer lookup by type id keeps the two forms apart.
    RTK::declareField(type, "url", &ServiceInfo::url);
}

} // namespace Quelmarsh::ServiceRegistry
