#pragma once

#include "framework/filesystem/paths/furl.h"

namespace Quelmarsh
{

// The handler of "file" URLs: opens the percent-decoded file part for reading
// through the native file system.
class FUrlFileHandler : public FUrlHandler
{
public:
    QM_DECLARE_CLASS(FUrlFileHandler, FUrlHandler)

    explicit FUrlFileHandler(FUrl* url) : FUrlHandler(url) {}

    bool open() override;
    // False without a stream, or when closing fails (the stream is then kept).
    bool close() override;
    int64 getSize() const override { return size; }
    // Shares the open stream, with a reference of its own.
    FUrlFileHandler* clone() const override;

    static FUrlHandler* create(FUrl* url) { return new FUrlFileHandler(url); }
    // Registers "file" (default port 0) once; the start-up procedure calls it.
    static bool registerFileProtocol();

private:
    int64 size = 0;
};

} // namespace Quelmarsh
