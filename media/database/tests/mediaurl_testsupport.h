#pragma once

#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediaurlvolumes.h"
#include "media/service/volume.h"

#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// The volume records of a database, kept in a map by root key, exactly as given
// (the real database folds letter case; nothing here depends on that). Created
// records get the next free id and are listed in created.
class StandInVolumes : public MediaUrlVolumes
{
public:
    ~StandInVolumes()
    {
        for (auto& [key, volume] : volumes)
            volume->release();
    }

    Volume* add(const std::string& key, int32 id)
    {
        auto* volume = new Volume;
        volume->setId(id);
        FNPath* root = FNPath::newFolderFromUtf8(key);
        volume->setRoot(root);
        root->release();
        volumes[key] = volume;
        nextId = std::max(nextId, id + 1);
        return volume;
    }

    Volume* getVolumeForRoot(FPath* root, bool create) override
    {
        return root ? getVolume(root->toUtf8String().c_str(), create) : nullptr;
    }
    Volume* getVolume(const char8* key, bool create) override
    {
        if (auto found = volumes.find(key); found != volumes.end()) return found->second;
        if (!create || refuseCreation) return nullptr;
        created.emplace_back(key);
        return add(key, nextId);
    }
    Volume* getVolumeById(int32 id) override
    {
        for (auto& [key, volume] : volumes)
            if (volume->getId() == id) return volume;
        return nullptr;
    }

    std::map<std::string, Volume*> volumes;
    std::vector<std::string> created;
    bool refuseCreation = false;
    int32 nextId = 1;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
