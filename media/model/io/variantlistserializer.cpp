/*
 * Carries value lists as XML or as a binary attribute set. The XML calls go straight to the shared
 * list functions. Reading binary takes the packed stream out of the set, finds the attribute's
 * record by id and unpacks the values by the packing number, so the record provider must be set
 * beforehand. The packing function at the end fills streams with the kinds of values that this
 * unpacking expects.
 */
#include "media/model/io/variantlistserializer.h"

#include "base/iptr.h"
#include "framework/services/ihostclasses.h"
#include "media/model/attributerecord.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/collectedvalues.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/variantlistxml.h"
#include "media/model/io/wirevalues.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/model/pattributes.h"
#include "media/model/referencelistadapter.h"

#include <string>

namespace Quelmarsh::MediaIO
{

namespace
{

constexpr const char8* kRawVariants = "RawVariants";
constexpr const char8* kRawAttrId = "RawAttrId";
constexpr const char8* kRawAttrType = "RawAttrType";

// Reads values of the packing until the stream ends or a value does not read.
void readPacked(FMemoryStream& stream, int64 packing, const QmMedia::IAttributeConverter& raw,
                QmMedia::ReferenceListAdapter<FVariant>& list)
{
    switch (packing)
    {
    case 0:
        for (std::string text; readText(stream, text);)
            setOwnedUtf8Text(*list.addEmpty(), text.data(), static_cast<int32>(text.size()));
        break;
    case 1:
    case 2:
        // The first read that fails ends the loop: 20 bytes give two numbers, and the 4 left over
        // add no entry.
        for (int64 number = 0; stream.readInt64(number);)
            list.addEmpty()->setInt(number);
        break;
    case 3:
        for (double number = 0; stream.readDouble(number);)
            list.addEmpty()->setFloat(number);
        break;
    case 6:
        // The entry is added before the converter runs and its answer is not looked at, so list
        // positions keep matching stream positions.
        for (std::string text; readText(stream, text);)
            raw.fromText(text.data(), static_cast<int32>(text.size()), *list.addEmpty());
        break;
    default:
        break;
    }
}

} // namespace

VariantListSerializer::VariantListSerializer(IHostClasses* factory) : objectFactory(factory)
{
    // This reference lasts until the destructor gives it back. The record provider is stored
    // without one, so it must stay alive for as long as it is set here.
    if (objectFactory) objectFactory->addRef();
}

VariantListSerializer::~VariantListSerializer()
{
    if (objectFactory) objectFactory->release();
}

tresult VariantListSerializer::toXml(QmMedia::ITConstList<FVariant>* values, IString* out)
{
    return variantsToXml(values, out);
}

QmMedia::ITList<FVariant>* VariantListSerializer::fromXml(const char8* text)
{
    return variantsFromXml(text);
}

tresult VariantListSerializer::writeBinary(QmMedia::IAttributes* set, IBStream* stream)
{
    // The set is written as it comes; its values must already be packed under the three keys for
    // readBinary to accept it.
    return writeAttributeSet(set, stream, records) ? kResultOk : kResultFalse;
}

QmMedia::ITList<FVariant>* VariantListSerializer::readBinary(IBStream* stream)
{
    auto set = owned(readAttributeSet(stream, records, objectFactory));
    if (!set || !set->contains(kRawVariants) || !set->contains(kRawAttrId) || !set->contains(kRawAttrType))
        return nullptr;
    FVariant packed;
    set->get(kRawVariants, packed);
    auto* values = castToObject<FMemoryStream>(packed.getObject());
    if (!values) return nullptr;
    // Unpacking starts at the current position, which need not be the first byte.
    values->rewind();

    FVariant id;
    set->get(kRawAttrId, id);
    String idText;
    // The id may be stored as 8-bit or 16-bit text; either way the lookup gets UTF-8. With
    // neither, the lookup runs with an empty id.
    if (id.getString8())
        idText.assign(id.getString8());
    else if (id.getString16())
        idText.assign(id.getString16());
    idText.toMultiByte(kCP_Utf8);
    QmMedia::IAttributeRecord* record = records ? records->provideAttributeRecord(idText.text8()) : nullptr;
    // The cast passes null through, so the one check below covers a missing provider, an unknown
    // id and a record of another class.
    auto* known = dynamic_cast<QmMedia::AttributeRecord*>(record);
    if (!known || !known->getRawConverter()) return nullptr;

    FVariant packing;
    set->get(kRawAttrType, packing);
    auto* list = new QmMedia::ReferenceListAdapter<FVariant>;
    // A packing that is no integer counts as 0, texts. An integer without a case, such as 5, gives
    // an empty list rather than null.
    readPacked(*values, packing.getKind() == FVariant::kInteger ? packing.getInt() : 0,
               *known->getRawConverter(), *list);
    return list;
}

MediumSerializer::MemoryStream* packCollectedValues(const CollectedValues& values)
{
    auto* stream = new MediumSerializer::MemoryStream;
    switch (values.type)
    {
    case 0:
    case 6:
        if (values.texts)
            for (const std::string& text : *values.texts)
                if (!text.empty()) writeText(*stream, text.c_str());
        break;
    case 1:
    case 2:
        if (values.integers)
            for (int64 number : *values.integers)
                stream->writeInt64(number);
        break;
    case 3:
        if (values.reals)
            for (double number : *values.reals)
                stream->writeDouble(number);
        break;
    default:
        break;
    }
    return stream;
}

} // namespace Quelmarsh::MediaIO
