/*
 * Puts scripted keys before the inner host's own, and copies shown pages and speaker changes to
 * files. At each request for a key the inner host is polled first, then the script may answer;
 * once it has run out, the end rule decides between real keys and ending the run.
 */
#include "hosts/decorators.h"

#include <cmath>

namespace vesko {

bool ScriptedHost::drop_typed_while_replaying(bool typed) {
  if (end_ != End::replay) return false;
  if (!script_.used_up()) {
    bool escape = false;
    // Empties the whole queue, so that an Escape behind other keys still counts. The read stands
    // left of the ||, or it would be skipped once an Escape was found and the queue would not
    // empty.
    for (; typed; typed = inner().key_waiting()) escape = inner().read_key() == 27 || escape;
    if (escape) throw ShutdownRequest();
    return true;
  }
  if (!told_over_) {
    told_over_ = true;
    if (over_) over_();
  }
  return false;
}

bool ScriptedHost::key_waiting() {
  bool typed = inner().key_waiting();
  if (drop_typed_while_replaying(typed)) typed = false;
  if (const auto scripted = script_.typed_test([this](const std::string& f) { inner().shot(f); }))
    return *scripted;
  if (end_ == End::stop) throw ShutdownRequest();
  return typed;
}

int ScriptedHost::read_key() {
  const bool typed = inner().key_waiting();
  drop_typed_while_replaying(typed);
  if (!script_.used_up()) {
    const int code = script_.read([this](const std::string& f) { inner().shot(f); });
    if (code >= 0) return code;
  }
  if (end_ == End::stop) throw ShutdownRequest();
  return inner().read_key();
}

void RecordersHost::show_page(int page) {
  inner().show_page(page);
  if (frames_.active()) frames_.write(screen_.page_pixels(page));
  if (!sound_log_) return;
  std::lock_guard lock(sound_log_mutex_);
  sound_log_->flush();
}

void RecordersHost::finish() {
  inner().finish();
  if (sound_log_) sound_log_->close();
}

void RecordersHost::speaker(int hz) {
  // Held over both the play and the log entry, so that no other change comes between them.
  std::lock_guard lock(sound_log_mutex_);
  play(inner(), hz);
  if (sound_log_ && sound_log_->active())
    sound_log_->change(static_cast<std::int64_t>(std::floor(inner().clock_ms())), hz);
}

}  // namespace vesko
