/*
 * Serializes an object tree as a nested byte stream: a start marker, the length-prefixed wire
 * name, the plain fields that differ from the default instance, then the children in the same
 * form, and an end marker. writeObject drives these steps, and writeChildren comes back to it
 * through a callback that the collection traits run for child elements. The coder and the scratch
 * list of chosen fields sit in one state object that open creates, and until then both write calls
 * do nothing.
 */
#include "core/objectwriter.h"

#include "base/iptr.h"
#include "core/binarycoder.h"
#include "core/ioregistry.h"
#include "core/mappedfields.h"
#include "core/structures/growablevector.h"
#include "core/structures/lists.h"
#include "core/typeregistry.h"
#include "framework/streams/ibstream.h"

#include <cstring>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

constexpr uint8 kObjectStart = 0x0A;
constexpr uint8 kObjectEnd = 0x21;
// Added to a field's index to make its byte in the stream, so index 2 is written as 0x32;
// ObjectReader subtracts the same value.
constexpr uint8 kFirstFieldByte = 0x30;
// Names the kind of walk in the visitor record that collection traits hand back.
constexpr char kApplyStateKind[] = "Core::ApplyState";

// Floating-point values compare within a tolerance, which would leave out a small
// value that differs from a zero default; for them only the same bits count as equal.
struct FloatingTypes
{
    const TypeInfo* single = TypeRegistry::instance().lookup("float");
    const TypeInfo* twice = TypeRegistry::instance().lookup("double");
    const TypeInfo* singleList = TypeRegistry::instance().lookup("Structures::FloatList");
    const TypeInfo* twiceList = TypeRegistry::instance().lookup("Structures::DoubleList");
};

template <class List>
bool sameListBits(const void* a, const void* b)
{
    const auto& left = *static_cast<const List*>(a);
    const auto& right = *static_cast<const List*>(b);
    // Sizes are compared first so that memcmp stays within both lists; two empty lists are equal
    // without their data pointers being used.
    return left.size() == right.size() &&
           (left.empty() || std::memcmp(left.data(), right.data(), left.size() * sizeof(left[0])) == 0);
}

// True means the field may be left out. Without a type, an equality function or a default value
// the answer is false, so the field is written.
bool equalsDefault(const FieldEntry& entry, const void* value, const void* defaultValue)
{
    const TypeInfo* type = entry.valueType;
    if (!type || !type->equals || !defaultValue) return false;
    // Looked up once, on the first call that gets here; afterwards choosing the comparison is a
    // matter of comparing pointers.
    static const FloatingTypes floating;
    if (type == floating.single) return std::memcmp(value, defaultValue, sizeof(float)) == 0;
    if (type == floating.twice) return std::memcmp(value, defaultValue, sizeof(double)) == 0;
    if (type == floating.singleList) return sameListBits<Structures::FloatList>(value, defaultValue);
    if (type == floating.twiceList) return sameListBits<Structures::DoubleList>(value, defaultValue);
    return type->equals(value, defaultValue);
}

} // namespace

struct ObjectWriter::WriteState
{
    struct PendingField
    {
        const FieldEntry* entry;
        BinaryIO* io;
        const void* value;
    };

    WriteState(IBStream* stream, uint32 flags)
        : streamReference(stream), coder{stream, 1, 0}, skipFlagged((flags & kSkipFlaggedFields) != 0)
    {
    }

    // Holds the stream for as long as the coder, which is given the bare pointer, may use it.
    IPtr<IBStream> streamReference;
    BinaryCoder coder;
    Structures::vector<PendingField> pending; // the fields chosen for the current object
    bool skipFlagged;
};

// What the element callback needs while collection traits walk a child-object field.
struct ObjectWriter::WalkState
{
    ObjectWriter* writer;
    const CollectionTraits* traits;
};

namespace
{
// The two-word record handed through the traits' apply.
struct Visitor
{
    const char* kind;
    void* state;
};
} // namespace

ObjectWriter::ObjectWriter() = default;
ObjectWriter::~ObjectWriter() = default;

bool ObjectWriter::isOpen() const
{
    return state != nullptr;
}

void ObjectWriter::open(IBStream* stream, uint32 flags)
{
    IORegistry::instance();
    // Opening again replaces the whole state, so the new stream and flags apply from the next
    // write on.
    state = std::make_unique<WriteState>(stream, flags);
}

void ObjectWriter::write(const Any& object)
{
    if (state) writeObject(object.type(), object.value(), true);
}

void ObjectWriter::writeShallow(const Any& object)
{
    if (state) writeObject(object.type(), object.value(), false);
}

void ObjectWriter::destroy()
{
    delete this;
}

void ObjectWriter::putByte(uint8 byte)
{
    state->coder.writeNumber(byte);
}

void ObjectWriter::writeObject(const TypeInfo* type, void* value, bool withChildren)
{
    if (type)
    {
        writeHeader(type);
        writeFields(type, value);
        if (withChildren) writeChildren(type, value);
    }
    // Written for a null type too, where the end marker alone stands for the object.
    putByte(kObjectEnd);
}

void ObjectWriter::writeHeader(const TypeInfo* type)
{
    const StringView name = type->wireName();
    putByte(kObjectStart);
    putByte(uint8(name.size()));
    state->coder.writeBytes(name.data(), name.size());
}

void ObjectWriter::writeFields(const TypeInfo* type, void* value)
{
    const MappedFields& plainFields = TypeRegistry::instance().fieldsOf(type, 1);
    // No count byte is written here, and ObjectReader reads none for a type with an empty
    // plain-field table. A type that has such fields but none chosen still gets a count of 0. The
    // two sides must keep this distinction or the stream goes out of step.
    if (plainFields.entries().empty()) return;

    // Fields are gathered before any is written because their count comes first in the stream. The
    // list can be shared by all nesting levels since writeFields is done with it before
    // writeChildren starts on the next object.
    auto& pending = state->pending;
    pending.clear();
    const void* defaultObject = type->defaultInstance.load();
    for (const FieldEntry& entry : plainFields.entries())
    {
        if (state->skipFlagged && (entry.field->flags & kFieldSkippable)) continue;
        const void* field = value ? entry.resolve(value) : nullptr;
        // A field without a value or a binary form cannot be written in a readable way.
        BinaryIO* io = entry.binaryIO();
        if (!field || !io) continue;
        if (defaultObject && equalsDefault(entry, field, entry.resolve(const_cast<void*>(defaultObject))))
            continue;
        pending.pushBack({&entry, io, field});
    }

    putByte(uint8(pending.count()));
    for (const WriteState::PendingField& chosen : pending)
    {
        putByte(uint8(kFirstFieldByte + chosen.entry->index));
        chosen.io->write(chosen.value, state->coder);
    }
    pending.clear();
}

void ObjectWriter::writeChildren(const TypeInfo* type, void* value)
{
    if (!value) return;
    for (const FieldEntry& entry : TypeRegistry::instance().fieldsOf(type, 3).entries())
    {
        void* container = entry.resolve(value);
        const CollectionTraits* traits = entry.traits();
        if (!container || !traits || !traits->apply) continue;
        // Both records live on this stack frame, so they are valid just for the duration of apply.
        // Nested objects get their own pair as the recursion deepens.
        WalkState walk{this, traits};
        Visitor visitor{kApplyStateKind, &walk};
        traits->apply(container, &visitor, &ObjectWriter::writeElement);
    }
}

bool ObjectWriter::writeElement(void* visitor, void* const* storage)
{
    // Undoes the wrapping made in writeChildren: the visitor's state is the WalkState, which leads
    // back to the writer and the traits.
    auto& walk = *static_cast<WalkState*>(static_cast<Visitor*>(visitor)->state);
    const ElementView element = walk.traits->elementView ? walk.traits->elementView(*storage) : ElementView{};
    walk.writer->writeObject(element.type, element.value, true);
    return true;
}

} // namespace Quelmarsh::Core
