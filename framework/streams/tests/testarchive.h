#pragma once

#include "base/classfactory.h"
#include "base/metaclass.h"
#include "cm/cmobject.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <cstdlib>
#include <vector>

namespace Quelmarsh::Testing
{

// An archive with a format of its own for tests: each object record is the class
// name as a length-prefixed text, then what the object stores. No references: an
// object written twice is written twice.
class TestArchive : public FArchive
{
public:
    using FArchive::FArchive;

    bool writeObjectAs(CmObject* object, bool) override
    {
        if (!object || status != 0) return false;
        if (!stream->writeStr8(object->isA())) return failStream();
        if (!object->store(this)) return failStream();
        return true;
    }

    CmObject* readObjectAs(const char8* className, int32) override
    {
        clearStatus();
        char8* name = stream->readStr8();
        if (!name)
        {
            failStream();
            return nullptr;
        }
        CmObject* object = create(name);
        if (!object)
            reportError(kUnknownClass, name);
        else if ((className && !object->isTypeOf(className, true)) || !object->restore(this))
        {
            reportError(kBadObject, name);
            object->release();
            object = nullptr;
        }
        std::free(name);
        return object;
    }

    bool writeClass(const MetaClass* metaClass) override
    {
        return metaClass && stream->writeStr8(metaClass->getName());
    }

    const MetaClass* readClass() override
    {
        char8* name = stream->readStr8();
        const MetaClass* found = name ? ClassFactory::instance()->findClass(name) : nullptr;
        std::free(name);
        return found;
    }

private:
    bool failStream()
    {
        reportError(kStreamFailed);
        return false;
    }

    static CmObject* create(const char8* name)
    {
        FUnknown* unknown = ClassFactory::instance()->createObject(name);
        CmObject* object = castToObject<CmObject>(unknown);
        if (!object && unknown) unknown->release();
        return object;
    }
};

// The error codes an archive lists, in its order.
inline std::vector<int32> codesOf(const FArchive& archive)
{
    std::vector<int32> codes;
    for (int32 i = 0; i < archive.getErrorCodes().total(); ++i)
        codes.push_back(archive.getErrorCodes().at(i));
    return codes;
}

} // namespace Quelmarsh::Testing
