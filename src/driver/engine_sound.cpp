#include "driver/driver.h"

namespace vesko {

void timer_tick(EngineSound& sound, Host& host) {
  // Only the speaker and the two words the main loop writes: this runs on
  // the tick, whenever it falls.
  if (sound.sounds.load(std::memory_order_relaxed) == 0) {
    // The main loop silences the speaker when it clears sounds; a tick that
    // read sounds just before may still have set a tone after that, so the
    // first silent tick makes sure. Where the main loop came first this
    // changes nothing.
    if (sound.playing) host.nosound();
    sound.playing = false;
    return;
  }
  sound.playing = true;
  sound.freq = sound.freq + 1;
  if (sound.freq > 1) sound.freq = 0;
  int rrpm = sound.rrpm.load(std::memory_order_relaxed);
  host.sound(4 * (rrpm / 100 + sound.freq + 1));
}

TickGuard::TickGuard(EngineSound& sound, Host& host) : host_(host) {
  host.start_tick([&sound, &host] { timer_tick(sound, host); });
}

TickGuard::~TickGuard() {
  // The tick stops first, so that no late tick sounds the speaker again.
  host_.stop_tick();
  host_.nosound();
}

}  // namespace vesko
