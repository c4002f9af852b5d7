#include "ipc/dataobjects/dataio.h"

#include "core/iio.h"
#include "core/ioregistry.h"
#include "core/objectreader.h"
#include "core/objectwriter.h"
#include "core/typeregistry.h"
#include "ipc/dataobjects/registertypes.h"
#include "ipc/transport/messagebuffer.h"

#include <array>
#include <utility>

namespace Quelmarsh::DTOIPC
{
namespace
{

// Counts the typed values being read on this thread, one inside the other.
class NestingGuard
{
public:
    NestingGuard() { ++depth; }
    ~NestingGuard() { --depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    bool tooDeep() const { return depth > DataIO::kMaxDepth; }

private:
    static thread_local uint32 depth;
};

thread_local uint32 NestingGuard::depth = 0;

// The stream a whole message is written into before it goes to the caller's stream.
// One per message: a stream kept per thread would have to be destroyed at the thread's
// end, and such a destructor keeps an unloaded module mapped until every thread that
// wrote a message has ended.
class StagingStream
{
public:
    StagingStream() { stream->storage().reserve(kFirstBytes); }
    ~StagingStream() { stream->release(); }
    StagingStream(const StagingStream&) = delete;
    StagingStream& operator=(const StagingStream&) = delete;

    IBStream* get() const { return stream; }
    const char* data() const { return stream->storage().data(); }
    std::size_t length() const { return stream->tellPosition(); }

private:
    // Most calls and answers fit, so a message usually costs one allocation.
    static constexpr std::size_t kFirstBytes = 256;

    NanoMsg::MessageStream* stream = new NanoMsg::MessageStream;
};

// Reads the body with the coder attached to the named type. A type without one is read
// with its item form: the peer may already write in coder form a type whose item coder
// this process has not attached yet. Reading attaches nothing, so what a peer sends never
// changes the form in which this process writes.
bool readCoded(Core::BinaryCoder& coder, Core::StringView name, Core::AnyObject& value)
{
    const Core::TypeInfo* type = Core::TypeRegistry::instance().lookup(name);
    if (!type || !type->isRegistered() || !type->create || !type->destroy) return false;
    Core::BinaryIO* io = type->binaryIO.load();
    if (!io) io = Core::IORegistry::dataIO(name);
    if (!io) return false;
    Core::AnyObject made = Core::AnyObject::create(type);
    if (!made.value() || !io->read(made.value(), coder)) return false;
    value = std::move(made);
    return true;
}

// Reads the object stream; its reader checks the wire names, fields and nesting itself.
bool readObject(Core::BinaryCoder& coder, Core::StringView typeNamespace, Core::AnyObject& value)
{
    Core::ObjectReader reader;
    reader.open(coder.stream, 0);
    reader.setTypePrefix(typeNamespace);
    const Core::Any object = reader.read();
    if (object.isEmpty()) return false;
    value = Core::AnyObject::adopt(object.type(), object.value());
    return true;
}

} // namespace

DataIO::DataIO()
{
    registerTypes();
}

Core::AnyObject DataIO::read(Core::BinaryCoder& coder)
{
    Core::AnyObject value;
    readValue(coder, value, AtEnd::kMalformed);
    return value;
}

bool DataIO::write(const Core::AnyObject& value, Core::BinaryCoder& coder)
{
    if (!holdsValue(value) || !coder.stream) return false;
    // A coder may refuse its value after the header, or a nested value deep inside, is
    // out: the message is staged and reaches the caller's stream only whole.
    const StagingStream staging;
    Core::BinaryCoder staged{staging.get(), 0, coder.swap};
    return writeValue(value, staged) && coder.writeBytes(staging.data(), staging.length());
}

bool DataIO::writeValue(const Core::AnyObject& value, Core::BinaryCoder& coder)
{
    if (!holdsValue(value)) return false;
    const Core::TypeInfo* type = value.type();
    Core::BinaryIO* io = type->binaryIO.load();
    const Core::StringView text = io ? type->fullName() : type->namespaceName();
    if (text.size() > kMaxNameLength) return false;

    const std::array<uint8, 2> header{uint8(io ? 1 : 0), uint8(text.size())};
    if (!coder.writeBytes(header.data(), header.size())) return false;
    if (!text.empty() && !coder.writeBytes(text.data(), text.size())) return false;
    if (io) return io->write(value.value(), coder);

    Core::ObjectWriter writer;
    writer.open(coder.stream, 0);
    writer.write(value);
    return true;
}

bool DataIO::readValue(Core::BinaryCoder& coder, Core::AnyObject& value, AtEnd atEnd)
{
    value = Core::AnyObject();
    const NestingGuard nesting;
    if (nesting.tooDeep()) return false;

    uint8 hasCoder = 0;
    if (!coder.readNumber(hasCoder)) return atEnd == AtEnd::kEmptyValue;
    uint8 length = 0;
    if (hasCoder > 1 || !coder.readNumber(length)) return false;
    std::array<char, kMaxNameLength> text{};
    if (length != 0 && !coder.readBytes(text.data(), length)) return false;

    const Core::StringView name(text.data(), length);
    return hasCoder ? readCoded(coder, name, value) : readObject(coder, name, value);
}

} // namespace Quelmarsh::DTOIPC
