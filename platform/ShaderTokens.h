// The token stream of assembled shaders: one version token, instructions
// made of an instruction token and parameter tokens, and an end token.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d9types.h"

namespace platform::shader {

constexpr DWORD kEndToken = 0x0000FFFFu;
inline constexpr DWORD PixelVersionToken(int major, int minor) { return 0xFFFF0000u | DWORD(major << 8) | DWORD(minor); }
inline bool IsPixelVersion(DWORD t) { return (t & 0xFFFF0000u) == 0xFFFF0000u && t != kEndToken; }

enum Opcode : DWORD {
  kNop = 0, kMov = 1, kAdd = 2, kSub = 3, kMad = 4, kMul = 5, kRcp = 6, kRsq = 7, kDp3 = 8, kDp4 = 9,
  kMin = 10, kMax = 11, kExp = 14, kLog = 15, kLrp = 18, kFrc = 19, kDcl = 31, kPow = 32, kAbs = 35,
  kNrm = 36, kSinCos = 37, kTexCoord = 64, kTexKill = 65, kTex = 66, kCnd = 80, kDef = 81, kCmp = 88,
  kPhase = 0xFFFD, kComment = 0xFFFE,
};

// Instruction token: opcode in bits 0-15, controls in 16-23, the length in
// tokens (version 2 on) in 24-27, co-issue in bit 30.
constexpr DWORD kOpcodeMask = 0xFFFFu;
constexpr int kControlShift = 16;
constexpr DWORD kControlProject = 1;  // texldp
constexpr int kLengthShift = 24;
constexpr DWORD kCoIssue = 1u << 30;

// Register types, split over bits 28-30 and 11-12 of a parameter token.
enum RegType : DWORD { kTemp = 0, kInput = 1, kConst = 2, kTexture = 3, kColorOut = 8, kDepthOut = 9, kSampler = 10 };
constexpr DWORD kParamBit = 0x80000000u;
inline DWORD EncodeReg(DWORD type, DWORD index) {
  return kParamBit | ((type & 7u) << 28) | ((type & 0x18u) << 8) | (index & 0x7FFu);
}
inline DWORD RegTypeOf(DWORD token) { return ((token >> 28) & 7u) | ((token >> 8) & 0x18u); }
inline DWORD RegIndexOf(DWORD token) { return token & 0x7FFu; }

// Destination parameter: write mask bits 16-19, result modifier bits 20-23, shift bits 24-27.
constexpr int kMaskShift = 16;
constexpr DWORD kResultSaturate = 1, kResultPartial = 2, kResultCentroid = 4;
constexpr int kResultShift = 20;
constexpr int kShiftShift = 24;

// Source parameter: swizzle bits 16-23 (two bits a component), modifier bits 24-27.
constexpr int kSwizzleShift = 16;
constexpr DWORD kSwizzleIdentity = 0xE4;
enum SrcMod : DWORD {
  kModNone = 0, kModNeg, kModBias, kModBiasNeg, kModSign, kModSignNeg, kModComp, kModX2, kModX2Neg,
  kModDz, kModDw, kModAbs, kModAbsNeg,
};

// Declaration token: usage in bits 0-4 and its index in 16-19 for inputs,
// the texture type in bits 27-30 for samplers.
enum DclUsage : DWORD { kUsageTexCoord = 5, kUsageColor = 10 };
enum TextureType : DWORD { kTex2D = 2, kTexCube = 3, kTexVolume = 4 };
constexpr int kTextureTypeShift = 27;

// ---- Vertex shaders ----

inline constexpr DWORD VertexVersionToken(int major, int minor) {
  return 0xFFFE0000u | DWORD(major << 8) | DWORD(minor);
}
inline bool IsVertexVersion(DWORD t) { return (t & 0xFFFF0000u) == 0xFFFE0000u; }

enum VertexOpcode : DWORD {
  kSlt = 12, kSge = 13, kLit = 16, kDst = 17, kM4x4 = 20, kM4x3 = 21, kM3x4 = 22, kM3x3 = 23, kM3x2 = 24,
  kLoop = 27, kEndLoop = 29, kCrs = 33, kSgn = 34, kRep = 38, kEndRep = 39, kIf = 40, kElse = 42, kEndIf = 43,
  kMova = 46, kDefB = 47, kDefI = 48, kExpP = 78, kLogP = 79,
};

// Register types of vertex shaders (kTemp, kInput and kConst as above).
enum VertexRegType : DWORD {
  kAddr = 3, kRastOut = 4, kAttrOut = 5, kTexCrdOut = 6, kConstInt = 7, kConstBool = 14, kLoopReg = 15,
};
enum RastOut : DWORD { kOutPos = 0, kOutFog = 1, kOutPointSize = 2 };

// A source read through an address register; from version 2 on a token
// naming the address register and its component follows the parameter.
constexpr DWORD kAddrRelative = 1u << 13;

// Usages of vertex declarations and dcl statements.
enum DeclUsage : DWORD {
  kUsagePosition = 0, kUsageBlendWeight = 1, kUsageBlendIndices = 2, kUsageNormal = 3, kUsagePSize = 4,
  kUsageTangent = 6, kUsageBinormal = 7, kUsageFog = 11, kUsageDepth = 12,
};

// Reads one shader's token stream for a translator. Faults are thrown as text
// that names the kind of shader ("pixel shader: no end token") and caught by
// the translator's Run.
class TokenReader {
 protected:
  static constexpr size_t kMaxTokens = 1u << 16;
  explicit TokenReader(const char* kind) : kind_(kind) {}

  [[noreturn]] void Fail(const std::string& what) const { throw std::string(kind_) + ": " + what; }
  DWORD Next(const DWORD* code) {
    if (pos_ >= kMaxTokens) Fail("no end token");
    return code[pos_++];
  }
  DWORD Param(const DWORD* code) {
    const DWORD t = Next(code);
    if (!(t & kParamBit)) Fail("bad parameter token at " + std::to_string(pos_ - 1));
    return t;
  }
  // Runs the steps; false with the fault's text in error when one fails.
  template <class Steps>
  static bool Guarded(Steps&& steps, std::string* error) {
    try {
      steps();
    } catch (const std::string& e) {
      if (error) *error = e;
      return false;
    }
    return true;
  }

  size_t pos_ = 0;

 private:
  const char* kind_;
};

}  // namespace platform::shader
