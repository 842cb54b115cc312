#pragma once
// Key codes as the program sees them: the character code of the key stroke
// taken as a signed 8-bit value, so codes 128 .. 255 arrive as -128 .. -1,
// and keys without a character code arrive as 0, exactly like no key.

#include "platform/host.h"

namespace vesko {

inline int key_code(int character) { return static_cast<signed char>(static_cast<unsigned char>(character)); }

// A waiting key stroke's code, or 0 at once when none waits.
inline int get(Host& host) { return host.key_waiting() ? key_code(host.read_key()) : 0; }
// Waits for a key stroke and gives its code.
inline int getk(Host& host) { return key_code(host.read_key()); }

}  // namespace vesko
