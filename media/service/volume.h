#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia::MediaService
{

// A media database's record of one volume root it holds media for: the database's
// number for the volume (the "volumes" row id that media rows carry), the volume's
// serial and display name as the file system tells them, flags (bit 0: the database
// file itself lies on this volume) and the root folder. Reference counted; a copy
// shares the root path object, holding a reference of its own.
class Volume : public CmObject
{
public:
    static constexpr const char8* kClassName = "QmMedia::MediaService::Volume";
    static constexpr int32 kHoldsDatabaseFile = 0x1;

    static const char8* getFClassID() { return kClassName; }
    const char8* isA() const override { return kClassName; }
    bool isA(const char8* name) const override { return isTypeOf(name, false); }
    bool isTypeOf(const char8* name, bool askBaseClass = true) const override;

    // Empty name, id -1, serial and flags 0, no root.
    Volume() = default;
    // For the root folder of a volume: root becomes a copy of the path; serial and
    // name come from the native file system (the serial is the volume's file-system
    // type word, 0 when unknown), the name falling back to the root's full text when
    // the volume cannot be named. Id -1, flags 0.
    explicit Volume(const FPath& rootPath);
    ~Volume() override;

    Volume* clone() const override;

    const String& getName() const { return name; }
    void setName(const String& text) { name = text; }
    int32 getId() const { return id; }
    void setId(int32 value) { id = value; }
    int32 getSerial() const { return serial; }
    void setSerial(int32 value) { serial = value; }
    int32 getFlags() const { return flags; }
    void setFlags(int32 value) { flags = value; }
    // Borrowed; null when the record has none.
    FPath* getRoot() const { return root; }
    // Takes a reference of its own on the new root and releases the old one.
    void setRoot(FPath* path);

private:
    Volume(const Volume& other);

    String name;
    int32 id = -1;
    int32 serial = 0;
    int32 flags = 0;
    FPath* root = nullptr;
};

} // namespace Quelmarsh::QmMedia::MediaService
