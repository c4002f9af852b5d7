/*
 * Shared helpers for tests that write content packs. describedAs() and xmlOf() produce
 * descriptions, as objects or as the XML text to put in a source folder. ScriptedBuilder stands in
 * for a metadata builder: giveBuilders() hands it to a pack, the pack calls build() while it
 * writes its metadata, and the test then reads the recorded arguments. entryOf() and storedBytes()
 * look into a pack afterwards.
 */
#pragma once

#include "base/fobject.h"
#include "media/content/archives/contentpack.h"
#include "media/content/archives/tests/packs_testsupport.h"

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// A description of the test identity with the format and version given.
inline Ref<ArchiveInfo> describedAs(const char8* format, const char8* version, const char8* name = "Drums")
{
    Ref<ArchiveInfo> info(new ArchiveInfo);
    info->setUID(kPackId);
    info->set(ArchiveInfo::kArchiveInfoVersion, String(format));
    info->set(ArchiveInfo::kVersion, String(version));
    // One name fills both fields, so passing an empty name leaves both empty.
    info->set(ArchiveInfo::kShortName, String(name));
    info->set(ArchiveInfo::kLongName, String(name));
    return info;
}

inline std::string xmlOf(ArchiveInfo& info)
{
    Ref<FMemoryStream> stream(new FMemoryStream);
    EXPECT_TRUE(info.writeOwnXml(stream.get()));
    return std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize()));
}

// A metadata builder that answers as it is told and remembers what it was given.
class ScriptedBuilder : public FObject, public IMetadataBuilder
{
public:
    ScriptedBuilder(bool answer, const char8* content, const char16* entry = u"", bool keepRaw = false)
        : answer(answer), content(content), entry(entry), keepRaw(keepRaw)
    {
    }

    // Both bases are reached through these three methods, so they are settled once here and a
    // reference taken through either base counts on the same FObject.
    tresult queryInterface(const FUID& id, void** object) override
    {
        return FObject::queryInterface(id, object);
    }
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    // The outputs are filled even when the answer is false, so a test can show that the pack goes
    // by the return value and ignores them. The records describe the last call only; calls adds up
    // over all of them.
    bool build(ArchiveInfo* description, CmArray* acceptedPaths, FUnknown* context, String& contentOut,
               FPath& entryPath, bool& keepRawOut) override
    {
        ++calls;
        seenVersion = description ? text8(description->get(ArchiveInfo::kVersion)) : "";
        seenContext = context;
        seenPaths.clear();
        // A null list counts as empty. Only the name of each path is kept, not its folders.
        for (int32 i = 0; acceptedPaths && i < acceptedPaths->getCount(); ++i)
            seenPaths.push_back(text8(static_cast<FPath*>(acceptedPaths->at(i))->getName()));
        contentOut.assign(content.c_str());
        entryPath.setText(entry.c_str(), kPathFile);
        keepRawOut = keepRaw;
        return answer;
    }

    bool answer;
    std::string content;
    std::u16string entry;
    bool keepRaw;
    int calls = 0;
    std::string seenVersion;
    // Kept for comparing addresses only; no reference is taken.
    FUnknown* seenContext = nullptr;
    std::vector<std::string> seenPaths;
};

inline bool giveBuilders(ContentPack& pack, std::initializer_list<ScriptedBuilder*> builders)
{
    TArray<IPtr<IMetadataBuilder>> list(10);
    // The order is kept, since it decides which builder runs first.
    for (ScriptedBuilder* builder : builders)
        list.add(IPtr<IMetadataBuilder>(builder));
    return pack.setMetadataBuilders(list);
}

// The resource entry of a pack at the path, or null.
inline FResourceEntry* entryOf(ContentPack& pack, const char16* path)
{
    FPath entry(path, kPathFile);
    // The cast gives null both when nothing is found and when the node is not a resource entry.
    return dynamic_cast<FResourceEntry*>(pack.findNode(&entry));
}

// The entry's bytes as they lie in the pack.
inline std::string storedBytes(ContentPack& pack, const char16* path)
{
    FResourceEntry* entry = entryOf(pack, path);
    FStream* stream = entry ? pack.openEntryStream(entry) : nullptr;
    // Failures come back as marker texts, so a comparison with real contents fails. Two missing
    // entries would give equal markers; check that they exist before comparing two packs.
    if (!stream) return "(none)";
    std::string bytes(size_t(entry->getStoredSize()), '\0');
    // An entry of size 0 is not read and gives an empty string.
    const int64 got = bytes.empty() ? 0 : stream->readRaw(bytes.data(), int32(bytes.size()));
    stream->release();
    return got == int64(bytes.size()) ? bytes : "(short)";
}

} // namespace Quelmarsh::QmMedia::Testing
