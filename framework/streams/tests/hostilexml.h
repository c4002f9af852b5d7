#pragma once

// A preferences file's bytes through the XML archive reader, as the application loads
// its settings: the document read for its root into a fresh list. Whatever the bytes
// hold, the read ends without a fault and frees what it built, and whatever part of the
// list was read saves in the binary form and in XML that reads back. False when that
// XML save was not readable.

#include "framework/streams/tests/hostilearchive.h"

#include <cstddef>

namespace Quelmarsh::Testing
{

constexpr const char8* kPreferencesRoot = "AutoSaver";

inline bool readHostileXml(const uint8* data, std::size_t size)
{
    static const bool started = OneTimeProcedure::runInit(0);
    (void)started;
    IPtr<FMemoryStream> stream = owned(new FMemoryStream(const_cast<uint8*>(data), static_cast<int64>(size)));
    IPtr<FAttributes> list = owned(new FAttributes);
    {
        FXmlArchive reader(stream.get(), FXmlArchive::kReading);
        reader.read(kPreferencesRoot, *list);
    }
    IPtr<FMemoryStream> binary = owned(new FMemoryStream);
    FBinArchive(binary.get(), FBinArchive::kWriting).write(*list);
    return xmlSaveReadsBack(*list);
}

} // namespace Quelmarsh::Testing
