#pragma once

#include "base/ftypes.h"
#include "core/iofwd.h"
#include "core/stringview.h"

#include <atomic>
#include <memory>
#include <utility>

namespace Quelmarsh::Core
{

struct TypeInfo;
struct TypeDetails;
struct FieldEntry;

// Operations of a described type. A value pointer is the untyped address of a
// value of that type; every operation may be missing (null).
using CreateFunction = void* (*)();
using DestroyFunction = void (*)(void* value);
using CopyFunction = void (*)(const void* source, void* destination);
using MoveFunction = void (*)(void* source, void* destination);
using CompareFunction = bool (*)(const void* a, const void* b);
// Pointer to the base, interface or member part of the object at the argument.
using AccessorFunction = void* (*)(void* object);

// One base class or interface of a type.
struct BaseInfo
{
    const char* name = nullptr; // must outlive the registry (a literal or a name holder)
    AccessorFunction cast = nullptr;
};

// Field flags.
enum FieldFlags : uint8
{
    kFieldEmbedded = 1,  // its type's fields count as the owner's own, reached through it
    kFieldSkippable = 4, // left out of kind-2 tables and by writers asked to skip
    kFieldChildren = 8,  // holds child objects through its type's collection traits
    kFieldMarked = 16,   // the field that markedField answers
};

// One declared field; copied whole into its type.
struct FieldInfo
{
    const char* name = nullptr;     // must outlive the registry
    const char* typeName = nullptr; // must outlive the registry
    uint8 flags = 0;
    AccessorFunction address = nullptr;
    void (*setCopy)(void* object, const void* value) = nullptr;
    void (*setMove)(void* object, void* value) = nullptr;
    uint64 kindNumber = 0;
    uint64 offset = 0; // identifies the field inside its owner
};

// One link per argument of a call; the list ends at null.
struct ArgumentLink
{
    void* value = nullptr;
    const ArgumentLink* next = nullptr;
};

// One callable function of a type.
struct FunctionInfo
{
    const char* name = nullptr;
    const char* returnType = nullptr;
    const char* argumentTypes[3] = {};
    uint16 signature = 0; // low byte: number of arguments
    uint64 memberId = 0;  // unique within the type, never leaves the process
    void (*invoke)(void* object, void* result, const ArgumentLink* arguments) = nullptr;
};

// The registered type and address of an object held in a container.
struct ElementView
{
    const TypeInfo* type = nullptr;
    void* value = nullptr;
};

// Access to the child objects that a container field holds.
struct CollectionTraits
{
    // Called once per element with the address of a word holding the element's storage
    // address; answers true to go on.
    using ElementCallback = bool (*)(void* visitor, void* const* storage);

    char elementType[128] = {};
    char slotType[128] = {};
    uint64 reserved = 0;
    uint64 capacity = 0;
    uint64 (*count)(const void* container) = nullptr;
    bool (*apply)(void* container, void* visitor, ElementCallback callback) = nullptr;
    ElementView (*elementView)(void* storage) = nullptr;
    void (*add)(void* container, void* object) = nullptr;
    void (*assign)(void* container, const void* other) = nullptr;
    void (*setAt)(void* container, uint64 index, void* element) = nullptr;
    void (*takeAt)(void* container, uint64 index, void** element) = nullptr;
    void (*clear)(void* container) = nullptr;
    bool (*fits)(uint64 count) = nullptr;
};

struct TypeExtension
{
    uint8 value[16] = {};
    void* pointer = nullptr;
};

// What registering code fills and hands to TypeRegistry::registerType; the registry
// copies what it keeps.
struct TypeRegistration
{
    StringView name;
    uint64 size = 0;
    const char* relatedType = nullptr;
    AccessorFunction selfAccessor = nullptr;
    const BaseInfo* bases = nullptr;
    uint64 baseCount = 0;
    const BaseInfo* interfaces = nullptr;
    uint64 interfaceCount = 0;
    CreateFunction create = nullptr;
    DestroyFunction destroy = nullptr;
    CopyFunction copy = nullptr;
    MoveFunction move = nullptr;
    CompareFunction equals = nullptr;
    CompareFunction less = nullptr;
    const CollectionTraits* collectionTraits = nullptr;
    TypeExtension extension;
    const char* underlyingType = nullptr;
    const char* wireAlias = nullptr;
};

// The description of one type name. Without details it is a placeholder: the name is
// known, the type is not registered yet. Descriptions are owned by the registry and
// never move; the registry alone changes them.
struct TypeInfo
{
    TypeInfo() = default;
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;
    ~TypeInfo();

    const char* name = nullptr; // interned, zero-terminated
    uint64 size = 0;
    const char* relatedType = nullptr;
    AccessorFunction selfAccessor = nullptr;
    const BaseInfo* bases = nullptr;
    uint64 baseCount = 0;
    const BaseInfo* interfaces = nullptr;
    uint64 interfaceCount = 0;
    const FieldInfo* fields = nullptr;
    uint64 fieldCount = 0;
    const FunctionInfo* functions = nullptr;
    uint64 functionCount = 0;
    CreateFunction create = nullptr;
    DestroyFunction destroy = nullptr;
    CopyFunction copy = nullptr;
    MoveFunction move = nullptr;
    CompareFunction equals = nullptr;
    CompareFunction less = nullptr;
    const char* underlyingType = nullptr;
    std::unique_ptr<CollectionTraits> collectionTraits;
    std::unique_ptr<TypeExtension> extension;
    // Set once by registration; a base or interface may borrow a derived type's.
    std::atomic<void*> defaultInstance{nullptr};
    bool ownsDefault = false;
    std::atomic<BinaryIO*> binaryIO{nullptr};
    std::atomic<TextIO*> textIO{nullptr};
    std::atomic<TypeDetails*> details{nullptr}; // owned; published last by registration

    bool isRegistered() const { return details.load(std::memory_order_acquire) != nullptr; }

    bool isNamed(StringView other) const;
    // The name is the type's own, one of its bases' or one of its interfaces'.
    bool isA(StringView other) const;
    bool implements(StringView interfaceName) const;
    // The part of the value seen as the named type (itself, a base, an interface), or null.
    void* cast(StringView target, void* value) const;
    void* interfaceCast(StringView interfaceName, void* value) const;
    // The kind-1 field entry flagged kFieldMarked, or null.
    const FieldEntry* markedField() const;

    // Name parts; empty views for a placeholder.
    StringView fullName() const;
    StringView shortName() const;
    StringView namespaceName() const;
    StringView wireName() const;
    StringView qualifiedWireName() const;
};

// A small owning handle of a value by type name.
class NamedValue
{
public:
    NamedValue() = default;
    NamedValue(const char* typeName, void* value, DestroyFunction deleter)
        : typeNameText(typeName), held(value), deleter(deleter)
    {
    }
    NamedValue(NamedValue&& other) noexcept { swap(other); }
    NamedValue& operator=(NamedValue&& other) noexcept
    {
        NamedValue moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~NamedValue()
    {
        if (held && deleter) deleter(held);
    }

    const char* typeName() const { return typeNameText; }
    void* value() const { return held; }

private:
    void swap(NamedValue& other) noexcept
    {
        std::swap(typeNameText, other.typeNameText);
        std::swap(held, other.held);
        std::swap(deleter, other.deleter);
    }

    const char* typeNameText = nullptr;
    void* held = nullptr;
    DestroyFunction deleter = nullptr;
};

} // namespace Quelmarsh::Core
