#pragma once

#include "base/iptr.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/model/varnholdprivateattributes.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace Quelmarsh::MediaIO::Testing
{

// The serializers' record provider over a registry of its own, which registers the
// given ids with their types (no reference counting: the test owns it).
class RegistryRecords : public QmMedia::IVarnholdAttributeRecords
{
public:
    struct Entry
    {
        const char8* id;
        int32 type;
    };

    RegistryRecords(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            registry._registerAttribute(entry.id, u"", entry.type, 2, 0, nullptr, nullptr);
    }

    tresult queryInterface(const FUID&, void** object) override
    {
        if (object) *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    QmMedia::IAttributeRecord* provideAttributeRecord(const char8* id) override
    {
        ++lookups;
        return registry.findAttribute(id);
    }

    QmMedia::VarnholdPrivateAttributes registry;
    int32 lookups = 0;
};

using Bytes = std::vector<uint8>;

inline Bytes bytesOf(FMemoryStream& stream)
{
    return Bytes(stream.getData(), stream.getData() + stream.getSize());
}

// Builds expected bytes from pieces: numbers little-endian, texts as they are.
class ByteBuilder
{
public:
    ByteBuilder& raw(std::initializer_list<uint8> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    ByteBuilder& int8(int8_t value) { return number(value, 1); }
    ByteBuilder& int16(int16_t value) { return number(value, 2); }
    ByteBuilder& int32(int32_t value) { return number(value, 4); }
    ByteBuilder& int64(int64_t value) { return number(value, 8); }
    ByteBuilder& chars(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A counted text.
    ByteBuilder& text(const std::string& value)
    {
        return int32(static_cast<int32_t>(value.size())).chars(value);
    }

    Bytes bytes;

private:
    ByteBuilder& number(int64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<uint8>(static_cast<uint64_t>(value) >> (8 * i)));
        return *this;
    }
};

// A read stream over the bytes (the stream points at them: keep them alive).
inline IPtr<FMemoryStream> streamOver(Bytes& bytes)
{
    return owned(FMemoryStream::fromBuffer(bytes.data(), static_cast<int64>(bytes.size())));
}

} // namespace Quelmarsh::MediaIO::Testing
