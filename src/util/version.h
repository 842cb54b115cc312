#pragma once
// The program's version, as every program and the voyage files name it: the
// project version the build was configured with.

#include <string_view>

namespace vesko {

inline constexpr std::string_view VESKO_VERSION = VESKO_PROJECT_VERSION;

}  // namespace vesko
