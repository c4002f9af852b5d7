#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/databasework.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Base of the bulk items. An import of a content root runs alone through modifyDb, in
// a transaction of its own, and is reported after its commit as a bulk insert of the
// root; its execute does nothing.
class BulkInsertBase : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkInsertBase, "QmMedia::MediaService::BulkInsertBase", DataBaseWork)

    // Holds a reference to the root (may be null); reported from the start.
    explicit BulkInsertBase(FPath* contentRoot = nullptr);

    void execute(MediaBaseWriter* /*writer*/) override {}
    bool needsModifyDb() override { return true; }
    int32 getChangeKind() override { return kChangeBulkInsert; }
    IPath* getPath() override { return root ? root->asInterface() : nullptr; }

    FPath* getContentRoot() const { return root.get(); }
    // The root's full text in UTF-8, empty without root.
    std::string rootText() const;

protected:
    BulkInsertBase(const BulkInsertBase& other) = default;

    IPtr<FPath> root;
};

} // namespace Quelmarsh::QmMedia::MediaService
