/*
 * Turns the text of Direct3D 9 pixel and vertex shaders into the DWORD tokens that the runtime
 * takes, behind the D3DX assembler calls. Text comes in from memory or a file, passes line by line
 * through one Assembler, and leaves as a token vector that Finish copies into a buffer, or as an
 * error text that names source and line. The version statement must come first: it chooses the
 * pixel or vertex path and sets the version bit and register limits that later checks read. An
 * error anywhere stops the run by an exception caught in Run, and the tokens gathered so far are
 * dropped. The assembler holds the state of a single shader, so each text gets a new one.
 */
#include "platform/ShaderAsm.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/ShaderTokens.h"
#include "platform/d3d9ref.h"

using namespace platform::shader;

namespace {

// The buffer handed to callers for both token code and error text. Its size is fixed at
// construction and the vector is not resized afterwards, so the pointer from GetBufferPointer
// stays good as long as the object lives. The bytes start as zero.
class MemoryBuffer : public platform::D3DRefCounted<ID3DXBuffer> {
 public:
  explicit MemoryBuffer(DWORD size) : data_(size) {}
  void* GetBufferPointer() override { return data_.data(); }
  DWORD GetBufferSize() override { return DWORD(data_.size()); }

 private:
  std::vector<unsigned char> data_;
};

// Versions, one bit each: pixel shaders 1.1 to 2.0, then vertex shaders 1.1 and 2.0.
enum : unsigned {
  // VAll covers the pixel versions and not the vertex ones, so an instruction for both kinds is
  // marked VAll | VSAll. Masks are also cut down: VAll & ~V11 is 31 & ~1 = 30, which is pixel
  // shaders 1.2 to 2.0.
  V11 = 1, V12 = 2, V13 = 4, V14 = 8, V20 = 16, V1x = V11 | V12 | V13 | V14, VAll = V1x | V20,
  VS11 = 32, VS20 = 64, VSAll = VS11 | VS20,
};

// One row per mnemonic, without its modifiers. The parser takes the operand count from sources and
// dest and the availability from versions. Two names may share an opcode, as texld and texldp do,
// so later checks on the opcode hold for both.
struct OpInfo {
  const char* name;
  DWORD opcode;
  int sources;   // -1: one or three (sincos)
  // True when the first operand goes through Dest. texkill is marked this way too, with no
  // sources, although its register is tested rather than written; the parser lets any register
  // type pass there and then narrows the choice itself.
  bool dest;
  unsigned versions;
  // Extra bits for the control field of the opcode token. texldp sets kControlProject here, which
  // is what tells its token apart from that of texld.
  DWORD controls = 0;
};

// Source counts of texld and texcrd depend on the version and are settled in the parser.
const OpInfo kOps[] = {
    {"nop", kNop, 0, false, VAll | VSAll},          {"mov", kMov, 1, true, VAll | VSAll},
    {"add", kAdd, 2, true, VAll | VSAll},           {"sub", kSub, 2, true, VAll | VSAll},
    {"mul", kMul, 2, true, VAll | VSAll},           {"mad", kMad, 3, true, VAll | VSAll},
    {"lrp", kLrp, 3, true, VAll | VS20},            {"dp3", kDp3, 2, true, VAll | VSAll},
    {"dp4", kDp4, 2, true, (VAll & ~V11) | VSAll},  {"cnd", kCnd, 3, true, V1x},
    {"cmp", kCmp, 3, true, VAll & ~V11},            {"rcp", kRcp, 1, true, V20 | VSAll},
    {"rsq", kRsq, 1, true, V20 | VSAll},            {"exp", kExp, 1, true, V20 | VSAll},
    {"log", kLog, 1, true, V20 | VSAll},            {"frc", kFrc, 1, true, V20 | VSAll},
    {"abs", kAbs, 1, true, V20 | VS20},             {"nrm", kNrm, 1, true, V20 | VS20},
    {"min", kMin, 2, true, V20 | VSAll},            {"max", kMax, 2, true, V20 | VSAll},
    {"pow", kPow, 2, true, V20 | VS20},             {"sincos", kSinCos, -1, true, V20 | VS20},
    {"slt", kSlt, 2, true, VSAll},                  {"sge", kSge, 2, true, VSAll},
    {"lit", kLit, 1, true, VSAll},                  {"dst", kDst, 2, true, VSAll},
    {"m4x4", kM4x4, 2, true, VSAll},                {"m4x3", kM4x3, 2, true, VSAll},
    {"m3x4", kM3x4, 2, true, VSAll},                {"m3x3", kM3x3, 2, true, VSAll},
    {"m3x2", kM3x2, 2, true, VSAll},                {"expp", kExpP, 1, true, VSAll},
    {"logp", kLogP, 1, true, VSAll},                {"crs", kCrs, 2, true, VS20},
    {"sgn", kSgn, 3, true, VS20},                   {"mova", kMova, 1, true, VS20},
    {"rep", kRep, 1, false, VS20},                  {"endrep", kEndRep, 0, false, VS20},
    {"loop", kLoop, 2, false, VS20},                {"endloop", kEndLoop, 0, false, VS20},
    {"if", kIf, 1, false, VS20},                    {"else", kElse, 0, false, VS20},
    {"endif", kEndIf, 0, false, VS20},              {"defi", kDefI, 0, true, VS20},
    {"defb", kDefB, 0, true, VS20},
    {"tex", kTex, 0, true, V11 | V12 | V13}, {"texcoord", kTexCoord, 0, true, V11 | V12 | V13},
    {"texld", kTex, 1, true, V14 | V20},    {"texldp", kTex, 2, true, V20, kControlProject},
    {"texcrd", kTexCoord, 1, true, V14},    {"texkill", kTexKill, 0, true, VAll},
    {"phase", kPhase, 0, false, V14},       {"def", kDef, 0, true, VAll | VSAll},
    {"dcl", kDcl, 0, true, V20 | VSAll},
};

// How many registers of each kind a pixel shader version has, as an exclusive bound: with r = 2,
// r0 and r1 pass and r2 fails. A count of 0 means that the version lacks the kind, so s0 in a
// version 1 shader is refused by the same range check.
struct RegLimits {
  int r, c, t, v, s, oc;
};

// Assembles one shader in a single pass, appending to the caller's vector, which must outlive the
// object. The vector has to be empty at the start, because the version token is expected at index
// 0 and lastInstruction_ uses 0 for "no instruction yet".
class Assembler {
 public:
  Assembler(const std::string& source, std::vector<DWORD>& out) : source_(source), out_(out) {}

  // Returns false and fills error at the first fault; error is left alone on success. Fail throws
  // a std::string, which is the one type caught here, so other exceptions such as a failed
  // allocation pass through to the caller.
  bool Run(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string line;
    try {
      while (std::getline(in, line)) {
        // Counted before the line is parsed, so messages number lines from 1. Blank and comment
        // lines count as well, which keeps the numbers in step with the source text.
        ++line_;
        Statement(StripComment(line));
      }
      // These two checks can be made only after the last line, so their messages carry the number
      // of the last line read, or 0 for an empty text.
      if (!version_) Fail("the shader has no version statement");
      if (!blocks_.empty()) Fail("a flow-control block is not closed");
    } catch (const std::string& e) {
      error = e;
      return false;
    }
    out_.push_back(kEndToken);
    return true;
  }

 private:
  // Leaves the parser from any depth by throwing the finished message, for example "memory(3):
  // error: empty write mask". Code after a call to it may rely on the tested condition being
  // false.
  [[noreturn]] void Fail(const std::string& what) {
    throw source_ + "(" + std::to_string(line_) + "): error: " + what;
  }

  static std::string StripComment(const std::string& l) {
    size_t cut = l.find(';');
    size_t slashes = l.find("//");
    // npos is the largest size_t, so this plain comparison picks the earlier of the two comment
    // marks and also works when one or both are absent.
    if (slashes < cut) cut = slashes;
    return cut == std::string::npos ? l : l.substr(0, cut);
  }

  static std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  static std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
  }

  // The operands of a statement, commas apart, with blanks removed.
  static std::vector<std::string> Operands(const std::string& s) {
    std::vector<std::string> ops;
    std::string cur;
    for (char c : s) {
      if (c == ',') {
        ops.push_back(cur);
        cur.clear();
      } else if (!std::isspace(static_cast<unsigned char>(c))) {
        cur += c;
      }
    }
    if (!cur.empty() || !ops.empty()) ops.push_back(cur);
    return ops;
  }

  // Tests the current version against a mask. versionBit_ holds one bit once the version statement
  // is accepted and is 0 before that, when every test is false.
  bool V(unsigned mask) const { return (versionBit_ & mask) != 0; }

  // Handles one line with its comment already cut off. The first word is lowered here, so
  // mnemonics, modifiers and usage names can be compared in lower case later; operands keep their
  // case for the error messages and are lowered where they are parsed.
  void Statement(const std::string& raw) {
    std::string s = Trim(raw);
    if (s.empty()) return;
    if (s[0] == '#') Fail("preprocessor directives are not supported");
    size_t split = s.find_first_of(" \t");
    std::string word = Lower(split == std::string::npos ? s : s.substr(0, split));
    std::string rest = split == std::string::npos ? "" : s.substr(split + 1);
    // Until a version is accepted, each line with content is taken as the version statement.
    // Without it no register limit or instruction check could be made, since they all depend on
    // the version.
    if (!version_) {
      Version(word, rest);
      return;
    }
    bool coissue = false;
    // The plus sign may touch the mnemonic or stand apart from it. Either way it is removed before
    // the table lookup and passed on as a flag that ends up in the opcode token.
    if (word[0] == '+') {
      coissue = true;
      word = word.substr(1);
      if (word.empty()) {  // "+ mov ..."
        std::string r = Trim(rest);
        size_t sp = r.find_first_of(" \t");
        word = Lower(r.substr(0, sp));
        rest = sp == std::string::npos ? "" : r.substr(sp + 1);
      }
      if (!V(V1x)) Fail("co-issue needs a version 1 shader");
      if (lastInstruction_ == 0) Fail("co-issue without an instruction before it");
    }
    Instruction(word, Operands(rest), coissue);
  }

  // Accepts "ps_1_1" and "ps.1.1" alike. The rest of the line is joined to the word, so the length
  // test of 6 also refuses anything that follows the version.
  void Version(const std::string& word, const std::string& rest) {
    std::string v = word + Lower(Trim(rest));
    if (v.size() != 6 || (v.compare(0, 2, "ps") != 0 && v.compare(0, 2, "vs") != 0) || (v[2] != '_' && v[2] != '.') ||
        (v[4] != '_' && v[4] != '.') || !std::isdigit(static_cast<unsigned char>(v[3])) ||
        !std::isdigit(static_cast<unsigned char>(v[5])))
      Fail("expected a shader version (ps_1_1 to ps_1_4, ps_2_0, vs_1_1, vs_2_0), found \"" + word + "\"");
    major_ = v[3] - '0';
    minor_ = v[5] - '0';
    if (v[0] == 'v') {
      if (!((major_ == 1 && minor_ == 1) || (major_ == 2 && minor_ == 0)))
        Fail("vertex shader version " + std::to_string(major_) + "." + std::to_string(minor_) + " is not supported");
      vertex_ = true;
      versionBit_ = major_ == 1 ? VS11 : VS20;
      version_ = true;
      out_.push_back(VertexVersionToken(major_, minor_));
      return;
    }
    if (major_ == 1 && minor_ >= 1 && minor_ <= 4) {
      // Minor versions 1 to 4 map to the bits V11 to V14: ps_1_3 gives 1 << 2 = 4, which is V13.
      // The enum values must keep this order.
      versionBit_ = 1u << (minor_ - 1);
      // The fields are in the order r, c, t, v, s, oc. Version 1.4 differs from 1.1 to 1.3 in
      // having 6 temporaries instead of 2 and 6 texture registers instead of 4.
      limits_ = minor_ == 4 ? RegLimits{6, 8, 6, 2, 0, 0} : RegLimits{2, 8, 4, 2, 0, 0};
    } else if (major_ == 2 && minor_ == 0) {
      versionBit_ = V20;
      limits_ = RegLimits{12, 32, 8, 2, 16, 1};
    } else {
      Fail("pixel shader version " + std::to_string(major_) + "." + std::to_string(minor_) + " is not supported");
    }
    version_ = true;
    out_.push_back(PixelVersionToken(major_, minor_));
  }

  // Register "r0", "c12", "t1", "v0", "s3", "oC0": type and index, checked against the version.
  std::pair<DWORD, DWORD> Register(const std::string& text) {
    if (vertex_) return VertexRegister(text);
    std::string t = Lower(text);
    size_t digits = t.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0) Fail("bad register \"" + text + "\"");
    std::string kind = t.substr(0, digits);
    std::string num = t.substr(digits);
    for (char c : num)
      if (!std::isdigit(static_cast<unsigned char>(c))) Fail("bad register \"" + text + "\"");
    // Three digits are enough for the largest limit, and the bound keeps atoi well inside the
    // range of int. The range check below then decides on the version.
    if (num.size() > 3) Fail("register number out of range: " + text);
    int index = std::atoi(num.c_str());
    DWORD type;
    int limit;
    if (kind == "r") type = kTemp, limit = limits_.r;
    else if (kind == "c") type = kConst, limit = limits_.c;
    else if (kind == "t") type = kTexture, limit = limits_.t;
    else if (kind == "v") type = kInput, limit = limits_.v;
    else if (kind == "s") type = kSampler, limit = limits_.s;
    else if (kind == "oc") type = kColorOut, limit = limits_.oc;
    else Fail("unknown register \"" + text + "\"");
    if (index >= limit) Fail("register " + text + " is out of range for this version");
    return {type, DWORD(index)};
  }

  // Vertex shader registers: r, v, c, a0, oPos, oFog, oPts, oD0-1, oT0-7 and,
  // from version 2, i, b and aL.
  std::pair<DWORD, DWORD> VertexRegister(const std::string& text) {
    std::string t = Lower(text);
    if (t == "opos") return {kRastOut, kOutPos};
    if (t == "ofog") return {kRastOut, kOutFog};
    if (t == "opts") return {kRastOut, kOutPointSize};
    if (t == "al") {
      if (!V(VS20)) Fail("register aL needs version 2.0");
      return {kLoopReg, 0};
    }
    size_t digits = t.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0) Fail("bad register \"" + text + "\"");
    std::string kind = t.substr(0, digits), num = t.substr(digits);
    for (char c : num)
      if (!std::isdigit(static_cast<unsigned char>(c))) Fail("bad register \"" + text + "\"");
    if (num.size() > 3) Fail("register number out of range: " + text);
    int index = std::atoi(num.c_str());
    const bool v2 = V(VS20);
    DWORD type;
    int limit;
    if (kind == "r") type = kTemp, limit = 12;
    else if (kind == "v") type = kInput, limit = 16;
    else if (kind == "c") type = kConst, limit = v2 ? 256 : 96;
    else if (kind == "a") type = kAddr, limit = 1;
    else if (kind == "od") type = kAttrOut, limit = 2;
    else if (kind == "ot") type = kTexCrdOut, limit = 8;
    else if (kind == "i" && v2) type = kConstInt, limit = 16;
    else if (kind == "b" && v2) type = kConstBool, limit = 16;
    else Fail("unknown register \"" + text + "\"");
    if (index >= limit) Fail("register " + text + " is out of range for this version");
    return {type, DWORD(index)};
  }

  // Takes both letter sets, so ".rgb" and ".xyz" mean the same. Expects lower case and returns -1
  // for any other letter, which the callers turn into an error.
  static int Component(char c) {
    switch (c) {
      case 'x': case 'r': return 0;
      case 'y': case 'g': return 1;
      case 'z': case 'b': return 2;
      case 'w': case 'a': return 3;
    }
    return -1;
  }

  // ".xyzw" without its dot; a short one repeats its last component, none is the identity.
  DWORD Swizzle(const std::string& swz) {
    if (swz.empty()) return kSwizzleIdentity;
    if (swz.size() > 4) Fail("bad swizzle \"." + swz + "\"");
    DWORD s = 0;
    int c = 0;
    for (int i = 0; i < 4; ++i) {
      if (i < int(swz.size())) {
        c = Component(swz[size_t(i)]);
        if (c < 0) Fail("bad swizzle \"." + swz + "\"");
      }
      // Each component takes two bits, x lowest. For "xy" the loop runs x, y, y, y, since c keeps
      // its value once the text ends: 0 | 1 << 2 | 1 << 4 | 1 << 6 = 0x54. A single "x" gives 0,
      // and the full "xyzw" gives 0xE4.
      s |= DWORD(c) << (2 * i);
    }
    return s;
  }

  // Builds a destination token from register, write mask, result modifiers and shift. With
  // allowAnyType the check for writable registers is skipped; texkill and the declarations use
  // this and must check the type themselves.
  DWORD Dest(const std::string& text, DWORD resultMod, int shift, bool allowAnyType = false) {
    std::string reg = text, mask;
    size_t dot = text.find('.');
    if (dot != std::string::npos) reg = text.substr(0, dot), mask = Lower(text.substr(dot + 1));
    if (reg.empty()) Fail("missing destination register");
    auto [type, index] = Register(reg);
    if (!allowAnyType && vertex_) {
      bool ok = type == kTemp || type == kAddr || type == kRastOut || type == kAttrOut || type == kTexCrdOut;
      if (!ok) Fail("register " + reg + " cannot be written");
    } else if (!allowAnyType) {
      bool ok = type == kTemp || (type == kTexture && V(V11 | V12 | V13)) || (type == kColorOut && V(V20));
      if (!ok) Fail("register " + reg + " cannot be written");
    }
    DWORD m = 0xF;
    if (dot != std::string::npos) {
      m = 0;
      int last = -1;
      for (char c : mask) {
        int comp = Component(c);
        // One comparison covers three faults. last starts at -1, so an unknown letter (-1) fails,
        // and so do a repeated component and a wrong order: "xz" gives 1 | 4 = 5, while "zx" fails
        // because 0 <= 2.
        if (comp <= last) Fail("bad write mask \"." + mask + "\"");
        m |= 1u << comp;
        last = comp;
      }
      if (!m) Fail("empty write mask");
    }
    // The shift is kept as a four-bit two's complement number: _x4 is stored as 2, and _d2, which
    // is -1, as 0xF. Without the mask a negative shift would flood the neighbouring bits.
    return EncodeReg(type, index) | (m << kMaskShift) | (resultMod << kResultShift) |
           (DWORD(shift & 0xF) << kShiftShift);
  }

  // Takes a pixel shader source apart from the outside in: prefix, swizzle after the dot, then
  // modifier after the underscore. In "-r0_bx2.a" that leaves register r0, a negated sign modifier
  // and the swizzle a.
  DWORD Source(const std::string& text) {
    if (vertex_) return VertexSource(text);
    std::string t = text;
    bool neg = false, comp = false;
    // "1-" must be looked for before the plain minus, or the "1" would be left in the register
    // name. "1--r0" passes both tests and is then refused below as a combination of two modifiers.
    if (t.compare(0, 2, "1-") == 0) comp = true, t = t.substr(2);
    if (!t.empty() && t[0] == '-') neg = true, t = t.substr(1);
    if (t.empty()) Fail("missing source register");
    std::string swz;
    size_t dot = t.find('.');
    if (dot != std::string::npos) swz = Lower(t.substr(dot + 1)), t = t.substr(0, dot);
    std::string reg = t, mod;
    size_t us = t.find('_');
    if (us != std::string::npos) reg = t.substr(0, us), mod = Lower(t.substr(us + 1));
    auto [type, index] = Register(reg);
    DWORD m = kModNone;
    // The token has one modifier field, so negation is not a separate bit but picks another code.
    // The dz and dw forms have no negated code here and are refused with a minus sign.
    if (mod.empty()) m = neg ? kModNeg : kModNone;
    else if (mod == "bias") m = neg ? kModBiasNeg : kModBias;
    else if (mod == "bx2") m = neg ? kModSignNeg : kModSign;
    else if (mod == "x2" && V(V14)) m = neg ? kModX2Neg : kModX2;
    else if ((mod == "dz" || mod == "db") && V(V14) && !neg) m = kModDz;
    else if ((mod == "dw" || mod == "da") && V(V14) && !neg) m = kModDw;
    else if (mod == "abs" && V(V20)) m = neg ? kModAbsNeg : kModAbs;
    else Fail("source modifier \"_" + mod + "\" is not allowed here");
    if (comp) {
      if (m != kModNone) Fail("1-x cannot be combined with another source modifier");
      m = kModComp;
    }
    const DWORD s = Swizzle(swz);
    return EncodeReg(type, index) | (s << kSwizzleShift) | (m << 24);
  }

  // A vertex shader source: "-" negates; a constant may be read relative to
  // a0.x (or, from version 2, any component of a0, or aL) as c[a0.x + n].
  DWORD VertexSource(const std::string& text) {
    std::string t = text;
    bool neg = false;
    if (!t.empty() && t[0] == '-') neg = true, t = t.substr(1);
    std::string swz, reg = t, rel;
    size_t open = t.find('[');
    if (open != std::string::npos) {
      size_t close = t.find(']', open);
      if (close == std::string::npos) Fail("missing \"]\" in \"" + text + "\"");
      reg = t.substr(0, open);
      rel = Lower(t.substr(open + 1, close - open - 1));
      std::string after = t.substr(close + 1);
      if (!after.empty() && after[0] == '.') swz = Lower(after.substr(1));
      else if (!after.empty()) Fail("bad source \"" + text + "\"");
    } else {
      size_t dot = t.find('.');
      if (dot != std::string::npos) swz = Lower(t.substr(dot + 1)), reg = t.substr(0, dot);
    }
    if (reg.empty()) Fail("missing source register");
    DWORD type, index;
    DWORD addrToken = 0;
    bool relative = !rel.empty();
    if (relative) {
      // "a0.x + 12", "12 + a0.x", "aL + 3", "a0.y"; the register number before "[" adds to the offset.
      int offset = 0;
      // A bare "c" stands for offset 0. Otherwise the number counts towards the offset: "c2[a0.x +
      // 3]" gives 2 + 3 = 5. The type check is made here because the kind is set to constant
      // further down without looking at the register again.
      if (Lower(reg) != "c") {
        auto [rt, ri] = VertexRegister(reg);
        if (rt != kConst) Fail("only constants are read relative to an address register");
        offset = int(ri);
      }
      std::string addr;
      std::stringstream parts(rel);
      // The parts may come in either order: one that starts with a digit is added to the offset,
      // and a single other part is the address register. A second one fails, so two registers
      // cannot be summed.
      for (std::string p; std::getline(parts, p, '+');) {
        if (p.empty()) Fail("bad relative address \"" + rel + "\"");
        if (std::isdigit(static_cast<unsigned char>(p[0]))) offset += std::atoi(p.c_str());
        else if (addr.empty()) addr = p;
        else Fail("bad relative address \"" + rel + "\"");
      }
      // Checks the fixed part of the address. What the address register adds is known only when
      // the shader runs, so it is not bounded here.
      if (offset >= (V(VS20) ? 256 : 96)) Fail("register " + text + " is out of range for this version");
      type = kConst, index = DWORD(offset);
      int comp = 0;
      DWORD addrType = kAddr;
      if (addr == "al") {
        if (!V(VS20)) Fail("register aL needs version 2.0");
        addrType = kLoopReg;
      } else if (addr.compare(0, 2, "a0") == 0) {
        if (addr.size() > 2) {
          if (addr.size() != 4 || addr[2] != '.' || (comp = Component(addr[3])) < 0)
            Fail("bad address \"" + addr + "\"");
          if (comp != 0 && !V(VS20)) Fail("version 1.1 addresses through a0.x only");
        }
      } else {
        Fail("bad relative address \"" + rel + "\"");
      }
      // Version 2 names the address register in a token of its own. Multiplying by 0x55 copies the
      // component into all four swizzle places: for a0.z, 2 * 0x55 = 0xAA. Version 1.1 needs no
      // such token, as only a0.x can be meant there.
      if (V(VS20)) addrToken = EncodeReg(addrType, 0) | (DWORD(comp * 0x55) << kSwizzleShift);
    } else {
      std::tie(type, index) = VertexRegister(reg);
    }
    if (type == kRastOut || type == kAttrOut || type == kTexCrdOut) Fail("an output register cannot be read");
    const DWORD s = Swizzle(swz);
    DWORD token = EncodeReg(type, index) | (s << kSwizzleShift) | (DWORD(neg ? kModNeg : kModNone) << 24) |
                  (relative ? kAddrRelative : 0);
    // Stored for plain sources too, as 0, so that the address of an earlier operand cannot be
    // attached to a later one.
    pendingAddr_ = addrToken;
    return token;
  }

  // Sources of which the scalar instructions read one component.
  static bool ScalarSource(DWORD opcode, int index) {
    switch (opcode) {
      case kRcp: case kRsq: case kExp: case kLog: case kPow: case kExpP: case kLogP: return true;
      case kSinCos: return index == 0;
    }
    return false;
  }
  // True when all four places hold the same component: 0x55 (y) passes, while 0x54 (x, y, y, y)
  // does not.
  static bool IsReplicate(DWORD swizzle) {
    DWORD c = swizzle & 3;
    return swizzle == (c | c << 2 | c << 4 | c << 6);
  }

  float Number(const std::string& text) {
    std::string t = text;
    if (!t.empty() && (t.back() == 'f' || t.back() == 'F')) t.pop_back();
    char* end = nullptr;
    float f = std::strtof(t.c_str(), &end);
    // The empty text needs its own test: strtof stops at once on the terminating zero, so the
    // check on *end would let it through as the number 0. Anything left after the number fails.
    if (t.empty() || *end) Fail("bad number \"" + text + "\"");
    return f;
  }

  // Looks the mnemonic up, checks it against the version and builds the whole statement before
  // appending it. phase, def, dcl and vertex instructions branch off early, so the rest of the
  // method deals with pixel shader arithmetic and texture instructions.
  void Instruction(const std::string& word, const std::vector<std::string>& ops, bool coissue) {
    // The mnemonic and its modifiers ("mov_x2_sat", "dcl_2d").
    std::vector<std::string> parts;
    std::stringstream ss(word);
    for (std::string p; std::getline(ss, p, '_');) parts.push_back(p);
    const OpInfo* info = nullptr;
    for (const OpInfo& o : kOps)
      if (parts[0] == o.name) info = &o;
    if (!info) Fail("unknown or unsupported instruction \"" + parts[0] + "\"");
    if (!V(info->versions)) Fail("instruction \"" + parts[0] + "\" is not available in this version");
    if (info->opcode == kPhase) {
      if (phase_) Fail("a second phase statement");
      // Remembered because version 1.4 lets texld read a temporary register only after this
      // statement.
      phase_ = true;
      out_.push_back(kPhase);
      return;
    }
    if (info->opcode == kDef) return Def(ops);
    if (info->opcode == kDcl) return Dcl(parts, ops);
    if (vertex_) return VertexInstruction(*info, parts, ops);
    DWORD resultMod = 0;
    int shift = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
      const std::string& m = parts[i];
      if (m == "sat") resultMod |= kResultSaturate;
      else if (m == "pp" && V(V20)) resultMod |= kResultPartial;
      else if (m == "x2" && V(V1x)) shift = 1;
      else if (m == "x4" && V(V1x)) shift = 2;
      else if (m == "x8" && V(V14)) shift = 3;
      else if (m == "d2" && V(V1x)) shift = -1;
      else if (m == "d4" && V(V14)) shift = -2;
      else if (m == "d8" && V(V14)) shift = -3;
      else Fail("instruction modifier \"_" + m + "\" is not allowed here");
    }
    int sources = info->sources;
    // The same table row serves two forms: "texld r0, t0" in version 1.4 and "texld r0, t0, s0" in
    // 2.0. Older versions use tex, whose texture stage follows from the destination register, and
    // keep 0 sources.
    if (info->opcode == kTex && V(V20)) sources = 2;
    if (info->opcode == kSinCos) {
      if (ops.size() != 2 && ops.size() != 4) Fail("sincos takes one or three sources");
      sources = int(ops.size()) - 1;
    }
    size_t want = size_t(sources) + (info->dest ? 1 : 0);
    if (ops.size() != want)
      Fail("\"" + parts[0] + "\" takes " + std::to_string(want) + " operands, " + std::to_string(ops.size()) +
           " given");
    std::vector<DWORD> params;
    if (info->dest) {
      bool isKill = info->opcode == kTexKill;
      DWORD d = Dest(ops[0], resultMod, shift, isKill);
      DWORD type = RegTypeOf(d);
      if (isKill && type != kTemp && type != kTexture) Fail("texkill needs a temporary or texture register");
      if (info->opcode == kTex || info->opcode == kTexCoord) {
        if (V(V11 | V12 | V13) && type != kTexture) Fail("\"" + parts[0] + "\" writes a texture register");
      }
      if (info->opcode == kSinCos && ((d >> kMaskShift) & 0xC)) Fail("sincos writes .x and .y only");
      params.push_back(d);
    }
    for (int i = 0; i < sources; ++i) {
      DWORD s = Source(ops[size_t(i) + 1]);
      DWORD type = RegTypeOf(s);
      bool samplerSlot = info->opcode == kTex && V(V20) && i == 1;
      // Compares two truths and so catches both mistakes: a value where the sampler belongs, and a
      // sampler used as a value elsewhere.
      if (samplerSlot != (type == kSampler))
        Fail(samplerSlot ? "the last operand of a texture load is a sampler" : "a sampler is not a value");
      if (type == kColorOut) Fail("an output register cannot be read");
      if (info->opcode == kTexCoord && V(V14) && type != kTexture) Fail("texcrd reads a texture register");
      // The test needs all four places equal, so a scalar source without a swizzle, which is the
      // identity, is refused in pixel shaders; the vertex path is more lenient and takes .w.
      if (ScalarSource(info->opcode, i) && !IsReplicate((s >> kSwizzleShift) & 0xFF))
        Fail("\"" + parts[0] + "\" needs a replicate swizzle (.x, .y, .z or .w) on its source");
      if (V(V14) && type == kTexture && info->opcode != kTex && info->opcode != kTexCoord)
        Fail("texture registers are read by texld and texcrd only in version 1.4");
      if (V(V14) && info->opcode == kTex && !phase_ && type == kTemp)
        Fail("a texture load from a temporary register needs the second phase");
      params.push_back(s);
    }
    DWORD token = info->opcode | (info->controls << kControlShift) | (coissue ? kCoIssue : 0);
    // Version 2 tokens carry the number of parameter tokens that follow. "add r0, r1, c2" has a
    // destination and two sources, so the field is 3. In version 1 it stays empty.
    if (V(V20)) token |= DWORD(params.size()) << kLengthShift;
    // The index of the opcode token about to be written. It is at least 1, because the version
    // token is already there, and Statement relies on that when it tests for 0.
    lastInstruction_ = out_.size();
    out_.push_back(token);
    out_.insert(out_.end(), params.begin(), params.end());
  }

  // The vertex counterpart of the second half of Instruction. It differs in having no instruction
  // modifiers, in tracking flow-control blocks, and in adding address tokens after relative
  // sources.
  void VertexInstruction(const OpInfo& info, const std::vector<std::string>& parts,
                         const std::vector<std::string>& ops) {
    const std::string& name = parts[0];
    if (parts.size() > 1) Fail("instruction modifier \"_" + parts[1] + "\" is not allowed in a vertex shader");
    if (info.opcode == kDefI || info.opcode == kDefB) return DefIntOrBool(info.opcode, ops);
    int sources = info.sources;
    if (info.opcode == kSinCos) {
      if (ops.size() != 4) Fail("sincos takes three sources in a vertex shader");
      sources = 3;
    }
    const size_t want = size_t(sources) + (info.dest ? 1 : 0);
    if (ops.size() != want)
      Fail("\"" + name + "\" takes " + std::to_string(want) + " operands, " + std::to_string(ops.size()) + " given");
    // Flow control: the blocks nest and close in order.
    switch (info.opcode) {
      case kRep: case kLoop: case kIf: blocks_.push_back(info.opcode); break;
      case kElse:
        if (blocks_.empty() || blocks_.back() != kIf) Fail("else without if");
        // Replacing the entry rather than adding one keeps a single level per if. A second else
        // then finds kElse on top and fails, while endif accepts either entry.
        blocks_.back() = kElse;
        break;
      case kEndIf: case kEndRep: case kEndLoop: {
        DWORD open = info.opcode == kEndIf ? kIf : info.opcode == kEndRep ? kRep : kLoop;
        if (blocks_.empty() || (blocks_.back() != open && !(open == kIf && blocks_.back() == kElse)))
          Fail("\"" + name + "\" without its opening statement");
        blocks_.pop_back();
        break;
      }
    }
    std::vector<DWORD> params;
    if (info.opcode == kRep || info.opcode == kIf || info.opcode == kLoop) {
      // rep i, if b, loop aL, i: register names only.
      auto reg = [&](const std::string& t, DWORD want) {
        auto [type, index] = VertexRegister(t);
        if (type != want) Fail("\"" + name + "\" cannot take \"" + t + "\"");
        return EncodeReg(type, index) | (kSwizzleIdentity << kSwizzleShift);
      };
      if (info.opcode == kLoop) {
        params.push_back(reg(ops[0], kLoopReg));
        params.push_back(reg(ops[1], kConstInt));
      } else {
        params.push_back(reg(ops[0], info.opcode == kRep ? kConstInt : kConstBool));
      }
    } else {
      if (info.dest) {
        DWORD d = Dest(ops[0], 0, 0);
        DWORD type = RegTypeOf(d);
        bool toAddr = type == kAddr;
        if (info.opcode == kMova && !toAddr) Fail("mova writes the address register");
        // Which instruction may write a0 depends on the version: mov in 1.1, mova in 2.0. Other
        // instructions fail in both, even though Dest accepts the register as writable.
        if (toAddr && !((info.opcode == kMov && V(VS11)) || info.opcode == kMova))
          Fail(V(VS11) ? "the address register is written by mov only" : "the address register is written by mova only");
        if (info.opcode == kSinCos && ((d >> kMaskShift) & 0xC)) Fail("sincos writes .x and .y only");
        params.push_back(d);
      }
      for (int i = 0; i < sources; ++i) {
        DWORD s = VertexSource(ops[size_t(i) + 1]);
        DWORD type = RegTypeOf(s);
        if (type == kConstInt || type == kConstBool || type == kLoopReg || type == kAddr)
          Fail("register \"" + ops[size_t(i) + 1] + "\" is not a value");
        if (ScalarSource(info.opcode, i)) {
          DWORD swz = (s >> kSwizzleShift) & 0xFF;
          // Without a swizzle the scalar instructions read .w.
          if (swz == kSwizzleIdentity) s = (s & ~(0xFFu << kSwizzleShift)) | (0xFFu << kSwizzleShift);
          else if (!IsReplicate(swz)) Fail("\"" + name + "\" needs a replicate swizzle (.x, .y, .z or .w) on its source");
        }
        params.push_back(s);
        // The address token must follow its own source directly. It also counts in the length:
        // "mov r0, c[a0.x + 4]" has 3 parameter tokens in version 2 and 2 in version 1.1.
        if (pendingAddr_) params.push_back(pendingAddr_);
      }
    }
    DWORD token = info.opcode;
    if (V(VS20)) token |= DWORD(params.size()) << kLengthShift;
    out_.push_back(token);
    out_.insert(out_.end(), params.begin(), params.end());
  }

  // Both statements are limited to version 2.0 by the table, so the length field is written
  // without a test. The operand count equals the parameter count: 5 for defi, 2 for defb.
  void DefIntOrBool(DWORD opcode, const std::vector<std::string>& ops) {
    const bool isInt = opcode == kDefI;
    if (ops.size() != (isInt ? 5u : 2u))
      Fail(isInt ? "defi takes an integer register and four integers" : "defb takes a boolean register and true or false");
    auto [type, index] = VertexRegister(ops[0]);
    if (type != (isInt ? kConstInt : kConstBool))
      Fail(isInt ? "defi needs an integer register" : "defb needs a boolean register");
    out_.push_back(opcode | (DWORD(ops.size()) << kLengthShift));
    out_.push_back(EncodeReg(type, index) | (0xFu << kMaskShift));
    if (!isInt) {
      std::string v = Lower(ops[1]);
      if (v != "true" && v != "false") Fail("defb takes true or false");
      out_.push_back(v == "true" ? 1u : 0u);
      return;
    }
    for (int i = 1; i < 5; ++i) {
      char* end = nullptr;
      long n = std::strtol(ops[size_t(i)].c_str(), &end, 10);
      if (ops[size_t(i)].empty() || *end) Fail("bad integer \"" + ops[size_t(i)] + "\"");
      out_.push_back(DWORD(int32_t(n)));
    }
  }

  // Serves both shader kinds, since Register passes vertex names on. The length is 5 in version 2:
  // the register and four values.
  void Def(const std::vector<std::string>& ops) {
    if (ops.size() != 5) Fail("def takes a constant register and four numbers");
    auto [type, index] = Register(ops[0]);
    if (type != kConst) Fail("def needs a constant register");
    out_.push_back(kDef | (V(V20 | VS20) ? 5u << kLengthShift : 0));
    out_.push_back(EncodeReg(type, index) | (0xFu << kMaskShift));
    for (int i = 1; i < 5; ++i) {
      float f = Number(ops[size_t(i)]);
      DWORD bits;
      // The token holds the bit pattern of the float, not its converted value: 1.0 becomes
      // 0x3F800000. memcpy does this without breaking the aliasing rules.
      std::memcpy(&bits, &f, sizeof bits);
      out_.push_back(bits);
    }
  }

  // "dcl_texcoord1 v3": the usage name and its index.
  void VertexDcl(const std::vector<std::string>& parts, const std::vector<std::string>& ops) {
    if (ops.size() != 1 || parts.size() != 2) Fail("dcl takes a usage and one input register (dcl_position v0)");
    DWORD dest = Dest(ops[0], 0, 0, true);
    if (RegTypeOf(dest) != kInput) Fail("a vertex shader declares its input registers only");
    std::string kind = parts[1];
    // "texcoord1" splits into usage "texcoord" and index 1. A name without digits, such as
    // "position", has index 0, and substr up to npos then returns it whole.
    size_t digits = kind.find_first_of("0123456789");
    int usageIndex = digits == std::string::npos ? 0 : std::atoi(kind.c_str() + digits);
    std::string usage = kind.substr(0, digits);
    static const std::pair<const char*, DWORD> kUsages[] = {
        {"position", kUsagePosition}, {"blendweight", kUsageBlendWeight}, {"blendindices", kUsageBlendIndices},
        {"normal", kUsageNormal},     {"psize", kUsagePSize},             {"texcoord", kUsageTexCoord},
        {"tangent", kUsageTangent},   {"binormal", kUsageBinormal},       {"color", kUsageColor},
        {"fog", kUsageFog},           {"depth", kUsageDepth}};
    DWORD code = ~0u;
    for (const auto& [n, u] : kUsages)
      if (usage == n) code = u;
    if (code == ~0u || usageIndex > 15) Fail("unknown usage \"dcl_" + kind + "\"");
    out_.push_back(kDcl | (V(VS20) ? 2u << kLengthShift : 0));
    out_.push_back(kParamBit | code | (DWORD(usageIndex) << 16));
    out_.push_back(dest);
  }

  // For pixel shaders the meaning comes from the register type. Samplers need a texture type
  // suffix; t and v registers take none, as their usage and index follow from the register, so t3
  // is declared as texture coordinate 3 and v1 as color 1.
  void Dcl(const std::vector<std::string>& parts, const std::vector<std::string>& ops) {
    if (vertex_) return VertexDcl(parts, ops);
    if (ops.size() != 1) Fail("dcl takes one register");
    DWORD dest = Dest(ops[0], 0, 0, true);
    DWORD type = RegTypeOf(dest), index = RegIndexOf(dest);
    DWORD decl = kParamBit;
    std::string kind = parts.size() > 1 ? parts[1] : "";
    if (parts.size() > 2) Fail("bad declaration \"dcl_" + kind + "_" + parts[2] + "\"");
    if (type == kSampler) {
      if (kind == "2d") decl |= kTex2D << kTextureTypeShift;
      else if (kind == "cube") decl |= kTexCube << kTextureTypeShift;
      else if (kind == "volume") decl |= kTexVolume << kTextureTypeShift;
      else Fail("a sampler declaration needs _2d, _cube or _volume");
    } else if (type == kTexture || type == kInput) {
      if (!kind.empty()) Fail("bad declaration \"dcl_" + kind + "\"");
      decl |= (type == kTexture ? kUsageTexCoord : kUsageColor) | (index << 16);
    } else {
      Fail("only t, v and s registers are declared");
    }
    out_.push_back(kDcl | (2u << kLengthShift));
    out_.push_back(decl);
    out_.push_back(dest);
  }

  std::string source_;
  std::vector<DWORD>& out_;
  int line_ = 0;
  bool version_ = false;
  int major_ = 0, minor_ = 0;
  unsigned versionBit_ = 0;
  RegLimits limits_{};
  bool phase_ = false;
  // Index of the opcode token of the latest pixel shader instruction, or 0 when there is none.
  // def, dcl and phase do not set it.
  size_t lastInstruction_ = 0;
  bool vertex_ = false;
  DWORD pendingAddr_ = 0;       // the address token of the last relative source (version 2)
  std::vector<DWORD> blocks_;   // open flow-control blocks
};

// Shared ending of the D3DX calls. Either output pointer may be null when the caller does not want
// it. Both outputs are cleared first, so after a failure code is null, and after success errors is
// null.
HRESULT Finish(bool ok, const std::vector<DWORD>& tokens, const std::string& error, ID3DXBuffer** code,
               ID3DXBuffer** errors) {
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  if (!ok) {
    if (errors) {
      // The added byte is the terminating zero, so the buffer can be read as a C string and its
      // size counts that zero.
      D3DXCreateBuffer(DWORD(error.size() + 1), errors);
      std::memcpy((*errors)->GetBufferPointer(), error.c_str(), error.size() + 1);
    }
    return D3DXERR_INVALIDDATA;
  }
  if (code) {
    D3DXCreateBuffer(DWORD(tokens.size() * sizeof(DWORD)), code);
    std::memcpy((*code)->GetBufferPointer(), tokens.data(), tokens.size() * sizeof(DWORD));
  }
  return D3D_OK;
}

}  // namespace

namespace platform {
// Tokens are replaced, not appended to. On failure the vector is emptied again, so a half-built
// shader does not reach the caller. source is used as the prefix of error messages.
bool AssembleShaderText(const std::string& text, const std::string& source, std::vector<DWORD>& tokens,
                        std::string& error) {
  tokens.clear();
  Assembler a(source, tokens);
  bool ok = a.Run(text, error);
  if (!ok) tokens.clear();
  return ok;
}
}  // namespace platform

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new MemoryBuffer(size);
  return D3D_OK;
}

// The text is taken by its length and need not end in a zero. Macro definitions and an include
// handler are refused rather than ignored, because Statement accepts no preprocessor directives.
// The flags are not used.
HRESULT D3DXAssembleShader(const char* text, UINT length, const void* defines, void* include, DWORD,
                           ID3DXBuffer** code, ID3DXBuffer** errors) {
  if (!text || defines || include) return Finish(false, {}, "memory: error: bad arguments", code, errors);
  std::vector<DWORD> tokens;
  std::string error;
  bool ok = platform::AssembleShaderText(std::string(text, length), "memory", tokens, error);
  return Finish(ok, tokens, error, code, errors);
}

HRESULT D3DXAssembleShaderFromFileA(const char* file, const void* defines, void* include, DWORD,
                                    ID3DXBuffer** code, ID3DXBuffer** errors) {
  // The name is made before the arguments are checked because the error text needs it; a null
  // pointer must be caught here, as a string cannot be built from one.
  std::string name = file ? file : "";
  if (!file || defines || include) return Finish(false, {}, name + ": error: bad arguments", code, errors);
  // Binary mode leaves the carriage returns of Windows line ends in the text. They do no harm,
  // since Trim counts them as blanks.
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    // Called for the error text and the clearing of the outputs. Its result is dropped so that a
    // file that cannot be opened returns a code of its own, different from that of a faulty
    // shader.
    Finish(false, {}, name + ": error: cannot open the file", code, errors);
    return D3DERR_NOTFOUND;
  }
  std::stringstream ss;
  // An empty file leaves the text empty, and the assembler then reports the missing version
  // statement.
  ss << in.rdbuf();
  std::vector<DWORD> tokens;
  std::string error;
  bool ok = platform::AssembleShaderText(ss.str(), name, tokens, error);
  return Finish(ok, tokens, error, code, errors);
}
