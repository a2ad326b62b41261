// Shader assembly: pixel shader text of versions 1.1 to 1.4 and 2.0, and
// vertex shader text of versions 1.1 and 2.0, turned into the token stream
// that CreatePixelShader and CreateVertexShader take.
#pragma once
#include <string>
#include <vector>

#include "platform/d3d9.h"

// A block of memory handed out by the helper library (assembled code, error text).
class ID3DXBuffer : public IDirect3DUnknown9 {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

// Assembles shader text. On success code receives the tokens; on failure
// errors (when given) receives the messages, zero-terminated, and the result
// is D3DXERR_INVALIDDATA. Defines and include handlers are not supported:
// both must be null. Flags are ignored.
HRESULT D3DXAssembleShader(const char* text, UINT length, const void* defines, void* include, DWORD flags,
                           ID3DXBuffer** code, ID3DXBuffer** errors);
// The same for a file; a file that cannot be read gives D3DERR_NOTFOUND with
// a message in errors.
HRESULT D3DXAssembleShaderFromFileA(const char* file, const void* defines, void* include, DWORD flags,
                                    ID3DXBuffer** code, ID3DXBuffer** errors);

namespace platform {
// The assembler behind both entry points; source names the text in messages.
bool AssembleShaderText(const std::string& text, const std::string& source, std::vector<DWORD>& tokens,
                        std::string& error);
}  // namespace platform
