// libFuzzer target of the post-process effect file reader: any text is read
// whole or refused with a reason, and what is read keeps the promises the
// effect relies on (names, sizes, registers and samplers within the device's
// limits); every technique's GLSL can be made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ShaderGLSL.h"
#include "platform/d3dx9effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::EffectText effect;
  std::string error;
  if (!platform::ParseEffectText(text, effect, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  int nextRegister = 0;
  for (const platform::EffectParameter& p : effect.parameters) {
    if (p.name.empty() || p.components < 0 || p.components > 4 || p.elements == 0) std::abort();
    if (p.components == 0) {
      if (p.bytes != 4 || p.sampler < 0 || p.sampler >= platform::kPixelShaderStages) std::abort();
      continue;
    }
    if (p.bytes != p.elements * 4u * unsigned(p.components)) std::abort();
    if (p.firstRegister != nextRegister) std::abort();
    nextRegister += int(p.elements);
    if (nextRegister > platform::kPixelShaderConstants) std::abort();
  }
  for (const platform::EffectTechnique& t : effect.techniques) {
    if (t.name.empty()) std::abort();
    const std::string glsl = platform::EffectTechniqueGLSL(effect, t);
    if (glsl.size() < t.body.size()) std::abort();
  }
  return 0;
}
