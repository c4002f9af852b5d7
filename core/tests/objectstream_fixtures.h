/*
 * Supplies small structs, their registration, and helpers that turn objects into bytes and back.
 * fieldOf and SlotTraits build the functions that reach a struct's fields and child slots from
 * untyped pointers, and registerFixtureTypes hands them to the registry. writeObjects and
 * readObjects register first, then run a writer or a reader over a stream in memory, with Owned
 * freeing what the reader gives out. readHostileInput joins both to check that whatever was read
 * survives another round trip.
 */
#pragma once

// Registered types for the object stream tests, the benchmark and the fuzz target.
// They live in the namespace "Fx" and register once, in a fixed order.

#include "core/any.h"
#include "core/memorystream.h"
#include "core/objectreader.h"
#include "core/objectwriter.h"
#include "core/structures/lists.h"
#include "core/typeregistry.h"
#include "core/valueoperations.h"
#include "framework/streams/ibstream.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::Core::Fixtures
{

using Bytes = std::vector<uint8>;

// Several built-in field types; `trim` is skippable.
struct Gadget
{
    int32 id = 0;
    String name;
    double gain = 0;
    float level = 0;
    bool on = false;
    int16 trim = 0;
    Structures::FloatList curve;
    bool operator==(const Gadget&) const = default;
};

// A child type with one field; it travels under the wire alias "leaf".
struct Leaf
{
    // The default argument makes Leaf() valid, while explicit keeps a bare number from turning
    // into a Leaf.
    explicit Leaf(int32 value = 0) : value(value) {}
    int32 value;
    bool operator==(const Leaf&) const = default;
};

// A child type without fields.
struct Twig
{
    bool operator==(const Twig&) const = default;
};

// A child slot holding at most one object.
template <class T>
struct Single
{
    Single() = default;
    // Copies the object and not the pointer, so two slots never own the same one. Declaring the
    // copy operations leaves no implicit move, so moving a Single copies it too.
    Single(const Single& other) : held(other.held ? std::make_unique<T>(*other.held) : nullptr) {}
    Single& operator=(const Single& other)
    {
        // The new object is made before the old one is freed, so assigning a slot to itself keeps
        // its value.
        held = other.held ? std::make_unique<T>(*other.held) : nullptr;
        return *this;
    }
    std::unique_ptr<T> held;
    bool operator==(const Single& other) const
    {
        // Two empty slots are equal, and an empty one differs from a full one; the objects are
        // compared only when both exist.
        return bool(held) == bool(other.held) && (!held || *held == *other.held);
    }
};

// A child slot holding any number of objects, in order.
template <class T>
struct List
{
    List() = default;
    List(const List& other) { *this = other; }
    List& operator=(const List& other)
    {
        // The copies are gathered aside, so self-assignment works and a copy that throws leaves
        // items as they were. Entries must not be null, since each is dereferenced here and in the
        // comparison.
        std::vector<std::unique_ptr<T>> copies;
        for (const auto& item : other.items)
            copies.push_back(std::make_unique<T>(*item));
        items = std::move(copies);
        return *this;
    }
    std::vector<std::unique_ptr<T>> items;
    bool operator==(const List& other) const
    {
        if (items.size() != other.items.size()) return false;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!(*items[i] == *other.items[i])) return false;
        return true;
    }
};

// A plain field, then a single slot of Leaf before a list slot of Leaf.
struct Holder
{
    String label;
    Single<Leaf> single;
    List<Leaf> leaves;
    bool operator==(const Holder&) const = default;
};

// A single slot of Leaf before a list slot of Twig.
struct Mixed
{
    Single<Leaf> leaf;
    List<Twig> twigs;
    bool operator==(const Mixed&) const = default;
};

// Nests itself: for trees and depth.
struct Node
{
    int32 value = 0;
    // Copying, comparing and destroying a Node recurse through this list, as deep as the tree
    // goes.
    List<Node> children;
    bool operator==(const Node&) const = default;
};

// Lists whose defaults hold one zero each.
struct Curve
{
    Structures::FloatList points{0.0f};
    Structures::DoubleList weights{0.0};
    bool operator==(const Curve&) const = default;
};

// Registered without create or destroy, so it has no default instance.
struct Loose
{
    int32 a = 0;
    bool b = false;
};

template <class M>
struct MemberOf;
// Takes the owner out of a member pointer type: int32 Leaf::* gives Leaf. The general template has
// no definition, so anything other than a member pointer fails to compile.
template <class Owner, class Value>
struct MemberOf<Value Owner::*>
{
    using OwnerType = Owner;
};

template <auto Member>
FieldInfo fieldOf(const char* name, const char* typeName, uint8 flags = 0)
{
    using Owner = typename MemberOf<decltype(Member)>::OwnerType;
    FieldInfo field;
    field.name = name;
    field.typeName = typeName;
    field.flags = flags;
    field.kindNumber = (flags & kFieldChildren) ? 3 : 0;
    // Member is a template argument, so the lambda captures nothing and each field gets a function
    // of its own. For &Leaf::value it turns the address of a Leaf into that of its value; the
    // object must really be an Owner.
    field.address = [](void* object) -> void* { return &(static_cast<Owner*>(object)->*Member); };
    return field;
}

// Collection traits of Single<T> and List<T>; the element type is registered as `elementName`.
template <class T>
struct SlotTraits
{
    // There is one name for each T, shared by single and list, so both must be given the same
    // element, as Leaf is. Only the pointer is kept, which calls for a string that lasts, such as
    // a literal.
    static inline const char* elementName = nullptr;

    // The storage is the address of the unique_ptr, not of the object in it. The type is looked up
    // at each call, so a slot can be registered before its element, as Fx::NodeList is before
    // Fx::Node.
    static ElementView view(void* storage)
    {
        return {TypeRegistry::instance().lookup(elementName),
                static_cast<std::unique_ptr<T>*>(storage)->get()};
    }

    static CollectionTraits single(const char* element, const char* slot)
    {
        CollectionTraits traits = common(element, slot);
        traits.capacity = 1;
        traits.count = [](const void* c) -> uint64 { return static_cast<const Single<T>*>(c)->held ? 1 : 0; };
        traits.apply = [](void* c, void* visitor, CollectionTraits::ElementCallback callback)
        {
            auto& held = static_cast<Single<T>*>(c)->held;
            // The callback gets the address of this local, which in turn holds the address of the
            // unique_ptr.
            void* storage = &held;
            // An empty slot counts as fully visited: the result is true and the callback is not
            // called.
            return !held || callback(visitor, &storage);
        };
        // Takes ownership of the object, which must have been made as a T. The capacity is not
        // checked here: adding to a full slot frees the object it held.
        traits.add = [](void* c, void* object)
        { static_cast<Single<T>*>(c)->held.reset(static_cast<T*>(object)); };
        return traits;
    }

    static CollectionTraits list(const char* element, const char* slot)
    {
        CollectionTraits traits = common(element, slot);
        traits.capacity = ~uint64(0);
        traits.count = [](const void* c) -> uint64 { return static_cast<const List<T>*>(c)->items.size(); };
        traits.apply = [](void* c, void* visitor, CollectionTraits::ElementCallback callback)
        {
            for (auto& item : static_cast<List<T>*>(c)->items)
            {
                void* storage = &item;
                // The first false from the callback ends the walk and becomes the result; an empty
                // list gives true.
                if (!callback(visitor, &storage)) return false;
            }
            return true;
        };
        traits.add = [](void* c, void* object)
        { static_cast<List<T>*>(c)->items.emplace_back(static_cast<T*>(object)); };
        return traits;
    }

private:
    static CollectionTraits common(const char* element, const char* slot)
    {
        elementName = element;
        CollectionTraits traits;
        // At most one character less than the array holds is copied, so a longer name is cut
        // without notice.
        std::strncpy(traits.elementType, element, sizeof traits.elementType - 1);
        std::strncpy(traits.slotType, slot, sizeof traits.slotType - 1);
        traits.elementView = &view;
        return traits;
    }
};

template <class T>
TypeInfo* registerValue(const char* name, const char* wireAlias = nullptr)
{
    TypeRegistration registration = registrationOf<T>(name);
    registration.equals = &ValueOperations<T>::equals;
    // Without an alias a type travels under its name less the prefix: Fx::Twig as Twig, but
    // Fx::Leaf as leaf.
    registration.wireAlias = wireAlias;
    return TypeRegistry::instance().registerType(registration);
}

template <class Slot>
void registerSlot(const char* name, const CollectionTraits& traits)
{
    TypeRegistration registration = registrationOf<Slot>(name);
    registration.collectionTraits = &traits;
    TypeRegistry::instance().registerType(registration);
}

// Registers every fixture type, once, in this order.
inline void registerFixtureTypes()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it is done, so none goes on with
    // half the types.
    std::call_once(
        once,
        []
        {
            TypeRegistry& types = TypeRegistry::instance();
            TypeInfo* leaf = registerValue<Leaf>("Fx::Leaf", "leaf");
            types.addField(leaf, fieldOf<&Leaf::value>("value", "int32"));
            registerValue<Twig>("Fx::Twig");
            registerSlot<Single<Leaf>>("Fx::LeafSlot", SlotTraits<Leaf>::single("Fx::Leaf", "Fx::LeafSlot"));
            registerSlot<List<Leaf>>("Fx::LeafList", SlotTraits<Leaf>::list("Fx::Leaf", "Fx::LeafList"));
            registerSlot<List<Twig>>("Fx::TwigList", SlotTraits<Twig>::list("Fx::Twig", "Fx::TwigList"));
            registerSlot<List<Node>>("Fx::NodeList", SlotTraits<Node>::list("Fx::Node", "Fx::NodeList"));

            TypeInfo* gadget = registerValue<Gadget>("Fx::Gadget");
            // The order of these calls fixes the byte that names a field in a stream, counted from
            // 0x30: id is 0x30, name 0x31 and curve, the seventh, 0x36. Moving a call would break
            // the streams written by hand.
            types.addField(gadget, fieldOf<&Gadget::id>("id", "int32"));
            types.addField(gadget, fieldOf<&Gadget::name>("name", "Core::String"));
            types.addField(gadget, fieldOf<&Gadget::gain>("gain", "double"));
            types.addField(gadget, fieldOf<&Gadget::level>("level", "float"));
            types.addField(gadget, fieldOf<&Gadget::on>("on", "bool"));
            types.addField(gadget, fieldOf<&Gadget::trim>("trim", "int16", kFieldSkippable));
            types.addField(gadget, fieldOf<&Gadget::curve>("curve", "Structures::FloatList"));

            TypeInfo* holder = registerValue<Holder>("Fx::Holder");
            types.addField(holder, fieldOf<&Holder::label>("label", "Core::String"));
            // The single slot comes before the list, and children of the same type fill them in
            // turn: of three leaves, the first goes here and two go into leaves.
            types.addField(holder, fieldOf<&Holder::single>("single", "Fx::LeafSlot", kFieldChildren));
            types.addField(holder, fieldOf<&Holder::leaves>("leaves", "Fx::LeafList", kFieldChildren));

            TypeInfo* mixed = registerValue<Mixed>("Fx::Mixed");
            types.addField(mixed, fieldOf<&Mixed::leaf>("leaf", "Fx::LeafSlot", kFieldChildren));
            types.addField(mixed, fieldOf<&Mixed::twigs>("twigs", "Fx::TwigList", kFieldChildren));

            TypeInfo* node = registerValue<Node>("Fx::Node");
            types.addField(node, fieldOf<&Node::value>("value", "int32"));
            types.addField(node, fieldOf<&Node::children>("children", "Fx::NodeList", kFieldChildren));

            // Only the name and size are set, so a stream that names Loose gives no object.
            TypeRegistration loose;
            loose.name = "Fx::Loose";
            loose.size = sizeof(Loose);
            TypeInfo* looseType = types.registerType(loose);
            types.addField(looseType, fieldOf<&Loose::a>("a", "int32"));
            types.addField(looseType, fieldOf<&Loose::b>("b", "bool"));

            TypeInfo* curve = registerValue<Curve>("Fx::Curve");
            types.addField(curve, fieldOf<&Curve::points>("points", "Structures::FloatList"));
            types.addField(curve, fieldOf<&Curve::weights>("weights", "Structures::DoubleList"));
        });
}

inline const TypeInfo* fixtureType(const char* name)
{
    registerFixtureTypes();
    return TypeRegistry::instance().lookup(name);
}

// A value of a fixture type with its description, destroyed through it.
struct Owned
{
    Owned() = default;
    // Takes over the value, so nothing else may destroy it. An empty Any gives an empty Owned.
    explicit Owned(const Any& any) : type(any.type()), value(any.value()) {}
    Owned(Owned&& other) noexcept : type(other.type), value(std::exchange(other.value, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept
    {
        // The old value goes to the other side and is freed when that one dies. In a loop that
        // assigns Owned(reader.read()), this frees the previous root at the end of the statement.
        std::swap(type, other.type);
        std::swap(value, other.value);
        return *this;
    }
    ~Owned()
    {
        if (value) type->destroy(value);
    }
    explicit operator bool() const { return value != nullptr; }
    // Lends the value without giving it up; a second Owned made from the result would destroy it
    // twice.
    Any any() const { return Any(type, value); }
    template <class T>
    T& as() const
    {
        // The cast is unchecked: T must be the type the value was created as.
        return *static_cast<T*>(value);
    }

    const TypeInfo* type = nullptr;
    void* value = nullptr;
};

// The bytes that a writer opened with the flags gives for the objects, one after another.
inline Bytes operator+(Bytes bytes, const char* text)
{
    // The closing zero of the text is left out, so "Gadget" adds six bytes, matching the length
    // 0x06 in its header.
    bytes.insert(bytes.end(), text, text + std::strlen(text));
    return bytes;
}

inline Bytes operator+(Bytes bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// Headers written out by hand: 0x0A, the name length, the wire name.
inline const Bytes kGadget = Bytes{0x0A, 0x06} + "Gadget";
inline const Bytes kHolder = Bytes{0x0A, 0x06} + "Holder";
inline const Bytes kMixed = Bytes{0x0A, 0x05} + "Mixed";
inline const Bytes kLeaf = Bytes{0x0A, 0x04} + "leaf";
inline const Bytes kTwig = Bytes{0x0A, 0x04} + "Twig";
inline const Bytes kNode = Bytes{0x0A, 0x04} + "Node";
// Closes one object. Each nested child needs its own before the one of its parent.
inline const Bytes kEnd{0x21};

inline Bytes writeObjects(std::initializer_list<Any> objects, uint32 flags = 0)
{
    registerFixtureTypes();
    auto memory = createMemoryStream(4);
    ObjectWriter writer;
    writer.open(memory->stream(), flags);
    for (const Any& object : objects)
        writer.write(object);
    Bytes bytes(memory->size());
    // Writing leaves the position at the end, so the stream is wound back before its bytes are
    // copied out.
    memory->rewind();
    if (!bytes.empty()) memory->stream()->read(bytes.data(), int32(bytes.size()));
    return bytes;
}

// Reads roots from the bytes with the prefix "Fx" until a read gives no object.
inline std::vector<Owned> readObjects(const Bytes& bytes, uint32 flags = 0, StringView prefix = "Fx")
{
    registerFixtureTypes();
    IBStream* stream = createReadOnlyStream(bytes.data(), bytes.size());
    ObjectReader reader;
    reader.open(stream, flags);
    // The reader is open by now, so the local reference can go; the reads below rely on the
    // reader's own hold.
    stream->release();
    reader.setTypePrefix(prefix);
    std::vector<Owned> roots;
    // The body moves the root out and leaves it null, so the next assignment has nothing to free.
    for (Owned root(reader.read()); root; root = Owned(reader.read()))
        roots.push_back(std::move(root));
    return roots;
}

// One fuzz input: the first byte chooses the reader's flags, the rest is the stream.
// Every root read must write a form that reads back to the same bytes; false when one
// does not.
inline bool readHostileInput(const uint8* data, std::size_t size)
{
    registerFixtureTypes();
    if (size == 0) return true;
    // The mask drops every other bit, so any first byte gives flags that hold at most this option.
    const uint32 flags = data[0] & ObjectReader::kRestartChildSearch;
    IBStream* stream = createReadOnlyStream(data + 1, size - 1);
    ObjectReader reader;
    reader.open(stream, flags);
    stream->release();
    reader.setTypePrefix("Fx");
    for (Owned root(reader.read()); root; root = Owned(reader.read()))
    {
        // The comparison is between two written forms, not with the input, which may spell the
        // same object differently. Comparing bytes also works without knowing the root's type.
        const Bytes written = writeObjects({root.any()});
        const std::vector<Owned> again = readObjects(written);
        // The count is tested first, so again[0] exists when it is used.
        if (again.size() != 1 || writeObjects({again[0].any()}) != written) return false;
    }
    return true;
}

} // namespace Quelmarsh::Core::Fixtures
