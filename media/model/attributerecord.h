#pragma once

#include "base/fstring.h"
#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "media/model/iattributeconverter.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributevalueconverter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Quelmarsh::QmMedia
{

// The description of one media attribute with its converters. The converters come
// from the id's entry in the name table or, for ids it does not know, from the type;
// a text attribute's value converter is wrapped so that it stores plain text.
// Only the display name changes after creation.
class AttributeRecord : public FUnknownImpl::ImplementsImpl<IAttributeRecord>
{
public:
    static constexpr int16 kDefaultPrecision = 2;

    // A new record (count 1), or null when id is null. The object factory goes to the
    // raw converter (the signature converter makes its objects through it).
    static AttributeRecord* create(const char8* id, const char16* displayName, int32 type, int16 precision,
                                   uint32 flags, IHostClasses* objectFactory);

    const char8* getName() override { return id.text8(); }
    int32 getType() override { return type; }
    bool hasFlags(uint32 mask) override { return (flags & mask) != 0; }
    const char16* getDisplayName() override { return displayName.load(std::memory_order_acquire); }
    int32 getPrecision() override { return precision; }
    IAttributeValueConverter* getValueConverter() override { return valueConverter.get(); }

    // The rename of the media service. A name handed out earlier stays readable until
    // the record dies, so readers that hold it never see freed text.
    void setDisplayName(const char16* name);

    uint32 getFlags() const { return flags; }
    const std::shared_ptr<IAttributeConverter>& getRawConverter() const { return rawConverter; }

private:
    AttributeRecord() = default;

    String id{static_cast<const char8*>("")};
    std::atomic<const char16*> displayName{u""};
    std::mutex namesLock;
    std::vector<std::unique_ptr<String>> displayNames; // every name the record had
    uint32 flags = 0;
    int32 type = kAttributeNone;
    int16 precision = kDefaultPrecision;
    IPtr<IAttributeValueConverter> valueConverter;
    std::shared_ptr<IAttributeConverter> rawConverter;
};

} // namespace Quelmarsh::QmMedia
