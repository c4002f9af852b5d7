#pragma once

// Bytes, typed values and message streams for the data-object tests.

#include "core/any.h"
#include "core/binarycoder.h"
#include "core/memorystream.h"
#include "core/typeregistry.h"
#include "framework/streams/ibstream.h"
#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/registertypes.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::DTOIPC::Testing
{

using Bytes = std::vector<uint8>;

inline Bytes operator+(Bytes bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text));
    return bytes;
}

inline Bytes operator+(Bytes bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

inline Bytes text(const std::string& characters)
{
    return Bytes(characters.begin(), characters.end());
}

inline const Core::TypeInfo* typeNamed(const char* name)
{
    registerTypes();
    return Core::TypeRegistry::instance().lookup(name);
}

// A typed value that owns a copy of the given value.
template <class T>
Core::AnyObject typed(const char* name, T value)
{
    return Core::AnyObject::adopt(typeNamed(name), new T(std::move(value)));
}

inline Core::AnyObject text(const char* name, const char* characters)
{
    return typed(name, Core::String(characters));
}

template <class T>
T& as(const Core::AnyObject& value)
{
    return *static_cast<T*>(value.value());
}

struct Written
{
    bool ok = false;
    Bytes bytes;
};

// The typed-value form of the value, as DataIO writes it.
inline Written encode(const Core::AnyObject& value, bool swap = false)
{
    auto memory = Core::createMemoryStream(4);
    Core::BinaryCoder coder{memory->stream(), 0, swap ? 1 : 0};
    Written written;
    written.ok = DataIO().write(value, coder);
    written.bytes.resize(memory->size());
    memory->rewind();
    if (!written.bytes.empty()) memory->stream()->read(written.bytes.data(), int32(written.bytes.size()));
    return written;
}

struct Decoded
{
    Core::AnyObject value;
    int64 bytesLeft = 0; // after the read
};

// One value read from a message holding exactly the bytes.
inline Decoded decode(const Bytes& bytes, bool swap = false)
{
    IBStream* stream = Core::createReadOnlyStream(bytes.data(), bytes.size());
    Core::BinaryCoder coder{stream, 0, swap ? 1 : 0};
    Decoded decoded;
    decoded.value = DataIO().read(coder);
    int64 position = 0;
    stream->tell(&position);
    decoded.bytesLeft = int64(bytes.size()) - position;
    stream->release();
    return decoded;
}

// The type-prefixed header of a value with a coder.
inline Bytes codedHeader(const char* typeName)
{
    return Bytes{0x01, uint8(std::strlen(typeName))} + typeName;
}

// Little-endian integers.
template <class T>
Bytes le(T value)
{
    Bytes bytes(sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = uint8(uint64(value) >> (8 * i));
    return bytes;
}

} // namespace Quelmarsh::DTOIPC::Testing
