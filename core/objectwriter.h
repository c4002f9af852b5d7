#pragma once

#include "core/iobjectstream.h"

#include <memory>

namespace Quelmarsh::Core
{

struct CollectionTraits;
struct TypeInfo;

// The object stream writer. It checks nothing that the stream or the serializers
// answer: a stream that refuses bytes gives a shortened stream.
class ObjectWriter final : public IO::IObjectWriter
{
public:
    ObjectWriter();
    ~ObjectWriter();
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    bool isOpen() const override;
    void open(IBStream* stream, uint32 flags) override;
    void write(const Any& object) override;
    void writeShallow(const Any& object) override;
    void destroy() override;

private:
    struct WriteState;
    struct WalkState;

    void writeObject(const TypeInfo* type, void* value, bool withChildren);
    void writeHeader(const TypeInfo* type);
    void writeFields(const TypeInfo* type, void* value);
    void writeChildren(const TypeInfo* type, void* value);
    void putByte(uint8 byte);
    static bool writeElement(void* visitor, void* const* storage);

    std::unique_ptr<WriteState> state; // null while not open
};

} // namespace Quelmarsh::Core
