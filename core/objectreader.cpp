#include "core/objectreader.h"

#include "base/iptr.h"
#include "core/binarycoder.h"
#include "core/ioregistry.h"
#include "core/mappedfields.h"
#include "core/structures/growablevector.h"
#include "core/typeregistry.h"
#include "framework/streams/ibstream.h"

#include <cstring>
#include <deque>

namespace Quelmarsh::Core
{
namespace
{

constexpr uint8 kObjectStart = 0x0A;
constexpr uint8 kObjectEnd = 0x21;
constexpr uint8 kFirstFieldByte = 0x30;

} // namespace

// One object whose end marker has not been read yet.
struct ObjectReader::Frame
{
    const TypeInfo* type;
    const MappedFields* childFields;
    void* object;
    uint64 childIndex; // the child slot where the search for the next child starts
};

struct ObjectReader::ReadState
{
    ReadState(IBStream* stream, uint32 flags)
        : streamReference(stream), coder{stream, 1, 0}, restartChildSearch((flags & kRestartChildSearch) != 0)
    {
    }

    String prefix; // empty, or the type prefix and "::"
    IPtr<IBStream> streamReference;
    BinaryCoder coder;
    std::deque<Frame> stack;            // the bottom frame is the root
    Structures::vector<Frame> finished; // the root, once its end marker is read
    bool restartChildSearch;
    String nameBuffer;
    String lookupName;
};

ObjectReader::ObjectReader() = default;

ObjectReader::~ObjectReader() = default;

bool ObjectReader::isOpen() const
{
    return state != nullptr;
}

void ObjectReader::open(IBStream* stream, uint32 flags)
{
    state = std::make_unique<ReadState>(stream, flags);
}

void ObjectReader::setTypePrefix(StringView prefix)
{
    if (!state) return;
    state->prefix.assign(prefix);
    if (!prefix.empty()) state->prefix.append("::");
}

void ObjectReader::destroy()
{
    delete this;
}

Any ObjectReader::read()
{
    if (!state) return {};
    state->stack.clear();
    state->finished.clear();
    do
    {
        if (!readToken())
        {
            discardPartialRead();
            return {};
        }
    } while (!state->stack.empty());
    const Frame root = state->finished[0];
    state->finished.clear();
    return Any(root.type, root.object);
}

// Children belong to their parents' slots from the moment they are read, so
// destroying the root frees everything this read has made.
void ObjectReader::discardPartialRead()
{
    if (!state->stack.empty())
    {
        const Frame& root = state->stack.front();
        root.type->destroy(root.object);
    }
    state->stack.clear();
}

bool ObjectReader::readByte(uint8& byte)
{
    return state->coder.readNumber(byte);
}

// False when the read cannot go on.
bool ObjectReader::readToken()
{
    uint8 token = 0;
    if (!readByte(token)) return false;
    if (token == kObjectStart) return readObjectStart();
    if (token != kObjectEnd || state->stack.empty()) return false; // a null object or a stray byte
    const Frame top = state->stack.back();
    state->stack.pop_back();
    if (!state->stack.empty() || state->finished.pushBack(top)) return true;
    top.type->destroy(top.object); // the root could not be handed over
    return false;
}

bool ObjectReader::readObjectStart()
{
    uint8 length = 0;
    if (!readByte(length)) return false;
    String& name = state->nameBuffer;
    name.resize(length);
    if (length != 0 && !state->coder.readBytes(name.data(), length)) return false;
    state->lookupName.assign(state->prefix).append(name);
    const TypeInfo* type = TypeRegistry::instance().findByWireName(state->lookupName);
    if (!type || !type->create || !type->destroy || state->stack.size() >= kMaxDepth) return false;
    return pushFrame(type) && readFields(state->stack.back());
}

bool ObjectReader::pushFrame(const TypeInfo* type)
{
    void* object = type->create();
    if (!object) return false;
    const Frame frame{type, &TypeRegistry::instance().fieldsOf(type, 3), object, 0};
    if (!state->stack.empty() && !attach(state->stack.back(), type, object))
    {
        type->destroy(object);
        return false;
    }
    state->stack.push_back(frame);
    return true;
}

// Hands the new object to the first child slot of the parent, from the parent's
// current slot on, that has room and takes its type.
bool ObjectReader::attach(Frame& parent, const TypeInfo* type, void* object)
{
    const auto slots = parent.childFields->entries();
    auto fits = [&](const FieldEntry& slot, void*& container, void*& element)
    {
        container = slot.resolve(parent.object);
        const CollectionTraits* traits = slot.traits();
        if (!container || !traits || !traits->count || !traits->add) return false;
        if (traits->count(container) >= traits->capacity) return false;
        const StringView elementType(traits->elementType,
                                     strnlen(traits->elementType, sizeof traits->elementType));
        element = type->cast(elementType, object); // the object itself when it is of that very type
        return element != nullptr;
    };
    auto search = [&](void*& container, void*& element)
    {
        for (; parent.childIndex < slots.size(); ++parent.childIndex)
            if (fits(slots[parent.childIndex], container, element)) return true;
        return false;
    };

    void* container = nullptr;
    void* element = nullptr;
    bool found = search(container, element);
    if (!found && state->restartChildSearch)
    {
        parent.childIndex = 0;
        found = search(container, element);
    }
    if (!found) return false;
    slots[parent.childIndex].traits()->add(container, element);
    return true;
}

bool ObjectReader::readFields(const Frame& frame)
{
    const auto fields = TypeRegistry::instance().fieldsOf(frame.type, 1).entries();
    if (fields.empty()) return true;
    uint8 count = 0;
    if (!readByte(count)) return false;
    for (uint8 i = 0; i < count; ++i)
    {
        uint8 fieldByte = 0;
        if (!readByte(fieldByte) || fieldByte < kFirstFieldByte) return false;
        const std::size_t index = fieldByte - kFirstFieldByte;
        if (index >= fields.size()) return false;
        const FieldEntry& entry = fields[index];
        BinaryIO* io = entry.binaryIO();
        void* value = entry.resolve(frame.object);
        if (!io || !value) return false;
        io->read(value, state->coder); // a value that fails to read leaves the field as the IO left it
    }
    return true;
}

} // namespace Quelmarsh::Core
