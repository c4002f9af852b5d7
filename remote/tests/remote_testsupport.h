#pragma once

// Bytes of single coders and of typed values for the remote data-object tests.

#include "core/binarycoder.h"
#include "core/iio.h"
#include "core/memorystream.h"
#include "framework/streams/ibstream.h"
#include "ipc/dataobjects/tests/dataobjects_testsupport.h"
#include "remote/dataobjects.h"
#include "remote/registerdataobjects.h"

namespace Quelmarsh::Zentrome::Testing
{

using DTOIPC::Testing::Bytes;
using DTOIPC::Testing::operator+;

// What one coder writes for the value.
inline DTOIPC::Testing::Written coderBytes(Core::BinaryIO& io, const void* value, bool swap = false)
{
    auto memory = Core::createMemoryStream(4);
    Core::BinaryCoder coder{memory->stream(), 0, swap ? 1 : 0};
    DTOIPC::Testing::Written written;
    written.ok = io.write(value, coder);
    written.bytes.resize(memory->size());
    memory->rewind();
    if (!written.bytes.empty()) memory->stream()->read(written.bytes.data(), int32(written.bytes.size()));
    return written;
}

// One coder read over exactly the bytes.
inline bool readWith(Core::BinaryIO& io, void* value, const Bytes& bytes, bool swap = false)
{
    IBStream* stream = Core::createReadOnlyStream(bytes.data(), bytes.size());
    Core::BinaryCoder coder{stream, 0, swap ? 1 : 0};
    const bool ok = io.read(value, coder);
    stream->release();
    return ok;
}

inline const Core::TypeInfo* remoteType(const char* name)
{
    registerDataObjectCoders();
    return Core::TypeRegistry::instance().lookup(name);
}

// A typed value holding a copy of the value.
template <class T>
Core::AnyObject typedValue(const char* name, T value)
{
    return Core::AnyObject::adopt(remoteType(name), new T(std::move(value)));
}

inline EncodedString textOf(const char* characters)
{
    EncodedString text;
    text.raw = characters;
    return text;
}

// The object-stream header of a record with the given tag: namespace, tag and count byte.
inline Bytes objectHeader(const char* tag, uint8 fieldCount)
{
    return Bytes{0x00, 0x08} + "Zentrome" + Bytes{0x0A, uint8(std::strlen(tag))} + tag + Bytes{fieldCount};
}

template <class T>
const T& valueOf(const Core::AnyObject& value)
{
    return *static_cast<const T*>(value.value());
}

} // namespace Quelmarsh::Zentrome::Testing
