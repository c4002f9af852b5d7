#pragma once

#include "base/funknownimpl.h"
#include "media/model/io/ilistserializers.h"

namespace Quelmarsh
{
class IHostClasses;
}

namespace Quelmarsh::MediaIO
{

// Media lists in XML (the object list "media" of attribute sets) and in the binary
// form (a raw count, then one attribute set per medium). Every medium read comes back
// as a proxy over its set. Packed result rows ("RawFilePath", "RawColumns",
// "RawData") are unpacked on reading, each column name resolved once per column
// list. Reading stops at the first set that cannot be read, answering the media read
// before it. A writer leaves the media's set flags as they were.
class MediaListSerializer : public FUnknownImpl::ImplementsImpl<IMediaListSerializer>
{
public:
    // The object factory (held with a reference, may be null) makes the paths and
    // fractions that the reader meets.
    explicit MediaListSerializer(IHostClasses* objectFactory = nullptr);

    tresult toXml(QmMedia::ITConstList<QmMedia::IMedium>* media, IString* out) override;
    QmMedia::ITList<QmMedia::IMedium>* fromXml(const char8* text) override;
    // Media without an attribute set (and empty slots) are left out, the count too.
    tresult writeBinary(QmMedia::ITConstList<QmMedia::IMedium>* media, IBStream* stream) override;
    QmMedia::ITList<QmMedia::IMedium>* readBinary(IBStream* stream) override;
    void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* provider) override { records = provider; }

private:
    ~MediaListSerializer() override;

    QmMedia::IVarnholdAttributeRecords* records = nullptr;
    IHostClasses* objectFactory;
};

} // namespace Quelmarsh::MediaIO
