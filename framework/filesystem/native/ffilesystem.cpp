/*
 * Supplies the default answers of a file system and two operations built on its virtual methods.
 * Opening, listing and changing files fail by default, while a few queries simply answer true.
 * countItems walks the iterator a derived class creates, and copyFileBetween moves blocks between
 * the streams of two systems, reporting to a progress hook through CopyReport. copy is the case
 * where both systems are the same.
 */
#include "framework/filesystem/native/ffilesystem.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/services/progresshook.h"
#include "framework/services/translatedstring.h"
#include "framework/streams/fstream.h"

#include <memory>

namespace Quelmarsh
{

namespace
{

const TranslatedString kCopyingText{u"Copying File: "};

// Reports a copy to a hook: lends the copy's own cancel flag when the hook has none
// and takes it back at the end.
class CopyReport
{
public:
    CopyReport(ProgressHook* hook, int64 size, const FPath& source) : hook(hook)
    {
        if (!hook) return;
        // Hook values are int32, so byte counts are divided first: 10,000,000 bytes with divisor
        // 1,000 give a maximum of 10,000, and 2,500,000 copied bytes show as 2,500. A divisor of 0
        // or less becomes 1, which avoids dividing by zero.
        divisor = hook->getDivisor() > 0 ? hook->getDivisor() : 1;
        if (!hook->getCancelFlag()) hook->setCancelFlag(&ownFlag);
        hook->beginRun();
        hook->setMin(0);
        hook->setMax(static_cast<int32>(size / divisor));
        hook->setValue(0);
        String text(kCopyingText.get());
        text.append(source.getName());
        hook->setText(PathUnits::of(text));
    }

    ~CopyReport()
    {
        if (!hook) return;
        // The lent flag lives in this object and must not stay in the hook after it. A flag that
        // the hook brought itself is left alone.
        if (hook->getCancelFlag() == &ownFlag) hook->setCancelFlag(nullptr);
        hook->endRun();
    }

    // False when the copy must stop.
    bool advance(int64 total)
    {
        if (!hook) return true;
        hook->setValue(static_cast<int32>(total / divisor));
        return !hook->isCanceled();
    }

private:
    ProgressHook* hook;
    int64 divisor = 1;
    bool ownFlag = false;
};

} // namespace

FStream* FFileSystem::openWriteStream(FPath*, int32, int32*)
{
    return nullptr;
}

FStream* FFileSystem::openReadStream(FPath*, int32, int32*)
{
    return nullptr;
}

bool FFileSystem::closeStream(FStream*)
{
    return false;
}

bool FFileSystem::removeFile(FPath*)
{
    return false;
}

bool FFileSystem::exists(FPath*)
{
    return false;
}

bool FFileSystem::rename(FPath*, const char16*)
{
    return false;
}

bool FFileSystem::move(FPath*, FPath*, bool)
{
    return false;
}

FPath* FFileSystem::copy(FPath* source, FPath* target, ProgressHook* progress, int32 flags)
{
    // Overwriting is off, so an existing target makes the copy answer null.
    return copyFileBetween(this, source, this, target, progress, false, flags);
}

bool FFileSystem::createFolder(FPath*)
{
    return false;
}

bool FFileSystem::setCurrentFolder(FPath*)
{
    return false;
}

bool FFileSystem::getVolumeName(FPath*, String&)
{
    return false;
}

bool FFileSystem::removeFolder(FPath*, bool)
{
    return false;
}

bool FFileSystem::getDates(FPath*, CmTime&, CmTime&)
{
    return true;
}

int64 FFileSystem::getSize(FPath*)
{
    return 0;
}

int64 FFileSystem::getStreamSize(FStream*)
{
    return 0;
}

bool FFileSystem::reservedPathQuery(FPath*)
{
    return false;
}

bool FFileSystem::makeLegalName(String&, char16, bool)
{
    return true;
}

bool FFileSystem::isWritable(FPath*)
{
    return true;
}

bool FFileSystem::setWritable(FPath*, bool)
{
    return true;
}

FFileIterator* FFileSystem::createIterator(FPath*, bool, bool)
{
    return nullptr;
}

int32 FFileSystem::countItems(FPath* folder, bool countFolders, bool recursive, int64* bytes)
{
    FFileIterator* iterator = createIterator(folder, true, true);
    if (!iterator) return 0;
    // Iterators such as the plug-in adapter's fetch their first item on reset, and the first next
    // then answers it.
    iterator->reset();
    int32 count = 0;
    while (FPath* item = iterator->next())
    {
        if (item->isFolder())
        {
            if (countFolders) ++count;
            // A folder holding a.wav and a subfolder with b.wav counts 2 when recursive, or 3 when
            // folders count too. Without recursion the subfolder's content is left out of both
            // count and bytes.
            if (recursive) count += countItems(item, countFolders, recursive, bytes);
            continue;
        }
        ++count;
        // Sizes are added to what the caller passed in, which also lets the recursive calls share
        // one total; the caller sets the starting value.
        if (bytes) *bytes += getSize(item);
    }
    iterator->release();
    return count;
}

FPath* FFileSystem::copyFileBetween(FFileSystem* sourceSystem, FPath* sourcePath, FFileSystem* targetSystem,
                                    FPath* targetPath, ProgressHook* progress, bool overwrite, int32)
{
    if (!sourceSystem || !targetSystem || !sourcePath || !targetPath) return nullptr;
    if (!sourceSystem->exists(sourcePath)) return nullptr;
    if (!overwrite && targetSystem->exists(targetPath)) return nullptr;

    const int64 size = progress ? sourceSystem->getSize(sourcePath) : 0;
    // An empty file or an unknown size such as -1 drops the hook, so that copy shows no progress
    // and cannot be cancelled through it.
    if (size <= 0) progress = nullptr;

    FStream* source = sourceSystem->openReadStream(sourcePath, kCopyReadMode, nullptr);
    if (!source) return nullptr;
    FStream* target = targetSystem->openWriteStream(targetPath, kCopyWriteMode, nullptr);
    if (!target)
    {
        // Nothing has been written yet, so closing the source is the only cleanup.
        sourceSystem->closeStream(source);
        return nullptr;
    }

    bool failed = false;
    {
        // The inner scope ends the report, and with it the hook's run and the lent flag, before
        // the streams are closed.
        CopyReport report(progress, size, *sourcePath);
        auto block = std::make_unique<uint8[]>(kCopyBlock);
        int64 total = 0;
        for (;;)
        {
            const int64 got = source->readRaw(block.get(), kCopyBlock);
            if (got <= 0)
            {
                // A failed read is no end of file: the copy would be cut short.
                failed = got < 0;
                break;
            }
            const int64 put = target->writeRaw(block.get(), static_cast<int32>(got));
            // A short write counts as a failure, for example 1,000 bytes written of 4,096 read.
            if (put != got)
            {
                failed = true;
                break;
            }
            total += put;
            // Cancelling is noticed after each written block and handled like a failure, so the
            // partial target is removed.
            if (!report.advance(total))
            {
                failed = true;
                break;
            }
        }
    }

    // Both streams are closed first, so the target is no longer open here when it is removed.
    sourceSystem->closeStream(source);
    targetSystem->closeStream(target);
    // Success hands back the caller's own target path without adding a reference.
    if (!failed) return targetPath;
    targetSystem->removeFile(targetPath);
    return nullptr;
}

FFileIterator::FFileIterator(FPath* folderPath) : folder(folderPath)
{
    // The iterator keeps the folder path alive for its own lifetime; a null folder is allowed.
    if (folder) folder->addRef();
}

FFileIterator::FFileIterator(const FFileIterator& other) : CmObject(other), folder(other.folder)
{
    if (folder) folder->addRef();
}

FFileIterator::~FFileIterator()
{
    if (folder) folder->release();
}

} // namespace Quelmarsh
