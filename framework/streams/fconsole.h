#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"

#include <cstdarg>
#include <cstdio>

namespace Quelmarsh
{

class FMessage;

// A console as components see it: text in UTF-8.
class IConsole : public FUnknown
{
public:
    static constexpr FUID iid{0xBF10E155, 0xDF3A458E, 0xA6A8F51C, 0x473D4C28};

    // Always kResultOk; the text may be written later (see FConsole::writeText).
    virtual tresult write(const char8* text) = 0;

protected:
    ~IConsole() = default;
};

// The framework's text console: text out, characters and lines in, colours, a
// cursor and a size, whose meaning is the concrete console's. Text handed in as
// UTF-8 (writeText, IConsole) waits for the messenger when there is one: it is
// posted to the console as a "DeferWrite" message and written on delivery, so any
// thread may hand text in. The other operations run on the caller's thread unlocked.
// Text from outside is only ever written, never used as a format.
class FConsole : public CmObject, public IConsole
{
public:
    QM_DECLARE_CLASS(FConsole, CmObject)

    // Cancels the messages still waiting for this console.
    ~FConsole() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // IConsole: writeText, answering kResultOk.
    tresult write(const char8* text) override;

    // "DeferWrite" writes its "CmString" (1; -1 without one); other messages 0.
    int32 notify(FMessage* message) override;

    // The number of units written out.
    virtual int32 write(const char16* text) = 0;
    virtual void newLine() { write(u"\n"); }
    // 0 when nothing could be read.
    virtual char16 readChar() = 0;
    // Characters up to the end of input, a carriage return or a line feed (neither
    // kept); answers the length.
    virtual int32 readLine(String& line);
    virtual bool reservedQuery() { return false; }
    virtual void getSize(int32& /*width*/, int32& /*height*/) {}
    virtual void reservedAction() {}
    virtual void lineStart(int32 /*row*/) {}
    virtual void setForeground(int32 colour) { foreground = colour; }
    virtual void setBackground(int32 colour) { background = colour; }
    virtual void swapColours();
    virtual void getCursor(int32& /*column*/, int32& /*row*/) {}
    virtual void setCursor(int32 /*column*/, int32 /*row*/) {}
    virtual void reservedCursorAction() {}
    virtual bool isValid() const { return true; }
    virtual void reservedStateAction() {}
    // Null or empty text: nothing. Without the messenger the text is written now and
    // the count answered; otherwise it is posted and the answer is 0.
    virtual int32 writeText(const char8* text);
    // Formats (the format is the program's own) and writes; the units written.
    virtual int32 print(const char16* format, va_list arguments);

    int32 getForeground() const { return foreground; }
    int32 getBackground() const { return background; }

    static constexpr const char8* kDeferWriteMessage = "DeferWrite";
    static constexpr const char8* kTextAttribute = "CmString";

protected:
    FConsole() = default;
    FConsole(const FConsole& other)
        : CmObject(other), foreground(other.foreground), background(other.background)
    {
    }

private:
    int32 foreground = 7;
    int32 background = 0;
};

int32 print(FConsole* console, const char16* format, ...);

// The console on C streams, the process's standard output and input by default.
// Its size is always 80 by 25; colours and cursor are ignored.
class FStdConsole : public FConsole
{
public:
    QM_DECLARE_CLASS(FStdConsole, FConsole)

    FStdConsole() : FStdConsole(stdout, stdin) {}
    // The streams are borrowed; null output makes a console that writes nothing.
    FStdConsole(std::FILE* output, std::FILE* input) : output(output), input(input) {}

    FStdConsole* clone() const override { return new FStdConsole(*this); }

    using FConsole::write;
    // The text as UTF-8; answers the bytes written.
    int32 write(const char16* text) override;
    char16 readChar() override;
    void getSize(int32& width, int32& height) override;
    void lineStart(int32 row) override;
    void getCursor(int32& column, int32& row) override;
    bool isValid() const override { return output != nullptr; }
    int32 print(const char16* format, va_list arguments) override;

private:
    FStdConsole(const FStdConsole& other) = default;

    std::FILE* output;
    std::FILE* input;
};

} // namespace Quelmarsh
