/*
 * Gives identifiers, paths, URIs, byte blocks and properties their binary and text forms. The four
 * policy templates near the end pass each call to an overload of readData, writeData, readText or
 * writeText chosen by the value's type. A single property is the involved case: its binary form
 * names the owner type and field, and the value itself goes through the serializer attached to the
 * field's type. That serializer comes from the IO registry, so the field's type must be registered
 * there before such a property can be read or written.
 */
#include "core/valueserializers.h"

#include "base/fuid.h"
#include "core/anyprop.h"
#include "core/ioregistry.h"
#include "core/path.h"
#include "core/structures/binarydata.h"
#include "core/typeregistry.h"
#include "core/uri.h"
#include "registry/encoding/base64encoding.h"

#include <limits>

namespace Quelmarsh::Core::DefaultSerializers
{
namespace
{

// The type's attached binary IO, fetched from the IO registry and attached when missing.
BinaryIO* attachedBinaryIO(const TypeInfo* type)
{
    // Null means that there is no type, no name or no registered serializer, and callers have to
    // fail on it. A missing serializer is not recorded, so a later call looks it up again.
    if (!type || !type->name) return nullptr;
    if (BinaryIO* io = type->binaryIO.load()) return io;
    BinaryIO* io = IORegistry::dataIO(type->name);
    if (io) TypeRegistry::instance().setBinaryIO(type->name, io);
    return io;
}

bool readFuid(FUID& id, BinaryCoder& coder)
{
    uint32 words[4];
    for (uint32& word : words)
    {
        if (!coder.readNumber(word)) return false;
    }
    // The identifier is set only after all four words have arrived, so a read that breaks off
    // leaves it unchanged.
    id.from4Int(words[0], words[1], words[2], words[3]);
    return true;
}

bool writeFuid(const FUID& id, BinaryCoder& coder)
{
    uint32 words[4];
    id.to4Int(words[0], words[1], words[2], words[3]);
    for (uint32 word : words)
    {
        if (!coder.writeNumber(word)) return false;
    }
    return true;
}

// Owner type name (one length byte), field index (one byte), value in its field's form.
bool readAnyProp(AnyProp& prop, BinaryCoder& coder)
{
    uint8 nameLength = 0;
    // The length is a single byte, so 255 characters hold the longest possible name and no bounds
    // test is needed. The name is not terminated; its view carries the length.
    char name[255];
    uint8 index = 0;
    if (!coder.readNumber(nameLength) || (nameLength != 0 && !coder.readBytes(name, nameLength)) ||
        !coder.readNumber(index))
        return false;
    TypeRegistry& types = TypeRegistry::instance();
    const TypeInfo* owner = types.lookup(StringView(name, nameLength));
    if (!owner || !owner->isRegistered()) return false;
    const auto fields = types.fieldsOf(owner, 1).entries();
    // The stored index is used as a position in this list, while writeAnyProp stores field->index.
    // The two must agree, and reordering a type's fields changes what existing data refers to.
    if (index >= fields.size()) return false;
    const FieldEntry& field = fields[index];
    BinaryIO* io = attachedBinaryIO(field.valueType);
    if (!io) return false;
    // The property has to be bound to its field first, because that supplies the storage the value
    // is read into. If the value then fails to read, the old property is already gone.
    prop = AnyProp(&field, false);
    void* value = prop.value().value();
    return value && io->read(value, coder);
}

bool writeAnyProp(const AnyProp& prop, BinaryCoder& coder)
{
    const FieldEntry* field = prop.field();
    const void* value = prop.value().value();
    if (!field || !field->owner || !field->owner->name || !value) return false;
    BinaryIO* io = attachedBinaryIO(field->valueType);
    const StringView name = field->owner->name;
    // All checks come before the first write, so a refused property leaves no partial record. A
    // name of 256 characters would wrap to length 0 in the cast below.
    if (!io || name.size() > 255) return false;
    return coder.writeNumber(uint8(name.size())) && coder.writeBytes(name.data(), name.size()) &&
           coder.writeNumber(field->index) && io->write(value, coder);
}

// Text forms.

bool readText(FUID& id, StringView text)
{
    // Exactly 32 characters are accepted. They are copied because a view need not end in a zero,
    // which the buffer adds.
    if (text.size() != 32) return false;
    char digits[33];
    text.copy(digits, 32);
    digits[32] = '\0';
    return id.fromString(digits);
}

void writeText(const FUID& id, String& text)
{
    char digits[33];
    id.toString(digits);
    text.assign(digits, 32);
}

void writeText(const Path& path, String& text)
{
    text = path.text();
}
bool readText(Path& path, StringView text)
{
    path = Path(text);
    return true;
}

void writeText(const URI& uri, String& text)
{
    text = uri.toString();
}
// A rejected text gives the empty URI.
bool readText(URI& uri, StringView text)
{
    // The result is true even then; code that must tell a bad text from an empty one has to use
    // the accepted argument of the URI constructor.
    uri = URI(text);
    return true;
}

void writeText(const Structures::BinaryData& data, String& text)
{
    text = ServiceRegistry::Base64Encoding::encode(data.bytes.data(), data.bytes.size());
}
bool readText(Structures::BinaryData& data, StringView text)
{
    data.bytes = ServiceRegistry::Base64Encoding::decode(text.data(), text.size());
    return true;
}

// Properties have no text form: nothing is read, the empty text is written.
bool readText(AnyProp&, StringView)
{
    // The property keeps whatever it held before.
    return true;
}
void writeText(const AnyProp&, String& text)
{
    text.clear();
}
bool readText(AnyProps&, StringView)
{
    return true;
}
void writeText(const AnyProps&, String& text)
{
    text.clear();
}

// Binary forms.

bool readData(FUID& id, BinaryCoder& coder)
{
    return readFuid(id, coder);
}
bool writeData(const FUID& id, BinaryCoder& coder)
{
    return writeFuid(id, coder);
}
bool readData(AnyProp& prop, BinaryCoder& coder)
{
    return readAnyProp(prop, coder);
}
bool writeData(const AnyProp& prop, BinaryCoder& coder)
{
    return writeAnyProp(prop, coder);
}
bool readData(Path& path, BinaryCoder& coder)
{
    String text;
    // On failure the path keeps its old value, since the text is read into a local string first.
    if (!BinaryCoder::readString(coder, text)) return false;
    path = Path(text);
    return true;
}
bool writeData(const Path& path, BinaryCoder& coder)
{
    return BinaryCoder::writeString(coder, path.text());
}

bool readData(URI& uri, BinaryCoder& coder)
{
    String text;
    if (!BinaryCoder::readString(coder, text)) return false;
    uri = URI(text);
    return true;
}
bool writeData(const URI& uri, BinaryCoder& coder)
{
    return BinaryCoder::writeString(coder, uri.toString());
}

// The byte count as a 32-bit number, then the bytes.
bool readData(Structures::BinaryData& data, BinaryCoder& coder)
{
    uint32 count = 0;
    // The coder is asked whether that many bytes can follow before memory is taken, so a damaged
    // count does not lead to a huge allocation.
    if (!coder.stream || !coder.readNumber(count) || !coder.canFollow(count)) return false;
    data.bytes.assign(count, 0);
    // An empty block is complete after its count. If the bytes fail to arrive, the block has
    // already been resized and its old content is lost.
    return count == 0 || coder.readBytes(data.bytes.data(), count);
}
bool writeData(const Structures::BinaryData& data, BinaryCoder& coder)
{
    const auto count = data.bytes.size();
    // A block whose size does not fit 32 bits is refused before anything is written, instead of
    // storing a shortened count.
    if (!coder.stream || count > std::numeric_limits<uint32>::max() || !coder.writeNumber(uint32(count)))
        return false;
    return count == 0 || coder.writeBytes(data.bytes.data(), count);
}

// A property list contributes no bytes.
bool readData(AnyProps&, BinaryCoder&)
{
    // Reader and writer must stay empty together: if only one of them handled bytes, everything
    // after the list would be read from the wrong place.
    return true;
}
bool writeData(const AnyProps&, BinaryCoder&)
{
    return true;
}

} // namespace

// The overloads must be declared above these templates, because lookup through the argument types
// does not search this namespace.
template <class T>
bool Data::read(T& value, BinaryCoder& coder)
{
    return readData(value, coder);
}
template <class T>
bool Data::write(const T& value, BinaryCoder& coder)
{
    return writeData(value, coder);
}
template <class T>
bool Text::read(T& value, StringView& text)
{
    // The view is passed by value, so the caller's text is not advanced; the overload takes all of
    // it as one value.
    return readText(value, text);
}
template <class T>
bool Text::write(const T& value, String& text)
{
    writeText(value, text);
    return true;
}

// Instantiates all four forms, so a new type needs a readData, writeData, readText and writeText
// overload before it can be listed.
#define QM_DEFAULT_SERIALIZER_FORMS(T)                                                                       \
    template bool Data::read<T>(T&, BinaryCoder&);                                                           \
    template bool Data::write<T>(const T&, BinaryCoder&);                                                    \
    template bool Text::read<T>(T&, StringView&);                                                            \
    template bool Text::write<T>(const T&, String&);

QM_DEFAULT_SERIALIZER_FORMS(FUID)
QM_DEFAULT_SERIALIZER_FORMS(Path)
QM_DEFAULT_SERIALIZER_FORMS(URI)
QM_DEFAULT_SERIALIZER_FORMS(Structures::BinaryData)
QM_DEFAULT_SERIALIZER_FORMS(AnyProp)
QM_DEFAULT_SERIALIZER_FORMS(AnyProps)

#undef QM_DEFAULT_SERIALIZER_FORMS

} // namespace Quelmarsh::Core::DefaultSerializers
