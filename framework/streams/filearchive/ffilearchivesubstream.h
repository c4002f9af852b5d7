#pragma once

#include "framework/streams/xml/fstreamproxy.h"

namespace Quelmarsh
{

class FFileArchive;

// An entry window that reads through a stream of its own on the archive file, so it
// stays usable after the archive closed and may be read on another thread than its
// siblings. It holds a reference to its archive; its destructor closes its stream
// and lowers the archive's count of such windows, on whatever thread it runs.
class FFileArchiveSubStream : public FStreamProxy
{
public:
    QM_DECLARE_CLASS(FFileArchiveSubStream, FStreamProxy)

    // Takes over the opened stream and counts itself in the archive.
    FFileArchiveSubStream(FFileArchive* owner, FStream* source, int64 start, int64 size, int32 mode);
    ~FFileArchiveSubStream() override;

    // A window at the same place through another stream of its own (a window
    // without source when the archive file cannot be opened again).
    FFileArchiveSubStream* clone() const override;

    FFileArchive* getOwner() const { return owner; }

private:
    FFileArchive* owner;
};

} // namespace Quelmarsh
