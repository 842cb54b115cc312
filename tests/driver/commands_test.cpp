/*
 * Drives apply_command one key at a time against a simulation, a screen and a headless host, and
 * checks what the key changed and what the call returned. A table holds the single presses: each
 * row prepares a fresh Sim, names the key and inspects the result. The sequences after it cover
 * what one press cannot show: presses that add up, rounding that gathers, and a command that reads
 * a second key from the host. The last test calls vis_on_grid directly, with no rig.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/driver.h"
#include "sim/world.h"
#include "hosts/headless_host.h"

namespace vesko {
namespace {

// Members are built in this order, so the screen exists before the host that is given it and
// outlives it. The key script is empty because a test passes its key straight to apply_command.
struct Rig {
  Sim sim;
  Screen screen;
  HeadlessHost host{screen, KeyScript(), {}};
};

// A row states the expected return value as well as the state, since a key can return true without
// changing the field it works on, as '<' does with the rudder already at -80.
struct CommandCase {
  const char* name;
  std::function<void(Sim&)> before;
  // An int rather than a char, so that a row can hold -23 whatever the sign of char.
  int key;
  std::function<void(const Sim&)> check;
  bool ends_pass;
};

// For rows that start from a fresh Sim, whose own values then show in the results: '+' gives dt 2
// because dt starts at 1.
void none(Sim&) {}

class Commands : public testing::TestWithParam<CommandCase> {};

TEST_P(Commands, EffectClampAndEndOfPass) {
  const CommandCase& c = GetParam();
  auto rig = std::make_unique<Rig>();
  c.before(rig->sim);
  EXPECT_EQ(apply_command(rig->sim, rig->screen, rig->host, c.key), c.ends_pass);
  c.check(rig->sim);
}

// Clamped steps, traced: ',' at -78 would give -83 and stops at -80; ']' at 85 would give 95 and
// stops at 89. At the limit the return differs by key: the rudder keys still return true, but 'u'
// at 0.1 returns false. While vtog is 1, 'v' does nothing, yet 'u' still works; 'v' sets ltog to 1
// and 'u' leaves it alone.
const CommandCase command_cases[] = {
    {"view_ahead", [](Sim& s) { s.ctl.view = 90; }, '8', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 360); }, false},
    {"view_45_starboard", none, '9', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 315); }, false},
    {"view_starboard", none, '6', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 270); }, false},
    {"view_starboard_quarter", none, '3', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 225); }, false},
    {"view_astern", none, '2', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 180); }, false},
    {"view_port_quarter", none, '1', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 135); }, false},
    {"view_port", none, '4', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 90); }, false},
    {"view_45_port", none, '7', [](const Sim& s) { EXPECT_EQ(s.ctl.view, 45); }, false},
    {"auto_rescan_toggle", none, 'L', [](const Sim& s) { EXPECT_EQ(s.ctl.lltog, 0); }, false},
    {"rescan_now", [](Sim& s) { s.ctl.ltog = 0; s.boat.xloc = 3; s.boat.yloc = 4; }, 'l',
     [](const Sim& s) { EXPECT_EQ(s.ctl.ltog, 1); EXPECT_EQ(s.sight.xoud, 3); EXPECT_EQ(s.sight.youd, 4); }, false},
    {"sea_state", none, 'c', [](const Sim& s) { EXPECT_EQ(s.ctl.stog, 0); }, false},
    {"mute", none, 'x', [](const Sim& s) { EXPECT_EQ(s.drv.geluid, 0); }, false},
    {"stop_running_engine", [](Sim& s) { s.ctl.rpm = 1200; s.ctl.mot = 1; s.ctl.mtog = 1; }, 's',
     [](const Sim& s) { EXPECT_EQ(s.ctl.rpm, 0); EXPECT_EQ(s.ctl.mot, 0); EXPECT_EQ(s.ctl.mtog, 0); }, false},
    {"start_engine_in_gear_kept", [](Sim& s) { s.ctl.mot = -1; s.ctl.mtog = 1; }, 's',
     [](const Sim& s) { EXPECT_EQ(s.ctl.rpm, 600); EXPECT_EQ(s.ctl.mot, -1); EXPECT_EQ(s.ctl.mtog, 1); }, false},
    {"slow_ahead", [](Sim& s) { s.ctl.mtog = 1; }, 'd',
     [](const Sim& s) { EXPECT_EQ(s.ctl.rpm, 600); EXPECT_EQ(s.ctl.mot, 1); EXPECT_EQ(s.ctl.mtog, 0); }, false},
    {"slow_astern", none, 'a',
     [](const Sim& s) { EXPECT_EQ(s.ctl.rpm, 600); EXPECT_EQ(s.ctl.mot, -1); EXPECT_EQ(s.ctl.mtog, 0); }, false},
    {"full_from_stopped", none, 'm', [](const Sim& s) { EXPECT_EQ(s.ctl.rpm, 1200); EXPECT_EQ(s.ctl.mtog, 1); }, false},
    {"full_back_to_slow", [](Sim& s) { s.ctl.mtog = 1; s.ctl.rpm = 1200; }, 'm',
     [](const Sim& s) { EXPECT_EQ(s.ctl.rpm, 600); EXPECT_EQ(s.ctl.mtog, 0); }, false},
    {"pause", none, 'p', [](const Sim& s) { EXPECT_EQ(s.drv.ind, 1); }, false},
    {"bearing_scale", none, 'g', [](const Sim& s) { EXPECT_EQ(s.ctl.gtog, 1); }, false},
    {"auto_vis_on", [](Sim& s) { s.sight.vis = 3.7; }, 'V',
     [](const Sim& s) { EXPECT_EQ(s.ctl.vtog, 1); EXPECT_DOUBLE_EQ(s.sight.vis, 3.7); }, false},
    {"auto_vis_off_onto_grid", [](Sim& s) { s.ctl.vtog = 1; s.sight.vis = 3.7; }, 'V',
     [](const Sim& s) { EXPECT_EQ(s.ctl.vtog, 0); EXPECT_DOUBLE_EQ(s.sight.vis, 3); }, false},
    {"vis_up_fine", [](Sim& s) { s.sight.vis = 0.5; s.ctl.ltog = 0; }, 'v',
     [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 0.6); EXPECT_EQ(s.ctl.ltog, 1); }, true},
    {"vis_up_km", [](Sim& s) { s.sight.vis = 2; }, 'v', [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 3); }, true},
    {"vis_up_even", [](Sim& s) { s.sight.vis = 10; }, 'v', [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 12); }, true},
    {"vis_up_ignored_when_automatic", [](Sim& s) { s.ctl.vtog = 1; s.ctl.ltog = 0; }, 'v',
     [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 2); EXPECT_EQ(s.ctl.ltog, 0); }, false},
    {"vis_down_even", [](Sim& s) { s.sight.vis = 14; }, 'u', [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 12); }, true},
    {"vis_down_km", [](Sim& s) { s.sight.vis = 3; s.ctl.ltog = 0; }, 'u',
     [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 2); EXPECT_EQ(s.ctl.ltog, 0); }, true},
    {"vis_down_floor", [](Sim& s) { s.sight.vis = 0.15; }, 'u', [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 0.1); }, true},
    {"vis_down_at_floor_runs_pass", [](Sim& s) { s.sight.vis = 0.1; }, 'u',
     [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 0.1); }, false},
    {"vis_down_works_when_automatic", [](Sim& s) { s.ctl.vtog = 1; s.sight.vis = 3; }, 'u',
     [](const Sim& s) { EXPECT_DOUBLE_EQ(s.sight.vis, 2); }, true},
    {"stopwatch", [](Sim& s) { s.clock.sw = 99; s.clock.tod = 99; }, 'w',
     [](const Sim& s) { EXPECT_EQ(s.clock.sw, 0); EXPECT_EQ(s.clock.tod, 99); }, false},
    {"dt_down_floor", none, '-', [](const Sim& s) { EXPECT_EQ(s.ctl.dt, 1); }, true},
    {"dt_down", [](Sim& s) { s.ctl.dt = 5; }, '-', [](const Sim& s) { EXPECT_EQ(s.ctl.dt, 4); }, true},
    {"dt_up", none, '+', [](const Sim& s) { EXPECT_EQ(s.ctl.dt, 2); }, true},
    {"dt_reset", [](Sim& s) { s.ctl.dt = 7; }, '*', [](const Sim& s) { EXPECT_EQ(s.ctl.dt, 1); }, false},
    {"heading_wander", none, 'K', [](const Sim& s) { EXPECT_EQ(s.ctl.kvtog, 0); }, false},
    {"rudder_port_5", none, ',', [](const Sim& s) { EXPECT_EQ(s.ctl.rud, -5); }, true},
    {"rudder_port_5_clamp", [](Sim& s) { s.ctl.rud = -78; }, ',', [](const Sim& s) { EXPECT_EQ(s.ctl.rud, -80); }, true},
    {"rudder_starboard_5_clamp", [](Sim& s) { s.ctl.rud = 77; }, '.', [](const Sim& s) { EXPECT_EQ(s.ctl.rud, 80); }, true},
    {"rudder_port_1_at_limit", [](Sim& s) { s.ctl.rud = -80; }, '<', [](const Sim& s) { EXPECT_EQ(s.ctl.rud, -80); }, true},
    {"rudder_starboard_1_at_limit", [](Sim& s) { s.ctl.rud = 80; }, '>', [](const Sim& s) { EXPECT_EQ(s.ctl.rud, 80); }, true},
    {"rudder_amidships", [](Sim& s) { s.ctl.rud = 33; }, '/', [](const Sim& s) { EXPECT_EQ(s.ctl.rud, 0); }, false},
    {"select_sail", none, 'z', [](const Sim& s) { EXPECT_EQ(s.ctl.ztog, 1); }, true},
    {"sheet_out_full_jib", none, '=', [](const Sim& s) { EXPECT_EQ(s.ctl.alfmaxf, 89); EXPECT_EQ(s.ctl.alfmaxg, 0); }, false},
    {"sheet_out_10_clamp", [](Sim& s) { s.ctl.alfmaxf = 85; }, ']', [](const Sim& s) { EXPECT_EQ(s.ctl.alfmaxf, 89); }, true},
    {"sheet_in_10_from_89", [](Sim& s) { s.ctl.alfmaxf = 89; }, '[', [](const Sim& s) { EXPECT_EQ(s.ctl.alfmaxf, 79); }, true},
    {"sheet_in_10_clamp", [](Sim& s) { s.ctl.alfmaxf = 5; }, '[', [](const Sim& s) { EXPECT_EQ(s.ctl.alfmaxf, 0); }, true},
    {"sheet_out_2_main", [](Sim& s) { s.ctl.ztog = 1; s.ctl.alfmaxg = 88; }, '}',
     [](const Sim& s) { EXPECT_EQ(s.ctl.alfmaxg, 89); EXPECT_EQ(s.ctl.alfmaxf, 0); }, true},
    {"sheet_in_2_main", [](Sim& s) { s.ctl.ztog = 1; s.ctl.alfmaxg = 1; }, '{', [](const Sim& s) { EXPECT_EQ(s.ctl.alfmaxg, 0); }, true},
    {"set_more_clamp", [](Sim& s) { s.ctl.ffc = 1; }, ')', [](const Sim& s) { EXPECT_EQ(s.ctl.ffc, 1); }, true},
    {"set_less_main_clamp", [](Sim& s) { s.ctl.ztog = 1; s.ctl.fgc = 0.1; }, '(',
     [](const Sim& s) { EXPECT_EQ(s.ctl.fgc, 0); }, true},
    {"escape_is_no_command", none, 27, [](const Sim& s) { EXPECT_EQ(s.ctl.view, 360); }, false},
    {"unknown_key_ignored", none, 'Q', [](const Sim& s) { EXPECT_EQ(s.ctl.rud, 0); EXPECT_EQ(s.ctl.dt, 1); }, false},
    {"high_code_ignored", none, -23, [](const Sim& s) { EXPECT_EQ(s.ctl.rud, 0); }, false},
};

// The generator puts the row's name into the test's name, as in
// Table/Commands.EffectClampAndEndOfPass/pause. GoogleTest wants these names unique and free of
// spaces and punctuation, so a new row needs its own, in letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Commands, testing::ValuesIn(command_cases),
                         [](const testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

TEST(CommandSequences, RepeatedPressesAccumulateAndClamp) {
  auto rig = std::make_unique<Rig>();
  // Twenty presses of 5 would come to -100; the sixteenth reaches -80 and the other four must
  // leave it there.
  for (int i = 0; i < 20; ++i) apply_command(rig->sim, rig->screen, rig->host, ',');
  EXPECT_EQ(rig->sim.ctl.rud, -80);
  for (int i = 0; i < 5; ++i) apply_command(rig->sim, rig->screen, rig->host, ')');
  EXPECT_DOUBLE_EQ(rig->sim.ctl.ffc, 1.0);
  apply_command(rig->sim, rig->screen, rig->host, '=');
  apply_command(rig->sim, rig->screen, rig->host, '[');
  EXPECT_EQ(rig->sim.ctl.alfmaxf, 79);
}

TEST(CommandSequences, VisibilityNeverFallsBelowTheSmallestStep) {
  // Ten steps of 0.1 from 0.1 leave the visibility a hair below 1.1; one
  // step down must still stop at 0.1.
  auto rig = std::make_unique<Rig>();
  rig->sim.sight.vis = 0.1;
  for (int i = 0; i < 10; ++i) apply_command(rig->sim, rig->screen, rig->host, 'v');
  // Holds the test to its premise: were the sum to reach 1.1, the step down of 1 would not pass
  // below 0.1 and the stop would go untested.
  EXPECT_LT(rig->sim.sight.vis, 1.1);
  apply_command(rig->sim, rig->screen, rig->host, 'u');
  // Without the stop the result would be about 0.09999999999999987, which is further from 0.1 than
  // the four units in the last place that EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(rig->sim.sight.vis, 0.1);
}

// The 'r' goes to apply_command, which then takes the following key from the host's script. A
// digit, 0 included, becomes baknr; the other keys tried here leave it as it was. The return is
// false either way.
TEST(CommandSequences, RadioBearingTakesTheFollowingDigitOnly) {
  struct Case {
    const char* script;
    int before, after;
  } cases[] = {{"3", 0, 3}, {"0", 5, 0}, {"9", 0, 9}, {"x", 4, 4}, {"{esc}", 4, 4}, {"{f1}", 2, 2}};
  for (const Case& c : cases) {
    std::vector<KeyToken> t;
    std::string err;
    ASSERT_TRUE(parse_key_script(c.script, t, err));
    // Rig does not serve here, as its host has an empty script; each case needs a host holding its
    // own following key.
    auto sim = std::make_unique<Sim>();
    Screen screen;
    HeadlessHost host(screen, KeyScript(t), {});
    sim->ctl.baknr = c.before;
    EXPECT_FALSE(apply_command(*sim, screen, host, 'r'));
    EXPECT_EQ(sim->ctl.baknr, c.after) << c.script;
  }
}

// The cases fall in three ranges. Up to 1.0 a value goes to the next tenth above, even from a
// tenth itself (0.1 to 0.2, 1.0 to 1.1); 1.5 and 3.7 drop to the whole number; from 10 on it is
// the nearest even number, with 11, halfway, going up to 12.
TEST(VisibilityGrid, PutsTheVisibilityOnTheKeySteps) {
  struct Case {
    double vis, grid;
  } cases[] = {{13.7, 14}, {12.7, 12}, {11, 12}, {10, 10}, {3.7, 3}, {1.5, 1}, {1.0, 1.1}, {0.55, 0.6}, {0.1, 0.2}};
  for (const Case& c : cases) EXPECT_NEAR(vis_on_grid(c.vis), c.grid, 1e-12) << c.vis;
}

}  // namespace
}  // namespace vesko
