#pragma once
// What the race car's rule files (place and laps, drift and bonuses, the
// rabbit race, crashes and nitro) share: the game's session, the local
// player's car and profile, and the on-screen messages and sounds they give.
#include <cstdint>

class PlayerProfile;
class RaceCar;
class TrackScene;

namespace racerules {

// Message colours, carried in the message's data word (ARGB).
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;

constexpr int kBehindSound = 350;
constexpr int kAheadSound = 351;

bool IsMultiplayerGame();
// A multiplayer game on the device that hosts it.
bool IsHostDevice();
// The racer index of this device's player.
int LocalRacerIndex();
RaceCar* LocalPlayerCar();
// Null without a game or save manager.
PlayerProfile* Profile();
// Null outside a race.
TrackScene* CurrentTrack();
int RaceType();
bool CurrentStateNamed(const char* name);
// Plays the sound at the origin and lets it go.
void PlayAtOrigin(int uid);
// A message titled by string id, with a text and an empty third text.
void QueueTitledMessage(int titleId, const char* text, float seconds, int kind, std::uint32_t colour);
// A looked-up string, "" when missing.
const char* Text(int id);

} // namespace racerules
