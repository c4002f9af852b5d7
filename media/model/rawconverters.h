#pragma once

#include "media/model/iattributeconverter.h"

#include <atomic>

namespace Quelmarsh::QmMedia::Raw
{

// Plain text: reads into owned 8-bit text (the UTF-8 bytes); shows any value's text.
class StringAttributeConverter : public IAttributeConverter
{
public:
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
};

// Integer: reads a plain number whatever the display kind; shows the value in its kind
// (-1 plain, 1 channels, 2 sample size, 4 file size, 5 date and time, 6 duration).
class IntAttributeConverter : public IAttributeConverter
{
public:
    explicit IntAttributeConverter(int32 kind) : kind(kind) {}
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
    int32 getKind() const { return kind; }

private:
    int32 kind;
};

// Real number shown with a number of decimals.
class FloatAttributeConverter : public IAttributeConverter
{
public:
    explicit FloatAttributeConverter(int16 precision) : precision(precision) {}
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
    int16 getPrecision() const { return precision; }

private:
    int16 precision;
};

// A time code: a real number shown without decimals.
class TimeCodeAttributeConverter : public FloatAttributeConverter
{
public:
    TimeCodeAttributeConverter() : FloatAttributeConverter(0) {}
};

// Yes/no, stored as the integer 1 or 0.
class BoolAttributeConverter : public IAttributeConverter
{
public:
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
};

// A time signature, stored as an owned rational object that the object factory makes
// (a CmRational without one); denominators snap to a power of two up to 64.
class SignatureAttributeConverter : public IAttributeConverter
{
public:
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
    // Kept without a reference: the factory outlives the records it is given to.
    void setObjectFactory(IHostClasses* factory) override { objectFactory.store(factory); }
    IHostClasses* getObjectFactory() const { return objectFactory.load(); }

private:
    std::atomic<IHostClasses*> objectFactory{nullptr};
};

// Media type: read as text; shown with "Prj" as "Project" and every '|' as a blank.
class MediaTypeAttributeConverter : public StringAttributeConverter
{
public:
    bool toText(const FVariant& value, String& text) const override;
};

// A path: read as text; shown from a path object.
class PathAttributeConverter : public StringAttributeConverter
{
public:
    bool toText(const FVariant& value, String& text) const override;
};

// List and category texts, stored as a string object.
class CommonAttributeConverter : public IAttributeConverter
{
public:
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
};

// The musical root key: 0..11 the pitch classes C to B, -1 none, 12..127 note numbers.
class MusicalRootKeyAttributeConverter : public IAttributeConverter
{
public:
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
};

// A date in the user's short date style, stored as an owned date object.
class DateAttributeConverter : public IAttributeConverter
{
public:
    bool fromText(const char8* text, int32 length, FVariant& value) const override;
    bool toText(const FVariant& value, String& text) const override;
};

} // namespace Quelmarsh::QmMedia::Raw
