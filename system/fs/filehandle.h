#pragma once

#include "core/string.h"
#include "system/fs/istream.h"

#include <cstdio>

namespace Quelmarsh::FS
{

// An open file as a C stream with a 16384-byte stdio buffer.
class FileHandle final : public IStream
{
public:
    // Opens nothing for a mode outside the open-mode table.
    FileHandle(const Core::String& path, int32 mode);
    ~FileHandle() override;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // The platform's preferred I/O block size of the open file, or 0 when unknown.
    int64 preferredBlockSize() const;

    int32 getc() override;
    bool ungetc(int32 byte) override;
    uint64 read(void* destination, uint64 count) override;
    bool putc(int32 byte) override;
    uint64 write(const void* source, uint64 count) override;
    bool seek(int64 offset, int32 origin) override;
    bool seek(int64 position) override;
    int64 tell() override;
    int32 mode() const override { return openMode; }
    bool isOpen() const override { return file != nullptr; }
    bool isEof() const override;
    bool isGood() const override;
    int32 flush() override;
    bool close() override;

private:
    std::FILE* file = nullptr;
    int32 openMode;
};

} // namespace Quelmarsh::FS
