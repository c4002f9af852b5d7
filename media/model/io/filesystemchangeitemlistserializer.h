#pragma once

#include "base/funknownimpl.h"
#include "media/model/io/ilistserializers.h"

namespace Quelmarsh
{
class IHostClasses;
}

namespace Quelmarsh::MediaIO
{

// Lists of file-system changes: XML as fileSystemChangesToXml writes them; binary a
// raw count of changes and one set per change with "path", "oldPath", the watched
// path under "watchedPathType" (the key both processes use) and "type". Empty slots
// are left out, the count too; a set that cannot be written answers 1. Reading drops
// a set without "type" and stops at the first set that cannot be read.
class FileSystemChangeItemListSerializer
    : public FUnknownImpl::ImplementsImpl<IFileSystemChangeItemListSerializer>
{
public:
    explicit FileSystemChangeItemListSerializer(IHostClasses* objectFactory = nullptr);

    tresult toXml(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* items, IString* out) override;
    QmMedia::ITList<QmMedia::IFileSystemChangeItem>* fromXml(const char8* text) override;
    tresult writeBinary(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* items,
                        IBStream* stream) override;
    QmMedia::ITList<QmMedia::IFileSystemChangeItem>* readBinary(IBStream* stream) override;
    void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* provider) override { records = provider; }

private:
    ~FileSystemChangeItemListSerializer() override;

    QmMedia::IVarnholdAttributeRecords* records = nullptr;
    IHostClasses* objectFactory;
};

} // namespace Quelmarsh::MediaIO
