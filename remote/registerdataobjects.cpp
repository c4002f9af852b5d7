/*
 * Describes the data objects to the type registry, with how each is created, copied, moved,
 * compared and divided into fields, and gives the IO registry the coders for flags and lists.
 * registerDataObjectTypes registers flags, text, records and lists in that order;
 * registerDataObjectCoders runs it first and then installs the coders, so a caller needs only the
 * one that covers its use. Both do their work once per process, however many threads call them.
 * The parts are tied together by type name strings, which must agree between registration, field
 * declarations and coders.
 */
#include "remote/registerdataobjects.h"

#include "core/ioregistry.h"
#include "core/typeregistry.h"
#include "core/valueoperations.h"
#include "ipc/dataobjects/fielddeclaration.h"
#include "remote/dataobjects.h"
#include "remote/flags.h"
#include "remote/flagsio.h"

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace Quelmarsh::Zentrome
{
namespace
{

using Core::FieldInfo;
using Core::TypeInfo;
using Core::TypeRegistry;
using DTOIPC::fieldOf;

// Field declarations use these names as their type, and moveRecord compares against kText to find
// the texts, so a text field declared under another spelling would be moved the wrong way.
constexpr const char* kText = "Zentrome::EncodedString";
constexpr const char* kBytes = "Structures::Int8List";

// Null when the name is registered already (a retry after a registration that threw), so
// that no field is added twice.
TypeInfo* registerNamed(const Core::TypeRegistration& registration)
{
    if (TypeRegistry::instance().isRegistered(registration.name)) return nullptr;
    return TypeRegistry::instance().registerType(registration);
}

// Accepts the null that registerNamed returns for a known name and then does nothing, so callers
// can pass its result straight on.
void addFields(TypeInfo* type, std::initializer_list<FieldInfo> fields)
{
    if (!type) return;
    for (const FieldInfo& field : fields)
        TypeRegistry::instance().addField(type, field);
}

// Flags get an ordering as well as equality, unlike the texts, records and lists below, which set
// equality alone. They have no fields, so the result of registerNamed is not needed.
template <class Flags>
void registerFlags(const char* name)
{
    Core::TypeRegistration registration = Core::registrationOf<Flags>(name);
    registration.relatedType = "void";
    registration.equals = &Core::ValueOperations<Flags>::equals;
    registration.less = &Core::ValueOperations<Flags>::less;
    registerNamed(registration);
}

void registerFlagsTypes()
{
    registerFlags<CollectArgsFlags>("Zentrome::CollectArgsFlags");
    registerFlags<IncludeFlags>("Zentrome::IncludeFlags");
    registerFlags<MessageFlags>("Zentrome::MessageFlags");
    registerFlags<RemoveFlags>("Zentrome::RemoveFlags");
    registerFlags<ResultFlags>("Zentrome::ResultFlags");
    registerFlags<ScanArgsFlags>("Zentrome::ScanArgsFlags");
    registerFlags<ScanStatesFlags>("Zentrome::ScanStatesFlags");
}

// --- the text object ---

void* createText()
{
    return new EncodedString();
}

void destroyText(void* value)
{
    // The cast back to the concrete type is required: deleting through a void pointer is
    // undefined. The value must therefore be one that createText allocated.
    delete static_cast<EncodedString*>(value);
}

// The text only: the target keeps its own count.
void copyText(const void* source, void* destination)
{
    // Assigning the whole object would bring the source's count along, which says nothing about
    // who holds the target.
    static_cast<EncodedString*>(destination)->raw = static_cast<const EncodedString*>(source)->raw;
}

// The text and the count; the source is left marked as deleted.
void moveText(void* source, void* destination)
{
    static_cast<EncodedString*>(destination)->takeFrom(*static_cast<EncodedString*>(source));
}

// The base view of a text is the text's own address, unchanged.
void* asReference(void* value)
{
    return value;
}

void registerText()
{
    // Static, because the registration keeps only a pointer to the array; baseCount below has to
    // match its number of entries.
    static const Core::BaseInfo bases[] = {{"Core::IReference", &asReference}};
    Core::TypeRegistration registration;
    registration.name = kText;
    registration.size = sizeof(EncodedString);
    registration.relatedType = "void";
    registration.selfAccessor = &Core::ValueOperations<EncodedString>::self;
    registration.bases = bases;
    registration.baseCount = 1;
    registration.create = &createText;
    registration.destroy = &destroyText;
    registration.copy = &copyText;
    registration.move = &moveText;
    registration.equals = &Core::ValueOperations<EncodedString>::equals;
    registration.wireAlias = "encoded-string";
    // raw is the only declared field; the count is left out of the description and is handled by
    // copyText and moveText instead.
    addFields(registerNamed(registration), {fieldOf<&EncodedString::raw>("raw", "Core::String", 0)});
}

// --- records and lists ---

template <class Record>
struct RecordName;
// Gives the templates below the registry name for a record type, which moveRecord needs because it
// receives only void pointers. The primary template has no definition, so using a record without a
// specialization fails to compile.
template <>
struct RecordName<ContentArchive>
{
    static constexpr const char* value = "Zentrome::ContentArchive";
};
template <>
struct RecordName<IncludeArgs>
{
    static constexpr const char* value = "Zentrome::IncludeArgs";
};
template <>
struct RecordName<ScanArgs>
{
    static constexpr const char* value = "Zentrome::ScanArgs";
};
template <>
struct RecordName<CollectArgs>
{
    static constexpr const char* value = "Zentrome::CollectArgs";
};
template <>
struct RecordName<ResultArgs>
{
    static constexpr const char* value = "Zentrome::ResultArgs";
};
template <>
struct RecordName<RawAttributeRecord>
{
    static constexpr const char* value = "Zentrome::RawAttributeRecord";
};

// Field by field: numbers are copied, byte lists give up their storage and texts carry
// their counts along, as a single text's move does.
template <class Record>
void moveRecord(void* source, void* destination)
{
    // Moving a record onto itself would run moveText with one text as both source and target, and
    // that function marks its source as deleted.
    if (source == destination) return;
    // The fields come from the registry, so a member that registerRecords does not declare is not
    // moved. For ScanArgs, the three numbers and filter go through setMove, while pathList and
    // scanFileTypes go through moveText.
    for (const FieldInfo& field : TypeRegistry::instance().fieldArray(RecordName<Record>::value))
    {
        // The two branches take different targets: moveText wants the address of the destination
        // field, setMove the whole destination record.
        void* from = field.address(source);
        // Compares the characters, not the pointers, since equal names need not share one address.
        if (std::strcmp(field.typeName, kText) == 0)
            moveText(from, field.address(destination));
        else
            field.setMove(destination, from);
    }
}

// Sets moveRecord explicitly so that texts inside the record keep their counts when it moves. The
// result is null for a record that is already registered, which addFields accepts.
template <class Record>
TypeInfo* registerRecord(const char* tag)
{
    Core::TypeRegistration registration = Core::registrationOf<Record>(RecordName<Record>::value);
    registration.relatedType = "void";
    registration.move = &moveRecord<Record>;
    registration.equals = &Core::ValueOperations<Record>::equals;
    registration.wireAlias = tag;
    return registerNamed(registration);
}

void registerRecords()
{
    // The last argument of each fieldOf is the field's position, counted from 0 without gaps
    // within its record; a new field needs the next free number.
    addFields(registerRecord<ContentArchive>("content-archive"),
              {fieldOf<&ContentArchive::versionMajor>("versionMajor", "int32", 0),
               fieldOf<&ContentArchive::versionMinor>("versionMinor", "int32", 1),
               fieldOf<&ContentArchive::metaDataUpdateFlags>("metaDataUpdateFlags", "int64", 2),
               fieldOf<&ContentArchive::guid>("guid", kText, 3),
               fieldOf<&ContentArchive::libraryPath>("libraryPath", kText, 4),
               fieldOf<&ContentArchive::libraryName>("libraryName", kText, 5),
               fieldOf<&ContentArchive::libraryFamilyName>("libraryFamilyName", kText, 6),
               fieldOf<&ContentArchive::libraryManfacturer>("libraryManfacturer", kText, 7),
               fieldOf<&ContentArchive::libraryBasePath>("libraryBasePath", kText, 8),
               fieldOf<&ContentArchive::protocol>("protocol", kText, 9)});
    // flags is declared unsigned here, whereas ScanArgs, CollectArgs and ResultArgs declare theirs
    // as int64.
    addFields(
        registerRecord<IncludeArgs>("include-record"),
        {fieldOf<&IncludeArgs::uri>("uri", kText, 0), fieldOf<&IncludeArgs::flags>("flags", "uint64", 1)});
    addFields(
        registerRecord<ScanArgs>("scan-args"),
        {fieldOf<&ScanArgs::mediaReceiverID>("mediaReceiverID", "int64", 0),
         fieldOf<&ScanArgs::ownerID>("ownerID", "int64", 1), fieldOf<&ScanArgs::flags>("flags", "int64", 2),
         fieldOf<&ScanArgs::filter>("filter", kBytes, 3), fieldOf<&ScanArgs::pathList>("pathList", kText, 4),
         fieldOf<&ScanArgs::scanFileTypes>("scanFileTypes", kText, 5)});
    addFields(registerRecord<CollectArgs>("collect-args"),
              {fieldOf<&CollectArgs::flags>("flags", "int64", 0),
               fieldOf<&CollectArgs::attrId>("attrId", kText, 1),
               fieldOf<&CollectArgs::filter>("filter", kBytes, 2),
               fieldOf<&CollectArgs::pathList>("pathList", kText, 3)});
    addFields(registerRecord<ResultArgs>("result-args"),
              {fieldOf<&ResultArgs::mediaReceiverID>("mediaReceiverID", "int64", 0),
               fieldOf<&ResultArgs::flags>("flags", "int64", 1),
               fieldOf<&ResultArgs::results>("results", kText, 2),
               fieldOf<&ResultArgs::data>("data", kBytes, 3)});
    // The model's record names its fields otherwise and holds the flags signed; the 64-bit
    // word travels the same.
    addFields(registerRecord<RawAttributeRecord>("raw-attribute-record"),
              {fieldOf<&RawAttributeRecord::id>("attrId", kText, 0),
               fieldOf<&RawAttributeRecord::displayName>("attrName", kText, 1),
               fieldOf<&RawAttributeRecord::metaInfo>("metaInfo", kText, 2),
               fieldOf<&RawAttributeRecord::type>("attrType", "int32", 3),
               fieldOf<&RawAttributeRecord::precision>("precision", "int16", 4),
               fieldOf<&RawAttributeRecord::marks>("flags", "uint64", 5)});
}

// The storage is taken over; the source is left empty.
template <class List>
void moveList(void* source, void* destination)
{
    auto& from = *static_cast<List*>(source);
    auto& to = *static_cast<List*>(destination);
    // Without this check the clear below would empty a list that is moved onto itself.
    if (&from == &to) return;
    to = std::move(from);
    // A moved-from object is not promised to be empty in general, so the clear makes that certain.
    from.clear();
}

// A list has neither fields nor a wire alias here; its elements are handled by the ListDataIO
// installed under the same name.
template <class List>
void registerList(const char* name)
{
    Core::TypeRegistration registration = Core::registrationOf<List>(name);
    registration.relatedType = "void";
    registration.move = &moveList<List>;
    registration.equals = &Core::ValueOperations<List>::equals;
    registerNamed(registration);
}

// Only these four element types have a list. The names must match those in installListCoders
// exactly, so a new list needs an entry in both functions.
void registerLists()
{
    registerList<ContentArchiveList>("Zentrome::ContentArchive___array_list");
    registerList<RawAttributeRecordList>("Zentrome::RawAttributeRecord___array_list");
    registerList<EncodedStringList>("Zentrome::EncodedString___array_list");
    registerList<IncludeArgsList>("Zentrome::IncludeArgs___array_list");
}

// Pairs a coder with each name from registerFlagsTypes. The string is the only link to the type,
// so the name and the template argument on a line have to belong together.
void installFlagsCoders()
{
    using Core::IORegistry;
    IORegistry::setDataIO("Zentrome::CollectArgsFlags", new IO::FlagsCoder<CollectArgsFlags>());
    IORegistry::setDataIO("Zentrome::IncludeFlags", new IO::FlagsCoder<IncludeFlags>());
    IORegistry::setDataIO("Zentrome::MessageFlags", new IO::FlagsCoder<MessageFlags>());
    IORegistry::setDataIO("Zentrome::RemoveFlags", new IO::FlagsCoder<RemoveFlags>());
    IORegistry::setDataIO("Zentrome::ResultFlags", new IO::FlagsCoder<ResultFlags>());
    IORegistry::setDataIO("Zentrome::ScanArgsFlags", new IO::FlagsCoder<ScanArgsFlags>());
    IORegistry::setDataIO("Zentrome::ScanStatesFlags", new IO::FlagsCoder<ScanStatesFlags>());
}

void installListCoders()
{
    using Core::IORegistry;
    using Core::ListDataIO;
    IORegistry::setDataIO("Zentrome::ContentArchive___array_list", new ListDataIO<ContentArchiveList>());
    IORegistry::setDataIO("Zentrome::RawAttributeRecord___array_list",
                          new ListDataIO<RawAttributeRecordList>());
    IORegistry::setDataIO("Zentrome::EncodedString___array_list", new ListDataIO<EncodedStringList>());
    IORegistry::setDataIO("Zentrome::IncludeArgs___array_list", new ListDataIO<IncludeArgsList>());
}

} // namespace

void registerDataObjectTypes()
{
    // If the registration throws, call_once leaves the flag unset and the next caller runs it
    // again; registerNamed then skips the names that are already present.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The text comes before the records whose fields name it, and the records
                       // before the lists that hold them.
                       registerFlagsTypes();
                       registerText();
                       registerRecords();
                       registerLists();
                   });
}

void registerDataObjectCoders()
{
    // A separate flag from the one in registerDataObjectTypes. That function is called from inside
    // this call_once, and entering call_once again on the same flag would deadlock.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Makes sure the types are registered before coders are attached to their
                       // names, even if nobody called registerDataObjectTypes earlier; if somebody
                       // did, this returns without doing anything.
                       registerDataObjectTypes();
                       installFlagsCoders();
                       installListCoders();
                   });
}

} // namespace Quelmarsh::Zentrome
