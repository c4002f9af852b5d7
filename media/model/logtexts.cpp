// Texts for log lines and time stamps.
#include "base/fstring.h"
#include "media/model/variantvalues.h"

#include <ctime>
#include <string>

namespace Quelmarsh::QmMedia
{

// Gives whole seconds in UTC. The form takes 20 characters and a terminator, which fits the 32
// units; the buffer starts zeroed, so a failed conversion gives an empty text.
String currentUtcTimeString()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char8 text[32] = {};
    // Digits only, so the locale cannot change the form.
    if (gmtime_r(&now, &parts)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return String(text);
}

String exceptionText(const std::exception_ptr& caught)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered before the try.
    if (!caught) return String("no exception");
    std::string text;
    try
    {
        // Rethrowing brings the stored object back so that the handlers can pick by its type; the
        // last one takes whatever is left.
        std::rethrow_exception(caught);
    }
    catch (const std::exception& error)
    {
        text = std::string("std::exception: ") + error.what();
    }
    catch (const std::string& message)
    {
        text = "std::string exception: " + message;
    }
    catch (const char* message)
    {
        // A thrown null pointer must not reach std::string, hence the substitute.
        text = std::string("const char* exception: ") + (message ? message : "<null>");
    }
    catch (...)
    {
        text = "unknown (non-std) exception";
    }
    return String(text.c_str());
}

// Only the two known bits are looked at: 0 gives "None", while a mask holding only other bits
// gives an empty text.
const char8* watchedPathTypeText(int32 mask)
{
    if (mask == 0) return "None";
    const bool qyxSound = (mask & kWatchedQyxSound) != 0;
    const bool fileSystem = (mask & kWatchedFileSystem) != 0;
    if (qyxSound && fileSystem) return "QyxSound|FileSystem";
    if (qyxSound) return "QyxSound";
    if (fileSystem) return "FileSystem";
    return "";
}

} // namespace Quelmarsh::QmMedia
