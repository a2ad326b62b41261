// Localisation string tables: UTF-16 files of "[key]=text" lines read into
// the script table "strings", and the hexadecimal form in which wide texts
// travel through the 8-bit script strings ("@" + 4 hex digits per UTF-16
// code unit + "@").
#pragma once
#include <string>

struct lua_State;

// Reads one string-table file into the table "strings" of the state (the Lua
// machine's state when none is given). A file that cannot be opened is
// skipped.
void ParseRefFile(lua_State* L, const std::string& path);
void ParseRefFile(const std::string& path);
// Reads every file folder + "/" + language + "*.txt"; the settings record's
// language code, when set, replaces the language.
void ParseRefFiles(const std::string& folder, const std::string& language);

std::string WideStr2HexString(const std::u16string& text);
// Decodes "@"-enclosed hexadecimal groups; other characters are UTF-8.
std::u16string HexStr2WideString(const std::string& text);
// The same for text a player may have typed: a malformed group is kept as
// literal characters and sets malformed instead of ending the game.
std::u16string DecodeTypedText(const std::string& text, bool& malformed);
bool IsHexString(const std::string& text);
bool IsHexDigits(const std::string& text);

// UTF-16 to UTF-8 and back (unpaired surrogates and broken sequences give
// U+FFFD).
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
// Whether the text reads as UTF-8: no broken or overlong sequence, no
// surrogate, nothing past U+10FFFF.
bool IsUtf8Text(const std::string& text);
// Whether the text holds a control character: a byte below 0x20, DEL, or one
// of U+0080 to U+009F.
bool HoldsControlCharacter(const std::string& text);
// The text as a report quotes it, so that it shows as what it holds: CR and
// LF as \r and \n, every other control character and every byte that is no
// UTF-8 as \xNN (one per byte); the rest as it is.
std::string VisibleText(const std::string& text);
// Upper case of the letters of Latin-1, Latin Extended-A, Greek and Cyrillic;
// other code units stay as they are.
std::u16string UpperCaseWide(std::u16string text);

// The script functions engine_ParseRefFile (path) and engine_ParseRefFiles
// (folder, language).
int engine_ParseRefFile(lua_State* L);
int engine_ParseRefFiles(lua_State* L);
