/*
 * Carries text to a console and reads characters back. UTF-8 text enters at writeText, which
 * converts it and posts it to the console through gMessenger; notify takes the string out on
 * delivery and hands it to the concrete console's UTF-16 write. Formatted text skips the messenger
 * and reaches that write directly. FStdConsole implements the last step on C streams.
 */
#include "framework/streams/fconsole.h"

#include "base/codepage.h"
#include "cm/cmstring.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"

#include <utility>

namespace Quelmarsh
{

namespace
{

FUnknown* asReceiver(FConsole* console)
{
    // FConsole contains two FUnknown bases, one through CmObject and one through IConsole. Posting
    // and cancelling must use the same pointer, so both get it here.
    return static_cast<CmObject*>(console);
}

} // namespace

FConsole::~FConsole()
{
    if (gMessenger) gMessenger->cancelPosted(asReceiver(this));
}

tresult FConsole::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IConsole::iid)
    {
        addRef();
        *object = static_cast<IConsole*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

tresult FConsole::write(const char8* text)
{
    writeText(text);
    return kResultOk;
}

int32 FConsole::notify(FMessage* message)
{
    if (!message || !message->isMessage(kDeferWriteMessage)) return 0;
    auto* text = dynamic_cast<CmString*>(message->getObject(kTextAttribute));
    if (!text) return -1;
    write(text->text16());
    return 1;
}

int32 FConsole::readLine(String& line)
{
    line.assign(u"");
    // A carriage return ends the line and a line feed after it stays unread: "ab\r\n" answers 2,
    // and the next call answers 0, just as at the end of input.
    for (char16 c = readChar(); c != 0 && c != u'\r' && c != u'\n'; c = readChar())
        line.append(c);
    return line.length();
}

void FConsole::swapColours()
{
    std::swap(foreground, background);
}

int32 FConsole::writeText(const char8* text)
{
    String wide;
    if (!text || !*text || !wide.fromUTF8(text) || wide.isEmpty()) return 0;
    if (!gMessenger) return write(wide.text16());
    auto* message = new FMessage(kDeferWriteMessage);
    message->setObject(kTextAttribute, new CmString(wide.text16()), 1);
    gMessenger->post(asReceiver(this), message, false, 0);
    return 0;
}

int32 FConsole::print(const char16* format, va_list arguments)
{
    if (!format) return 0;
    String text;
    text.vprintf(format, arguments);
    return text.isEmpty() ? 0 : write(text.text16());
}

int32 print(FConsole* console, const char16* format, ...)
{
    if (!console) return 0;
    va_list arguments;
    va_start(arguments, format);
    const int32 count = console->print(format, arguments);
    va_end(arguments);
    return count;
}

// The standard console

int32 FStdConsole::write(const char16* text)
{
    if (!output || !text || !*text) return 0;
    String converted(text);
    if (!converted.toMultiByte(kCP_Utf8) || converted.isEmpty()) return 0;
    // Counts UTF-8 bytes, not units: é is one unit going in and two bytes going out.
    const size_t length = size_t(converted.length());
    return int32(std::fwrite(converted.text8(), 1, length, output));
}

char16 FStdConsole::readChar()
{
    if (!input) return 0;
    // Each byte becomes one unit without decoding, and a zero byte looks like the end of input.
    const int c = std::fgetc(input);
    return c == EOF ? 0 : char16(uint8(c));
}

void FStdConsole::getSize(int32& width, int32& height)
{
    width = output ? 80 : 0;
    height = output ? 25 : 0;
}

void FStdConsole::lineStart(int32 row)
{
    if (!output) return;
    write(u"\n");
    // setCursor does nothing in this class, so the line feed alone starts the new row.
    setCursor(0, row);
}

void FStdConsole::getCursor(int32& column, int32& row)
{
    column = 0;
    row = 0;
}

int32 FStdConsole::print(const char16* format, va_list arguments)
{
    return output ? FConsole::print(format, arguments) : 0;
}

} // namespace Quelmarsh
