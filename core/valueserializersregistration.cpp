/*
 * Creates one stateless serializer per type and form and hands it to the IO registry under the
 * type's name. registerDefaultSerializers runs three groups, plain values, default types and
 * lists, once with a text policy and once with a binary one. With 12, 6 and 11 types that makes 58
 * serializers. All of them pass through install, which picks the text or the binary side of the
 * registry from the policy's input type.
 */
#include "base/fuid.h"
#include "core/anyprop.h"
#include "core/ioregistry.h"
#include "core/listserializers.h"
#include "core/path.h"
#include "core/structures/binarydata.h"
#include "core/typeregistry.h"
#include "core/uri.h"
#include "core/valueserializers.h"

namespace Quelmarsh::Core
{
namespace
{

// Attaches a new serializer to the named type and puts it into the registry entry,
// deleting the one it replaces.
template <class T, class Policy>
void install(IORegistry& registry, StringView name)
{
    // The registry takes over the object; nothing here deletes it.
    auto* io = new RSerializer<T, Policy>();
    // The choice has to be made at compile time: text and binary serializers have different base
    // classes, so with a plain if both calls would have to compile for every policy.
    if constexpr (std::is_same_v<typename Policy::Input, BinaryCoder>)
        IORegistry::setDataIO(registry, name, io);
    else
        IORegistry::setTextIO(registry, name, io);
}

// The names are lookup keys: attachedBinaryIO finds a serializer by the name in the TypeInfo, so
// each must match its type's registered name exactly.
template <class Policy>
void installValues(IORegistry& registry)
{
    install<bool, Policy>(registry, "bool");
    install<uint8, Policy>(registry, "uint8");
    install<uint16, Policy>(registry, "uint16");
    install<uint32, Policy>(registry, "uint32");
    install<uint64, Policy>(registry, "uint64");
    install<int8, Policy>(registry, "int8");
    install<int16, Policy>(registry, "int16");
    install<int32, Policy>(registry, "int32");
    install<int64, Policy>(registry, "int64");
    install<float, Policy>(registry, "float");
    install<double, Policy>(registry, "double");
    install<String, Policy>(registry, "Core::String");
}

template <class Policy>
void installDefaults(IORegistry& registry)
{
    install<FUID, Policy>(registry, "FUID");
    install<Path, Policy>(registry, "Core::Path");
    install<URI, Policy>(registry, "Core::URI");
    install<AnyProp, Policy>(registry, "Core::AnyProp");
    install<AnyProps, Policy>(registry, "Core::AnyProps");
    install<Structures::BinaryData, Policy>(registry, "Structures::BinaryData");
}

template <class Policy>
void installLists(IORegistry& registry)
{
    using namespace Structures;
    install<StringList, Policy>(registry, "Structures::StringList");
    install<Int8List, Policy>(registry, "Structures::Int8List");
    install<UInt8List, Policy>(registry, "Structures::UInt8List");
    install<Int16List, Policy>(registry, "Structures::Int16List");
    install<UInt16List, Policy>(registry, "Structures::UInt16List");
    install<Int32List, Policy>(registry, "Structures::Int32List");
    install<UInt32List, Policy>(registry, "Structures::UInt32List");
    install<Int64List, Policy>(registry, "Structures::Int64List");
    install<UInt64List, Policy>(registry, "Structures::UInt64List");
    install<FloatList, Policy>(registry, "Structures::FloatList");
    install<DoubleList, Policy>(registry, "Structures::DoubleList");
}

} // namespace

// No name occurs twice for the same form, so the order of the calls is free. A second run would
// replace every entry and delete the serializers that earlier callers may still point to.
void registerDefaultSerializers(IORegistry& registry)
{
    installValues<Serializer::Text>(registry);
    installValues<Serializer::Data>(registry);
    installDefaults<DefaultSerializers::Text>(registry);
    installDefaults<DefaultSerializers::Data>(registry);
    installLists<DefaultSerializers::ListData>(registry);
    installLists<DefaultSerializers::ListText>(registry);
}

} // namespace Quelmarsh::Core
