#include "platform/D3DErrors.h"

namespace platform {

bool D3DResultText(int32_t, std::string&, std::string&) {
  // The table of result codes arrives with the device layer.
  return false;
}

}  // namespace platform
