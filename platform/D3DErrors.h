// Names and descriptions of Direct3D result codes.
#pragma once
#include <cstdint>
#include <string>

namespace platform {
// False when the code is not known.
bool D3DResultText(int32_t hr, std::string& name, std::string& description);
}
