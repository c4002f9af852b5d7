#include "framework/streams/ffilestream.h"

#include "framework/filesystem/native/fileerrors.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/services/progresshook.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh
{

MetaClass FFileStream::metaClassRecord("FFileStream", &createCmObject<FFileStream>, nullptr,
                                       &FStream::metaClassRecord);

FFileStream::FFileStream(int32 mode) : mode(mode) {}

FFileStream::FFileStream(int32 mode, const OpenFile& opened, FPath* path, const FFileType& type)
    : mode(mode), blockSize(opened.blockSize), file(opened.file), descriptor(opened.descriptor)
{
    setPath(path);
    setFileType(type);
}

FFileStream::~FFileStream()
{
    close();
    setPath(nullptr);
}

void FFileStream::close()
{
    if (syncsOnFlush()) ::fsync(descriptor);
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (file) std::fclose(file);
    file = nullptr;
}

tresult FFileStream::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == ISizeableStream::iid)
    {
        addRef();
        *object = static_cast<ISizeableStream*>(this);
        return kResultOk;
    }
    return FStream::queryInterface(interfaceId, object);
}

void FFileStream::setPath(FPath* newPath)
{
    if (newPath) newPath->addRef();
    if (path) path->release();
    path = newPath;
}

void FFileStream::setProgressHook(ProgressHook* hook, int32)
{
    progressHook = hook;
}

int32 FFileStream::hookScale() const
{
    const int32 divisor = progressHook->getDivisor();
    return divisor > 0 ? divisor : 1;
}

bool FFileStream::reportTransfer(int64 count)
{
    if (!progressHook) return true;
    if (progressHook->isCanceled()) return false;
    progressHook->setValue(static_cast<int32>(progressHook->getValue() + count / hookScale()));
    return true;
}

void FFileStream::keepStreamError()
{
    if (std::ferror(file) && error == 0) error = errno;
}

int64 FFileStream::readRaw(void* buffer, int32 size)
{
    if (!reportTransfer(size)) return -1;
    if (descriptor >= 0)
    {
        const ssize_t count = ::read(descriptor, buffer, size < 0 ? 0 : static_cast<size_t>(size));
        if (count >= 0) position += count;
        return count;
    }
    if (!file || size <= 0) return 0;
    // The C library needs a positioning call between a write and a read.
    if (lastOperation == kWrite) ::fseeko(file, 0, SEEK_CUR);
    const size_t count = std::fread(buffer, 1, static_cast<size_t>(size), file);
    keepStreamError();
    lastOperation = kRead;
    return static_cast<int64>(count);
}

int64 FFileStream::writeRaw(const void* buffer, int32 size)
{
    if (!reportTransfer(size)) return -1;
    if (descriptor < 0)
    {
        if (!file || size <= 0) return 0;
        if (lastOperation == kRead) ::fseeko(file, 0, SEEK_CUR);
        const size_t count = std::fwrite(buffer, 1, static_cast<size_t>(size), file);
        keepStreamError();
        lastOperation = kWrite;
        return static_cast<int64>(count);
    }
    const bool direct = (mode & kDescriptorMode) != 0;
    if (direct && position + size > preallocated)
    {
        // A refusal only costs the contiguous room; the write goes on.
        const int64 from = position > preallocated ? position : preallocated;
        const int64 reserved = NativeFiles::preallocate(descriptor, from, kPreallocationStep);
        if (reserved > 0) preallocated = from + reserved;
    }
    const ssize_t count = ::write(descriptor, buffer, size < 0 ? 0 : static_cast<size_t>(size));
    if (count >= 0) position += count;
    // Every line of a log is in the file once this returns, so a crash of the process
    // loses none. A sync per write made every thread that logs (the logger writes under
    // its lock) wait for the disk, tens of seconds on a disk busy with other work, and
    // turned each line into a disk operation of its own; the system writes the file
    // out with its other dirty pages, and flush and close sync it.
    return count;
}

int64 FFileStream::seek(int64 offset, int32 seekMode)
{
    if (seekMode < kSeekSet || seekMode > kSeekEnd) return -1;
    if (progressHook)
    {
        if (seekMode == kSeekCur)
            progressHook->setValue(static_cast<int32>(progressHook->getValue() + offset / hookScale()));
        else if (seekMode == kSeekSet)
            progressHook->setValue(static_cast<int32>(offset / hookScale()));
    }
    // Mode 2 is the end plus the offset, as the system reads it.
    const int whence = seekMode == kSeekSet ? SEEK_SET : (seekMode == kSeekCur ? SEEK_CUR : SEEK_END);
    if (descriptor >= 0)
    {
        position = ::lseek(descriptor, offset, whence);
        return position;
    }
    if (!file) return -1;
    lastOperation = kNone;
    if (::fseeko(file, offset, whence) != 0) return -1;
    return ::ftello(file);
}

int64 FFileStream::tell()
{
    if (descriptor >= 0) return ::lseek(descriptor, 0, SEEK_CUR);
    if (file) return ::ftello(file);
    return -1;
}

bool FFileStream::rewind()
{
    if (progressHook) progressHook->setValue(0);
    if (descriptor >= 0)
    {
        position = ::lseek(descriptor, 0, SEEK_SET);
        return position == 0;
    }
    if (!file) return false;
    std::rewind(file);
    lastOperation = kNone;
    return true;
}

void FFileStream::flush()
{
    if (syncsOnFlush())
    {
        if (::fsync(descriptor) != 0 && error == 0) error = errno;
        return;
    }
    if (!mayWrite() || !file) return;
    // A failed write-out loses data as surely as a failed sync, so both are kept.
    if (std::fflush(file) != 0 && error == 0) error = errno;
    lastOperation = kNone;
    if (::fsync(::fileno(file)) != 0 && error == 0) error = errno;
}

int64 FFileStream::getSize()
{
    if (descriptor >= 0)
    {
        const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
        const off_t end = ::lseek(descriptor, 0, SEEK_END);
        ::lseek(descriptor, here, SEEK_SET);
        return end < 0 ? 0 : end;
    }
    if (!file) return 0;
    const off_t here = ::ftello(file);
    ::fseeko(file, 0, SEEK_END);
    const off_t end = ::ftello(file);
    ::fseeko(file, here, SEEK_SET);
    lastOperation = kNone;
    return end < 0 ? 0 : end;
}

tresult FFileStream::getStreamSize(int64& size)
{
    size = getSize();
    return kResultOk;
}

tresult FFileStream::setStreamSize(int64 size)
{
    return truncate(size) ? kResultOk : kRefused;
}

bool FFileStream::truncate(int64 length)
{
    position = length;
    if (descriptor >= 0) return ::ftruncate(descriptor, length) == 0;
    if (!file) return false;
    // Buffered bytes written out later would undo the new length.
    std::fflush(file);
    return ::ftruncate(::fileno(file), length) == 0;
}

bool FFileStream::isEndOfFile()
{
    if (descriptor >= 0)
    {
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0) return true;
        return ::lseek(descriptor, 0, SEEK_CUR) == status.st_size;
    }
    if (file) return std::feof(file) != 0;
    return true;
}

void FFileStream::clearError()
{
    if (file) std::clearerr(file);
    error = 0;
}

int32 FFileStream::getError(bool raw) const
{
    return raw ? error : FileErrors::codeFor(error);
}

void FFileStream::getErrorText(String& text) const
{
    FileErrors::appendText(error, text);
}

} // namespace Quelmarsh
