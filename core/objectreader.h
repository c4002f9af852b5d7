#pragma once

#include "core/iobjectstream.h"

#include <memory>

namespace Quelmarsh::Core
{

struct TypeInfo;

// The object stream reader. Bytes from another process are checked before use: a
// wire name not registered under the prefix (or whose type cannot be made and
// destroyed), a field byte outside the type's plain-field table, a field without a
// binary form, a child that no slot of its parent takes, nesting deeper than kMaxDepth
// and a stream that ends early all end the read with no object, and every object made
// by that read is destroyed.
class ObjectReader final : public IO::IObjectReader
{
public:
    // The most objects open at once: the root and its descendants down one path.
    static constexpr std::size_t kMaxDepth = 64;

    ObjectReader();
    ~ObjectReader();
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    bool isOpen() const override;
    void open(IBStream* stream, uint32 flags) override;
    void setTypePrefix(StringView prefix) override;
    Any read() override;
    void destroy() override;

private:
    struct Frame;
    struct ReadState;

    bool readToken();
    bool readObjectStart();
    bool pushFrame(const TypeInfo* type);
    bool attach(Frame& parent, const TypeInfo* type, void* object);
    bool readFields(const Frame& frame);
    bool readByte(uint8& byte);
    void discardPartialRead();

    std::unique_ptr<ReadState> state; // null while not open
};

} // namespace Quelmarsh::Core
