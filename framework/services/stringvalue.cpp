/*
 * Holds one text and reports when it is set. fromString, assignText and assignTextAndNotify pass
 * through changeText, which filters out equal texts; they differ in whether the target is told and
 * whether a representation may take the text first. The restore methods write the member directly
 * and so skip that filter.
 */
#include "framework/services/stringvalue.h"

#include "cm/cmstringstream.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/farchive.h"

namespace Quelmarsh::Binding
{

namespace
{

FUnknown* createStringValue()
{
    return static_cast<FObject*>(new StringValue);
}

FUnknown* createStringValueFace()
{
    return static_cast<IValue2*>(new StringValue);
}

} // namespace

MetaClass StringValue::metaClassRecord("UStringValue", &createStringValue, nullptr, &Value::metaClassRecord);
static MetaClass stringValueFaceRecord(nullptr, &createStringValueFace, &StringValue::kClassId);

StringValue::StringValue(const char16* text) : text(text ? text : u"") {}

bool StringValue::store(FArchive* archive)
{
    if (!archive) return false;
    writeStringToArchive(text, *archive);
    return archive->checkStream() == 0;
}

bool StringValue::restore(FArchive* archive)
{
    if (!archive) return false;
    // A text that did not read is a failure also when the stream itself is fine.
    const bool read = readStringFromArchive(text, *archive);
    // Both calls run after a failed read too, since the text may have been altered by then.
    notifyTarget();
    changed(kValueChanged);
    return read && archive->checkStream() == 0;
}

bool StringValue::storeAttributes(FAttributes* attributes)
{
    return attributes && attributes->setString("String", text, false);
}

bool StringValue::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    const bool read = attributes->getString("String", text);
    changed(kValueChanged);
    return read;
}

void StringValue::assignFrom(CmObject* object)
{
    if (!object || !object->isTypeOf("Binding::StringValue", true)) return;
    // The local String holds the text for the whole call, also when object is this value. Going
    // through fromString lets a representation take it first.
    String source(static_cast<StringValue*>(object)->getString());
    fromString(source.text16());
}

void StringValue::toString(String& out)
{
    if (representationToString(out)) return;
    out = text;
}

void StringValue::fromString(const char16* newText)
{
    if (representationFromString(newText)) return;
    changeText(newText);
    notifyTarget();
}

StringValue& StringValue::assignText(const char16* newText)
{
    changeText(newText);
    return *this;
}

void StringValue::assignTextAndNotify(const char16* newText)
{
    changeText(newText);
    notifyTarget();
}

bool StringValue::changeText(const char16* newText)
{
    const ConstString candidate(newText ? newText : u"");
    // Null counts as empty, so null on an empty text changes nothing. Setting a new text twice in
    // a row sends one message.
    if (text.compare(candidate) == 0) return false;
    text.assign(candidate);
    changed(kValueChanged);
    return true;
}

} // namespace Quelmarsh::Binding
