// Effect files of the D3DX helper library, in a small text format of our
// own: float parameters with their byte sizes, texture parameters bound to a
// sampler, and techniques of one pass whose fragment body is GLSL. Effects
// run on the OpenGL back end only.
//
// The format, one item a line ("//" starts a comment line):
//   parameter <type> <name> <bytes> [sampler <n>]
//     type: float, float2, float3, float4 (bytes a multiple of the type's
//     size: an array of that many elements) or texture (bytes 4, bound to
//     sampler n while the effect runs).
//   technique <name>
//     GLSL statements that leave the colour in `current`; they read vTex0,
//     sample texture stage n with sample<n>(vec2 uv) and read each float
//     parameter by its name (an array element as name(i)).
//   end
#pragma once
#include <string>
#include <vector>

#include "platform/ShaderAsm.h"

// Parameters and techniques are named by handles; a name serves as its own handle.
using D3DXHANDLE = const char*;

enum D3DXPARAMETER_CLASS : uint32_t { D3DXPC_SCALAR = 0, D3DXPC_VECTOR = 1, D3DXPC_OBJECT = 5 };
enum D3DXPARAMETER_TYPE : uint32_t { D3DXPT_FLOAT = 3, D3DXPT_TEXTURE = 5 };

struct D3DXPARAMETER_DESC {
  const char* Name;
  const char* Semantic;
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows;
  UINT Columns;
  UINT Elements;  // 0 for a parameter that is not an array
  UINT Annotations;
  UINT StructMembers;
  DWORD Flags;
  UINT Bytes;
};

// Flags of D3DXCreateEffect and of ID3DXEffect::Begin.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 1, D3DXFX_DONOTSAVESHADERSTATE = 2, D3DXFX_DONOTSAVESAMPLERSTATE = 4;
constexpr DWORD D3DXFX_NOT_CLONEABLE = 1u << 11;

class ID3DXEffect : public IDirect3DUnknown9 {
 public:
  // Null when there is no such parameter (parent must be null).
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
  virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
  // Writes at most the parameter's size; texture parameters refuse values.
  virtual HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) = 0;
  virtual HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  // One pass per technique. No device state is saved, whatever the flags.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  // Sets the technique's pixel shader, the texture parameters on their
  // samplers and the float parameters as pixel-shader constants.
  virtual HRESULT BeginPass(UINT pass) = 0;
  // Sends parameters changed inside the pass.
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;
};

// Reads and prepares the effect file. A missing file gives D3DERR_NOTFOUND,
// a damaged one D3DXERR_INVALIDDATA (the reason in errors, when given), a
// device other than the OpenGL back end D3DERR_NOTAVAILABLE. Defines,
// include handlers and pools are not supported: all must be null.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* file, const void* defines, void* include,
                                  DWORD flags, void* pool, ID3DXEffect** effect, ID3DXBuffer** errors);

namespace platform {

struct EffectParameter {
  std::string name;
  int components = 0;  // 1 to 4; 0 for a texture
  UINT elements = 0;   // array elements (1 for a single value)
  UINT bytes = 0;
  int firstRegister = 0;  // pixel-shader constant of element 0
  int sampler = -1;       // texture parameters
};

struct EffectTechnique {
  std::string name;
  std::string body;  // GLSL statements as written
};

struct EffectText {
  std::vector<EffectParameter> parameters;
  std::vector<EffectTechnique> techniques;
};

// Parses the format above; false with the line and reason of the first fault.
bool ParseEffectText(const std::string& text, EffectText& out, std::string& error);
// The GLSL body of a technique: the parameters' and samplers' names, then its statements.
std::string EffectTechniqueGLSL(const EffectText& effect, const EffectTechnique& technique);

}  // namespace platform
