#pragma once
// What must hold for any bytes that arrive as a live race's message: as a
// yacht's report, as the race's announcement, in the fleet, and (its first
// line) as a race URL. The fuzz target aborts on the first broken rule; the
// regression test replays every stored input through the same rules.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/race_fleet.h"
#include "chart/race_message.h"
#include "chart/race_url.h"

namespace vesko::fuzz {

inline std::string one_line_reason(const std::string& why) {
  if (why.empty()) return "refused without a reason";
  if (why.find_first_of("\n\r") != std::string::npos) return "the reason is more than one line: " + why;
  return {};
}

inline std::string check_report(const YachtReport& r) {
  if (!valid_race_name(r.race) || !valid_yacht_id(r.id) || !valid_yacht_name(r.name)) return "a name out of its form";
  for (double v : {r.x, r.y, r.heading, r.speed, r.cog, r.sog, r.heel, r.jib, r.main, r.jib_angle, r.main_angle, r.lw,
                   r.mast, r.boom, r.finish})
    if (!std::isfinite(v)) return "a number that is not finite";
  if (std::fabs(r.x) > max_race_km || std::fabs(r.y) > max_race_km) return "a position out of range";
  if (r.heading < 0 || r.heading >= 360 || r.cog < 0 || r.cog >= 360) return "a direction out of range";
  if (r.pass < 0 || r.pass > max_race_pass) return "a pass out of range";
  if (r.marks.size() > max_report_marks) return "too many marks";
  for (std::size_t i = 0; i < r.marks.size(); ++i)
    if (!std::isfinite(r.marks[i]) || r.marks[i] < 0 || (i > 0 && r.marks[i] < r.marks[i - 1]))
      return "mark times out of order";
  if ((r.stage == RaceStage::finished) != (r.finish >= 0)) return "a finish without the stage, or the other way";
  return {};
}

// "" when every rule holds, else the first rule broken.
inline std::string check_race_message(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;

  YachtReport r;
  RaceDrop d = read_report(text, "R1", r, &why);
  if (d == RaceDrop::count) return "a reason that is none";
  if (d != RaceDrop::none) {
    if (std::string p = one_line_reason(why); !p.empty()) return "report: " + p;
  } else {
    if (std::string p = check_report(r); !p.empty()) return "report: " + p;
    // Written out again, it reads back as the same report.
    const std::string again = report_message(r);
    YachtReport back;
    if (read_report(again, "R1", back, &why) != RaceDrop::none) return "report written again is refused: " + why;
    if (report_message(back) != again) return "report written again reads back otherwise";
    if (again.size() > max_report_bytes) return "a report written larger than a report may be";
  }

  RaceAnnouncement a;
  d = read_announcement(text, "R1", a, &why);
  if (d != RaceDrop::none) {
    if (std::string p = one_line_reason(why); !p.empty()) return "announcement: " + p;
  } else {
    if (a.seed > 65535 || a.countdown < 0 || a.countdown > max_race_countdown) return "announcement: a number out of range";
    if (a.scenery.find('/') != std::string::npos || a.scenery.starts_with('.')) return "announcement: a scenery path";
    const std::string again = announcement_message(a);
    RaceAnnouncement back;
    if (read_announcement(again, "R1", back, &why) != RaceDrop::none)
      return "announcement written again is refused: " + why;
    if (announcement_message(back) != again) return "announcement written again reads back otherwise";
  }

  // In the fleet, under its own topic and under another's.
  const bool report = read_report(text, "R1", r) == RaceDrop::none;
  RaceFleet fleet("R1");
  const bool taken = fleet.take("vesko/R1/yacht/" + (report ? r.id : std::string("x")), text);
  if (taken != report) return "fleet: takes otherwise than the reader";
  if (taken ? fleet.yachts().size() != 1 : fleet.drops().total() != 1) return "fleet: neither kept nor counted";
  fleet.take("vesko/R1/yacht/someone-else", text);
  if (fleet.yachts().size() > 1) return "fleet: a report taken under another yacht's topic";

  // The first line as a race URL.
  const std::string_view line = text.substr(0, std::min(text.find('\n'), std::size_t{400}));
  RaceUrl u;
  if (!parse_race_url(line, u, why)) {
    if (std::string p = one_line_reason(why); !p.empty()) return "url: " + p;
  } else {
    if (!valid_race_name(u.race) || u.port < 1 || u.port > 65535 || u.host.empty()) return "url: a part out of form";
    const std::string rebuilt = broker_text(u) + (u.websockets() && u.path != "/" ? u.path : "") + "/" + u.race;
    RaceUrl back;
    if (!parse_race_url(rebuilt, back, why) || back.host != u.host || back.port != u.port || back.race != u.race ||
        back.path != u.path || back.scheme != u.scheme)
      return "url: written again it reads otherwise: " + rebuilt;
  }
  return {};
}

}  // namespace vesko::fuzz
