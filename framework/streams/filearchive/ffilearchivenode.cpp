/*
 * Provides what archive nodes share whatever the container format: equality and order, the name
 * hash, the check of names and the hold on a cache file. Kind and name are read through the
 * subclass's virtual methods, so equality and order follow whatever the subclass stores.
 */
#include "framework/streams/filearchive/ffilearchivenode.h"

#include "base/codepage.h"
#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh
{

MetaClass FFileArchiveNode::metaClassRecord("FFileArchiveNode", nullptr, nullptr, &CmILink::metaClassRecord);

FFileArchiveNode::FFileArchiveNode() : children(0, -1)
{
    children.setOwnership(CmContainer::kOwned);
}

FFileArchiveNode::FFileArchiveNode(const FFileArchiveNode& other) : CmILink(other), children(0, -1)
{
    children.setOwnership(CmContainer::kOwned);
    // kCached is left out because the copy has no cache file to go with it: flags 3 become 1.
    nodeFlags = other.nodeFlags & kRemoved;
}

FFileArchiveNode::~FFileArchiveNode()
{
    setCacheFile(nullptr);
}

bool FFileArchiveNode::isEqual(const CmObject* other) const
{
    auto* node = dynamic_cast<const FFileArchiveNode*>(other);
    if (!node) return false;
    return node->isFolder() == isFolder() && name().compare(node->name(), String::kCaseInsensitive) == 0;
}

// Kind is compared before name, so a folder "zoo" comes before a file "abc". The result is brought
// to -1, 0 or 1.
int32 FFileArchiveNode::compare(const CmObject* other) const
{
    auto* node = dynamic_cast<const FFileArchiveNode*>(other);
    if (!node) return CmILink::compare(other);
    if (node->isFolder() != isFolder()) return isFolder() ? -1 : 1;
    const int32 order = name().compare(node->name(), String::kCaseInsensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void FFileArchiveNode::describe(String& result) const
{
    String display;
    getDisplayName(display);
    display.toMultiByte(kCP_Utf8);
    result.printf("\"%s\" size = %lld Bytes, offset = %lld", display.isEmpty() ? "" : display.text8(),
                  static_cast<long long>(storedSize()), static_cast<long long>(dataOffset()));
}

// A negative length reads up to the NUL; null text or length 0 gives the start value. 'A' (0x0041)
// feeds 0x41 and then 0x00. Case is not folded, so "A" and "a" hash differently.
uint64 FFileArchiveNode::hashName(const char16* text, int32 length)
{
    uint64 hash = 0xcbf29ce484222325ull;
    if (!text) return hash;
    for (int32 i = 0; length < 0 ? text[i] != 0 : i < length; ++i)
    {
        for (uint8 byte : {uint8(text[i] & 0xFF), uint8(text[i] >> 8)})
        {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

bool FFileArchiveNode::isAcceptableName(const String& text)
{
    const int32 length = text.length();
    if (text.isEmpty() || length <= 0) return false;
    // The units as stored: a copy would end the text at a NUL.
    auto unitAt = [&text](int32 i) -> char16
    {
        if (text.isWideString()) return static_cast<const char16*>(text.rawBuffer())[i];
        // The step through uint8 keeps a signed char from being extended: byte 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        return char16(uint8(static_cast<const char8*>(text.rawBuffer())[i]));
    };
    // Only the exact names "." and ".." are refused here; "..." and ".a" pass.
    if (unitAt(0) == u'.' && (length == 1 || (length == 2 && unitAt(1) == u'.'))) return false;
    for (int32 i = 0; i < length; ++i)
    {
        const char16 unit = unitAt(i);
        if (unit == 0 || unit == u'/' || unit == u'\\') return false;
    }
    return true;
}

FFileArchiveNode* FFileArchiveNode::childAt(int32 index) const
{
    return static_cast<FFileArchiveNode*>(children.at(index));
}

void FFileArchiveNode::setCacheFile(FNPath* file)
{
    // Adding before releasing keeps the file alive when the same one is set again.
    if (file) file->addRef();
    if (cacheFile) cacheFile->release();
    cacheFile = file;
}

} // namespace Quelmarsh
