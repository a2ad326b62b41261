#include "platform/D3DErrors.h"

namespace platform {

namespace {
struct ResultText {
  uint32_t code;
  const char* name;
  const char* description;
};

// Result codes our device, texture and effect layers hand back, with the values
// files and scripts know them by.
constexpr ResultText kResults[] = {
    {0x00000000u, "S_OK", "The call succeeded."},
    {0x00000001u, "S_FALSE", "The call succeeded with nothing to do."},
    {0x0876086Fu, "D3DOK_NOAUTOGEN", "The format is supported, but mipmaps of it are not generated automatically."},
    {0x80004001u, "E_NOTIMPL", "The operation is not implemented."},
    {0x80004002u, "E_NOINTERFACE", "The object does not support the requested interface."},
    {0x80004005u, "E_FAIL", "An unspecified failure occurred."},
    {0x8007000Eu, "E_OUTOFMEMORY", "Not enough memory to complete the call."},
    {0x80070057u, "E_INVALIDARG", "An argument is not valid."},
    {0x88760818u, "D3DERR_WRONGTEXTUREFORMAT", "The pixel format of the texture is not supported by this operation."},
    {0x88760819u, "D3DERR_UNSUPPORTEDCOLOROPERATION", "The colour blending operation is not supported."},
    {0x8876081Au, "D3DERR_UNSUPPORTEDCOLORARG", "The colour argument of the texture stage is not supported."},
    {0x8876081Bu, "D3DERR_UNSUPPORTEDALPHAOPERATION", "The alpha blending operation is not supported."},
    {0x8876081Cu, "D3DERR_UNSUPPORTEDALPHAARG", "The alpha argument of the texture stage is not supported."},
    {0x8876081Du, "D3DERR_TOOMANYOPERATIONS", "The texture stages ask for more operations than the device can run in one pass."},
    {0x8876081Eu, "D3DERR_CONFLICTINGTEXTUREFILTER", "The current texture filters cannot be used together."},
    {0x8876081Fu, "D3DERR_UNSUPPORTEDFACTORVALUE", "The texture factor value is not supported."},
    {0x88760821u, "D3DERR_CONFLICTINGRENDERSTATE", "The current render states cannot be used together."},
    {0x88760822u, "D3DERR_UNSUPPORTEDTEXTUREFILTER", "The texture filter is not supported."},
    {0x88760826u, "D3DERR_CONFLICTINGTEXTUREPALETTE", "The current textures cannot be used together."},
    {0x88760827u, "D3DERR_DRIVERINTERNALERROR", "The graphics driver reported an internal error."},
    {0x88760866u, "D3DERR_NOTFOUND", "The requested item was not found."},
    {0x88760867u, "D3DERR_MOREDATA", "There is more data than the given buffer can hold."},
    {0x88760868u, "D3DERR_DEVICELOST", "The device is lost and cannot be used until it is reset."},
    {0x88760869u, "D3DERR_DEVICENOTRESET", "The device was lost and can be reset now."},
    {0x8876086Au, "D3DERR_NOTAVAILABLE", "The queried technique or format is not available."},
    {0x8876086Bu, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {0x8876086Cu, "D3DERR_INVALIDCALL", "The call is not valid, for example because an argument is not valid."},
    {0x8876086Du, "D3DERR_DRIVERINVALIDCALL", "The driver rejected the call."},
    {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY", "Not enough video memory to complete the call."},
    {0x8876021Cu, "D3DERR_WASSTILLDRAWING", "The resource is still in use by a drawing operation."},
    {0x88760B54u, "D3DXERR_CANNOTMODIFYINDEXBUFFER", "The index buffer cannot be modified."},
    {0x88760B55u, "D3DXERR_INVALIDMESH", "The mesh is not valid."},
    {0x88760B56u, "D3DXERR_CANNOTATTRSORT", "Sorting by attribute is not supported for this mesh."},
    {0x88760B57u, "D3DXERR_SKINNINGNOTSUPPORTED", "Skinning is not supported."},
    {0x88760B58u, "D3DXERR_TOOMANYINFLUENCES", "Too many influences were given."},
    {0x88760B59u, "D3DXERR_INVALIDDATA", "The data is not valid."},
    {0x88760B5Au, "D3DXERR_LOADEDMESHASNODATA", "The loaded mesh has no data."},
    {0x88760B5Bu, "D3DXERR_DUPLICATENAMEDFRAGMENT", "A fragment of that name already exists."},
    {0x88760B5Cu, "D3DXERR_CANNOTREMOVELASTITEM", "The last item cannot be removed."},
};
}  // namespace

bool D3DResultText(int32_t hr, std::string& name, std::string& description) {
  for (const auto& r : kResults) {
    if (r.code == static_cast<uint32_t>(hr)) {
      name = r.name;
      description = r.description;
      return true;
    }
  }
  return false;
}

}  // namespace platform
