// The effect file format of the helper library: parameters with their sizes
// and constants, techniques with GLSL bodies, and the faults a damaged file
// is refused for.
#include <gtest/gtest.h>

#include "platform/d3dx9effect.h"

namespace {

// Feeds short effect texts to ParseEffectText and checks the parsed parameters and techniques,
// then the GLSL that EffectTechniqueGLSL builds from them. Faulty texts must make the parser
// return false with a message that starts with the line number.
TEST(EffectFileTest, ParametersTakeConsecutiveConstantsOneElementEach) {
  platform::EffectText e;
  std::string error;
  ASSERT_TRUE(platform::ParseEffectText("// two parameters and a texture\n"
                                        "parameter float2 offsets 24\n"
                                        "parameter texture noise 4 sampler 2\n"
                                        "parameter float time 4\n"
                                        "technique copy\n"
                                        "  current = sample0(vTex0.xy);\n"
                                        "end\n",
                                        e, error))
      << error;
  // The size is asserted first, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(e.parameters.size(), 3u);
  // Three float2 elements take registers 0 to 2; the texture takes none.
  EXPECT_EQ(e.parameters[0].elements, 3u);
  // A float2 is 8 bytes, so 24 bytes make 3 elements, starting at register 0.
  EXPECT_EQ(e.parameters[0].firstRegister, 0);
  EXPECT_EQ(e.parameters[1].sampler, 2);
  // Registers 0 to 2 are taken by offsets, and the texture in between uses a sampler instead, so
  // time gets register 3.
  EXPECT_EQ(e.parameters[2].firstRegister, 3);
  ASSERT_EQ(e.techniques.size(), 1u);
  EXPECT_EQ(e.techniques[0].name, "copy");
  const std::string glsl = platform::EffectTechniqueGLSL(e, e.techniques[0]);
  // Arrays are read by element, single values by name, stages through sample<n>.
  EXPECT_NE(glsl.find("#define offsets(i) uPSConst[0 + (i)].xy"), std::string::npos) << glsl;
  // A single float reads only the x of its constant, because each element takes a whole register
  // however small its type.
  EXPECT_NE(glsl.find("#define time uPSConst[3].x"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("#define sample0(uv) psSample0(vec4((uv), 0.0, 1.0))"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("current = sample0(vTex0.xy);"), std::string::npos) << glsl;
}

TEST(EffectFileTest, DamagedFilesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The sizes sit just past a limit: 8 bytes are no whole number of 12-byte float3 values, and 528
  // bytes are 33 float4 constants, one over 32. Faults that need earlier lines, such as a repeated
  // name, are reported at the later line.
  const Case cases[] = {
      {"parameter float3 v 8\n", "line 1: size of v is not a multiple of its type"},
      {"parameter double v 8\n", "line 1: unknown type double"},
      {"parameter float v\n", "line 1: parameter v needs its size in bytes"},
      {"parameter float v 0\n", "line 1: parameter v needs its size in bytes"},
      {"parameter texture t 4\n", "line 1: texture t needs 4 bytes and a sampler 0 to 7"},
      {"parameter texture t 4 sampler 8\n", "line 1: texture t needs 4 bytes and a sampler 0 to 7"},
      {"parameter float v 4\nparameter float v 4\n", "line 2: parameter v given twice"},
      {"parameter float4 v 528\n", "line 1: parameters need more than 32 constants"},
      {"technique a\ncurrent = vec4(1.0);\n", "line 2: technique a has no end"},
      {"technique a b\nend\n", "line 1: technique needs one name"},
      {"technique a\nend\ntechnique a\nend\n", "line 3: technique a given twice"},
      {"pass p\n", "line 1: unknown word pass"},
  };
  for (const Case& c : cases) {
    // Each case parses into a new EffectText, so names from one text cannot count as repeats in
    // the next.
    platform::EffectText e;
    std::string error;
    EXPECT_FALSE(platform::ParseEffectText(c.text, e, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
