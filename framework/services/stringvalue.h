#pragma once

#include "framework/services/value.h"

namespace Quelmarsh::Binding
{

// An observable text. Its value is 1 for a text that is not empty; setValue changes
// only the inherited boolean, never the text. Reading a text always tells the target,
// changed or not; message 1 goes out only for a new text.
//
// The attribute form lends the text to the list: it must stay alive and unchanged
// until the list has been written out or dropped.
class StringValue : public Value
{
public:
    QM_DECLARE_CLASS(Binding::StringValue, Binding::Value)

    // A copy of the text; empty for null.
    explicit StringValue(const char16* text = nullptr);

    const MetaClass* getMetaClass() const override { return &metaClassRecord; }
    StringValue* clone() const override { return new StringValue(*this); }
    // The binary string form. Restoring tells the target and sends message 1; it fails
    // when the text does not read.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    // "String", lent. Restoring sends message 1 in any case; true when it was there.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;

    int32 getValue() const override { return text.isEmpty() ? 0 : 1; }
    // Takes another text value's text as fromString does.
    void assignFrom(CmObject* object) override;
    void toString(String& out) override;
    void fromString(const char16* newText) override;
    int32 getKind() override { return 3; }

    virtual String& getString() { return text; }

    // A new text sends message 1.
    StringValue& assignText(const char16* newText);
    // The same, then the target is told in any case.
    void assignTextAndNotify(const char16* newText);
    // True when the text changed.
    bool changeText(const char16* newText);

    static MetaClass metaClassRecord;
    // The unnamed record of an empty text value; it creates the IValue2 face.
    static constexpr FUID kClassId{0xBBB726D1, 0xE86E730E, 0x24C66BD5, 0xD9230076};

protected:
    StringValue(const StringValue& other) = default;

private:
    String text;
};

} // namespace Quelmarsh::Binding
