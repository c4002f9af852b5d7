#pragma once

#include "framework/streams/archives/fattributearchivebase.h"

namespace Quelmarsh
{

class Buffer;
class CmHashTable;
class CmLinkedList;
class FFileType;
class FNPath;

// The type of an attribute file ("Quelmarsh XML File", 'TEXT', "xml") and of its
// backup copy ("Quelmarsh XML File (Backup)", 'TEXT', "xml.backup"). Neither is
// entered in the file-type registry: a lookup by name or extension finds the first
// registered "Quelmarsh XML File", which is another object.
const FFileType& xmlAttributeFileType();
const FFileType& xmlAttributeBackupFileType();

// Byte by byte as signed characters: 0 when equal, 1 when b ends first, -1 when a
// ends first, else the difference of the first differing bytes. Null reads as "".
int32 compareText8(const char8* a, const char8* b);

// An attribute list as an XML document, every line ended by a lone CR (0x0D):
//   <?xml version="1.0" encoding="utf-8"?>
//   <ROOT>
//      <int name="N" value="5"/>                  entries, three spaces per depth
//      <float name="N" value="%.50g"/>
//      <string name="N" value="..." [wide="true"]/> or the content form below
//      <member name="N"> ... </member>             nested list
//      <list name="N" type="int|float|string|obj|list"> <item .../> ... </list>
//      <bin name="N"> TAB-indented lines of 64 hex digits </bin>
//      <obj class="C" [name="N"] ID="id"> ... </obj>  object record
//      <obj name="N" ID="id"/>                     reference to a record
//   </ROOT>
// Objects deeper than seven levels are written as references in place and as
// records after the entries, between empty lines.
//
// Texts whose escaped value reaches 2048 bytes (the reader's limit for attribute
// values) go into the element's content, on a line of their own; the same holds
// for the items of text lists. In that form leading blanks and every line end of
// the text are written as character references, so that the reader can tell the
// text from the layout around it: what is read back is the text byte for byte.
// Object-list elements that lead nowhere (missing, or references without target)
// are left out.
class FXmlArchive : public FAttributeArchiveBase
{
public:
    static constexpr int32 kMaxAttributeBytes = 2047;
    static constexpr int32 kMaxInlineDepth = 7;
    static constexpr int32 kBytesPerBinLine = 32;
    static constexpr int32 kWriterTableBuckets = 256;
    static constexpr int32 kReaderTableBuckets = 50;
    static constexpr int32 kLineBufferSize = 1024;
    static constexpr int32 kFileBufferSize = 65536;

    FXmlArchive(FStream* stream, int32 mode) : FAttributeArchiveBase(stream, mode) {}
    // Empties the process-wide buffer pool, which lent the line buffers.
    ~FXmlArchive() override;

    bool write(const char8* rootName, FAttributes& list);
    // Appends what it reads; true only when the root element was met and the parse
    // succeeded.
    bool read(const char8* rootName, FAttributes& list);
    // The several-roots form of the root tables.
    bool writeRoots(const char8* rootName);
    bool readRoots(const char8* rootName, const char8* wantedRoot, bool isoReferences);

    static bool writeList(FXmlArchive& archive, FAttributes& list, CmHashTable& objects,
                          CmLinkedList& deferred, int32 depth);
    static bool writeObject(FXmlArchive& archive, CmObject* object, CmHashTable& objects,
                            CmLinkedList& deferred, int32 depth, const char8* name = nullptr);

    // --- Attribute files in the preferences folder -------------------------------------
    // File names are given without extension. A save writes the new file while the
    // previous one waits under "<name>_old"; a failed save leaves the previous file
    // as it was. Files are readable by their owner only.
    static bool saveFile(const char16* fileName, const char8* rootName, CmObject* object,
                         bool askBeforeReplacing);
    static bool saveAttributesFile(const char16* fileName, const char8* rootName, FAttributes& list,
                                   bool askBeforeReplacing);
    // From the preferences folder, else from the application's Contents folder.
    static bool loadFile(const char16* fileName, const char8* rootName, CmObject* object);
    static bool loadAttributesFile(const char16* fileName, const char8* rootName, FAttributes& list);
    static bool loadFromStream(FStream* stream, const char8* rootName, CmObject* object);
    static bool saveObjectToStream(FStream* stream, const char8* rootName, CmObject* object);
    // The reading half of loadFile; the caller closes the stream through the file system.
    static FStream* openForReading(const char16* fileName);

    static bool fileExists(const char16* fileName);
    static bool removeFile(const char16* fileName);
    // The new name is taken as given: no folder, type or extension is added.
    static bool renameFile(const char16* fileName, const char16* newName);
    // Copies the file to its backup copy unless one exists.
    static bool makeBackup(const char16* fileName);
    // Puts the backup copy in the file's place; true when the backup copy is gone.
    static bool restoreBackup(const char16* fileName);

    // The attribute file (or its backup copy) of the name in the preferences folder;
    // a new path for the caller, null when this process knows no preferences folder.
    // The file operations then write nothing (a save logs why) and find nothing.
    static FNPath* filePath(const char16* fileName, bool backup = false);

    // One line at the depth: three spaces per level, the text, a CR.
    bool writeLine(const Buffer& text, int32 depth);
    bool writeLine(const char8* text, int32 depth);

private:
    // Saves the list, or what the object stores when there is none.
    static bool saveWith(const char16* fileName, const char8* rootName, bool askBeforeReplacing,
                         FAttributes* list, CmObject* object);
    bool writeDeferred(CmHashTable& objects, CmLinkedList& deferred);
    bool readDocument(const char8* rootName, FAttributes* list, const char8* wantedRoot, uint32 options);
};

} // namespace Quelmarsh
