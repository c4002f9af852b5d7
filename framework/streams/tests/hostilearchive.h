#pragma once

// Outside bytes through the object archive's readers, as the fuzzer and the regression
// tests feed them. The first byte says how the rest is read: bit 0 is the archive's
// reference width (1 wide), bits 1 and 2 the reader:
//   0  a message restoring itself (FMessage::restore)
//   1  FNewArchive::readObject("CmObject")
//   2  the binary attribute list, then its XML form written and read back
//   3  the binary attribute list with an object archive for the objects older lists hold
// A reader may refuse the bytes; what must hold is that nothing leaks, nothing reads out
// of bounds and an XML save that answers true can be read back. False when that save
// was not readable.

#include "base/iptr.h"
#include "base/onetimeprocedure.h"
#include "cm/cmobject.h"
#include "framework/services/fmessage.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"

#include <cstddef>

namespace Quelmarsh::Testing
{

enum class HostileArchiveReader : uint8
{
    kMessage = 0,
    kObject = 1,
    kAttributes = 2,
    kAttributesWithObjects = 3,
};

// The XML form of the list is read back into a fresh list; a write that answers false
// is a refusal, not a fault.
inline bool xmlSaveReadsBack(FAttributes& list)
{
    IPtr<FMemoryStream> xml = owned(new FMemoryStream);
    bool written = false;
    {
        FXmlArchive writer(xml.get(), 1);
        written = writer.write("Fuzz", list);
    }
    if (!written) return true;
    xml->rewind();
    IPtr<FAttributes> again = owned(new FAttributes);
    FXmlArchive reader(xml.get(), 0);
    return reader.read("Fuzz", *again);
}

inline bool readHostileArchive(const uint8* data, std::size_t size)
{
    static const bool started = OneTimeProcedure::runInit(0);
    (void)started;
    if (size == 0) return true;
    const int32 wide = data[0] & 1;
    const auto reader = static_cast<HostileArchiveReader>((data[0] >> 1) & 3);
    // A view on the caller's bytes, as the server reads a received block.
    IPtr<FMemoryStream> stream =
        owned(new FMemoryStream(const_cast<uint8*>(data + 1), static_cast<int64>(size - 1)));
    FNewArchive archive(stream.get(), 0, nullptr, wide);
    switch (reader)
    {
    case HostileArchiveReader::kMessage:
    {
        IPtr<FMessage> message = owned(new FMessage);
        message->restore(&archive);
        return true;
    }
    case HostileArchiveReader::kObject:
    {
        IPtr<CmObject> object = owned(archive.readObject("CmObject"));
        return true;
    }
    case HostileArchiveReader::kAttributes:
    case HostileArchiveReader::kAttributesWithObjects:
    {
        IPtr<FAttributes> list = owned(new FAttributes);
        FBinArchive binary(stream.get(), 0,
                           reader == HostileArchiveReader::kAttributesWithObjects ? &archive : nullptr);
        // Whatever part of the list was read, its XML save must read back.
        binary.read(*list);
        return xmlSaveReadsBack(*list);
    }
    }
    return true;
}

} // namespace Quelmarsh::Testing
