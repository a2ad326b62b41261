// Names and descriptions of the device layer's result codes, in place of
// the error-text library.
#pragma once
#include <cstdint>
#include <string>

namespace platform {
// Fills the code's name ("D3DERR_INVALIDCALL") and a one-line description.
// An unknown code is named by its hexadecimal number. Always true: the table
// is part of the program, so it is never missing.
bool D3DResultText(int32_t hr, std::string& name, std::string& description);
}
