/*
 * Cuts a console text into tokens by moving one shared position over one shared text.
 * ParserSetText must come first; each token call then continues where the last one stopped, after
 * any delimiters that followed the token.
 */
#include "core/Parsing.h"

std::string ParserText;
int ParserPos = 1;

void ParserSetText(const std::string& text) {
  ParserText = text;
  ParserPos = 1;
}

char ParserPeekChar() {
  if (ParserPos < 1 || static_cast<size_t>(ParserPos) > ParserText.size()) return '\0';
  return ParserText[static_cast<size_t>(ParserPos) - 1];
}

char ParserReadChar() {
  char c = ParserPeekChar();
  // The position advances even beyond the end, so loops test AtEnd before reading.
  ++ParserPos;
  return c;
}

namespace {
bool AtEnd() { return ParserPos < 1 || static_cast<size_t>(ParserPos) > ParserText.size(); }
bool IsDelimiter(const std::string& delimiters, char c) {
  return c != '\0' && delimiters.find(c) != std::string::npos;
}
}  // namespace

void ParserNextToken(const std::string& delimiters, std::string& token) {
  token.clear();
  const int len = static_cast<int>(ParserText.size());
  // A position on the last character counts as the end, because that is the line's CR: "a\r" gives
  // "a" or "a\r", then nothing.
  if (len <= 1 || ParserPos >= len || ParserPos < 1) return;
  if (ParserPeekChar() == '"') {
    ParserReadChar();
    // Up to the closing quote; an unclosed quote runs to the end of the line
    // (the final CR is not part of the token).
    while (!AtEnd() && ParserPeekChar() != '"') {
      if (ParserPos == len && ParserPeekChar() == '\r') break;
      token += ParserReadChar();
    }
    if (ParserPeekChar() == '"') ParserReadChar();
  } else {
    // The first character is taken without a delimiter test, so the position moves on; with " " as
    // delimiter, " ab" gives " ab".
    token += ParserReadChar();
    while (!AtEnd() && !IsDelimiter(delimiters, ParserPeekChar())) token += ParserReadChar();
  }
  while (!AtEnd() && IsDelimiter(delimiters, ParserPeekChar())) ParserReadChar();
}

std::string ParserNextToken(const std::string& delimiters) {
  std::string t;
  ParserNextToken(delimiters, t);
  return t;
}
