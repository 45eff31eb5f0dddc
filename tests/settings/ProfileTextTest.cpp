// The text layer in memory, rule by rule: for each file text, the value a
// reader finds, the text after one write and the value a reader finds in
// it. A missing `read` is a key the reader does not find; a missing `after`
// is a write that is refused, by the file layer too, which then leaves the
// file as it was.

#include "ProfileText.h"
#include "ProfileFile.h"
#include "TestFiles.h"
#include "Utf16Bytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// Rows are filled by position, so the order of the fields is part of every table below. A refused
// row stops at `after`; a row that writes must also give `readBack`, which can differ from
// `value`, as when quotes written around a value are removed on reading.
struct Row
{
    std::string name;
    std::string file;
    std::string section;
    std::string key;
    std::optional<std::string> read;
    std::string value;
    std::optional<std::string> after;
    std::optional<std::string> readBack = {}; // what a reader finds after the write
};

// Failures name the row.
void PrintTo(const Row& row, std::ostream* out) { *out << '"' << row.name << '"'; }

// Larger than any value in the tables, so no row is cut by it; ProfileTextBuffer below tests the
// limit itself.
constexpr std::size_t Buffer = 2048;
// Both constants are the same empty optional under two names, one for `read` and one for `after`.
// NotFound is not the same as "", which is a key found with an empty value.
const std::optional<std::string> NotFound;
const std::optional<std::string> Refused;

// Both take UTF-16 code units, not characters, so a row can hold an unpaired surrogate such as
// \xD800.
std::string Le(std::u16string_view text) { return Utf16LeFile(text); }
std::string Be(std::u16string_view text) { return Utf16BeFile(text); }

class ProfileTextRule : public ::testing::TestWithParam<Row>
{};

// SetValue does not hand back a new file but an Edit, a byte range and its replacement. The test
// applies it to a copy of the text and reads the key again from the result, so a row checks the
// bytes written and also that a reader understands them.
TEST_P(ProfileTextRule, ReadsAndWrites)
{
    const Row& row = GetParam();
    EXPECT_EQ(profile_text::ReadValue(row.file, row.section, row.key, Buffer), row.read);

    const std::optional<profile_text::Edit> edit =
        profile_text::SetValue(row.file, row.section, row.key, row.value);
    // An ASSERT, because the code below dereferences both optionals: past this line either both
    // hold something or neither does.
    ASSERT_EQ(edit.has_value(), row.after.has_value());
    if (!edit) {
        // The file layer refuses it too, and leaves the file as it was.
        const ProgramIn program("/");
        ScratchDir dir;
        WriteBytes(dir / "Qm.Ini", row.file);
        // The same bytes go through a real file. WriteString has to report false, the bytes have
        // to stay as they were, and the folder may hold nothing but Qm.Ini, so a refused write
        // leaves no helper file behind either.
        EXPECT_FALSE(
            profile_file::Session(ToQString(dir / "Qm.Ini")).WriteString(row.section, row.key, row.value));
        EXPECT_EQ(ReadBytes(dir / "Qm.Ini"), row.file);
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"Qm.Ini"});
        return;
    }
    // Checked before the replace: with end below begin the unsigned length would wrap around, and
    // a begin past the end of the text would make std::string::replace throw. Equal values are
    // allowed and mean a plain insertion.
    ASSERT_LE(edit->begin, edit->end);
    ASSERT_LE(edit->end, row.file.size());
    std::string after = row.file;
    after.replace(edit->begin, edit->end - edit->begin, edit->replacement);
    EXPECT_EQ(after, *row.after);
    ASSERT_TRUE(row.readBack.has_value()) << "a row that writes names what is read back";
    EXPECT_EQ(profile_text::ReadValue(after, row.section, row.key, Buffer), row.readBack);
}

// GoogleTest takes only letters, digits and underscores in a test name, so "a lone CR is text"
// becomes a_lone_CR_is_text. Names within one table must still differ after this change. The cast
// is needed because isalnum is undefined for negative char values.
std::string TestName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Variadic because the preprocessor splits the rows at the commas inside their braces; __VA_ARGS__
// joins them again. Group becomes the prefix of the test names, so each table needs its own.
#define RULE_TABLE(Group, ...)                                                                               \
    INSTANTIATE_TEST_SUITE_P(Group, ProfileTextRule, ::testing::ValuesIn(std::vector<Row>{__VA_ARGS__}),     \
                             TestName)

// "Video=1\rMute=0" is a single line, so writing Video replaces the Mute text along with it. Only
// a CR that ends the file counts as a line break begun: the value reads as 1 without it, and a
// write supplies the missing LF before adding anything after it.
RULE_TABLE(LinesEndAtLfOrCrLf,
           Row{"mixed endings", "[Qm]\r\nVideo=1\nMute=0\r\n", "Qm", "Video", "1", "4",
               "[Qm]\r\nVideo=4\nMute=0\r\n", "4"},
           Row{"a lone CR is text", "[Qm]\nVideo=1\rMute=0\n", "Qm", "Mute", NotFound, "1",
               "[Qm]\nVideo=1\rMute=0\nMute=1\n", "1"},
           Row{"a lone CR is part of the value", "[Qm]\nVideo=1\rMute=0\n", "Qm", "Video", "1\rMute=0", "4",
               "[Qm]\nVideo=4\n", "4"},
           Row{"a final CR is half a CRLF", "[Qm]\r\nVideo=1\r", "Qm", "Video", "1", "4",
               "[Qm]\r\nVideo=4\r\n", "4"},
           Row{"a final CR is completed before a new key", "[Qm]\r\nVideo=1\r", "Qm", "Mute", NotFound, "0",
               "[Qm]\r\nVideo=1\r\nMute=0\r\n", "0"});

// A rewritten line is built anew as key, equals sign and value, so the blanks around all three go,
// while the header line keeps its own. The literals with \xA0 are split before the 4 because a hex
// escape takes in every hex digit that follows; unsplit, it would read as \xA04.
RULE_TABLE(BlanksAreSpaceTabAndVerticalTab,
           Row{"around header, key and value", " \v[\t Qm \v]\v\n\v Video\t =\v 4 \t\v\n", "Qm", "Video", "4",
               "9", " \v[\t Qm \v]\v\nVideo=9\n", "9"},
           Row{"inside a name and value they stay", "[Qm]\nMy \vKey = a \v b \n", "Qm", "My \vKey", "a \v b",
               "9", "[Qm]\nMy \vKey=9\n", "9"},
           Row{"a no-break space is text",
               "[Qm]\nVideo=\xA0"
               "4\n",
               "Qm", "Video",
               "\xA0"
               "4",
               "9", "[Qm]\nVideo=9\n", "9"},
           Row{"a no-break space before a key is part of it", "[Qm]\n\xA0Video=4\n", "Qm", "Video", NotFound,
               "9", "[Qm]\n\xA0Video=4\nVideo=9\n", "9"},
           Row{"a form feed is no blank", "[Qm]\n\fVideo=4\n", "Qm", "Video", NotFound, "9",
               "[Qm]\n\fVideo=4\nVideo=9\n", "9"},
           Row{"names given are trimmed", "[Qm]\nVideo=1\n", " Qm\v", "\tVideo ", "1", "9", "[Qm]\nVideo=9\n",
               "9"},
           Row{"a new key is written trimmed", "[Qm]\n", "\vQm ", " Mute\t", NotFound, "1", "[Qm]\nMute=1\n",
               "1"},
           Row{"a new section is written trimmed", "", " New\v", "\tKey ", NotFound, "1",
               "[New]\r\nKey=1\r\n", "1"});

// The two keys are the UTF-8 forms of a capital and a small letter outside ASCII. They count as
// different names, so the write adds a second line instead of replacing the first.
RULE_TABLE(NamesIgnoreAsciiCase,
           Row{"spelling of the file is kept", "[qM]\nvIDEO=1\n", "Qm", "Video", "1", "9", "[qM]\nvIDEO=9\n",
               "9"},
           Row{"other letters are not folded", "[Qm]\n\xC3\x84=1\n", "Qm", "\xC3\xA4", NotFound, "2",
               "[Qm]\n\xC3\x84=1\n\xC3\xA4=2\n", "2"});

// In the first row the mark hides the header, so no section Qm exists: the write adds a whole new
// one at the end, and the old Video=1 stays where it is, in no section.
RULE_TABLE(Utf8ByteOrderMarkBelongsToTheFirstLine,
           Row{"a header right after it is none", "\xEF\xBB\xBF[Qm]\nVideo=1\n", "Qm", "Video", NotFound, "9",
               "\xEF\xBB\xBF[Qm]\nVideo=1\n[Qm]\nVideo=9\n", "9"},
           Row{"a header on a later line counts", "\xEF\xBB\xBF; top\r\n[Qm]\r\nVideo=1\r\n", "Qm", "Video",
               "1", "9", "\xEF\xBB\xBF; top\r\n[Qm]\r\nVideo=9\r\n", "9"},
           Row{"a key on the first line is in no section", "\xEF\xBB\xBFVideo=1\n[Qm]\n", "Qm", "Video",
               NotFound, "9", "\xEF\xBB\xBFVideo=1\n[Qm]\nVideo=9\n", "9"});

// The name is what stands between the first [ and the first ] after it, or the end of the line if
// there is none, with blanks trimmed. So "[[Qm]]" names "[Qm". Quotes are not removed here as they
// are from values.
RULE_TABLE(HeaderNameRunsToTheFirstBracket,
           Row{"text after the bracket is ignored", "[Qm] ; see [notes]\nTypeMixing=21\n", "Qm", "TypeMixing",
               "21", "9", "[Qm] ; see [notes]\nTypeMixing=9\n", "9"},
           Row{"a comment with brackets after it", "[Qm] ; [old]\r\nVideo=1\r\n", "Qm", "Video", "1", "9",
               "[Qm] ; [old]\r\nVideo=9\r\n", "9"},
           Row{"a second closing bracket", "[Qm]]\nTypeMixing=21\n", "Qm", "TypeMixing", "21", "9",
               "[Qm]]\nTypeMixing=9\n", "9"},
           Row{"no closing bracket", "[Qm\nTypeMixing=21\n", "Qm", "TypeMixing", "21", "9",
               "[Qm\nTypeMixing=9\n", "9"},
           Row{"no closing bracket, blanks after", "[ Qm \v\nVideo=1\n", "Qm", "Video", "1", "9",
               "[ Qm \v\nVideo=9\n", "9"},
           Row{"double brackets name [Qm", "[[Qm]]\nVideo=1\n", "[Qm", "Video", "1", "9", "[[Qm]]\nVideo=9\n",
               "9"},
           Row{"double brackets are not Qm", "[[Qm]]\nVideo=1\n", "Qm", "Video", NotFound, "9",
               "[[Qm]]\nVideo=1\n[Qm]\nVideo=9\n", "9"},
           Row{"no leading bracket, no header", "Qm]\nVideo=1\n[Other]\n", "Qm", "Video", NotFound, "9",
               "Qm]\nVideo=1\n[Other]\n[Qm]\nVideo=9\n", "9"},
           Row{"quotes are part of the name", "[\"Qm\"]\nVideo=1\n", "\"Qm\"", "Video", "1", "9",
               "[\"Qm\"]\nVideo=9\n", "9"},
           Row{"a quoted name is not Qm", "[\"Qm\"]\nVideo=1\n", "Qm", "Video", NotFound, "9",
               "[\"Qm\"]\nVideo=1\n[Qm]\nVideo=9\n", "9"},
           Row{"an empty header is a section", "[]\nVideo=1\n[Qm]\n", "Qm", "Video", NotFound, "9",
               "[]\nVideo=1\n[Qm]\nVideo=9\n", "9"});

// Reader and writer must agree on the section: a key written into a later [Qm] would not be found.
// In the first row Video therefore goes after A=1 in the first section, although the later one
// already has a Video line.
RULE_TABLE(OnlyTheFirstSectionOfANameCounts,
           Row{"a later section is left alone", "[Qm]\nA=1\n[Other]\n[QM]\nVideo=1\n", "Qm", "Video",
               NotFound, "9", "[Qm]\nA=1\nVideo=9\n[Other]\n[QM]\nVideo=1\n", "9"},
           Row{"even right after it", "[Qm]\n[Qm]\nVideo=1\n", "Qm", "Video", NotFound, "9",
               "[Qm]\nVideo=9\n[Qm]\nVideo=1\n", "9"},
           Row{"keys before the first header are in no section", "Video=1\n[Qm]\nMute=0\n", "Qm", "Video",
               NotFound, "9", "Video=1\n[Qm]\nMute=0\nVideo=9\n", "9"});

// Text after a value belongs to the value, so "4 ; old" is read whole and lost when the key is
// written.
RULE_TABLE(CommentsStartWithASemicolon,
           Row{"comment lines are skipped", "[Qm]\n;Video=1\n \v; Video=2\nVideo=3\n", "Qm", "Video", "3",
               "9", "[Qm]\n;Video=1\n \v; Video=2\nVideo=9\n", "9"},
           Row{"a hash is no comment mark", "[Qm]\n#Video=1\n", "Qm", "#Video", "1", "9", "[Qm]\n#Video=9\n",
               "9"},
           Row{"a hash key is another key", "[Qm]\n#Video=1\n", "Qm", "Video", NotFound, "9",
               "[Qm]\n#Video=1\nVideo=9\n", "9"},
           Row{"no comments at the end of a line", "[Qm]\nVideo=4 ; old\n", "Qm", "Video", "4 ; old", "9",
               "[Qm]\nVideo=9\n", "9"},
           Row{"a commented header is no header", "; [Qm]\nVideo=1\n", "Qm", "Video", NotFound, "9",
               "; [Qm]\nVideo=1\n[Qm]\nVideo=9\n", "9"});

// Blanks are trimmed first, then one matching pair is removed, and what was inside the pair is not
// trimmed again. Writing neither adds nor removes quotes: " 'q' " goes into the file as given,
// blanks included, and reads back as q.
RULE_TABLE(OneOuterPairOfQuotesIsRemoved,
           Row{"double quotes, blanks inside stay", "[Qm]\nA= \" in \" \n", "Qm", "A", " in ", "9",
               "[Qm]\nA=9\n", "9"},
           Row{"single quotes", "[Qm]\nA='abc'\n", "Qm", "A", "abc", "9", "[Qm]\nA=9\n", "9"},
           Row{"only the outer pair", "[Qm]\nA=\"a\"b\"\n", "Qm", "A", "a\"b", "9", "[Qm]\nA=9\n", "9"},
           Row{"mixed quotes stay", "[Qm]\nA=\"abc'\n", "Qm", "A", "\"abc'", "9", "[Qm]\nA=9\n", "9"},
           Row{"a lone quote stays", "[Qm]\nA=\"\n", "Qm", "A", "\"", "9", "[Qm]\nA=9\n", "9"},
           Row{"an empty pair", "[Qm]\nA=''\n", "Qm", "A", "", "9", "[Qm]\nA=9\n", "9"},
           Row{"quotes around a key are part of it", "[Qm]\n\"A\"=1\n", "Qm", "A", NotFound, "9",
               "[Qm]\n\"A\"=1\nA=9\n", "9"},
           Row{"a quoted value is written as given", "[Qm]\nA=1\n", "Qm", "A", "1", " 'q' ",
               "[Qm]\nA= 'q' \n", "q"});

// Replacing the later line instead would leave readers with the old value 1.
RULE_TABLE(TheFirstOfDuplicateKeysWins,
           Row{"read and replaced", "[Qm]\nVideo=1\nvideo=2\n", "Qm", "Video", "1", "9",
               "[Qm]\nVideo=9\nvideo=2\n", "9"});

// Such a line counts as a key when a place for a new one is sought: B goes after Stray, not after
// A=1.
RULE_TABLE(ALineWithoutEqualsIsAKeyWithAnEmptyValue,
           Row{"read as empty, replaced", "[Qm]\nVideo\nMute=0\n", "Qm", "Video", "", "9",
               "[Qm]\nVideo=9\nMute=0\n", "9"},
           Row{"new keys follow it", "[Qm]\nA=1\nStray\n\n", "Qm", "B", NotFound, "9",
               "[Qm]\nA=1\nStray\nB=9\n\n", "9"});

// A new key goes right after the last key line of its section, or after the header if there is
// none, so comments and blank lines that close a section stay below it. The row with \x00 needs
// the s suffix: without it the std::string would end at that byte.
RULE_TABLE(WritingPlacesTheKey,
           Row{"after the last key, before comments and blank lines", "[Qm]\nA=1\n; c\n\n[B]\n", "Qm", "Mute",
               NotFound, "9", "[Qm]\nA=1\nMute=9\n; c\n\n[B]\n", "9"},
           Row{"after the header of a section without keys", "[Qm]\n; c\n\n", "Qm", "Mute", NotFound, "9",
               "[Qm]\nMute=9\n; c\n\n", "9"},
           Row{"a missing section at the end", "[A]\nx=1\n\n", "Qm", "Mute", NotFound, "9",
               "[A]\nx=1\n\n[Qm]\nMute=9\n", "9"},
           Row{"a rewritten line loses its indentation", "[Qm]\n  Video = 1  \n", "Qm", "Video", "1", "9",
               "[Qm]\nVideo=9\n", "9"},
           Row{"an empty value", "[Qm]\nVideo=1\n", "Qm", "Video", "1", "", "[Qm]\nVideo=\n", ""},
           Row{"other bytes are kept", "[Qm]\r\nX=\x80\x00y\r\nVideo=1\r\n[T]\r\nOdd  =  \t\r\n"s, "Qm",
               "Video", "1", "9", "[Qm]\r\nX=\x80\x00y\r\nVideo=9\r\n[T]\r\nOdd  =  \t\r\n"s, "9"});

// New lines take the style of the first line break in the file, even if later ones differ:
// "[A]\nx=1\r\n" gets LF lines. A text without any line break gets CRLF. A last line without a
// break is given one before something is added after it.
RULE_TABLE(
    EveryLineWrittenEndsWithALineBreak,
    Row{"a replaced last line, CRLF", "[S]\r\nK=V", "S", "K", "V", "V2", "[S]\r\nK=V2\r\n", "V2"},
    Row{"a replaced last line, LF", "[S]\nK=V", "S", "K", "V", "V2", "[S]\nK=V2\n", "V2"},
    Row{"a key after a last line", "[S]\nK=V", "S", "L", NotFound, "9", "[S]\nK=V\nL=9\n", "9"},
    Row{"a key after a header on the last line", "[S]", "S", "K", NotFound, "9", "[S]\r\nK=9\r\n", "9"},
    Row{"a section after a last line", "[A]\nx=1", "S", "K", NotFound, "9", "[A]\nx=1\n[S]\nK=9\n", "9"},
    Row{"an empty file", "", "S", "K", NotFound, "9", "[S]\r\nK=9\r\n", "9"},
    Row{"a file without line breaks", "; note", "S", "K", NotFound, "9", "; note\r\n[S]\r\nK=9\r\n", "9"},
    Row{"the first line break sets the style", "[A]\nx=1\r\n", "S", "K", NotFound, "9",
        "[A]\nx=1\r\n[S]\nK=9\n", "9"});

// Written out, these would read as something else: "1\nMute=1" would add a second key, K=L would
// be key K with the value L=1, a leading semicolon makes a comment, a leading bracket a header,
// and "Q]m" would name section Q. Names are judged after trimming, so " \v;K" is refused too. An
// empty section name is refused although a reader accepts [] as a header.
RULE_TABLE(WhatCouldNotBeReadBackIsRefused,
           Row{"LF in a value", "[Qm]\n", "Qm", "K", NotFound, "1\nMute=1", Refused},
           Row{"CR in a value", "[Qm]\n", "Qm", "K", NotFound, "1\r[X]", Refused},
           Row{"NUL in a value", "[Qm]\n", "Qm", "K", NotFound, "1\0"s, Refused},
           Row{"line break in a key", "[Qm]\n", "Qm", "K\n", NotFound, "1", Refused},
           Row{"line break in a section", "[Qm]\n", "Qm\n[X", "K", NotFound, "1", Refused},
           Row{"equals sign in a key", "[Qm]\n", "Qm", "K=L", NotFound, "1", Refused},
           Row{"key starting with a semicolon", "[Qm]\n", "Qm", " \v;K", NotFound, "1", Refused},
           Row{"key starting with a bracket", "[Qm]\n", "Qm", "[K]", NotFound, "1", Refused},
           Row{"blank key", "[Qm]\n", "Qm", " \t\v", NotFound, "1", Refused},
           Row{"empty key", "[Qm]\n", "Qm", "", NotFound, "1", Refused},
           Row{"closing bracket in a section", "[Qm]\n", "Q]m", "K", NotFound, "1", Refused},
           Row{"blank section", "[Qm]\n", "\v ", "K", NotFound, "1", Refused},
           Row{"empty section", "[Qm]\n", "", "K", NotFound, "1", Refused});

// Names and values are passed in UTF-8 and stored as UTF-16, so a name or value that is not valid
// UTF-8 is refused. The edit touches only its own line: the unpaired surrogate in B survives a
// write to A, although reading it would give U+FFFD. An odd last byte may stay behind a rewritten
// line, but text added after it would pair with that byte and shift every code unit that follows.
RULE_TABLE(Utf16LeIsReadAndWrittenAsUtf16Le,
           Row{"an existing key", Le(u"[Qm]\r\nVideo=1\r\n"), "Qm", "Video", "1", "4",
               Le(u"[Qm]\r\nVideo=4\r\n"), "4"},
           Row{"a new key in LF style", Le(u"[Qm]\nVideo=1\n; end\n"), "Qm", "Mute", NotFound, "1",
               Le(u"[Qm]\nVideo=1\nMute=1\n; end\n"), "1"},
           Row{"a line break before a new section after the byte-order mark alone", "\xFF\xFE", "Qm", "Video",
               NotFound, "3", Le(u"\r\n[Qm]\r\nVideo=3\r\n"), "3"},
           Row{"a last line gets a line break", Le(u"[Qm]\r\nVideo=1"), "Qm", "Video", "1", "2",
               Le(u"[Qm]\r\nVideo=2\r\n"), "2"},
           Row{"the same line rules", Le(u"\v[qm] ; [x]\r\n;Video=0\r\n\vVIDEO\v= 1 \t\r\n"), "Qm", "Video",
               "1", "2", Le(u"\v[qm] ; [x]\r\n;Video=0\r\nVIDEO=2\r\n"), "2"},
           Row{"names and values in UTF-8", Le(u"[Qm]\r\nN\u00e4me=' Gr\u00fc\u00dfe \U0001F600'\r\n"), "Qm",
               "N\xC3\xA4me",
               " Gr\xC3\xBC\xC3\x9F"
               "e \xF0\x9F\x98\x80",
               "\xCE\xA9\xF0\x9F\x98\x80", Le(u"[Qm]\r\nN\u00e4me=\u03a9\U0001F600\r\n"),
               "\xCE\xA9\xF0\x9F\x98\x80"},
           Row{"letter case beyond ASCII counts", Le(u"[Qm]\r\n\u00c4=1\r\n"), "Qm", "\xC3\xA4", NotFound,
               "2", Le(u"[Qm]\r\n\u00c4=1\r\n\u00e4=2\r\n"), "2"},
           Row{"an unpaired surrogate reads as U+FFFD", Le(u"[Qm]\r\nA=x\xD800y\r\nB=\xDC00\r\n"), "Qm", "A",
               "x\xEF\xBF\xBDy", "1", Le(u"[Qm]\r\nA=1\r\nB=\xDC00\r\n"), "1"},
           Row{"other unpaired surrogates are kept", Le(u"[Qm]\r\nA=x\xD800y\r\nB=\xDC00\r\n"), "Qm", "C",
               NotFound, "1", Le(u"[Qm]\r\nA=x\xD800y\r\nB=\xDC00\r\nC=1\r\n"), "1"},
           Row{"a UTF-8 byte-order mark is text", Le(u"\xFEFF[Qm]\r\nVideo=1\r\n"), "Qm", "Video", NotFound,
               "2", Le(u"\xFEFF[Qm]\r\nVideo=1\r\n[Qm]\r\nVideo=2\r\n"), "2"},
           Row{"a value that is not UTF-8", Le(u"[Qm]\r\nA=1\r\n"), "Qm", "A", "1", "\xC3", Refused},
           Row{"a Latin-1 letter is no UTF-8", Le(u"[Qm]\r\nVideo=1\r\n"), "Qm", "Video", "1", "\xE9",
               Refused},
           Row{"a key that is not UTF-8", Le(u"[Qm]\r\n"), "Qm", "\xFF", NotFound, "1", Refused},
           Row{"an overlong form is no UTF-8", Le(u"[Qm]\r\n"), "Qm", "K", NotFound, "\xC0\xAF", Refused},
           Row{"an encoded surrogate is no UTF-8", Le(u"[Qm]\r\n"), "Qm", "K", NotFound, "\xED\xA0\x80",
               Refused},
           Row{"an odd last byte stays after a line rewritten before it", Le(u"[Qm]\r\nA=1\r\n") + "\x41",
               "Qm", "A", "1", "2", Le(u"[Qm]\r\nA=2\r\n") + "\x41", "2"},
           Row{"no new text after an odd last byte", Le(u"[Qm]\r\nA=1\r\n") + "\x41", "Qm", "B", NotFound,
               "2", Refused},
           Row{"no new key after an odd last byte that is a CR", Le(u"[Qm]\r\nVideo=1\r\n") + "\r", "Qm",
               "Mute", NotFound, "1", Refused},
           Row{"no new section after an odd last byte", "\xFF\xFE\x41", "Qm", "B", NotFound, "2", Refused});

// The key is present in the first row, yet it is not found, and the write is refused rather than
// mixing single-byte text into the file.
RULE_TABLE(Utf16BeIsNeitherReadNorWritten,
           Row{"an existing key", Be(u"[Qm]\r\nVideo=1\r\n"), "Qm", "Video", NotFound, "4", Refused},
           Row{"the byte-order mark alone", "\xFE\xFF", "Qm", "Video", NotFound, "4", Refused});

// As in the file tests, one place of the buffer holds no text. For byte files the places are
// bytes: a buffer of 4 keeps three bytes and cuts the second letter in half. For UTF-16 they are
// code units, counted before the change to UTF-8, so a buffer of 3 keeps two letters that take
// four bytes.
TEST(ProfileTextBuffer, CountsCodeUnitsOfUtf16)
{
    // Two characters of two code units each. A buffer of 5 holds all four units; a buffer of 4
    // keeps three, and the half pair left at the end reads as U+FFFD.
    const std::u16string pairs = u"\U0001F600\U0001F600";
    const struct
    {
        std::string name;
        std::string file;
        std::size_t buffer;
        std::string expected;
    } cases[] = {
        {"bytes", "[Qm]\nA=\xC3\xA4\xC3\xB6\n", 4, "\xC3\xA4\xC3"},
        {"UTF-16, one unit each", Le(u"[Qm]\nA=\u00e4\u00f6\u00fc\n"), 3, "\xC3\xA4\xC3\xB6"},
        {"UTF-16, whole pairs", Le(u"[Qm]\nA=" + pairs + u"\n"), 5, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {"UTF-16, a pair cut in half", Le(u"[Qm]\nA=" + pairs + u"\n"), 4, "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {"UTF-16, quotes first", Le(u"[Qm]\nA='\u00e4\u00f6'\n"), 2, "\xC3\xA4"},
    };
    // The last case fits one unit. Were the quotes removed after the cut, that unit would be the
    // opening quote and not the letter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profile_text::ReadValue(c.file, "Qm", "A", c.buffer), c.expected);
    }
}

} // namespace
