/*
 * Checks how the parser splits console text into tokens and where it stands afterwards.
 * ParserSetText must run first, because the token calls, ParserPeekChar and ParserReadChar share
 * one text and one position, ParserPos, which counts from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Parsing.h"

namespace {

std::vector<std::string> AllTokens(const std::string& text, const std::string& delims) {
  ParserSetText(text);
  std::vector<std::string> r;
  // The bound ends the loop even if the parser never answers an empty token.
  for (int guard = 0; guard < 20; ++guard) {
    std::string t;
    ParserNextToken(delims, t);
    if (t.empty()) break;
    r.push_back(t);
  }
  return r;
}

TEST(MiscParser, TokensOfConsoleLines) {
  struct {
    const char* text;
    const char* delims;
    std::vector<std::string> tokens;
  } cases[] = {
      {"set = \"a b\"\r", " \r", {"set", "=", "a b"}},
      {"path.data = d:/game/data/\r", " =\r", {"path.data", "d:/game/data/"}},
      {"cam.Up = v(0 0 1)\r", " =(\r", {"cam.Up", "v", "0", "0", "1)"}},
      {"x   =    5\r", " \r", {"x", "=", "5"}},
      {"say \"unclosed text\r", " \r", {"say", "unclosed text"}},
      {"\"\" after\r", " \r", {}},  // an empty quoted token reads as the end
      {"a\r", " \r", {"a"}},
      {"\r", " \r", {}},
      {"", " \r", {}},
  };
  for (auto& c : cases) EXPECT_EQ(AllTokens(c.text, c.delims), c.tokens) << c.text;
}

TEST(MiscParser, PositionIsLeftOnTheNextToken) {
  ParserSetText("ab  cd\r");
  EXPECT_EQ(ParserPos, 1);
  EXPECT_EQ(ParserNextToken(" \r"), "ab");
  // The token call also skips the delimiters behind the token: "ab" fills places 1 and 2, the
  // spaces 3 and 4, so 'c' at 5 is next.
  EXPECT_EQ(ParserPos, 5);
  EXPECT_EQ(ParserPeekChar(), 'c');
  EXPECT_EQ(ParserReadChar(), 'c');
  EXPECT_EQ(ParserPos, 6);
  EXPECT_EQ(ParserNextToken(" \r"), "d");
  EXPECT_EQ(ParserNextToken(" \r"), "");
  EXPECT_EQ(ParserPeekChar(), '\0');  // beyond the end
  EXPECT_EQ(ParserReadChar(), '\0');
}

}  // namespace
