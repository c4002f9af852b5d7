/*
 * Fixes the exact wording of three texts: the description of a caught exception, the names of
 * watched path type bits, and the current UTC time. The first two are compared as whole strings;
 * the time can only be checked by its shape.
 */
#include "media/model/variantvalues.h"

#include "base/fstring.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

// Makes an exception_ptr by really throwing the value. The throw uses the static type Thrown, so
// the argument's type decides which kind is reported, and the pointer keeps the exception alive
// after the handler ends.
template <class Thrown>
std::exception_ptr caught(Thrown thrown)
{
    try
    {
        throw thrown;
    }
    catch (...)
    {
        return std::current_exception();
    }
}

std::string logText(String text)
{
    return text.text8();
}

TEST(ExceptionText, NamesTheKindAndMessage)
{
    EXPECT_EQ("no exception", logText(exceptionText(nullptr)));
    EXPECT_EQ("std::exception: x", logText(exceptionText(caught(std::runtime_error("x")))));
    EXPECT_EQ("std::string exception: s", logText(exceptionText(caught(std::string("s")))));
    EXPECT_EQ("const char* exception: c", logText(exceptionText(caught(static_cast<const char*>("c")))));
    // A null pointer can be thrown as well; its text is a placeholder, because the pointer must
    // not be read.
    EXPECT_EQ("const char* exception: <null>",
              logText(exceptionText(caught(static_cast<const char*>(nullptr)))));
    EXPECT_EQ("unknown (non-std) exception", logText(exceptionText(caught(7))));
}

TEST(WatchedPathTypeText, NamesTheSetBits)
{
    EXPECT_STREQ("None", watchedPathTypeText(0));
    // Bit 1 is set but has no name, so the text is empty, while "None" is kept for a value of 0.
    EXPECT_STREQ("", watchedPathTypeText(1));
    EXPECT_STREQ("QyxSound", watchedPathTypeText(2));
    EXPECT_STREQ("FileSystem", watchedPathTypeText(4));
    EXPECT_STREQ("QyxSound|FileSystem", watchedPathTypeText(6));
    // The value has bits 1, 2, 4 and 0x100; only 2 and 4 add a name, and the others leave no trace
    // or stray separator.
    EXPECT_STREQ("QyxSound|FileSystem", watchedPathTypeText(7 | 0x100));
}

TEST(CurrentUtcTimeString, IsTwentyCharactersOfUtcTime)
{
    String text = currentUtcTimeString();
    EXPECT_FALSE(text.isWideString());
    const std::string form = text.text8();
    // A d stands for a digit and other characters for themselves, which makes 20 in all.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    // Has to end the test on a mismatch, since the loop indexes form by the length of shape.
    ASSERT_EQ(shape.size(), form.size()) << form;
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        if (shape[i] == 'd')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(form[i]))) << form;
        else
            EXPECT_EQ(shape[i], form[i]) << form;
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia
