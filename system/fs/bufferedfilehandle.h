#pragma once

#include "system/fs/istream.h"

#include <memory>
#include <vector>

namespace Quelmarsh::FS
{

// Keeps one block of N bytes of the file in memory and forwards to the stream below
// it (shared). Block b covers the bytes from b*N up to (b+1)*N; between operations
// position = block*N + offset with offset < N.
//
// Only the bytes changed since the last write back are written, as one run per
// write back: a write that does not touch the run writes it back first. So bytes of
// the file that were never read into the block (a write-only stream) are never
// overwritten with the zeros that stand in for them. A failed write back is kept:
// isGood is false from then on and close answers false. Not for append streams,
// whose writes ignore the position.
class BufferedFileHandle final : public IStream
{
public:
    // blockSize: N, at least 1.
    BufferedFileHandle(std::shared_ptr<IStream> inner, uint64 blockSize);
    ~BufferedFileHandle() override;
    BufferedFileHandle(const BufferedFileHandle&) = delete;
    BufferedFileHandle& operator=(const BufferedFileHandle&) = delete;

    int32 getc() override;
    // Inside the loaded block only; never over a different byte still to be written.
    bool ungetc(int32 byte) override;
    uint64 read(void* destination, uint64 count) override;
    bool putc(int32 byte) override;
    uint64 write(const void* source, uint64 count) override;
    bool seek(int64 offset, int32 origin) override;
    bool seek(int64 position) override;
    int64 tell() override { return position; }
    int32 mode() const override { return inner->mode(); }
    bool isOpen() const override { return inner->isOpen(); }
    bool isEof() const override;
    bool isGood() const override { return inner->isGood() && !writeBackFailed; }
    int32 flush() override;
    bool close() override;

private:
    // Loads the block when it is not loaded; false once the stream below is closed.
    bool sync();
    void load();
    bool writeBack();
    void forgetBlock();
    // Copies count bytes to the block at offset and marks them changed.
    void store(const uint8* bytes, uint64 count);
    void advance(uint64 count);
    bool isDirty() const { return dirtyEnd > dirtyBegin; }

    std::shared_ptr<IStream> inner;
    uint64 blockSize;
    std::vector<uint8> buffer;
    uint64 fill = 0;   // valid bytes in the block
    uint64 offset = 0; // of the position inside the block
    bool loaded = false;
    uint64 dirtyBegin = 0; // the changed run of the block
    uint64 dirtyEnd = 0;
    bool writable;
    bool readable;
    int64 position = 0;
    int64 end = 0; // known size of the stream
    uint64 block = 0;
    bool writeBackFailed = false;
};

} // namespace Quelmarsh::FS
