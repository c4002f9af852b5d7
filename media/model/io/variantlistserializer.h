#pragma once

#include "base/funknownimpl.h"
#include "media/model/io/ilistserializers.h"

namespace Quelmarsh
{
class IHostClasses;
}

namespace Quelmarsh::MediaIO
{

struct CollectedValues;
namespace MediumSerializer
{
class MemoryStream;
}

// Value lists: XML as variantsToXml writes them; binary the one set that the
// database prepared, whose "RawVariants" stream holds the values of "RawAttrId"
// packed by "RawAttrType" (0 texts, 1 and 2 int64, 3 doubles, 6 raw texts).
// Reading needs the attribute's record with its raw converter; a raw text that the
// converter refuses stays an empty value in its place.
class VariantListSerializer : public FUnknownImpl::ImplementsImpl<IVariantListSerializer>
{
public:
    explicit VariantListSerializer(IHostClasses* objectFactory = nullptr);

    tresult toXml(QmMedia::ITConstList<FVariant>* values, IString* out) override;
    QmMedia::ITList<FVariant>* fromXml(const char8* text) override;
    tresult writeBinary(QmMedia::IAttributes* set, IBStream* stream) override;
    QmMedia::ITList<FVariant>* readBinary(IBStream* stream) override;
    void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* provider) override { records = provider; }

private:
    ~VariantListSerializer() override;

    QmMedia::IVarnholdAttributeRecords* records = nullptr;
    IHostClasses* objectFactory;
};

// A new stream (one reference, the caller's) with the values of the set that matches
// the record's type, in the set's order: texts (empty ones left out), int64 values or
// doubles; nothing for another type.
MediumSerializer::MemoryStream* packCollectedValues(const CollectedValues& values);

} // namespace Quelmarsh::MediaIO
