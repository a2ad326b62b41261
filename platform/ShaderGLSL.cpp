/*
 * Turns a pixel shader's token stream into the statements of a GLSL main function.
 * TranslatePixelShader runs one Translator in two passes: Decode checks the version and collects
 * instructions and def constants, then Emit writes text for each stored instruction. Source and
 * DestReg turn parameter tokens into register expressions, and Value joins these into the
 * right-hand side. Texture coordinates and samplers are recorded in the output struct as the
 * expressions that use them are built. A fault in either pass is thrown as a string and ends the
 * translation.
 */
#include "platform/ShaderGLSL.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/ShaderTokens.h"

namespace platform {

using namespace shader;

namespace {


// Holds parameters as raw tokens, so registers and modifiers are checked only when Emit turns them
// into text. Only the first sources entries of src are filled.
struct Instr {
  DWORD op = 0, controls = 0;
  bool coissue = false;
  bool hasDest = false;
  DWORD dest = 0;
  DWORD src[3] = {};
  int sources = 0;
  float def[4] = {};
};

// Destination and source counts of an opcode for a version; -1 when unknown.
bool Shape(DWORD op, int major, int minor, bool& dest, int& sources) {
  dest = true;
  switch (op) {
    case kNop: dest = false; sources = 0; return true;
    case kMov: case kRcp: case kRsq: case kExp: case kLog: case kFrc: case kAbs: case kNrm:
      sources = 1; return true;
    case kAdd: case kSub: case kMul: case kDp3: case kDp4: case kMin: case kMax: case kPow:
      sources = 2; return true;
    case kMad: case kLrp: case kCnd: case kCmp: sources = 3; return true;
    case kSinCos: sources = 1; return true;  // the length field may say three
    // The register to test sits in the destination slot, so texkill has a destination to read and
    // no sources.
    case kTexKill: sources = 0; return true;
    case kTex: sources = major >= 2 ? 2 : minor == 4 ? 1 : 0; return true;
    case kTexCoord: sources = minor == 4 ? 1 : 0; return major == 1;
  }
  // Version 1 tokens carry no length to check against, so an unknown opcode could not be stepped
  // over; Decode fails on false.
  return false;
}

std::string Num(DWORD i) { return std::to_string(i); }

std::string Literal(float f) {
  // GLSL has no literal for infinity or NaN, so these become a huge finite value and zero.
  if (!std::isfinite(f)) f = std::isnan(f) ? 0.0f : (f > 0 ? 3.4e38f : -3.4e38f);
  char buf[32];
  // Nine significant digits are enough to read any float back exactly. The number 1 prints as "1"
  // and needs ".0" to be a float in GLSL, while "1e+10" already is one.
  std::snprintf(buf, sizeof buf, "%.9g", double(f));
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Use one object per shader: the read position, constants and instructions accumulate and are not
// reset.
class Translator : TokenReader {
 public:
  explicit Translator(PixelShaderGLSL& out) : TokenReader("pixel shader"), out_(out) {}

  bool Run(const DWORD* code, std::string* error) {
    return Guarded([&] {
      Decode(code);
      Emit();
    }, error);
  }

 private:
  void Decode(const DWORD* code) {
    if (!code) Fail("no code");
    DWORD v = Next(code);
    if (!IsPixelVersion(v)) Fail("not a pixel shader");
    major_ = int((v >> 8) & 0xFF);
    minor_ = int(v & 0xFF);
    if (!((major_ == 1 && minor_ >= 1 && minor_ <= 4) || (major_ == 2 && minor_ == 0)))
      Fail("version " + std::to_string(major_) + "." + std::to_string(minor_) + " is not supported");
    for (;;) {
      DWORD tok = Next(code);
      if (tok == kEndToken) break;
      DWORD op = tok & kOpcodeMask;
      if (op == kComment) {
        // Skips the comment's payload, whose words could otherwise pass for opcodes or the end
        // token.
        pos_ += (tok >> 16) & 0x7FFF;
        continue;
      }
      if (op == kPhase) continue;
      DWORD length = (tok >> kLengthShift) & 0xF;
      if (op == kDef) {
        DWORD d = Param(code);
        if (RegTypeOf(d) != kConst || RegIndexOf(d) >= DWORD(kPixelShaderConstants)) Fail("bad def register");
        for (float& f : defs_[RegIndexOf(d)]) {
          // Read with Next, not Param: these are raw float bits, and a positive float has the top
          // bit clear, which Param rejects.
          DWORD bits = Next(code);
          std::memcpy(&f, &bits, sizeof f);
        }
        continue;
      }
      if (op == kDcl) {
        DWORD decl = Param(code);
        DWORD d = Param(code);
        if (RegTypeOf(d) == kSampler && ((decl >> kTextureTypeShift) & 0xF) != kTex2D)
          Fail("only 2D samplers are supported");
        continue;
      }
      Instr in;
      in.op = op;
      in.controls = (tok >> kControlShift) & 0xFF;
      in.coissue = (tok & kCoIssue) != 0;
      if (!Shape(op, major_, minor_, in.hasDest, in.sources)) Fail("unsupported instruction " + Num(op));
      // Length 4 is one destination plus three sources. The two extra operands must be consumed to
      // stay in step with the stream, though the emitted text uses only the first.
      if (op == kSinCos && length == 4) in.sources = 3;
      // A length of zero is accepted; otherwise it must match, as 4 does for mad with its
      // destination and three sources.
      if (major_ >= 2 && length && length != DWORD(in.sources + (in.hasDest ? 1 : 0)))
        Fail("bad instruction length");
      if (in.hasDest) in.dest = Param(code);
      for (int i = 0; i < in.sources; ++i) in.src[i] = Param(code);
      code_.push_back(in);
    }
    out_.tokens = pos_;
  }

  // ---- Registers ----

  void CheckIndex(DWORD type, DWORD index) {
    // A limit left at 0 rejects the register type for that version, since even index 0 is then out
    // of range.
    DWORD limit = 0;
    switch (type) {
      case kTemp: limit = major_ >= 2 ? 12 : minor_ == 4 ? 6 : 2; break;
      case kConst: limit = DWORD(major_ >= 2 ? kPixelShaderConstants : 8); break;
      case kTexture: limit = DWORD(major_ >= 2 ? kPixelShaderStages : minor_ == 4 ? 6 : 4); break;
      case kInput: limit = 2; break;
      case kSampler: limit = major_ >= 2 ? DWORD(kPixelShaderStages) : 0; break;
      case kColorOut: limit = major_ >= 2 ? 1 : 0; break;
      default: Fail("unsupported register type " + Num(type));
    }
    if (index >= limit) Fail("register index " + Num(index) + " out of range");
  }

  std::string TexCoord(DWORD index) {
    // Keeps the highest index plus one, so a shader that reads only vTex3 reports 4 coordinates.
    if (int(index) + 1 > out_.texCoords) out_.texCoords = int(index) + 1;
    return "vTex" + Num(index);
  }

  std::string Sample(DWORD stage, const std::string& coord) {
    out_.samplers = uint8_t(out_.samplers | (1u << stage));
    return "psSample" + Num(stage) + "(" + coord + ")";
  }

  std::string ReadReg(DWORD token) {
    DWORD type = RegTypeOf(token), index = RegIndexOf(token);
    CheckIndex(type, index);
    switch (type) {
      case kTemp: return "r" + Num(index);
      // All def instructions were collected before any text is written, so a def takes the place
      // of the uniform throughout the shader, wherever it stands in the stream.
      case kConst: return defs_.count(index) ? "c" + Num(index) : "uPSConst[" + Num(index) + "]";
      case kInput: return index == 0 ? "vDiffuse" : "vSpecular";
      // In versions 1.1 to 1.3 a texture register is a writable variable, which holds a loaded
      // texel for instance; in the others it names the interpolated coordinate.
      case kTexture: return major_ == 1 && minor_ < 4 ? "t" + Num(index) : TexCoord(index);
    }
    Fail("register type " + Num(type) + " cannot be read");
  }

  std::string Source(DWORD token) {
    std::string x = ReadReg(token);
    DWORD mod = (token >> 24) & 0xF;
    // The division comes before the swizzle, so it uses z or w of the register itself and not of
    // the rearranged value.
    if (mod == kModDz) x = "(" + x + " / " + x + ".z)";
    if (mod == kModDw) x = "(" + x + " / " + x + ".w)";
    DWORD swz = (token >> kSwizzleShift) & 0xFF;
    if (swz != kSwizzleIdentity) {
      x += ".";
      // Two bits per component, lowest first: 0x1B gives 3, 2, 1, 0 and so ".wzyx".
      for (int i = 0; i < 4; ++i) x += "xyzw"[(swz >> (2 * i)) & 3];
    }
    switch (mod) {
      case kModNone: case kModDz: case kModDw: return x;
      // The modified forms are bracketed or are calls, so Value can put them beside any operator
      // without changing precedence.
      case kModNeg: return "(-" + x + ")";
      case kModBias: return "(" + x + " - 0.5)";
      case kModBiasNeg: return "(0.5 - " + x + ")";
      case kModSign: return "(2.0 * " + x + " - 1.0)";
      case kModSignNeg: return "(1.0 - 2.0 * " + x + ")";
      case kModComp: return "(1.0 - " + x + ")";
      case kModX2: return "(2.0 * " + x + ")";
      case kModX2Neg: return "(-2.0 * " + x + ")";
      case kModAbs: return "abs(" + x + ")";
      case kModAbsNeg: return "(-abs(" + x + "))";
    }
    Fail("unsupported source modifier " + Num(mod));
  }

  std::string DestReg(DWORD token) {
    DWORD type = RegTypeOf(token), index = RegIndexOf(token);
    CheckIndex(type, index);
    if (type == kTemp) return "r" + Num(index);
    if (type == kTexture && major_ == 1 && minor_ < 4) return "t" + Num(index);
    if (type == kColorOut) return "oC0";
    Fail("register type " + Num(type) + " cannot be written");
  }

  // ---- Instructions ----

  std::string Value(const Instr& in) {
    // The second operand of a texture load of version 2 is the sampler, not a value.
    bool sampler = in.op == kTex && major_ >= 2;
    std::string a = in.sources > 0 ? Source(in.src[0]) : "",
                b = in.sources > 1 && !sampler ? Source(in.src[1]) : "", c = in.sources > 2 ? Source(in.src[2]) : "";
    // Takes x after the swizzle, so a token that replicates w yields w here.
    auto sc = [](const std::string& e) { return "(" + e + ").x"; };
    switch (in.op) {
      case kMov: return a;
      case kAdd: return a + " + " + b;
      case kSub: return a + " - " + b;
      case kMul: return a + " * " + b;
      case kMad: return a + " * " + b + " + " + c;
      // The first operand is the weight of the second: with a = 0.25, b = 8 and c = 4 the result
      // is 5.
      case kLrp: return "mix(" + c + ", " + b + ", " + a + ")";
      case kDp3: return "vec4(dot((" + a + ").xyz, (" + b + ").xyz))";
      case kDp4: return "vec4(dot(" + a + ", " + b + "))";
      // The boolean mix picks b where the test holds. Exactly 0.5 picks c here, while exactly 0
      // picks b in cmp below.
      case kCnd: return "mix(" + c + ", " + b + ", greaterThan(" + a + ", vec4(0.5)))";
      case kCmp: return "mix(" + c + ", " + b + ", greaterThanEqual(" + a + ", vec4(0.0)))";
      case kRcp: return "vec4(1.0 / " + sc(a) + ")";
      case kRsq: return "vec4(inversesqrt(abs(" + sc(a) + ")))";
      case kExp: return "vec4(exp2(" + sc(a) + "))";
      case kLog: return "vec4(log2(abs(" + sc(a) + ")))";
      case kPow: return "vec4(pow(abs(" + sc(a) + "), " + sc(b) + "))";
      case kFrc: return "fract(" + a + ")";
      case kMin: return "min(" + a + ", " + b + ")";
      case kMax: return "max(" + a + ", " + b + ")";
      case kAbs: return "abs(" + a + ")";
      // The length comes from xyz but scales w too: (3, 4, 0, 10) becomes (0.6, 0.8, 0, 2).
      case kNrm: return "(" + a + " * inversesqrt(dot((" + a + ").xyz, (" + a + ").xyz)))";
      case kSinCos: return "vec4(cos(" + sc(a) + "), sin(" + sc(a) + "), 0.0, 0.0)";
      case kTexCoord:
        if (minor_ == 4) return a;
        return "vec4(clamp(" + TexCoord(RegIndexOf(in.dest)) + ".xyz, 0.0, 1.0), 1.0)";
      case kTex: {
        if (major_ >= 2) {
          DWORD stage = RegIndexOf(in.src[1]);
          CheckIndex(kSampler, stage);
          std::string coord = (in.controls & kControlProject) ? "(" + a + " / (" + a + ").w)" : a;
          return Sample(stage, coord);
        }
        DWORD stage = RegIndexOf(in.dest);  // version 1 loads the stage of the destination's number
        return Sample(stage, minor_ == 4 ? a : TexCoord(stage));
      }
    }
    Fail("unsupported instruction " + Num(in.op));
  }

  void Emit() {
    std::string& s = out_.body;
    int temps = major_ >= 2 ? 12 : minor_ == 4 ? 6 : 2;
    // GLSL locals start undefined; zeroing them gives a register read before its first write a
    // fixed value.
    for (int i = 0; i < temps; ++i) s += "  vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    if (major_ == 1 && minor_ < 4)
      for (int i = 0; i < 4; ++i) s += "  vec4 t" + std::to_string(i) + " = vec4(0.0);\n";
    if (major_ >= 2) s += "  vec4 oC0 = vec4(0.0);\n";
    for (const auto& [index, v] : defs_)
      s += "  const vec4 c" + Num(index) + " = vec4(" + Literal(v[0]) + ", " + Literal(v[1]) + ", " +
           Literal(v[2]) + ", " + Literal(v[3]) + ");\n";
    // Co-issued instructions read their sources before any of them writes.
    std::vector<std::string> pending;
    // Results go into q variables at once, but the register writes wait here. If one instruction
    // copies r1 to r0 and its co-issued partner copies r0 to r1, both q values are taken first and
    // the registers swap.
    auto flush = [&] {
      for (const std::string& p : pending) s += p;
      pending.clear();
    };
    int n = 0;
    for (const Instr& in : code_) {
      if (!in.coissue) flush();
      if (in.op == kNop) continue;
      if (in.op == kTexKill) {
        DWORD type = RegTypeOf(in.dest), index = RegIndexOf(in.dest);
        CheckIndex(type, index);
        // A texture register tests the interpolated coordinate, even in versions 1.1 to 1.3, where
        // t variables exist.
        std::string x = type == kTexture ? TexCoord(index) : "r" + Num(index);
        s += major_ >= 2 ? "  if (any(lessThan(" + x + ", vec4(0.0)))) discard;\n"
                         : "  if (any(lessThan(" + x + ".xyz, vec3(0.0)))) discard;\n";
        continue;
      }
      std::string q = "q" + std::to_string(n++);
      std::string v = Value(in);
      int shift = int((in.dest >> kShiftShift) & 0xF);
      // The field is a signed four-bit number: 1 doubles the value, while 15 becomes -1 and halves
      // it.
      if (shift >= 8) shift -= 16;
      if (shift > 0) v = "(" + v + ") * " + Literal(float(1 << shift));
      if (shift < 0) v = "(" + v + ") * " + Literal(1.0f / float(1 << -shift));
      // Clamping follows the shift, so 0.75 doubled gives 1.0 and not 1.5. The partial and
      // centroid bits do not alter the text.
      if (((in.dest >> kResultShift) & 0xF) & kResultSaturate) v = "clamp(" + v + ", 0.0, 1.0)";
      s += "  vec4 " + q + " = " + v + ";\n";
      DWORD mask = (in.dest >> kMaskShift) & 0xF;
      // Only x and y carry results, so z and w of the destination keep their old values.
      if (in.op == kSinCos) mask &= 0x3;
      // Called even when the mask is empty, so a bad destination still fails.
      std::string dest = DestReg(in.dest);
      if (mask == 0xF) {
        pending.push_back("  " + dest + " = " + q + ";\n");
      } else if (mask) {
        std::string m;
        // Mask 0x5 gives "xz", used on both sides so each component lands in its own place.
        for (int i = 0; i < 4; ++i)
          if (mask & (1u << i)) m += "xyzw"[i];
        pending.push_back("  " + dest + "." + m + " = " + q + "." + m + ";\n");
      }
    }
    flush();
    s += major_ >= 2 ? "  current = oC0;\n" : "  current = r0;\n";
  }

  // The caller's struct, filled in place, so it must outlive the translator and may be half
  // written after a fault.
  PixelShaderGLSL& out_;
  int major_ = 0, minor_ = 0;
  // Keyed by register number; a second def of the same register overwrites the first.
  std::map<DWORD, float[4]> defs_;
  std::vector<Instr> code_;
};

}  // namespace

bool TranslatePixelShader(const DWORD* code, PixelShaderGLSL& out, std::string* error) {
  // The translator appends to body and ORs into samplers, so leftovers from an earlier shader
  // would mix with the new result.
  out = PixelShaderGLSL{};
  Translator t(out);
  if (!t.Run(code, error)) {
    // Drops whatever was written before the fault, so a failed call leaves an empty result.
    out = PixelShaderGLSL{};
    return false;
  }
  if (code) {
    out.major = int((code[0] >> 8) & 0xFF);
    out.minor = int(code[0] & 0xFF);
  }
  return true;
}

std::string GLSLFloat(float f) { return Literal(f); }

}  // namespace platform
