// Fuzzes the settings text layer in memory against a deliberately simple
// model of how the game's platform reads an initialization file: a list of
// lines, each a content and its line break, and a reader that walks them.
// The model is written from the reading rules alone and shares no code with
// the engine.
//
// The input: one byte for the file's encoding, one each to pick the
// section, the key, the value and the read buffer from small tables of
// awkward names, then the file's text. For each input:
//   - a read of the file finds what the model finds;
//   - a write is refused exactly when the model refuses it;
//   - after a write, the file is the model's expectation: the key's line
//     rewritten as "name=value", or a new line after the last key line of
//     the first section of the name (after its header when it has no keys),
//     or the section and the key at the end; every other byte kept, except
//     that a last line without a line break gets one;
//   - the value then read is what the model reads from the written line, and
//     the line lies in the first section of the name;
//   - a UTF-16LE file keeps its byte-order mark and gains no ill-formed code
//     unit.
// Any violation stops the run with a message.

#include "ProfileText.h"
#include "ShowBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Units = std::u16string;

// ---- Failing ----------------------------------------------------------------

[[noreturn]] void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "\n*** profile model fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

// ---- Encodings ----------------------------------------------------------------

enum class Encoding { Bytes, Utf16Le, Utf16Be };

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-8 to code points, strictly; nothing for anything ill-formed.
std::optional<Units> Utf8ToUnits(std::string_view s)
{
    Units out;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        if (b < 0x80) {
            n = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            cp = b & 0x07;
            min = 0x10000;
        } else
            return std::nullopt;
        if (i + n > s.size()) return std::nullopt;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (n > 1 && cp < min) return std::nullopt;            // overlong
        if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt; // a surrogate
        if (cp > 0x10FFFF) return std::nullopt;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

void PutUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// UTF-16 to UTF-8, an unpaired surrogate as U+FFFD.
std::string UnitsToUtf8(const Units& u)
{
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (IsHigh(u[i]) && i + 1 < u.size() && IsLow(u[i + 1])) {
            PutUtf8(out, 0x10000 + ((u[i] - 0xD800u) << 10) + (u[i + 1] - 0xDC00u));
            ++i;
        } else if (IsHigh(u[i]) || IsLow(u[i])) {
            PutUtf8(out, 0xFFFD);
        } else {
            PutUtf8(out, u[i]);
        }
    }
    return out;
}

std::size_t Unpaired(const Units& u)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (IsHigh(u[i]) && i + 1 < u.size() && IsLow(u[i + 1]))
            ++i;
        else if (IsHigh(u[i]) || IsLow(u[i]))
            ++count;
    }
    return count;
}

// A file as the model sees it: its encoding, the code units of its text (a
// byte file has one unit per byte), and the bytes around the text that are
// no text: the byte-order mark of a UTF-16 file and an odd last byte.
struct Decoded
{
    Encoding encoding = Encoding::Bytes;
    Units text;
    std::string head;
    std::string oddByte;
};

Decoded Decode(std::string_view file)
{
    Decoded d;
    if (file.size() >= 2 && file[0] == '\xFE' && file[1] == '\xFF') {
        d.encoding = Encoding::Utf16Be;
        return d;
    }
    if (file.size() >= 2 && file[0] == '\xFF' && file[1] == '\xFE') {
        d.encoding = Encoding::Utf16Le;
        d.head = file.substr(0, 2);
        std::size_t i = 2;
        for (; i + 1 < file.size(); i += 2)
            d.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(file[i])
                                                   | (static_cast<unsigned char>(file[i + 1]) << 8)));
        d.oddByte = file.substr(i);
        return d;
    }
    for (const char c : file) d.text.push_back(static_cast<unsigned char>(c));
    return d;
}

std::string Encode(const Decoded& d)
{
    std::string out = d.head;
    for (const char16_t u : d.text) {
        if (d.encoding == Encoding::Utf16Le) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        } else {
            out += static_cast<char>(u);
        }
    }
    return out + d.oddByte;
}

// A name or value given in UTF-8 (or as bytes, for a byte file) as units.
std::optional<Units> Given(Encoding encoding, std::string_view s)
{
    if (encoding == Encoding::Utf16Le) return Utf8ToUnits(s);
    Units out;
    for (const char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::string Returned(Encoding encoding, const Units& u)
{
    if (encoding == Encoding::Utf16Le) return UnitsToUtf8(u);
    std::string out;
    for (const char16_t c : u) out += static_cast<char>(c);
    return out;
}

// ---- The model: lines ---------------------------------------------------------

struct Line
{
    Units content;
    Units brk; // "\n" or "\r\n"; for the last line also "\r" or nothing
};

// A line ends at LF or CRLF; a CR at the very end of the text is the start
// of a CRLF.
std::vector<Line> Split(const Units& text)
{
    std::vector<Line> lines;
    Line current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            current.brk = u"\n";
            if (!current.content.empty() && current.content.back() == u'\r') {
                current.content.pop_back();
                current.brk = u"\r\n";
            }
            lines.push_back(current);
            current = Line{};
        } else {
            current.content.push_back(text[i]);
        }
    }
    if (!current.content.empty()) {
        if (current.content.back() == u'\r') {
            current.content.pop_back();
            current.brk = u"\r";
        }
        lines.push_back(current);
    }
    return lines;
}

Units Join(const std::vector<Line>& lines)
{
    Units text;
    for (const Line& line : lines) text += line.content + line.brk;
    return text;
}

bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v'; }

Units Trim(Units s)
{
    while (!s.empty() && Blank(s.front())) s.erase(0, 1);
    while (!s.empty() && Blank(s.back())) s.pop_back();
    return s;
}

bool Same(const Units& a, const Units& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

enum class Kind { Other, Header, Key };

struct Meaning
{
    Kind kind = Kind::Other;
    Units name;
    Units value;
};

// What one line is, inside a section or not.
Meaning Classify(const Units& content, bool inSection)
{
    const Units t = Trim(content);
    if (!t.empty() && t[0] == u'[') {
        const std::size_t close = t.find(u']');
        return {Kind::Header, Trim(t.substr(1, close == Units::npos ? Units::npos : close - 1)), {}};
    }
    if (!inSection || t.empty() || t[0] == u';') return {};
    const std::size_t equals = t.find(u'=');
    if (equals == Units::npos) return {Kind::Key, t, {}};
    return {Kind::Key, Trim(t.substr(0, equals)), Trim(t.substr(equals + 1))};
}

// Where the first section of a name and a key in it are.
struct Found
{
    std::optional<std::size_t> header;
    std::optional<std::size_t> key;
    std::optional<std::size_t> lastKey;
    std::size_t sectionEnd = 0; // the line after the section
};

Found Find(const std::vector<Line>& lines, const Units& section, const Units& key)
{
    Found f;
    bool inSection = false;
    bool inOurs = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Meaning m = Classify(lines[i].content, inSection);
        if (m.kind == Kind::Header) {
            if (inOurs) {
                f.sectionEnd = i;
                return f;
            }
            inSection = true;
            if (Same(m.name, section)) {
                inOurs = true;
                f.header = i;
            }
        } else if (inOurs && m.kind == Kind::Key) {
            f.lastKey = i;
            if (!f.key && Same(m.name, key)) f.key = i;
        }
    }
    f.sectionEnd = lines.size();
    return f;
}

Units ValueOf(const std::vector<Line>& lines, std::size_t i)
{
    return Classify(lines[i].content, true).value;
}

Units AsRead(Units value, std::size_t buffer)
{
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return value.substr(0, buffer > 0 ? buffer - 1 : 0);
}

std::optional<std::string> ModelRead(std::string_view file, std::string_view section, std::string_view key,
                                     std::size_t buffer)
{
    const Decoded d = Decode(file);
    if (d.encoding == Encoding::Utf16Be) return std::nullopt;
    const auto s = Given(d.encoding, section);
    const auto k = Given(d.encoding, key);
    if (!s || !k) return std::nullopt;
    const std::vector<Line> lines = Split(d.text);
    const Found f = Find(lines, Trim(*s), Trim(*k));
    if (!f.key) return std::nullopt;
    return Returned(d.encoding, AsRead(ValueOf(lines, *f.key), buffer));
}

// ---- The model: one write -----------------------------------------------------

bool HasAny(std::string_view s, std::string_view chars)
{
    return s.find_first_of(chars) != std::string_view::npos;
}

bool Refusable(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string_view breaks("\r\n\0", 3);
    if (HasAny(section, breaks) || HasAny(key, breaks) || HasAny(value, breaks)) return true;
    const auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\v')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\v')) s.remove_suffix(1);
        return s;
    };
    const std::string_view s = trim(section);
    const std::string_view k = trim(key);
    return s.empty() || k.empty() || HasAny(s, "]") || HasAny(k, "=") || k[0] == ';' || k[0] == '[';
}

struct Expected
{
    std::string file;          // the whole file after the write
    std::size_t writtenLine{}; // the index of the key's line in it
    Units writtenValue;        // the value as written on that line
};

// The line break of new lines: the text's first, CRLF when it has none.
Units NewBreak(const std::vector<Line>& lines)
{
    for (const Line& line : lines)
        if (!line.brk.empty() && line.brk != u"\r") return line.brk;
    return u"\r\n";
}

void Complete(Line& line, const Units& brk)
{
    if (line.brk.empty())
        line.brk = brk;
    else if (line.brk == u"\r")
        line.brk = u"\r\n";
}

// Nothing when the model refuses the write.
std::optional<Expected> ModelWrite(std::string_view file, std::string_view section, std::string_view key,
                                   std::string_view value)
{
    Decoded d = Decode(file);
    if (d.encoding == Encoding::Utf16Be || Refusable(section, key, value)) return std::nullopt;
    const auto s = Given(d.encoding, section);
    const auto k = Given(d.encoding, key);
    const auto v = Given(d.encoding, value);
    if (!s || !k || !v) return std::nullopt;
    const Units name = Trim(*s);
    const Units keyName = Trim(*k);

    std::vector<Line> lines = Split(d.text);
    const Units brk = NewBreak(lines);
    const Found f = Find(lines, name, keyName);
    bool atEnd = false; // the new text goes to the end of the text
    Expected e;
    e.writtenValue = *v;
    if (f.key) {
        Line& line = lines[*f.key];
        line.content = Classify(line.content, true).name + u"=" + *v;
        atEnd = line.brk.empty() || line.brk == u"\r";
        Complete(line, brk);
        e.writtenLine = *f.key;
    } else if (f.header) {
        const std::size_t after = f.lastKey ? *f.lastKey : *f.header;
        atEnd = after + 1 == lines.size();
        Complete(lines[after], brk);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, Line{keyName + u"=" + *v, brk});
        e.writtenLine = after + 1;
    } else {
        atEnd = true;
        if (!lines.empty()) Complete(lines.back(), brk);
        // A UTF-16LE file of nothing but its byte-order mark gets a line
        // break before its first section, as the platform writes it.
        if (lines.empty() && d.encoding == Encoding::Utf16Le && d.oddByte.empty())
            lines.push_back(Line{u"", u"\r\n"});
        lines.push_back(Line{u"[" + name + u"]", brk});
        lines.push_back(Line{keyName + u"=" + *v, brk});
        e.writtenLine = lines.size() - 1;
    }
    if (atEnd && !d.oddByte.empty()) return std::nullopt;
    d.text = Join(lines);
    e.file = Encode(d);
    return e;
}

// ---- The input ----------------------------------------------------------------

const std::array<std::string_view, 12> Sections = {"Qm",  "qm",       " Qm\v", "S", "[Qm", "\"Qm\"",
                                                   "Q m", "\xC3\x84", "\xFF",  "",  "Q]m", "Qm\n"};
const std::array<std::string_view, 14> Keys = {"Video", "VIDEO",  "\tVideo ", "K",    "#Video",
                                               "\"K\"", "My Key", "\xC3\xA4", "\xFF", "",
                                               ";K",    "[K",     "K=L",      "Mute"};
const std::string LongValue(300, 'z');
const std::array<std::string_view, 13> Values = {
    "1",       "",        " 4 ",      "\"q\"",
    "'a'",     "x=y ; c", "\xC3\xA9", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
    "\xFF",    "a\nb",    "\v'\v'\v", LongValue,
    "\xC0\xAF"};
const std::array<std::size_t, 6> Buffers = {2048, 1, 2, 3, 4, 8};

// Units that make UTF-16 text interesting, for bytes 0x80 and up of a widened input.
const std::array<char16_t, 8> WideUnits = {0xD83D, 0xDE00, 0xFEFF, 0x00A0, 0x00C4, 0x00E4, 0x20AC, 0x0130};

// The file from the rest of the input, as the first byte says: bytes; bytes
// after a UTF-8 byte-order mark; UTF-16LE bytes after its mark; UTF-16LE
// text with one unit per input byte; UTF-16BE bytes after its mark.
std::string MakeFile(std::uint8_t how, std::string_view rest)
{
    switch (how % 5) {
    case 0: return std::string(rest);
    case 1: return "\xEF\xBB\xBF" + std::string(rest);
    case 2: return "\xFF\xFE" + std::string(rest);
    case 3: {
        std::string file = "\xFF\xFE";
        for (const unsigned char c : rest) {
            const char16_t unit = c < 0x80 ? c : WideUnits[c % WideUnits.size()];
            file += static_cast<char>(unit & 0xFF);
            file += static_cast<char>(unit >> 8);
        }
        return file;
    }
    default: return "\xFE\xFF" + std::string(rest);
    }
}

std::string Describe(std::string_view file, std::string_view s, std::string_view k, std::string_view v)
{
    return "[" + Show(s) + "] " + Show(k) + "=" + Show(v) + " in \"" + Show(file) + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) return 0;
    const std::string file =
        MakeFile(data[0], std::string_view(reinterpret_cast<const char*>(data) + 5, size - 5));
    const std::string_view section = Sections[data[1] % Sections.size()];
    const std::string_view key = Keys[data[2] % Keys.size()];
    const std::string_view value = Values[data[3] % Values.size()];
    const std::size_t buffer = Buffers[data[4] % Buffers.size()];
    const std::string what = Describe(file, section, key, value);

    const auto read = profile_text::ReadValue(file, section, key, buffer);
    const auto modelRead = ModelRead(file, section, key, buffer);
    if (read != modelRead)
        Fail("a read differs from the model's",
             what + ": read " + (read ? "\"" + Show(*read) + "\"" : "nothing") + ", model "
                 + (modelRead ? "\"" + Show(*modelRead) + "\"" : "nothing"));

    const auto edit = profile_text::SetValue(file, section, key, value);
    const auto expected = ModelWrite(file, section, key, value);
    if (edit.has_value() != expected.has_value())
        Fail(edit ? "a write the model refuses was made" : "a write the model makes was refused", what);
    if (!edit) return 0;
    if (edit->begin > edit->end || edit->end > file.size()) Fail("the edit lies outside the file", what);
    std::string after = file;
    after.replace(edit->begin, edit->end - edit->begin, edit->replacement);
    if (after != expected->file)
        Fail("the file after the write is not the model's",
             what + ": got \"" + Show(after) + "\", model \"" + Show(expected->file) + "\"");

    // The value reads back as the written line says, from the first section of the name.
    const Decoded written = Decode(after);
    const std::vector<Line> lines = Split(written.text);
    const Units lineValue = AsRead(Trim(expected->writtenValue), buffer);
    const std::string fromLine = Returned(written.encoding, lineValue);
    const auto readBack = profile_text::ReadValue(after, section, key, buffer);
    if (readBack != fromLine)
        Fail("the value read after the write is not the written line's",
             what + ": read " + (readBack ? "\"" + Show(*readBack) + "\"" : "nothing") + ", line \""
                 + Show(fromLine) + "\"");
    const Found f = Find(lines, Trim(*Given(written.encoding, section)), Trim(*Given(written.encoding, key)));
    if (!f.header || !f.key || *f.key != expected->writtenLine || *f.header > *f.key
        || *f.key >= f.sectionEnd)
        Fail("the written line is not in the first section of its name", what);

    if (written.encoding == Encoding::Utf16Le) {
        if (after.substr(0, 2) != "\xFF\xFE") Fail("a UTF-16LE file lost its byte-order mark", what);
        if (Unpaired(written.text) > Unpaired(Decode(file).text))
            Fail("a UTF-16LE file gained an ill-formed code unit", what);
    }
    return 0;
}
