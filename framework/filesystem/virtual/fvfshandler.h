#pragma once

#include "cm/cmobject.h"

namespace Quelmarsh
{

class CmLinkedList;
class FFileSystem;
class FFileType;
class FPath;

// Opens archive files of one file type as file systems: the registered factory takes
// the archive file's path and answers a new file system with one reference for the
// caller, or null. The type is not counted: registered types live for the whole run.
class FVfsHandler : public CmObject
{
public:
    QM_DECLARE_CLASS(FVfsHandler, CmObject)

    using Factory = FFileSystem* (*)(FPath* archiveFile);

    FVfsHandler(FFileType* fileType, Factory factory) : fileType(fileType), factory(factory) {}

    FVfsHandler* clone() const override { return new FVfsHandler(fileType, factory); }

    FFileType* getFileType() const { return fileType; }
    Factory getFactory() const { return factory; }

    // The process-wide list, in registration order; it owns its handlers. Filled by
    // start-up procedures before other threads use it, and not locked.
    static CmLinkedList& list();

private:
    FFileType* fileType;
    Factory factory;
};

} // namespace Quelmarsh
