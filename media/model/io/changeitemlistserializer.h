#pragma once

#include "base/funknownimpl.h"
#include "media/model/io/ilistserializers.h"

namespace Quelmarsh
{
class IHostClasses;
}

namespace Quelmarsh::MediaIO
{

// Lists of database changes. XML: the sub-list "changelist", one nested list per
// change ("path"/"pathType", "oldPath"/"oldPathType", "type", "creationTime", the
// medium's set as "medium", "id"). Binary: a raw count of changes, then per change a
// set ("path", "oldPath", "type", "creationTime", "id", and "medium" 1 when the change
// carries a medium, whose own set follows as a second set). Empty slots are left out,
// the count too; a writer answers 1 when a set cannot be written and leaves the
// media's set flags as they were. Reading stops at the first set that cannot be read:
// a change whose medium set is damaged is dropped and ends the list.
class ChangeItemListSerializer : public FUnknownImpl::ImplementsImpl<IChangeItemListSerializer>
{
public:
    explicit ChangeItemListSerializer(IHostClasses* objectFactory = nullptr);

    tresult toXml(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* items, IString* out) override;
    QmMedia::ITList<QmMedia::IDataBaseChangeItem>* fromXml(const char8* text) override;
    tresult writeBinary(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* items, IBStream* stream) override;
    QmMedia::ITList<QmMedia::IDataBaseChangeItem>* readBinary(IBStream* stream) override;
    void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* provider) override { records = provider; }

private:
    ~ChangeItemListSerializer() override;

    QmMedia::IVarnholdAttributeRecords* records = nullptr;
    IHostClasses* objectFactory;
};

} // namespace Quelmarsh::MediaIO
