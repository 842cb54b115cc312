#include "platform/host.h"

#include <ctime>

namespace vesko {

std::int64_t Host::calendar_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace vesko
