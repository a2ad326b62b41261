// The post-process effect file's text format, read apart from the device so
// that it can be checked (and fuzzed) on its own: parameters with their
// sizes and registers, techniques with their GLSL statements.
#include <cctype>
#include <sstream>
#include <string>

#include "platform/ShaderGLSL.h"
#include "platform/d3dx9effect.h"

namespace platform {

namespace {

// Components of a float type name; 0 for "texture", -1 for anything else.
int ComponentsOf(const std::string& type) {
  if (type == "float") return 1;
  if (type == "float2") return 2;
  if (type == "float3") return 3;
  if (type == "float4") return 4;
  // Zero doubles as the texture mark that the parser and the GLSL writer test for.
  if (type == "texture") return 0;
  return -1;
}

// Names end up in #define lines, so they must have the form of an identifier.
bool IsName(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool ReadUInt(const std::string& s, UINT& out) {
  // Nine digits at most, so the largest value, 999999999, fits in 32 bits and stoul cannot throw.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  out = UINT(std::stoul(s));
  return true;
}

}  // namespace

// Reads line by line in two states: inside a technique, lines are gathered as its body; outside,
// each is a declaration. On failure, out keeps what was read before the bad line.
bool ParseEffectText(const std::string& text, EffectText& out, std::string& error) {
  out = {};
  std::istringstream in(text);
  std::string line;
  int number = 0, nextRegister = 0;
  // Points into out.techniques, which grows only while this is null, so no push_back can leave it
  // dangling.
  EffectTechnique* open = nullptr;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (open) {
      // Only the first word counts, so a body line starting with the separate word "end" closes
      // the technique.
      if (word == "end") {
        open = nullptr;
        continue;
      }
      open->body += line + "\n";
      continue;
    }
    if (word.empty() || word.rfind("//", 0) == 0) continue;
    if (word == "technique") {
      std::string name, rest;
      words >> name >> rest;
      if (!IsName(name) || !rest.empty()) return fail("technique needs one name");
      for (const auto& t : out.techniques)
        if (t.name == name) return fail("technique " + name + " given twice");
      out.techniques.push_back({name, ""});
      open = &out.techniques.back();
      continue;
    }
    if (word != "parameter") return fail("unknown word " + word);
    std::string type, name, bytesText, samplerWord, samplerText, rest;
    // Words missing from the line leave their strings empty, which the checks below rely on.
    words >> type >> name >> bytesText >> samplerWord >> samplerText >> rest;
    EffectParameter p;
    p.name = name;
    p.components = ComponentsOf(type);
    if (p.components < 0) return fail("unknown type " + type);
    if (!IsName(name)) return fail("bad parameter name");
    for (const auto& q : out.parameters)
      if (q.name == name) return fail("parameter " + name + " given twice");
    if (!ReadUInt(bytesText, p.bytes) || p.bytes == 0) return fail("parameter " + name + " needs its size in bytes");
    if (p.components == 0) {
      UINT sampler = 0;
      if (p.bytes != 4 || samplerWord != "sampler" || !ReadUInt(samplerText, sampler) ||
          sampler >= UINT(kPixelShaderStages) || !rest.empty())
        return fail("texture " + name + " needs 4 bytes and a sampler 0 to 7");
      p.sampler = int(sampler);
      p.elements = 1;
    } else {
      // A float3 of 36 bytes has 12-byte elements, hence 3 elements and 3 registers: each element
      // takes a whole register.
      const UINT element = UINT(4 * p.components);
      if (!samplerWord.empty()) return fail("unexpected text after parameter " + name);
      if (p.bytes % element) return fail("size of " + name + " is not a multiple of its type");
      p.elements = p.bytes / element;
      p.firstRegister = nextRegister;
      // The limit is tested after every parameter, so this sum stays far below the int range.
      nextRegister += int(p.elements);
      if (nextRegister > kPixelShaderConstants) return fail("parameters need more than 32 constants");
    }
    out.parameters.push_back(p);
  }
  if (open) return fail("technique " + open->name + " has no end");
  return true;
}

// Puts macros ahead of the body so that its statements can use parameter names and sampleN
// directly.
std::string EffectTechniqueGLSL(const EffectText& effect, const EffectTechnique& technique) {
  // Indexed by component count; four components need no swizzle, and textures are skipped before
  // the look-up.
  static const char* const kSwizzle[] = {"", ".x", ".xy", ".xyz", ""};
  std::string s;
  for (int i = 0; i < kPixelShaderStages; ++i) {
    const std::string n = std::to_string(i);
    s += "#define sample" + n + "(uv) psSample" + n + "(vec4((uv), 0.0, 1.0))\n";
  }
  for (const EffectParameter& p : effect.parameters) {
    if (p.components == 0) continue;
    const std::string r = std::to_string(p.firstRegister), swizzle = kSwizzle[p.components];
    // One element becomes a plain name, several a macro with an index: a float2 of 16 bytes at
    // register 5 gives name(i) as uPSConst[5 + (i)].xy.
    if (p.elements == 1)
      s += "#define " + p.name + " uPSConst[" + r + "]" + swizzle + "\n";
    else
      s += "#define " + p.name + "(i) uPSConst[" + r + " + (i)]" + swizzle + "\n";
  }
  return s + technique.body;
}

}  // namespace platform
