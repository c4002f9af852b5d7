#pragma once

#include "base/fvariant.h"
#include "media/model/itlist.h"

namespace Quelmarsh
{
class IBStream;
class IPath;
class IString;
class IStringResult;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IAttributes;
class IDataBaseChangeItem;
class IFileSystemChangeItem;
class IMedium;
class IPathState;
class IVarnholdAttributeRecords;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::MediaIO
{

// The serializers of the lists that cross between server and client. XML forms are
// attribute-list documents under the root "tovrin-media"; binary forms are attribute
// sets in the media-list form behind a count of 4 raw bytes. Writers answer 0 or 1;
// readers answer a new list with one reference for the caller, or null when the root
// or the count cannot be read. setAttributeRecords keeps the provider without a
// reference.

class IMediaListSerializer : public FUnknown
{
public:
    static constexpr FUID iid{0x0B5B0639, 0xEA1E4F0B, 0x82DCB591, 0x0F360FEE};

    virtual tresult toXml(QmMedia::ITConstList<QmMedia::IMedium>* media, IString* out) = 0;
    virtual QmMedia::ITList<QmMedia::IMedium>* fromXml(const char8* text) = 0;
    virtual tresult writeBinary(QmMedia::ITConstList<QmMedia::IMedium>* media, IBStream* stream) = 0;
    virtual QmMedia::ITList<QmMedia::IMedium>* readBinary(IBStream* stream) = 0;
    virtual void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* records) = 0;

protected:
    ~IMediaListSerializer() = default;
};

class IChangeItemListSerializer : public FUnknown
{
public:
    static constexpr FUID iid{0xA16FC551, 0xB0A141CE, 0xA8D8EDA0, 0x40E9D281};

    virtual tresult toXml(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* items, IString* out) = 0;
    virtual QmMedia::ITList<QmMedia::IDataBaseChangeItem>* fromXml(const char8* text) = 0;
    virtual tresult writeBinary(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* items,
                                IBStream* stream) = 0;
    virtual QmMedia::ITList<QmMedia::IDataBaseChangeItem>* readBinary(IBStream* stream) = 0;
    virtual void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* records) = 0;

protected:
    ~IChangeItemListSerializer() = default;
};

class IFileSystemChangeItemListSerializer : public FUnknown
{
public:
    static constexpr FUID iid{0x6CE5700E, 0x894A45D7, 0x89269AF0, 0x7C274109};

    virtual tresult toXml(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* items, IString* out) = 0;
    virtual QmMedia::ITList<QmMedia::IFileSystemChangeItem>* fromXml(const char8* text) = 0;
    virtual tresult writeBinary(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* items,
                                IBStream* stream) = 0;
    virtual QmMedia::ITList<QmMedia::IFileSystemChangeItem>* readBinary(IBStream* stream) = 0;
    virtual void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* records) = 0;

protected:
    ~IFileSystemChangeItemListSerializer() = default;
};

class IPathStateListSerializer : public FUnknown
{
public:
    static constexpr FUID iid{0x29B1BB9D, 0x09A541C7, 0xA9383CBD, 0xF0B8F338};

    virtual tresult toXml(QmMedia::ITConstList<QmMedia::IPathState>* states, IString* out) = 0;
    virtual QmMedia::ITList<QmMedia::IPathState>* fromXml(const char8* text) = 0;

protected:
    ~IPathStateListSerializer() = default;
};

class IVariantListSerializer : public FUnknown
{
public:
    static constexpr FUID iid{0x5AD90CAC, 0x6F514733, 0xBC5228BA, 0x846E5C8A};

    virtual tresult toXml(QmMedia::ITConstList<FVariant>* values, IString* out) = 0;
    virtual QmMedia::ITList<FVariant>* fromXml(const char8* text) = 0;
    // The packed values that the database prepared in one attribute set.
    virtual tresult writeBinary(QmMedia::IAttributes* set, IBStream* stream) = 0;
    virtual QmMedia::ITList<FVariant>* readBinary(IBStream* stream) = 0;
    virtual void setAttributeRecords(QmMedia::IVarnholdAttributeRecords* records) = 0;

protected:
    ~IVariantListSerializer() = default;
};

// The text form of a list of paths: per path its kind digit and its full text, the
// items joined by "|". Texts are not escaped, so a path holding "|" cannot be carried.
class IPathListSerializer : public FUnknown
{
public:
    static constexpr FUID iid{0xCF3C45D0, 0xB4A44041, 0x8488F238, 0x5E336326};

    // Hands the text to out and answers 0; answers 1 and hands nothing over when a path
    // cannot be carried (a "|" in its text, a kind above 9, a text too long to read).
    virtual tresult write(QmMedia::ITConstList<IPath>* paths, IStringResult* out) = 0;
    // A new list with one reference for the caller.
    virtual QmMedia::ITList<IPath>* read(const char8* text) = 0;

protected:
    ~IPathListSerializer() = default;
};

} // namespace Quelmarsh::MediaIO
