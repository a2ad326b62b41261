// The result-code table and the error text the reporter builds from it.
#include <gtest/gtest.h>

#include "core/Errors.h"
#include "platform/D3DErrors.h"
#include "platform/d3d9types.h"

namespace {

// Checks that D3DResultText returns true and fills in a name and a description for a listed code,
// and returns false for one it does not know. DXErrorText is then checked to join the two as the
// name, a line break and the description in parentheses.
TEST(D3DErrors, KnownCodesHaveTheirNames) {
  struct Case {
    HRESULT hr;
    const char* name;
  };
  const Case cases[] = {{D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
                        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
                        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
                        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
                        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
                        {S_FALSE, "S_FALSE"},
                        {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"}};
  for (const Case& c : cases) {
    std::string name, desc;
    ASSERT_TRUE(platform::D3DResultText(c.hr, name, desc));
    EXPECT_EQ(name, c.name);
    EXPECT_FALSE(desc.empty());
  }
  // The loop compares codes only through their constants, so a wrong value there would go
  // unnoticed; these two pin the numbers. The cast is needed because a failure HRESULT is
  // negative.
  EXPECT_EQ(uint32_t(D3DERR_INVALIDCALL), 0x8876086Cu);
  EXPECT_EQ(uint32_t(D3DERR_DEVICELOST), 0x88760868u);
}

TEST(D3DErrors, UnknownCodeGetsTheFallbackText) {
  std::string name, desc;
  EXPECT_FALSE(platform::D3DResultText(static_cast<HRESULT>(0x80001234u), name, desc));
  const std::string fallback = "dxerr9ab.dll library is not found. Description for 0x80001234 is not available.";
  // With no entry to draw on, the same sentence stands in for both name and description.
  EXPECT_EQ(DXErrorText(static_cast<HRESULT>(0x80001234u)), fallback + "\n(" + fallback + ")");
}

TEST(D3DErrors, ErrorTextJoinsNameAndDescription) {
  std::string text = DXErrorText(D3DERR_INVALIDCALL);
  EXPECT_EQ(text.rfind("D3DERR_INVALIDCALL\n(", 0), 0u);
  EXPECT_EQ(text.back(), ')');
}

}  // namespace
