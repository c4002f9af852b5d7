#pragma once

#include "framework/streams/fstream.h"

#include <cstdio>

namespace Quelmarsh
{

class FPath;
class String;

// The stream on a file of the native file system. It opens nothing itself: the file
// system opens the file and hands it over at construction, with the open mode, the
// path and its file type; the stream closes the file when its last reference goes.
//
// Two ways of working, chosen by the file system from mode bit kDescriptorMode: a
// plain descriptor whose pages the system does not keep cached, which reserves room
// ahead in 8 MiB steps and hands every write to the file at once, leaving its write-out
// to the system until flush or close syncs the file; or a C stream
// with a 16384-byte buffer, where a read after a write (and the reverse) first puts
// the stream back at its own offset. The first system error of a buffered read or
// write, or of flush in either way, is kept until clearError; other descriptor
// failures show only in the counts answered.
//
// seek mode 2 is the file's end plus the offset, so a positive offset goes past the
// end. With a progress hook, a cancelled hook makes reads and writes answer -1 and
// move nothing. One thread uses a stream at a time.
class FFileStream : public FStream, public ISizeableStream
{
public:
    QM_DECLARE_CM_CLASS(FFileStream, FStream)

    enum ModeBits : int32
    {
        kMayWrite = 0x02,
        kMayWriteToo = 0x08,
        kDescriptorMode = 0x20,
    };

    // What the file system opened: a C stream or a descriptor (-1 for none), and the
    // volume's block size when it is known (0 otherwise).
    struct OpenFile
    {
        std::FILE* file = nullptr;
        int descriptor = -1;
        int32 blockSize = 0;
    };

    // A stream that is not open.
    explicit FFileStream(int32 mode = 0);
    // Takes over the opened file; keeps a reference to the path (may be null) and
    // carries the file type.
    FFileStream(int32 mode, const OpenFile& opened, FPath* path, const FFileType& type);
    ~FFileStream() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FStream::addRef(); }
    uint32 release() override { return FStream::release(); }

    // File streams are not copied.
    FStream* clone() const override { return nullptr; }
    bool rewind() override;
    void flush() override;
    void setProgressHook(ProgressHook* hook, int32 threshold) override;

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    // Modes 0 (start), 1 (current) and 2 (end + offset); any other answers -1.
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override;
    using FStream::seek;
    using FStream::tell;

    // The file's length; the position stays.
    tresult getStreamSize(int64& size) override;
    // Truncates or extends the file; 0, or 4 when the system refuses.
    tresult setStreamSize(int64 size) override;

    int64 getSize();
    bool truncate(int64 length);
    bool isEndOfFile();
    bool isOpen() const { return file || descriptor >= 0; }
    bool hasError() const { return error != 0; }
    void clearError();
    // The system error number with raw, else the file system's code for it.
    int32 getError(bool raw) const;
    void getErrorText(String& text) const;
    FPath* getPath() const { return path; }
    // Takes a reference to the new path and gives up the old one.
    void setPath(FPath* newPath);
    std::FILE* getFile() const { return file; }
    int getDescriptor() const { return descriptor; }
    int32 getBlockSize() const { return blockSize; }
    int32 getMode() const { return mode; }

    // Closes the file now; the stream is then not open. The file system's closeStream.
    void close();

    static constexpr int64 kPreallocationStep = 8388608;
    static constexpr tresult kRefused = 4;

private:
    bool mayWrite() const { return (mode & (kMayWrite | kMayWriteToo)) != 0; }
    // A written descriptor-mode file, which flush and close sync.
    bool syncsOnFlush() const { return descriptor >= 0 && (mode & kDescriptorMode) && mayWrite(); }
    // Answers true when the transfer may go on; moves the hook's value by count.
    bool reportTransfer(int64 count);
    int32 hookScale() const;
    // Keeps errno when the C stream failed and no error is kept yet.
    void keepStreamError();

    FPath* path = nullptr;
    int32 mode = 0;
    int32 error = 0;
    int32 blockSize = 0;
    std::FILE* file = nullptr;
    int32 lastOperation = kNone;
    int descriptor = -1;
    int64 position = 0;
    int64 preallocated = 0;
    ProgressHook* progressHook = nullptr;

    enum Operation : int32
    {
        kNone = -1,
        kRead = 1,
        kWrite = 2,
    };
};

} // namespace Quelmarsh
