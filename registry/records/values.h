#pragma once

#include "core/string.h"
#include "ipc/reflection/reflectedtype.h"
#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::ServiceRegistry
{

// Bytes whose text form in the registry's files is their Base64 encoding.
struct EncodedString
{
    Core::String bytes;
    bool operator==(const EncodedString&) const = default;
};

// A client's question for a service (reflected "service-query"). Equal when all five
// fields are.
class ServiceQuery
{
public:
    ServiceQuery() = default;
    ServiceQuery(const ServiceQuery&) = default;
    ServiceQuery& operator=(const ServiceQuery&) = default;
    virtual ~ServiceQuery() = default;

    virtual RTK::TypeId reflectedTypeId() const { return registerType(); }
    static RTK::TypeId registerType();
    static void describe(RTK::ReflectedType& type);

    bool operator==(const ServiceQuery& other) const;

    Core::String name;
    Core::String version;
    Core::String clientProcessId;
    Core::String clientName;
    Core::String clientExecutablePath;
};

// The answer: the address under which the client reaches the service (reflected
// "service-info"). Equal when the urls are.
class ServiceInfo
{
public:
    ServiceInfo() = default;
    ServiceInfo(const ServiceInfo&) = default;
    ServiceInfo& operator=(const ServiceInfo&) = default;
    virtual ~ServiceInfo() = default;

    virtual RTK::TypeId reflectedTypeId() const { return registerType(); }
    static RTK::TypeId registerType();
    static void describe(RTK::ReflectedType& type);

    bool operator==(const ServiceInfo& other) const { return url == other.url; }

    EncodedString url;
};

} // namespace Quelmarsh::ServiceRegistry
