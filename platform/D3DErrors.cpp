/*
 * Translates a numeric result code into its symbolic name and a sentence for people to read. The
 * texts sit in a constant table that a linear search compares with the code, and a hit is copied
 * into the caller's strings. Nothing here changes after compilation, so lookups share no mutable
 * state. A code without an entry is reported by the return value alone.
 */
#include "platform/D3DErrors.h"

#include "platform/d3d9types.h"

namespace platform {
namespace {

// One row of the table. The pointers refer to string literals, which last for the whole run, so a
// row owns nothing and needs no cleanup.
struct ResultText {
  // Signed, as the lookup's argument is. A failure code written as a plain hexadecimal literal is
  // unsigned and too large for the signed type, so a row needs a cast for it: brace initialisation
  // rejects the narrowing.
  HRESULT code;
  const char* name;
  const char* description;
};

// The search takes the first row whose code matches, so a second row with an equal code would
// never be reached. Success codes stand here beside the errors: zero yields "S_OK", whichever of
// its names the caller used.
constexpr ResultText kResults[] = {
    {D3D_OK, "S_OK", "The call completed successfully."},
    {S_FALSE, "S_FALSE", "The call completed with a result of false."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_NOTIMPL, "E_NOTIMPL", "The function is not implemented."},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface is supported."},
    {E_POINTER, "E_POINTER", "An invalid pointer was passed."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory to complete the call."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed."},
    {D3DOK_NOAUTOGEN, "D3DOK_NOAUTOGEN",
     "The format is supported, but mipmaps cannot be generated automatically for it."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Not enough display memory to complete the call."},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING",
     "The previous drawing with this surface has not finished yet."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT",
     "The pixel format of the texture surface is not valid."},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION",
     "The device does not support a colour operation that was set."},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG",
     "The device does not support a colour argument that was set."},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION",
     "The device does not support an alpha operation that was set."},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG",
     "The device does not support an alpha argument that was set."},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS",
     "The application asks for more texture-filtering operations than the device supports."},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER",
     "The current texture filters cannot be used together."},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE",
     "The device does not support the texture factor value."},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE",
     "The current render states cannot be used together."},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER",
     "The device does not support the texture filter that was set."},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE",
     "The current textures cannot be used together."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR", "An internal error of the display driver."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "There is more data than the buffer given can hold."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device has been lost and cannot be restored yet."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "The device has been lost and can be reset now."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "The device does not support the queried technique."},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL",
     "The method call is invalid. For example, a parameter may have an invalid value."},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL", "The display driver refused the call."},
    {D3DXERR_CANNOTMODIFYINDEXBUFFER, "D3DXERR_CANNOTMODIFYINDEXBUFFER", "The index buffer cannot be modified."},
    {D3DXERR_INVALIDMESH, "D3DXERR_INVALIDMESH", "The mesh is invalid."},
    {D3DXERR_CANNOTATTRSORT, "D3DXERR_CANNOTATTRSORT", "Attribute sort is not supported as an optimisation."},
    {D3DXERR_SKINNINGNOTSUPPORTED, "D3DXERR_SKINNINGNOTSUPPORTED", "Skinning is not supported."},
    {D3DXERR_TOOMANYINFLUENCES, "D3DXERR_TOOMANYINFLUENCES", "Too many influences are specified."},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA", "The data is invalid."},
    {D3DXERR_LOADEDMESHASNODATA, "D3DXERR_LOADEDMESHASNODATA", "The mesh has no data."},
    {D3DXERR_DUPLICATENAMEDFRAGMENT, "D3DXERR_DUPLICATENAMEDFRAGMENT", "A fragment with that name already exists."},
    {static_cast<HRESULT>(0x88760B5Cu), "D3DXERR_CANNOTREMOVELASTITEM", "The last item cannot be removed."},
};

}  // namespace

// True means only that the code has a row, not that the call behind it failed: S_FALSE gives true
// as well. On false both strings keep what they held before, so a caller must test the result
// before using them.
bool D3DResultText(int32_t hr, std::string& name, std::string& description) {
  for (const auto& r : kResults) {
    if (r.code == hr) {
      // Assignment copies the text and replaces the old contents, so the caller may change or keep
      // the strings freely.
      name = r.name;
      description = r.description;
      return true;
    }
  }
  // Codes outside the table get the reporter's fallback text.
  return false;
}

}  // namespace platform
