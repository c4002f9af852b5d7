#pragma once

#include "base/funknownimpl.h"
#include "media/model/itlist.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{

class IMedium;

// One change of the media catalogue as observers and clients see it. The getters
// answer without an added reference; each pointer may be null.
class IDataBaseChangeItem : public FUnknown
{
public:
    static constexpr FUID iid{0xD8684037, 0x66654349, 0x8BCD6B9B, 0xE5CBFC38};

    virtual int32 getType() = 0;
    virtual IPath* getPath() = 0;
    // The former path of a move or rename.
    virtual IPath* getOldPath() = 0;
    virtual int64 getCreationTime() = 0;
    virtual IMedium* getMedium() = 0;

protected:
    ~IDataBaseChangeItem() = default;
};

class IDataBaseChangeItem2 : public FUnknown
{
public:
    static constexpr FUID iid{0xB4B44063, 0xFB2C492C, 0xBA9CAC89, 0x11B443CB};

    virtual int64 getId() = 0;
    // Takes a reference to the new medium and releases the old one; the held medium
    // again changes nothing.
    virtual void setMedium(IMedium* medium) = 0;

protected:
    ~IDataBaseChangeItem2() = default;
};

template <>
struct ListInterfaceId<IDataBaseChangeItem>
{
    static constexpr FUID value{0x995C26BB, 0x64BC4EF2, 0xB5E33A0F, 0x2A776879};
};

// The value object behind both change-item interfaces: count 1, every field empty at
// creation; paths and medium are held with one reference each.
class DataBaseChangeItem : public FUnknownImpl::ImplementsImpl<IDataBaseChangeItem, IDataBaseChangeItem2>
{
public:
    DataBaseChangeItem() = default;

    int32 getType() override { return type; }
    IPath* getPath() override { return path; }
    IPath* getOldPath() override { return oldPath; }
    int64 getCreationTime() override { return creationTime; }
    IMedium* getMedium() override { return medium; }
    int64 getId() override { return id; }
    void setMedium(IMedium* value) override;

    void setType(int32 value) { type = value; }
    void setCreationTime(int64 value) { creationTime = value; }
    void setId(int64 value) { id = value; }
    void setPath(IPath* value);
    void setOldPath(IPath* value);

private:
    ~DataBaseChangeItem() override;

    int32 type = 0;
    int64 creationTime = 0;
    IPath* path = nullptr;
    IPath* oldPath = nullptr;
    IMedium* medium = nullptr;
    int64 id = 0;
};

} // namespace Quelmarsh::QmMedia
