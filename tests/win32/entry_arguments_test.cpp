// The entry arguments from real command lines: the system's splitting, the program path dropped,
// UTF-8 out, and an invalid argument emptied in its place.
#include "entry_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelmar::win32::ConvertWideToUtf8;
using kelmar::win32::SplitEntryArguments;

namespace {

// `name` also becomes part of the test's name, so two cases must still differ once their
// punctuation and spaces are replaced.
struct CommandLineCase {
    const char *name;
    const wchar_t *commandLine;
    std::vector<std::string> expected;
};

const CommandLineCase kCommandLines[] = {
    {"no arguments", L"C:\\Kelmar\\kelmar.exe", {}},
    {"quoted program path only", L"\"C:\\Program Files\\Kelmar\\kelmar.exe\"", {}},
    {"two, one with non-ASCII letters",
     L"kelmar.exe first \"Zoë Straße \u2713\"",
     {"first", "Zo\xc3\xab Stra\xc3\x9f"
               "e \xe2\x9c\x93"}},
    {"quotes and backslashes",
     L"kelmar.exe \"C:\\My Files\\\\\" a\\\\\\\"b \"say \\\"hi\\\"\" C:\\dir\\",
     {"C:\\My Files\\", "a\\\"b", "say \"hi\"", "C:\\dir\\"}},
    {"invitation address, & and = unchanged",
     L"kelmar.exe \"https://app.kelmar.example/invite?token_hash=a%2Bb&type=invite"
     L"&super_admin_invite=1\" https://x.example/?a=1&b=2",
     {"https://app.kelmar.example/invite?token_hash=a%2Bb&type=invite&super_admin_invite=1",
      "https://x.example/?a=1&b=2"}},
    {"unpaired surrogate empties its own position only",
     L"kelmar.exe before bad\xd800here after",
     {"before", "", "after"}},
    {"an empty quoted argument keeps its position", L"kelmar.exe \"\" last", {"", "last"}},
};

class EntryArguments : public testing::TestWithParam<CommandLineCase> {};

TEST_P(EntryArguments, SplitWithoutTheProgramPathInUtf8) {
    EXPECT_EQ(SplitEntryArguments(GetParam().commandLine), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, EntryArguments, testing::ValuesIn(kCommandLines),
                         [](const testing::TestParamInfo<CommandLineCase> &info) {
                             // gtest accepts only letters, digits and underscores here, so "two,
                             // one with non-ASCII letters" becomes
                             // "two__one_with_non_ASCII_letters".
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// One unpaired surrogate empties the whole result, not just its own character. The pair for
// U+1F600 gives four UTF-8 bytes, while the same two halves in reverse order give an empty string.
TEST(ConvertWideToUtf8, ConvertsValidTextAndEmptiesInvalid) {
    struct Case {
        const wchar_t *text;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"first", "first"},
        {L"Zo\u00eb Stra\u00dfe", "Zo\xc3\xab Stra\xc3\x9f"
                                  "e"},
        {L"\u2713", "\xe2\x9c\x93"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"}, // a surrogate pair is one character
        {L"https://a.example/?token_hash=x&type=invite",
         "https://a.example/?token_hash=x&type=invite"},
        {L"bad\xd800here", ""}, // high surrogate alone
        {L"bad\xdc00", ""},     // low surrogate alone
        {L"\xde00\xd83d", ""},  // a pair in the wrong order
    };
    // `c` must stay a reference: its distance from the start of the array is the index that names
    // the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(ConvertWideToUtf8(c.text), c.expected) << "case " << (&c - cases);
}

} // namespace
