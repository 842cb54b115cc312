#pragma once
// Key codes as the program sees them: the character code of the key stroke
// taken as a signed 8-bit value, so codes 128 .. 255 arrive as -128 .. -1,
// and keys without a character code arrive as 0, exactly like no key.
//
// A host gives a key stroke as the PC's keyboard service gave its key word,
// cut down to what the program answers: the character code 0 .. 255, or,
// for F1 (the help key), key_f1, its scan code in the high byte and 0 as
// its character. Every other key without a character gives 0.

#include "pc/host.h"

namespace vesko {

constexpr int key_f1 = 0x3B00;

inline int key_code(int stroke) { return static_cast<signed char>(static_cast<unsigned char>(stroke)); }

// A waiting key stroke as the host gives it, or 0 at once when none waits.
inline int get_stroke(Host& host) { return host.key_waiting() ? host.read_key() : 0; }

// A waiting key stroke's code, or 0 at once when none waits.
inline int get(Host& host) { return key_code(get_stroke(host)); }
// Waits for a key stroke and gives its code.
inline int getk(Host& host) { return key_code(host.read_key()); }

}  // namespace vesko
