// Names and descriptions of the device layer's result codes, in place of
// the error-text library.
#pragma once
#include <cstdint>
#include <string>

namespace platform {
// Fills the code's name ("D3DERR_INVALIDCALL") and a one-line description;
// false for a code the table does not know.
bool D3DResultText(int32_t hr, std::string& name, std::string& description);
}
