#pragma once

#include <string_view>

// Settings files the tests store, and the bytes they expect after a save,
// written out by the tests themselves.
namespace settings_texts {

// A file with what a save keeps as it is around the key it changes: a
// comment, another key of [Qm], a blank line, another section and a byte
// that is not UTF-8.
inline constexpr std::string_view Stored =
    "; kept as it is\r\n[Qm]\r\nVideo=1\r\nMute=0\r\n\r\n[Other]\r\nA=\xFF\r\n";
// Stored after Video is saved as 12345: that line changes, nothing else.
inline constexpr std::string_view Saved =
    "; kept as it is\r\n[Qm]\r\nVideo=12345\r\nMute=0\r\n\r\n[Other]\r\nA=\xFF\r\n";

// The [Qm] section with Video alone.
inline constexpr std::string_view ShortStored = "[Qm]\r\nVideo=1\r\n";
// ShortStored after Video is saved as 2, and a first save of Video 2 alone.
inline constexpr std::string_view ShortSaved = "[Qm]\r\nVideo=2\r\n";

} // namespace settings_texts
