#pragma once

// A client's bytes through the media-list reader as the server reads them: the binary
// form that updateMedium carries (readBinary over a storage stream of the bytes) and the
// XML text of configure and scheduleCommit (fromXml), with attribute records for the
// usual ids and the start-up procedures run. Whatever the bytes hold, the read ends
// without a fault and frees what it built, and what it read can be written in both forms.

#include "base/onetimeprocedure.h"
#include "base/stringobject.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/tests/mediaiotestsupport.h"

#include <cstddef>
#include <string>

namespace Quelmarsh::MediaIO::Testing
{

enum class MediaListForm
{
    kBinary,
    kXml,
};

// The records a server's registry holds for the ids its clients send most.
inline RegistryRecords& usualRecords()
{
    static RegistryRecords records{
        {"Title", QmMedia::kAttributeText},  {"Artist", QmMedia::kAttributeText},
        {"Genre", QmMedia::kAttributeText},  {"Rating", QmMedia::kAttributeInteger},
        {"Loved", QmMedia::kAttributeYesNo}, {"Tempo", QmMedia::kAttributeReal},
        {"Url", QmMedia::kAttributeUrl},     {"Depth", QmMedia::kAttributeDepth},
        {"Cover", QmMedia::kAttributeObject}};
    return records;
}

inline void writeBothForms(MediaListSerializer& serializer, QmMedia::ITList<QmMedia::IMedium>* media)
{
    Structures::Int8List bytes;
    IPtr<IBStream> binary = owned(BinaryStorageStream::create(bytes));
    serializer.writeBinary(media, binary.get());
    IPtr<StringObject> text = owned(new StringObject);
    serializer.toXml(media, static_cast<IString*>(text.get()));
}

inline void readHostileMediaList(const uint8* data, std::size_t size, MediaListForm form)
{
    static const bool started = OneTimeProcedure::runInit(0);
    (void)started;
    IPtr<MediaListSerializer> serializer = owned(new MediaListSerializer);
    serializer->setAttributeRecords(&usualRecords());
    IPtr<QmMedia::ITList<QmMedia::IMedium>> media;
    if (form == MediaListForm::kBinary)
    {
        Structures::Int8List bytes(data, data + size);
        IPtr<IBStream> stream = owned(BinaryStorageStream::create(bytes));
        media = owned(serializer->readBinary(stream.get()));
    }
    else
    {
        // The text as the server passes it: up to its first NUL.
        const std::string text(reinterpret_cast<const char*>(data), size);
        media = owned(serializer->fromXml(text.c_str()));
    }
    if (media) writeBothForms(*serializer, media.get());
}

} // namespace Quelmarsh::MediaIO::Testing
