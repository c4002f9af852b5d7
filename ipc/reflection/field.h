#pragma once

#include "ipc/reflection/ifield.h"

#include <memory>

namespace Quelmarsh::RTK
{

// What every field kind shares: name, member and base offsets, type, origin.
//
// The value of a field lies at object + base offset + member offset. A declared field
// learns its member offset once, through its accessor on a real prototype, and then
// drops the accessor; its copies take the offset from the declared field they descend
// from (their origin).
class Field : public IField
{
public:
    explicit Field(Core::StringView name, std::unique_ptr<IFieldAddress> accessor = nullptr);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    void setTransient(bool transient) { transientFlag = transient; }

    void* address(void* object) const override;
    const void* address(const void* object) const override;
    const Core::String& name() const override { return fieldName; }
    TypeId typeId() const override { return valueTypeId; }
    IReflectedType* embeddedType() const override { return embedded; }
    void resolve(const void* prototype) override;
    void setEmbeddedType(IReflectedType* type) override { embedded = type; }
    void setTypeId(TypeId id) override { valueTypeId = id; }
    int64 offset() const override { return memberOffset; }
    bool sameOrigin(const IField& other) const override { return origin() == other.origin(); }
    const IField* origin() const override { return originField; }
    bool isTransient() const override { return transientFlag; }

protected:
    // The copy that copyWithOffset makes: no accessor, the given base offset, the
    // source's origin.
    Field(const Field& source, int64 baseOffset);

    int64 baseOffset() const { return base; }

private:
    Core::String fieldName;
    std::unique_ptr<IFieldAddress> accessor;
    int64 memberOffset = 0;
    TypeId valueTypeId = 0;
    IReflectedType* embedded = nullptr;
    int64 base = 0;
    const IField* originField = this;
    bool transientFlag = false;
};

// A flattened entry reaching one sub-field (inner) of an embedded value (outer). Its
// name is the inner name (mode 2) or "outer-inner" (mode 3); it is its own origin.
class EmbeddedProxy final : public Field
{
public:
    // The inner field belongs to the embedded type; an owned outer field dies with the proxy.
    EmbeddedProxy(IField* outer, const IField* inner, bool owned);
    ~EmbeddedProxy() override;

    bool equals(const void* object, const void* other) const override;
    void* address(void* object) const override;
    const void* address(const void* object) const override;
    void setValue(void* object, const void* value) const override;
    std::unique_ptr<IField> copyWithOffset(int64 baseOffset) const override;
    bool isFlagged() const override { return inner->isFlagged(); }
    bool isMarked() const override { return inner->isMarked(); }
    void* target(void* object) const override;
    const void* target(const void* object) const override;
    std::unique_ptr<IAnyValue> createValue(const void* object) const override;
    void reset(void* object) const override;
    void resolve(const void* prototype) override { outer->resolve(prototype); }
    int32 embedding() const override { return 0; }

private:
    static Core::String proxyName(const IField& outer, const IField& inner);

    IField* outer;
    const IField* inner;
    bool owned;
};

} // namespace Quelmarsh::RTK
