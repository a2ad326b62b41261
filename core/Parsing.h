// The console's tokenizer: a text (every line ends with CR) and a 1-based
// position, kept for the main thread's console.
#pragma once
#include <string>

extern std::string ParserText;
extern int ParserPos;

// Sets the text and puts the position on its first character.
void ParserSetText(const std::string& text);
// The character at the position ('\0' beyond the end); the position advances.
char ParserReadChar();
// The character at the position ('\0' beyond the end).
char ParserPeekChar();
// The next token: a double-quoted text without its quotes, or the characters
// up to the next delimiter; the delimiters after it are skipped. Empty at the
// end of the text.
void ParserNextToken(const std::string& delimiters, std::string& token);
std::string ParserNextToken(const std::string& delimiters);
