#pragma once

#include "base/fobject.h"
#include "framework/filesystem/native/ifileiterator.h"

namespace Quelmarsh
{

class FFileIterator;

// Offers a native folder listing through IFileIterator; the class factory makes one
// for the interface's id.
class IFileIteratorImpl : public FObject, public IFileIterator
{
public:
    QM_DECLARE_CLASS(IFileIteratorImpl, FObject)

    IFileIteratorImpl() = default;
    ~IFileIteratorImpl() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    // Replaces any listing held so far; type detection is on.
    tresult open(FUnknown* path, bool resolveAliases) override;
    IPath2* next() override;
    tresult reset() override;

private:
    FFileIterator* iterator = nullptr;
};

} // namespace Quelmarsh
