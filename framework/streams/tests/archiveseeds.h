#pragma once

// The seeds of the archive fuzzer, written by the archives' own writers in the form that
// readHostileArchive reads (a selector byte, then the archive).

#include "cm/cmhashtable.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmstack.h"
#include "cm/cmstring.h"
#include "framework/streams/tests/hostilearchive.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

using SeedBytes = std::vector<uint8>;

// A saved input, as the tests replay it.
inline SeedBytes fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline SeedBytes seedFrom(HostileArchiveReader reader, int32 wide, FMemoryStream& archive)
{
    SeedBytes bytes{uint8((uint8(reader) << 1) | wide)};
    bytes.insert(bytes.end(), archive.getData(), archive.getData() + archive.getSize());
    return bytes;
}

// Containers of each kind with a string twice (the second time a back reference) and
// a nested stack, written as one object.
inline SeedBytes objectSeed(int32 wide)
{
    IPtr<CmString> shared = owned(new CmString("shared"));
    IPtr<CmStack> inner = owned(new CmStack);
    inner->setOwnership(CmContainer::kShared);
    inner->add(shared.get());
    inner->add(owned(new CmString(u"wide \u00e9")).get());
    IPtr<CmHashTable> table = owned(new CmHashTable);
    table->setOwnership(CmContainer::kShared);
    table->add(owned(new CmString("key")).get());
    IPtr<CmLinkedList> outer = owned(new CmLinkedList);
    outer->setOwnership(CmContainer::kShared);
    for (CmObject* element : std::initializer_list<CmObject*>{shared.get(), inner.get(), table.get()})
        outer->add(element);

    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    FNewArchive writer(stream.get(), 1, nullptr, wide);
    writer.writeObject(outer.get());
    return seedFrom(HostileArchiveReader::kObject, wide, *stream);
}

inline SeedBytes messageSeed()
{
    IPtr<FMessage> message = owned(new FMessage("Rescan"));
    message->setInt("count", 3);
    message->setFloat("ratio", 0.5);
    message->setString8("path", "/a & b/<c>");
    message->setString16("title", u"Caf\u00e9");
    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    FNewArchive writer(stream.get(), 1, nullptr);
    message->store(&writer);
    return seedFrom(HostileArchiveReader::kMessage, 0, *stream);
}

// Every kind of value the list forms carry, objects only when asked for.
inline IPtr<FAttributes> seedList(bool withObjects)
{
    IPtr<FAttributes> list = owned(new FAttributes);
    list->setInt("int", -7);
    list->setFloat("float", 2.25);
    list->setText8("text", "Rock & Roll <live> \"1\"");
    list->setWideText("wide", u"\u00c9t\u00e9 & co");
    const uint8 block[] = {0, 1, 0xFE, 0xFF};
    list->setBinary("block", block, sizeof(block), true);
    list->appendToIntList("ints", 1);
    list->appendToIntList("ints", 2);
    list->appendToFloatList("floats", 1.5);
    list->appendToStringList("texts", u"one");
    auto* nested = new FAttributes;
    nested->setInt("depth", 1);
    list->addToSubList("lists", nested); // takes the reference
    if (!withObjects) return list;
    // The list takes over one reference for each time it holds the object.
    auto* object = new CmString("object");
    object->addRef();
    list->addToObjectList("objects", object, true);
    list->addToObjectList("objects", object, true); // then as a reference
    return list;
}

inline SeedBytes attributesSeed()
{
    IPtr<FAttributes> list = seedList(true);
    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    FBinArchive writer(stream.get(), 1);
    writer.write(*list);
    return seedFrom(HostileArchiveReader::kAttributes, 0, *stream);
}

struct ArchiveSeed
{
    SeedBytes bytes;
    // The binary list names its objects by their addresses, so its bytes differ from
    // run to run.
    bool sameEveryRun = true;
};

inline std::map<std::string, ArchiveSeed> archiveSeeds()
{
    return {{"seed-object-narrow.bin", {objectSeed(0)}},
            {"seed-object-wide.bin", {objectSeed(1)}},
            {"seed-message.bin", {messageSeed()}},
            {"seed-attributes.bin", {attributesSeed(), false}}};
}

} // namespace Quelmarsh::Testing
