/*
 * Turns a system error number into a framework code and into a text for the user. Both go through
 * codeFor: it sorts the number into a small set of kinds, and appendText picks its sentence from
 * that kind, so code and text cannot disagree. Numbers outside the set share one code, but their
 * text still tells them apart through the system's own description.
 */
#include "framework/filesystem/native/fileerrors.h"

#include "base/fstring.h"
#include "framework/services/translatedstring.h"

#include <cerrno>
#include <cstring>

namespace Quelmarsh::FileErrors
{

namespace
{

const TranslatedString kNoErrorText{u"No error occurred."};
const TranslatedString kNotPermittedText{u"This operation is not allowed."};
const TranslatedString kNotFoundText{u"The file/folder could not be found at this location."};
const TranslatedString kInputOutputText{
    u"A reading/writing error occurred. This disk is not working normaly."};
const TranslatedString kDiskFullText{u"This disk is full."};
const TranslatedString kReadOnlyText{u"This disk is read only."};
const TranslatedString kNameTooLongText{u"This name is too long."};
// Ends in a space because the system's description is appended straight after it.
const TranslatedString kOtherText{u"An unexpected error occurred. The system's description is: "};

} // namespace

int32 codeFor(int32 error)
{
    switch (error)
    {
    case 0:
        return kNoError;
    // Both refusals give one code: EPERM and EACCES each answer -2006, while a number without a
    // case, such as EEXIST, answers -2000.
    case EPERM:
    case EACCES:
        return kNotPermitted;
    case ENOENT:
        return kNotFound;
    case EIO:
        return kInputOutputError;
    case ENOSPC:
        return kDiskFull;
    case EROFS:
        return kReadOnly;
    case ENAMETOOLONG:
        return kNameTooLong;
    default:
        return kOtherError;
    }
}

void appendText(int32 error, String& text)
{
    // Stays null for kOtherError alone, which leads past the fixed sentences to the system's
    // description.
    const TranslatedString* known = nullptr;
    switch (codeFor(error))
    {
    case kNoError:
        known = &kNoErrorText;
        break;
    case kNotPermitted:
        known = &kNotPermittedText;
        break;
    case kNotFound:
        known = &kNotFoundText;
        break;
    case kInputOutputError:
        known = &kInputOutputText;
        break;
    case kDiskFull:
        known = &kDiskFullText;
        break;
    case kReadOnly:
        known = &kReadOnlyText;
        break;
    case kNameTooLong:
        known = &kNameTooLongText;
        break;
    default:
        break;
    }
    if (known)
    {
        text.append(known->get());
        return;
    }
    text.append(kOtherText.get());
    char buffer[256] = {};
    // The GNU form answers a pointer that may or may not be the buffer.
    const char* description = strerror_r(error, buffer, sizeof buffer);
    // The description comes as bytes, so it is converted to a String before it joins the text.
    String system;
    system.fromUTF8(description);
    text.append(system);
}

} // namespace Quelmarsh::FileErrors
