#pragma once
#include <string>

namespace platform {
void SetLastError(std::string text);
}
