#pragma once
// The sample world's sounds, synthesised: what each of the pack's 588 sounds
// is for (an engine recording, a crash, a skid, a tune, a menu click...), the
// group, loop flag and file that follow from it, and the WAV files made for
// them. Every file peaks well below full scale, so that the game's mix of
// them stays clear of clipping.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

enum class SampleSoundKind {
    EngineIdle,      // off-throttle engine recording at idle speed
    EngineLayer,     // on-throttle engine recording at one layer's speed
    EngineOverrun,   // off-throttle engine recording above the idle
    EngineDecel,     // engine on the overrun
    EngineStart,     // starter and a blip of revs
    TurboWhine,      // turbo's rising whistle (loop)
    TurboBlowOff,    // turbo dump valve (one-shot hiss)
    TrafficEngine,   // a traffic car's engine (loop)
    Crash,           // car crash: a burst of noise with a thump
    HeavyCrash,      // a longer, heavier crash
    Knock,           // a prop or a light knock
    Thump,           // landing, suspension bottoming out
    Scrape,          // metal scraping along a wall (loop)
    ScrapeHit,       // a short scrape
    Skid,            // tyres screeching (loop)
    Surface,         // rolling over gravel, grass... (loop)
    Shift,           // gear change clunk
    Whoosh,          // nitro, pass-bys, camera moves
    Horn,            // a traffic car's horn
    Ambience,        // the track's background (loop)
    Click,           // a menu button
    Back,            // leaving a menu page
    Tick,            // a slider's knob taken or let go
    Chime,           // a reward, a place gained, a page opening
    Beep,            // countdown
    Go,              // last countdown cue
    Alarm,           // a warning in the HUD
    RewindLoop,      // the rewind's whirr (loop)
    Voice,           // a spoken line (babble of syllables)
    StoryVoice,      // a storyboard's spoken line, three seconds long
    MenuMusic,       // the menus' tune (loop)
    RaceMusic,       // a race's tune (loop)
    WinMusic,        // the results after a win (loop)
    LoseMusic,       // the results after a loss (loop)
    OutroMusic,      // the credits' tune (loop)
};

// What the sample pack's sound uid is for.
SampleSoundKind SampleSoundKindOf(int uid);
// The file of a sound uid, its group (0..18), and whether the pack marks it
// as looping.
std::string SampleSoundFile(int uid);
int SampleSoundGroup(int uid);
bool SampleSoundLoops(int uid);
// The candidate uids of the pack's event (0..47): sounds of the event's kind.
std::vector<int> SampleEventSounds(int event);

// The fundamental frequency (Hz) of the engine recordings: an engine at
// `rpm` fires at rpm ÷ 20 Hz (six cylinders), rounded to the recordings'
// 4 Hz grid that keeps every loop seamless.
double SampleEngineFrequency(int rpm);
// The speed each engine recording was made at: the idle recording (uid 305)
// at 1000, the on-throttle layers (uids 300..304) at 2000..5000 and 6700,
// the overrun layers (306, 307) at 3000 and 6000, the engine kinds'
// deceleration recordings at their kinds' speeds.
int SampleEngineRecordingRpm(int uid);

// Every file the pack names, with its bytes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleSoundFiles();

} // namespace testsupport
