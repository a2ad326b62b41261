// The shader assembler: the tokens it writes, the errors it reports, and the
// file and buffer entry points.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ShaderAsm.h"
#include "platform/ShaderGLSL.h"
#include "support/TestSupport.h"

namespace {

// Runs shader text through the assembler and checks the tokens or the error that come back. The
// token tests use the helper below, which expects success and returns the stream, printing the
// error text if assembly fails. Another test hands such a stream on to the GLSL translator.
// Failures come from a table of short sources, and the last test uses the D3DX entry points, whose
// results are buffers the caller releases.
std::vector<DWORD> Assemble(const std::string& text) {
  std::vector<DWORD> tokens;
  std::string error;
  EXPECT_TRUE(platform::AssembleShaderText(text, "test", tokens, error)) << error;
  return tokens;
}

// Version 1 instruction tokens carry no length: mov is plain 0x00000001, and the + only adds
// 0x40000000. Write mask, _x2 and _sat share the destination token; negation, _bx2 and swizzle
// share the source token.
TEST(ShaderAsmTest, TokensOfVersionOne) {
  // Comments, blank lines and either version spelling are accepted.
  EXPECT_EQ(Assemble("; a comment\nps.1.1 // version\n\ntex t0\nmov_x2_sat r0.rgb, -t0_bx2.a\n+mov r0.a, 1-v0\n"),
            (std::vector<DWORD>{
                0xFFFF0101u,
                0x00000042u, 0xB00F0000u,                     // tex t0
                0x00000001u, 0x81170000u, 0xB5FF0000u,        // mov_x2_sat r0.rgb, -t0_bx2.a
                0x40000001u, 0x80080000u, 0x96E40000u,        // +mov r0.a, 1-v0
                0x0000FFFFu}));
}

// From 2.0 the top byte of an instruction token counts the tokens after it: def is 0x05000051,
// then its register and four floats as raw bits. Register types above 7 are split, so s3 carries
// an extra 0x800 beside its number.
TEST(ShaderAsmTest, TokensOfVersionTwo) {
  EXPECT_EQ(Assemble("ps_2_0\ndef c2, 1.0, 0.5, -2, 0\ndcl t1.xy\ndcl_2d s3\ntexld_pp r1, t1, s3\nmov oC0, r1.zyxw"),
            (std::vector<DWORD>{
                0xFFFF0200u,
                0x05000051u, 0xA00F0002u, 0x3F800000u, 0x3F000000u, 0xC0000000u, 0x00000000u,  // def
                0x0200001Fu, 0x80010005u, 0xB0030001u,                                       // dcl t1.xy
                0x0200001Fu, 0x90000000u, 0xA00F0803u,                                       // dcl_2d s3
                0x03000042u, 0x802F0001u, 0xB0E40001u, 0xA0E40803u,                          // texld_pp
                0x02000001u, 0x800F0800u, 0x80C60001u,                                       // mov oC0, r1.zyxw
                0x0000FFFFu}));
}

// texCoords is the highest index plus one, so t5 gives 6 although t0 is unused. In 1.4 the
// destination of texld picks the sampler, hence bit 3 for r3. The token count includes version and
// end: 1 + 3 + 3 + 4 + 1 = 12.
TEST(ShaderAsmTest, TranslationNamesWhatTheVertexStageMustFeed) {
  std::vector<DWORD> code = Assemble("ps_1_4\ntexld r3, t5\ntexcrd r0.rgb, t2\nmul r0, r0, r3");
  platform::PixelShaderGLSL glsl;
  std::string error;
  ASSERT_TRUE(platform::TranslatePixelShader(code.data(), glsl, &error)) << error;
  EXPECT_EQ(glsl.texCoords, 6);
  EXPECT_EQ(glsl.samplers, 1u << 3);
  EXPECT_EQ(glsl.tokens, code.size());
}

struct BadCase {
  const char* text;
  const char* message;  // a part of the error text
};

TEST(ShaderAsmTest, ErrorsNameTheLineAndTheFault) {
  // Lines count from 1, so a fault just after the version line is reported as (2); an empty source
  // has no line to name and gives (0). Several rows depend on the version: rcp fails under 1.1,
  // cnd under 2.0.
  const BadCase cases[] = {
      {"", "test(0): error: the shader has no version"},
      {"mov r0, c0", "expected a shader version"},
      {"vs_1_1\nmov oC0, c0", "unknown register \"oC0\""},
      {"ps_3_0\nmov oC0, c0", "version 3.0 is not supported"},
      {"ps_1_1\nfoo r0, c0", "test(2): error: unknown or unsupported instruction \"foo\""},
      {"ps_1_1\ntexbem t1, t0", "unsupported instruction \"texbem\""},
      {"ps_1_1\nrcp r0, c0.x", "not available in this version"},
      {"ps_2_0\ncnd r0, c0, c1, c2", "not available in this version"},
      {"ps_1_4\ntex t0", "not available in this version"},
      {"ps_1_1\nmov r2, c0", "register r2 is out of range"},
      {"ps_1_1\nmov r0, c8", "register c8 is out of range"},
      {"ps_1_4\nmov r0, t6", "register t6 is out of range"},
      {"ps_2_0\nmov r12, c0", "register r12 is out of range"},
      {"ps_2_0\nmov r0, c99999", "out of range"},
      {"ps_1_1\nmov c0, r0", "cannot be written"},
      {"ps_1_1\nmov r0, q0", "unknown register"},
      {"ps_1_1\nmov r0", "takes 2 operands, 1 given"},
      {"ps_1_1\nmov r0.ar, c0", "bad write mask"},
      {"ps_1_1\nmov r0, c0.xq", "bad swizzle"},
      {"ps_1_1\nmov_x8 r0, c0", "modifier \"_x8\" is not allowed"},
      {"ps_1_1\nmov r0, c0_x2", "source modifier \"_x2\" is not allowed"},
      {"ps_1_1\nmov r0, 1-c0_bias", "1-x cannot be combined"},
      {"ps_1_1\n+mov r0.a, c0", "co-issue without an instruction"},
      {"ps_2_0\nmov r0, c0\n+mov r0.a, c0", "co-issue needs a version 1 shader"},
      {"ps_1_4\ntexld r0, r1", "needs the second phase"},
      {"ps_1_4\nphase\nphase", "a second phase"},
      {"ps_1_4\nadd r0, t0, c0", "read by texld and texcrd only"},
      {"ps_2_0\ntexld r0, t0, c0", "the last operand of a texture load is a sampler"},
      {"ps_2_0\nmov r0, s0", "a sampler is not a value"},
      {"ps_2_0\ndcl_2d t0", "bad declaration"},
      {"ps_2_0\ndcl s0", "needs _2d, _cube or _volume"},
      {"ps_2_0\nsincos r0.xyz, c0.x", "sincos writes .x and .y only"},
      {"ps_2_0\nrcp r0, c0", "\"rcp\" needs a replicate swizzle"},
      {"ps_2_0\npow r0, c0.x, c1.xy", "\"pow\" needs a replicate swizzle"},
      {"ps_2_0\nmov r0, c0\nadd oC0, r0, oC0", "an output register cannot be read"},
      {"ps_1_1\ndef c0, 1, 2, three, 4", "bad number \"three\""},
      {"ps_1_1\ndef r0, 1, 2, 3, 4", "def needs a constant register"},
      {"ps_1_1\n#define X 1", "preprocessor directives are not supported"},
  };
  for (const BadCase& c : cases) {
    // Starts with stale tokens so that the last check proves a failed call empties the vector.
    std::vector<DWORD> tokens{1, 2};
    std::string error;
    EXPECT_FALSE(platform::AssembleShaderText(c.text, "test", tokens, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n -> " << error;
    EXPECT_TRUE(tokens.empty());
  }
}

TEST(ShaderAsmTest, FileEntryPoint) {
  vltest::TempDir dir;
  std::string good = dir.Path() + "/good.txt", bad = dir.Path() + "/bad.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(good) << "ps.1.1\r\ntex t0\r\nmov r0, t0\r\n";
  std::ofstream(bad) << "ps.1.1\nmov r0, r9\n";
  ID3DXBuffer *code = nullptr, *errors = nullptr;
  ASSERT_EQ(D3DXAssembleShaderFromFileA(good.c_str(), nullptr, nullptr, 0, &code, &errors), D3D_OK);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(errors, nullptr);
  // Version 1, tex 2, mov 3 and end 1 make 7 tokens.
  EXPECT_EQ(code->GetBufferSize(), 7 * sizeof(DWORD));
  EXPECT_EQ(static_cast<const DWORD*>(code->GetBufferPointer())[0], 0xFFFF0101u);
  code->Release();

  // code still holds the released pointer here, so the null check shows that failure resets it.
  EXPECT_EQ(D3DXAssembleShaderFromFileA(bad.c_str(), nullptr, nullptr, 0, &code, &errors), D3DXERR_INVALIDDATA);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(errors, nullptr);
  // Read as a C string, so the buffer has to end in a null.
  EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())),
            bad + "(2): error: register r9 is out of range for this version");
  errors->Release();

  std::string missing = dir.Path() + "/missing.txt";
  EXPECT_EQ(D3DXAssembleShaderFromFileA(missing.c_str(), nullptr, nullptr, 0, &code, &errors), D3DERR_NOTFOUND);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(errors, nullptr);
  errors->Release();
  // The errors buffer is optional.
  EXPECT_EQ(D3DXAssembleShaderFromFileA(bad.c_str(), nullptr, nullptr, 0, &code, nullptr), D3DXERR_INVALIDDATA);
  // A non-null third argument must make the call fail; 6 is the text length without its null.
  int define = 0;
  EXPECT_NE(D3DXAssembleShader("ps_1_1", 6, &define, nullptr, 0, &code, nullptr), D3D_OK);
}

}  // namespace
