/*
 * Turns Direct3D 9 vertex shader tokens into the statements of a GLSL main(), in two passes over
 * one translator object. The first pass checks the version, records constant definitions and input
 * declarations and keeps the other instructions in a list; the second walks that list and builds
 * the text. Both fill the caller's result as they go: inputs, constant counts and register flags,
 * then the body and, for relative reads, a lookup function. A failed check ends the translation,
 * and the caller gets false and an empty result. The helper functions that the body calls are
 * handed out separately.
 */
#include "platform/ShaderVertexGLSL.h"

#include <cstring>
#include <map>

#include "platform/GLFormats.h"
#include "platform/ShaderGLSL.h"
#include "platform/ShaderTokens.h"
#include "platform/d3d9state.h"

namespace platform {

using namespace shader;

namespace {

constexpr int kTemps = 12;

struct Source {
  DWORD token = 0;
  DWORD addr = 0;  // the address token of a relative read (version 2), else 0
};

// Only the first `sources` entries of src hold tokens; the others stay zero.
struct Instr {
  DWORD op = 0;
  bool hasDest = false;
  DWORD dest = 0;
  Source src[3];
  int sources = 0;
};

std::string Num(DWORD i) { return std::to_string(i); }

// Destination and source counts of the opcodes this layer runs.
bool Shape(DWORD op, bool& dest, int& sources) {
  // A destination is assumed, so only nop and the flow-control cases clear it.
  dest = true;
  switch (op) {
    case kNop: case kElse: case kEndIf: case kEndRep: case kEndLoop: dest = false; sources = 0; return true;
    case kRep: case kIf: dest = false; sources = 1; return true;
    case kLoop: dest = false; sources = 2; return true;
    case kMov: case kMova: case kRcp: case kRsq: case kExp: case kLog: case kExpP: case kLogP: case kFrc:
    case kAbs: case kNrm: case kLit:
      sources = 1; return true;
    case kAdd: case kSub: case kMul: case kDp3: case kDp4: case kMin: case kMax: case kPow: case kSlt: case kSge:
    case kDst: case kCrs: case kM4x4: case kM4x3: case kM3x4: case kM3x3: case kM3x2:
      sources = 2; return true;
    // sgn and sincos calculate from their first source only, but the other two tokens must still
    // be counted, or the stream would be read out of step.
    case kMad: case kLrp: case kSgn: case kSinCos: sources = 3; return true;
  }
  return false;
}

// Decode must finish before Emit starts: whether a constant register is a local or a uniform
// depends on the complete set of definitions.
class Translator : TokenReader {
 public:
  explicit Translator(VertexShaderGLSL& out) : TokenReader("vertex shader"), out_(out) {}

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
    if (!IsVertexVersion(v)) Fail("not a vertex shader");
    major_ = int((v >> 8) & 0xFF);
    minor_ = int(v & 0xFF);
    if (!((major_ == 1 && minor_ == 1) || (major_ == 2 && minor_ == 0)))
      Fail("version " + std::to_string(major_) + "." + std::to_string(minor_) + " is not supported");
    for (;;) {
      DWORD tok = Next(code);
      if (tok == kEndToken) break;
      DWORD op = tok & kOpcodeMask;
      if (op == kComment) {
        // The comment's length in tokens sits in bits 16 to 30; its content is skipped unread.
        pos_ += (tok >> 16) & 0x7FFF;
        continue;
      }
      // Taken after the opcode token, so the length check below counts parameter tokens only.
      const size_t start = pos_;
      const DWORD length = (tok >> kLengthShift) & 0xF;
      if (op == kDef || op == kDefI || op == kDefB) {
        Define(op, code);
      } else if (op == kDcl) {
        // Read in a statement of its own, because C++ leaves the order in which function arguments
        // are evaluated open, and the usage token comes before the register token.
        const DWORD decl = Param(code);
        Declare(decl, Param(code));
      } else {
        Instr in;
        in.op = op;
        if (!Shape(op, in.hasDest, in.sources)) Fail("unsupported instruction " + Num(op));
        if (in.hasDest) in.dest = Param(code);
        for (int i = 0; i < in.sources; ++i) {
          in.src[i].token = Param(code);
          // Version 1.1 reads relative to a0.x with no further token.
          if ((in.src[i].token & kAddrRelative) && major_ >= 2) in.src[i].addr = Param(code);
        }
        // Kept for Emit, which can then declare every defined constant ahead of the first
        // statement.
        code_.push_back(in);
      }
      // A relative source counts as two tokens: a version 2.0 mov with one destination and one
      // relative source has length 3. Version 1.1 code is not checked, nor is a length of zero.
      if (major_ >= 2 && length && length != pos_ - start) Fail("bad instruction length");
    }
    out_.tokens = pos_;
  }

  // Handles def, defi and defb, which carry their values in the token stream. The index is checked
  // before it becomes a map key, and a second definition of the same register replaces the first.
  void Define(DWORD op, const DWORD* code) {
    DWORD d = Param(code);
    DWORD index = RegIndexOf(d);
    if (op == kDef) {
      if (RegTypeOf(d) != kConst || index >= DWORD(kMaxVertexShaderConstants)) Fail("bad def register");
      // The token holds the bits of a float, so they are copied, not converted as a number.
      for (float& f : defs_[index]) {
        DWORD bits = Next(code);
        std::memcpy(&f, &bits, sizeof f);
      }
    } else if (op == kDefI) {
      if (RegTypeOf(d) != kConstInt || index >= DWORD(kVertexShaderIntConstants)) Fail("bad defi register");
      for (int32_t& n : defi_[index]) n = int32_t(Next(code));
    } else {
      if (RegTypeOf(d) != kConstBool || index >= DWORD(kVertexShaderBoolConstants)) Fail("bad defb register");
      defb_[index] = Next(code) != 0;
    }
  }

  // Binds an input register to the attribute location of its usage. Register and location must
  // both be new, so no two inputs share either one.
  void Declare(DWORD decl, DWORD reg) {
    if (RegTypeOf(reg) != kInput || RegIndexOf(reg) >= 16) Fail("only input registers are declared");
    const DWORD usage = decl & 0x1F, index = (decl >> 16) & 0xF;
    int location = AttributeOfUsage(usage, index);
    if (location < 0) Fail("no vertex attribute for usage " + Num(usage) + " index " + Num(index));
    for (const auto& in : out_.inputs)
      if (in.reg == int(RegIndexOf(reg)) || in.location == location) Fail("input declared twice");
    out_.inputs.push_back({int(RegIndexOf(reg)), location});
  }

  // ---- Registers ----

  int ConstLimit() const { return major_ >= 2 ? kMaxVertexShaderConstants : 96; }

  // A constant register read at a fixed index (plus k for the rows of the matrix instructions).
  std::string Constant(DWORD index) {
    // A matrix instruction arrives here with its row already added, so a matrix that starts in
    // range but runs past the last register fails too.
    if (int(index) >= ConstLimit()) Fail("constant register " + Num(index) + " out of range");
    // A register the shader defines itself hides the uniform and does not raise the uniform count.
    if (defs_.count(index)) return "c" + Num(index);
    // Keeps the highest index read plus one: reading c5 and then c2 leaves 6.
    if (int(index) + 1 > out_.floatConstants) out_.floatConstants = int(index) + 1;
    return "uVSConst[" + Num(index) + "]";
  }

  // Gives the GLSL text of a source register without swizzle or sign. The row moves on to the
  // following registers: c4 with row 2 reads c6, and relative to a0.x it becomes vsConst(a0.x +
  // 6).
  std::string Read(const Source& s, int row = 0) {
    const DWORD type = RegTypeOf(s.token), index = RegIndexOf(s.token) + DWORD(row);
    if (s.token & kAddrRelative) {
      if (type != kConst) Fail("only constants are read relative to an address register");
      std::string addr = "a0.x";
      // Without an address token, as in version 1.1, the text stays a0.x.
      if (s.addr) {
        const DWORD at = RegTypeOf(s.addr);
        if (at == kLoopReg) addr = "aL";
        else if (at == kAddr) addr = std::string("a0.") + "xyzw"[(s.addr >> kSwizzleShift) & 3];
        else Fail("bad address register");
      }
      // Tells Emit to write the vsConst function that this text calls.
      relative_ = true;
      return "vsConst(" + addr + " + " + Num(index) + ")";
    }
    switch (type) {
      case kTemp:
        if (index >= DWORD(kTemps)) Fail("temporary register " + Num(index) + " out of range");
        return "r" + Num(index);
      case kInput:
        if (index >= 16) Fail("input register " + Num(index) + " out of range");
        for (const auto& in : out_.inputs)
          if (in.reg == int(index)) return "vIn" + Num(index);
        // Relies on Fail not returning; otherwise an undeclared input would run on into the
        // constant case.
        Fail("input register v" + Num(index) + " is not declared");
      case kConst: return Constant(index);
    }
    Fail("register type " + Num(type) + " cannot be read");
  }

  // Adds swizzle and sign to the register text. The result is a name, a call or a bracketed
  // negation, so Expression can join operands with + and * without further brackets.
  std::string Value(const Source& s, int row = 0) {
    std::string x = Read(s, row);
    const DWORD swz = (s.token >> kSwizzleShift) & 0xFF;
    if (swz != kSwizzleIdentity) {
      x += ".";
      // Two bits select each component, lowest pair first: 0x1B holds 3, 2, 1, 0 and gives .wzyx.
      for (int i = 0; i < 4; ++i) x += "xyzw"[(swz >> (2 * i)) & 3];
    }
    switch ((s.token >> 24) & 0xF) {
      case kModNone: return x;
      case kModNeg: return "(-" + x + ")";
    }
    Fail("unsupported source modifier");
  }

  // Names the output or temporary to be written. It also has a side effect: naming oFog or oPts
  // sets the flag that tells the caller the register is in use.
  std::string DestReg(DWORD token) {
    const DWORD type = RegTypeOf(token), index = RegIndexOf(token);
    switch (type) {
      case kTemp:
        if (index < DWORD(kTemps)) return "r" + Num(index);
        break;
      case kAddr:
        if (index == 0) return "a0";
        break;
      case kRastOut:
        if (index == kOutPos) return "oPos";
        if (index == kOutFog) return out_.writesFog = true, "oFog";
        if (index == kOutPointSize) return out_.writesPointSize = true, "oPts";
        break;
      case kAttrOut:
        if (index < 2) return "oD" + Num(index);
        break;
      case kTexCrdOut:
        if (index < 8) return "oT" + Num(index);
        break;
    }
    Fail("register type " + Num(type) + " index " + Num(index) + " cannot be written");
  }

  // The integer and boolean constants of the flow-control statements.
  std::string IntConst(DWORD token) {
    const DWORD index = RegIndexOf(token);
    if (RegTypeOf(token) != kConstInt || index >= DWORD(kVertexShaderIntConstants)) Fail("bad integer register");
    // A defined register becomes a local constant of the body, so only the others make the caller
    // supply uVSInt.
    if (defi_.count(index)) return "i" + Num(index);
    out_.readsInt = true;
    return "uVSInt[" + Num(index) + "]";
  }
  std::string BoolConst(DWORD token) {
    const DWORD index = RegIndexOf(token);
    if (RegTypeOf(token) != kConstBool || index >= DWORD(kVertexShaderBoolConstants)) Fail("bad boolean register");
    // The value is known already, so the literal goes straight into the condition and no uniform
    // is needed.
    if (defb_.count(index)) return defb_[index] ? "true" : "false";
    out_.readsBool = true;
    return "(uVSBool[" + Num(index) + "] != 0)";
  }

  // ---- Instructions ----

  std::string Matrix(const Instr& in, int rows, bool four) {
    // Builds one dot product per matrix row, taking the rows from consecutive registers, and fills
    // the result up to four components with 0.0. For m3x2 that is two products and two zeros;
    // `four` selects whether w takes part.
    std::string v = "vec4(";
    for (int r = 0; r < 4; ++r) {
      if (r) v += ", ";
      if (r >= rows) {
        v += "0.0";
        continue;
      }
      std::string a = Value(in.src[0]), b = Value(in.src[1], r);
      v += four ? "dot(" + a + ", " + b + ")" : "dot((" + a + ").xyz, (" + b + ").xyz)";
    }
    return v + ")";
  }

  std::string Expression(const Instr& in) {
    if (in.op == kM4x4) return Matrix(in, 4, true);
    if (in.op == kM4x3) return Matrix(in, 3, true);
    if (in.op == kM3x4) return Matrix(in, 4, false);
    if (in.op == kM3x3) return Matrix(in, 3, false);
    if (in.op == kM3x2) return Matrix(in, 2, false);
    // Every source is translated even where its text goes unused, as with the last two of sgn and
    // sincos, so their registers are still checked and counted.
    const std::string a = in.sources > 0 ? Value(in.src[0]) : "", b = in.sources > 1 ? Value(in.src[1]) : "",
                      c = in.sources > 2 ? Value(in.src[2]) : "";
    // Scalar instructions take the first component after the swizzle: r0.wwww becomes (r0.wwww).x,
    // which is r0.w.
    auto sc = [](const std::string& e) { return "(" + e + ").x"; };
    switch (in.op) {
      case kMov: case kMova: return a;
      case kAdd: return a + " + " + b;
      case kSub: return a + " - " + b;
      case kMul: return a + " * " + b;
      case kMad: return a + " * " + b + " + " + c;
      // mix takes its weight last, so the sources go in reversed: with a = 0.25, b = 8 and c = 4
      // the result is 4 * 0.75 + 8 * 0.25 = 5.
      case kLrp: return "mix(" + c + ", " + b + ", " + a + ")";
      case kDp3: return "vec4(dot((" + a + ").xyz, (" + b + ").xyz))";
      case kDp4: return "vec4(dot(" + a + ", " + b + "))";
      case kRcp: return "vec4(1.0 / " + sc(a) + ")";
      // GLSL leaves inversesqrt, log2 and pow undefined for negative input, hence the abs here and
      // in the cases below.
      case kRsq: return "vec4(inversesqrt(abs(" + sc(a) + ")))";
      case kExp: return "vec4(exp2(" + sc(a) + "))";
      case kLog: return "vec4(log2(abs(" + sc(a) + ")))";
      case kExpP: return "vsExpP(" + sc(a) + ")";
      case kLogP: return "vsLogP(" + sc(a) + ")";
      case kPow: return "vec4(pow(abs(" + sc(a) + "), " + sc(b) + "))";
      case kFrc: return "fract(" + a + ")";
      case kMin: return "min(" + a + ", " + b + ")";
      case kMax: return "max(" + a + ", " + b + ")";
      case kAbs: return "abs(" + a + ")";
      case kNrm: return "(" + a + " * inversesqrt(dot((" + a + ").xyz, (" + a + ").xyz)))";
      case kSinCos: return "vec4(cos(" + sc(a) + "), sin(" + sc(a) + "), 0.0, 0.0)";
      // The comparison gives a bvec4, which vec4() turns into 1.0 for true and 0.0 for false.
      case kSlt: return "vec4(lessThan(" + a + ", " + b + "))";
      case kSge: return "vec4(greaterThanEqual(" + a + ", " + b + "))";
      case kSgn: return "sign(" + a + ")";
      case kLit: return "vsLit(" + a + ")";
      case kDst: return "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)";
      case kCrs: return "vec4(cross((" + a + ").xyz, (" + b + ").xyz), 0.0)";
    }
    Fail("unsupported instruction " + Num(in.op));
  }

  // Writes the line that opens, splits or closes a block. The depth is 1 in the body itself and
  // grows by one per open block; it sets the indentation and shows when an end has nothing to
  // close. The loop counter never goes back, so nested loops get different variable names.
  void FlowControl(const Instr& in, std::string& s, int& depth, int& loops) {
    const std::string pad(size_t(2 * depth), ' ');
    switch (in.op) {
      case kRep: {
        const std::string n = "rep" + std::to_string(loops++);
        s += pad + "for (int " + n + " = 0; " + n + " < " + IntConst(in.src[0].token) + ".x; ++" + n + ") {\n";
        ++depth;
        return;
      }
      case kLoop: {
        // aL starts at .y and moves by .z on each of the .x rounds.
        const std::string n = "loop" + std::to_string(loops++), i = IntConst(in.src[1].token);
        s += pad + "aL = " + i + ".y;\n" + pad + "for (int " + n + " = 0; " + n + " < " + i + ".x; ++" + n +
             ", aL += " + i + ".z) {\n";
        ++depth;
        return;
      }
      case kIf:
        s += pad + "if (" + BoolConst(in.src[0].token) + ") {\n";
        ++depth;
        return;
      case kElse:
        if (depth == 1) Fail("else without if");
        // Closes one block and opens another, so the depth stays as it is and only the indentation
        // steps back.
        s += std::string(size_t(2 * (depth - 1)), ' ') + "} else {\n";
        return;
      default:  // the ends of the blocks
        if (depth == 1) Fail("a block ends that was not opened");
        --depth;
        s += std::string(size_t(2 * depth), ' ') + "}\n";
    }
  }

  void Emit() {
    std::string s;
    for (const auto& [index, v] : defs_)
      s += "  const vec4 c" + Num(index) + " = vec4(" + GLSLFloat(v[0]) + ", " + GLSLFloat(v[1]) + ", " +
           GLSLFloat(v[2]) + ", " + GLSLFloat(v[3]) + ");\n";
    for (const auto& [index, v] : defi_)
      s += "  const ivec4 i" + Num(index) + " = ivec4(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " +
           std::to_string(v[2]) + ", " + std::to_string(v[3]) + ");\n";
    // Temporaries start at zero because GLSL leaves an unset local undefined, and a shader may
    // read one or write only part of it.
    for (int i = 0; i < kTemps; ++i) s += "  vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    s += "  ivec4 a0 = ivec4(0);\n  int aL = 0;\n";
    int n = 0, depth = 1, loops = 0;
    for (const Instr& in : code_) {
      if (in.op == kNop) continue;
      if (!in.hasDest) {
        FlowControl(in, s, depth, loops);
        continue;
      }
      const std::string pad(size_t(2 * depth), ' ');
      // Also checks the register and sets the output flags, so it runs even when the mask later
      // turns out empty.
      const std::string dest = DestReg(in.dest);
      std::string v = Expression(in);
      const std::string q = "q" + std::to_string(n++);
      // The whole result goes into a fresh variable before the masked copy, so an instruction that
      // reads its own destination sees the old value in every component.
      s += pad + "vec4 " + q + " = " + v + ";\n";
      DWORD mask = (in.dest >> kMaskShift) & 0xF;
      // sincos yields only cosine and sine; z and w of the destination keep their values even
      // under a full mask.
      if (in.op == kSinCos) mask &= 0x3;
      if (!mask) continue;
      std::string m;
      // Bit 0 stands for x, so mask 0x5 gives "xz", used on both sides of the assignment.
      for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) m += "xyzw"[i];
      if (dest == "a0") {
        // Version 1.1 moves round down; mova rounds to the nearest.
        const std::string r = in.op == kMova ? "floor(" + q + " + 0.5)" : "floor(" + q + ")";
        s += pad + "a0." + m + " = ivec4(" + r + ")." + m + ";\n";
      } else if (mask == 0xF) {
        s += pad + dest + " = " + q + ";\n";
      } else {
        s += pad + dest + "." + m + " = " + q + "." + m + ";\n";
      }
    }
    if (depth != 1) Fail("a flow-control block is not closed");
    out_.body = s;
    if (relative_) {
      // Relative reads see the shader's own definitions too; outside the registers they read 0.
      out_.floatConstants = ConstLimit();
      std::string f = "vec4 vsConst(int i) {\n";
      // The values are written out again because the c<n> constants are local to main() and cannot
      // be seen from this function.
      for (const auto& [index, v] : defs_)
        f += "  if (i == " + Num(index) + ") return vec4(" + GLSLFloat(v[0]) + ", " + GLSLFloat(v[1]) + ", " +
             GLSLFloat(v[2]) + ", " + GLSLFloat(v[3]) + ");\n";
      f += "  return i >= 0 && i < " + std::to_string(ConstLimit()) + " ? uVSConst[i] : vec4(0.0);\n}\n";
      out_.functions = f;
    }
  }

  VertexShaderGLSL& out_;
  int major_ = 0, minor_ = 0;
  bool relative_ = false;
  // Looked up with count() first, since operator[] would add a zero entry and make the register
  // look defined. The map's order also keeps the generated text the same from run to run.
  std::map<DWORD, float[4]> defs_;
  std::map<DWORD, int32_t[4]> defi_;
  std::map<DWORD, bool> defb_;
  std::vector<Instr> code_;
};

}  // namespace

// The result is cleared on entry and again on failure, because the translator writes into it
// directly and may stop halfway.
bool TranslateVertexShader(const DWORD* code, VertexShaderGLSL& out, std::string* error) {
  out = VertexShaderGLSL{};
  Translator t(out);
  if (!t.Run(code, error)) {
    out = VertexShaderGLSL{};
    return false;
  }
  // Reading code[0] is valid only here: a null pointer has already made Run fail.
  out.major = int((code[0] >> 8) & 0xFF);
  out.minor = int(code[0] & 0xFF);
  return true;
}

// vsLit calls pow only for a positive base: (0.5, 0.5, 0, 2) gives (1, 0.5, 0.25, 1). vsLogP tests
// for zero first because log2(0) is undefined; for 10 it gives exponent 3 and mantissa 1.25.
const char* VertexShaderHelpers() {
  return "vec4 vsLit(vec4 s) {\n"
         "  float p = clamp(s.w, -127.9961, 127.9961);\n"
         "  return vec4(1.0, max(s.x, 0.0), s.x > 0.0 && s.y > 0.0 ? pow(s.y, p) : 0.0, 1.0);\n"
         "}\n"
         // Partial precision: 2^floor(x), fract(x), 2^x, 1.
         "vec4 vsExpP(float x) { return vec4(exp2(floor(x)), fract(x), exp2(x), 1.0); }\n"
         // Exponent, mantissa in [1, 2), log2 of |x|, 1.
         "vec4 vsLogP(float x) {\n"
         "  float a = abs(x);\n"
         "  if (a == 0.0) return vec4(-3.4e38, 1.0, -3.4e38, 1.0);\n"
         "  float e = floor(log2(a));\n"
         "  return vec4(e, a / exp2(e), log2(a), 1.0);\n"
         "}\n";
}

}  // namespace platform
