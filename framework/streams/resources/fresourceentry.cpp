/*
 * Fills, copies and counts archive entries; a copy runs through the same setters as a new entry,
 * so its hash and encoded mark follow from the values it is given.
 */
#include "framework/streams/resources/fresourceentry.h"

namespace Quelmarsh
{

MetaClass FResourceEntry::metaClassRecord("FResourceEntry", &createCmObject<FResourceEntry>, nullptr,
                                          &FFileArchiveNode::metaClassRecord);

FResourceEntry* FResourceEntry::clone() const
{
    auto* copy = new FResourceEntry(isFolder());
    copy->flags = flags;
    copy->setData(offset, stored, decoded, isEncoded());
    String name(entryName);
    copy->setName(name.text16());
    return copy;
}

void FResourceEntry::setName(const char16* text)
{
    entryName.assign(text ? text : u"");
    hash = hashName(entryName.text16(), entryName.length());
}

int32 FResourceEntry::countFiles(const FFileArchiveNode* folder)
{
    int32 count = 0;
    // A null folder counts as 0. Folders themselves add nothing: one with a.txt and an empty
    // subfolder gives 1.
    for (int32 i = 0; folder && i < folder->getChildren().getCount(); ++i)
    {
        const FFileArchiveNode* child = folder->childAt(i);
        count += child->isFolder() ? countFiles(child) : 1;
    }
    return count;
}

void FResourceEntry::setData(int64 newOffset, int64 storedSize, int64 decodedSize, bool encoded)
{
    offset = newOffset;
    stored = storedSize;
    decoded = decodedSize;
    // Only the encoded bit changes: a file's 0x2 becomes 0x6, and goes back to 0x2 when stored
    // plainly.
    flags = encoded ? (flags | kEncoded) : (flags & ~kEncoded);
}

void FResourceEntry::describe(String& out) const
{
    FFileArchiveNode::describe(out);
    out.append(isEncoded() ? u", compressed = true" : u", compressed = false");
}

} // namespace Quelmarsh
