/*
 * Checks console input and output against files held in memory. Text passed to writeText is posted
 * to the process messenger and appears when the messages are flushed, or at once if there is no
 * messenger; write and print put it out directly. The tests therefore look at the waiting messages
 * and the written text in turn, and also cover line reading, message results, size and colours.
 */
#include "framework/streams/fconsole.h"

#include "base/iptr.h"
#include "cm/cmstring.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace Quelmarsh
{
namespace
{

// A console writing into memory and reading from a given text.
struct MemoryConsole
{
    // Initialisers run in the order the members are declared, so inputText exists before fmemopen
    // uses its memory, and written is set to null before open_memstream takes its address. Empty
    // input gets no file, since fmemopen may refuse a size of 0.
    explicit MemoryConsole(const std::string& input = "")
        : inputText(input), output(::open_memstream(&written, &writtenLength)),
          in(inputText.empty() ? nullptr : ::fmemopen(inputText.data(), inputText.size(), "r")),
          console(owned(new FStdConsole(output, in)))
    {
    }
    ~MemoryConsole()
    {
        // The console goes first because it uses both files. The text buffer is freed after
        // fclose, which may still write to it.
        console = nullptr;
        std::fclose(output);
        if (in) std::fclose(in);
        std::free(written);
    }
    std::string text()
    {
        // open_memstream brings the pointer and length up to date on a flush; before that they may
        // be stale.
        std::fflush(output);
        return std::string(written, writtenLength);
    }
    // The messenger finds messages by receiver, so this has to yield the same FUnknown pointer
    // that the console posts with.
    FUnknown* receiver() { return static_cast<CmObject*>(console.get()); }

    std::string inputText;
    char* written = nullptr;
    size_t writtenLength = 0;
    std::FILE* output;
    std::FILE* in;
    IPtr<FStdConsole> console;
};

// Takes the process messenger away for one scope.
struct NoMessenger
{
    NoMessenger() : saved(gMessenger) { gMessenger = nullptr; }
    ~NoMessenger() { gMessenger = saved; }
    FMessenger* saved;
};

TEST(FConsole, ReadsLinesEndedByCarriageReturnOrLineFeed)
{
    for (const char* input : {"ab\rcd", "ab\ncd"})
    {
        MemoryConsole memory(input);
        String line;
        EXPECT_EQ(memory.console->readLine(line), 2);
        EXPECT_EQ(std::string(line.text8()), "ab");
        EXPECT_EQ(memory.console->readLine(line), 2);
        // The second line ended with the input and no line ending. After it the result is 0 and
        // the old text is cleared.
        EXPECT_EQ(memory.console->readLine(line), 0);
        EXPECT_TRUE(line.isEmpty());
    }
}

TEST(FConsole, TextHandedInWaitsForTheMessenger)
{
    ASSERT_NE(gMessenger, nullptr);
    MemoryConsole memory;
    // The result is 0 because nothing has been written yet. Empty and null text are accepted and
    // add nothing to the output.
    EXPECT_EQ(memory.console->writeText("hé"), 0);
    EXPECT_EQ(memory.console->writeText(""), 0);
    EXPECT_EQ(memory.console->writeText(nullptr), 0);
    EXPECT_TRUE(gMessenger->hasPosted(memory.receiver(), FConsole::kDeferWriteMessage));
    EXPECT_EQ(memory.text(), "");

    // Through the interface as well: two messages wait, in order.
    auto* face = queryInterfaceOf<IConsole>(memory.receiver());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->write("!"), kResultOk);
    face->release();
    gMessenger->flushPosted();
    EXPECT_EQ(memory.text(), "hé!");
    EXPECT_FALSE(gMessenger->hasPosted(memory.receiver(), nullptr));

    // A console that dies with text waiting takes its messages along.
    {
        MemoryConsole dying;
        dying.console->writeText("never");
        EXPECT_TRUE(gMessenger->hasPosted(dying.receiver(), nullptr));
        // Kept as an address to search by; it is not dereferenced once the console is gone.
        FUnknown* gone = dying.receiver();
        dying.console = nullptr;
        EXPECT_FALSE(gMessenger->hasPosted(gone, nullptr));
    }

    NoMessenger none;
    // With no messenger the text is written during the call, and the result is its length.
    EXPECT_EQ(memory.console->writeText("now"), 3);
    EXPECT_EQ(memory.text(), "hé!now");
}

TEST(FConsole, AnswersDeferredWritesAndOtherMessages)
{
    MemoryConsole memory;
    auto message = owned(new FMessage(FConsole::kDeferWriteMessage));
    // A deferred write without its text attribute gives -1, one with text gives 1, and a message
    // of another kind gives 0.
    EXPECT_EQ(memory.console->notify(message), -1);
    message->setObject(FConsole::kTextAttribute, new CmString(u"text"), 1);
    EXPECT_EQ(memory.console->notify(message), 1);
    auto other = owned(new FMessage("Other"));
    EXPECT_EQ(memory.console->notify(other), 0);
    EXPECT_EQ(memory.text(), "text");
}

TEST(FStdConsole, WritesUtf8AndHasAFixedSize)
{
    MemoryConsole memory;
    // The result counts UTF-8 bytes: two for the accented letter and one for the line feed.
    EXPECT_EQ(memory.console->write(u"é\n"), 3);
    EXPECT_EQ(print(memory.console.get(), u"%d%%", 50), 3);
    int32 width = 0, height = 0;
    memory.console->getSize(width, height);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 25);
    memory.console->setForeground(3);
    memory.console->swapColours();
    // The background was 0 before the swap, so the two values have changed places.
    EXPECT_EQ(memory.console->getForeground(), 0);
    EXPECT_EQ(memory.console->getBackground(), 3);
    EXPECT_EQ(memory.text(), "é\n50%");

    // Without files the console can still be used but does nothing: writes give 0, the width is 0
    // instead of 80, and reading gives 0.
    auto mute = owned(new FStdConsole(nullptr, nullptr));
    EXPECT_FALSE(mute->isValid());
    EXPECT_EQ(mute->write(u"x"), 0);
    EXPECT_EQ(print(mute.get(), u"x"), 0);
    mute->getSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(mute->readChar(), 0);
}

} // namespace
} // namespace Quelmarsh
