/*
 * Turns a sound HRESULT into its symbolic name and an English sentence. The pairs sit in a
 * constant table, and the one function visible outside the unnamed namespace walks it from the top
 * until a code matches. A code that is not in the table is reported through the return value, so
 * the caller decides what to show for it. Nothing here changes at run time, so calls need no
 * set-up and no order.
 */
#include <iterator>

#include "platform/dsound.h"

namespace platform {

namespace {
// Both pointers refer to string literals, which live as long as the program, so an entry owns
// nothing and the table can be constexpr.
struct ResultEntry {
  HRESULT hr;
  const char* name;
  const char* description;
};

// DS_OK and DS_NO_VIRTUALIZATION are success codes, so finding a row does not mean that the call
// failed. A new code needs only a new row, as the loop takes its bounds from the array.
constexpr ResultEntry kSoundResults[] = {
    {DS_OK, "DS_OK", "The call succeeded."},
    {DS_NO_VIRTUALIZATION, "DS_NO_VIRTUALIZATION",
     "The buffer was created, but another 3D algorithm was substituted."},
    {DSERR_ALLOCATED, "DSERR_ALLOCATED", "The call failed because resources were already in use."},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL",
     "The control (volume, pan, 3D and so on) was not requested when the buffer was created."},
    {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM", "An invalid parameter was passed to the returning function."},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL", "This call is not valid for the current state of this object."},
    {DSERR_GENERIC, "DSERR_GENERIC", "An undetermined error occurred inside the sound subsystem."},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED",
     "The caller does not have the priority level required for this call."},
    {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY", "Not enough free memory is available to complete the operation."},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT", "The specified wave format is not supported."},
    {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED", "The function called is not supported at this time."},
    {DSERR_NODRIVER, "DSERR_NODRIVER", "No sound output device is available for use."},
    {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED", "This object is already initialized."},
    {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION", "This object does not support aggregation."},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", "The buffer memory has been lost and must be restored."},
    {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO",
     "Another application has a higher priority level, preventing this call from succeeding."},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED", "The object has not been initialized."},
    {DSERR_NOINTERFACE, "DSERR_NOINTERFACE", "The requested interface is not supported by this object."},
    {DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED", "Access is denied."},
    {DSERR_BUFFERTOOSMALL, "DSERR_BUFFERTOOSMALL", "The buffer is too small for the requested effects."},
    {DSERR_DS8_REQUIRED, "DSERR_DS8_REQUIRED", "This function requires the version 8 sound interfaces."},
    {DSERR_SENDLOOP, "DSERR_SENDLOOP", "A circular loop of send effects was detected."},
    {DSERR_BADSENDBUFFERGUID, "DSERR_BADSENDBUFFERGUID",
     "The identifier of the send buffer is not that of a mix-in buffer."},
    {DSERR_FXUNAVAILABLE, "DSERR_FXUNAVAILABLE", "The requested effects could not be found on this system."},
    {DSERR_OBJECTNOTFOUND, "DSERR_OBJECTNOTFOUND", "The requested object was not found."},
};
}  // namespace

bool DSResultText(HRESULT hr, std::string& name, std::string& description) {
  for (const ResultEntry& e : kSoundResults) {
    // The whole 32-bit value must match; severity or facility alone selects nothing.
    if (e.hr == hr) {
      name = e.name;
      description = e.description;
      return true;
    }
  }
  // Without a match both strings keep what the caller had in them.
  return false;
}

}  // namespace platform
