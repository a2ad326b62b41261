// Names and descriptions of the Direct3D-shaped result codes of the platform layer.
#pragma once
#include <cstdint>
#include <string>

namespace platform {
// Fills the name and description of a known result code; false when the code is not known.
bool D3DResultText(int32_t hr, std::string& name, std::string& description);
}
