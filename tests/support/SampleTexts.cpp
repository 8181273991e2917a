#include "support/SampleTexts.h"

#include "support/GameDataWriters.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

namespace {

struct SampleText {
    int id;
    const char* text;
};

// Texts by id (section << 16 | index) for what the screens name by id;
// every other text reads as a line of its kind or as its section's word and
// a number (kSectionWords), so no screen ever shows a "[s.k]" placeholder.
constexpr SampleText kEnglish[] = {
    // ---- section 1 "InGame": the race's HUD, messages, results and the
    // in-game menu ----
    {0x10006, "OK"},
    {0x10007, "Exit game"},
    {0x10041, "s"},
    {0x10043, "Time"},
    {0x10044, "Combo"},
    {0x10045, "Split time"},
    {0x10046, "Position"},
    {0x10047, "Gold"},
    {0x10048, "Silver"},
    {0x10049, "Bronze"},
    {0x1004A, "4th"},
    {0x1004B, "5th"},
    {0x1004C, "6th"},
    {0x1004D, "7th"},
    {0x1004E, "8th"},
    {0x1004F, "9th"},
    {0x10050, "10th"},
    {0x10051, "Score"},
    {0x10052, "Time"},
    {0x10053, "Takedowns [td]/[tdcount] for [place]"},
    {0x10054, "Takedown!"},
    {0x10055, "Near miss!"},
    {0x10056, "Race leader!"},
    {0x10057, "Bonus!"},
    {0x10058, "Bonus!"},
    {0x10059, "Bonus!"},
    {0x1005A, "Bonus!"},
    {0x1005B, "Perfect shift!"},
    {0x1005C, "Retry"},
    {0x1005D, "Cash"},
    {0x1005E, "Bonus"},
    {0x1005F, "No bonus"},
    {0x10042, "Hold to accelerate"},
    {0x10060, "for"},
    {0x10061, "Bonus"},
    {0x10062, "Yes"},
    {0x10063, "No"},
    {0x10064, "Restart the race?"},
    {0x10065, "Restart the tutorial?"},
    {0x10066, "Quit to the main menu?"},
    {0x10067, "Debug"},
    {0x10068, "Skip"},
    {0x10069, "Next"},
    // The driving school over a drag race: its opening and its pages 1 to 7
    // (the keys named are the default ones).
    {0x1006A, "Welcome to the driving school. Click Next to begin."},
    {0x1006B, "In a drag race the car accelerates by itself."},
    {0x1006C, "Change lanes with the Left and Right arrows."},
    {0x1006D, "Press Space for a nitro boost."},
    {0x1006E, "Change gear up with the Up arrow: the hint in the middle rates each change."},
    {0x1006F, "Green is a perfect change, red is too late: a second and a half in the red blows the engine and puts you out of the race."},
    {0x10070, "Stay in your lane: the walls slow you down."},
    {0x10071, "That is all. Now race!"},
    {0x10072, "Buy %item for %cash?"},
    {0x10073, "Upgrade"},
    {0x10074, "-"},
    {0x10075, "Wrong way!"},
    {0x10076, "Pos"},
    {0x10077, "Lap"},
    {0x10078, "Ahead"},
    {0x10079, "Behind"},
    {0x1007A, "Players"},
    // ---- section 4 "MenuTexts" ----
    {0x40004, "Continue"},
    // The options pages of the in-game menu.
    {0x40107, "Sound"},
    {0x4010C, "Keyboard"},
    {0x4010D, "Gamepad"},
    {0x40114, "Master volume"},
    // The sliders' groups: 0x40115 the music (mask 0x2), 0x40116 the voices
    // (mask 0x20008), 0x40117 the effects (mask 0x5FFF4).
    {0x40115, "Music volume"},
    {0x40116, "Voice volume"},
    {0x40117, "Effects volume"},
    // The currency text every money amount shows.
    {0x400DB, "$"},
    // The shop: its confirmation of an offer and its money label.
    {0x40156, "Send %fame_points points to %account_name?"},
    {0x40166, "Money: "},
    // The key names, in keyboard order: arrows, the digit row (then the
    // French layout's), backspace, the letters row by row, punctuation
    // (general and French names), navigation keys, keypad and function
    // keys; then a key taken by another action and an unknown key.
    {0x40183, "Left"},
    {0x40184, "Right"},
    {0x40185, "Up"},
    {0x40186, "Down"},
    {0x40187, "1"},
    {0x40188, "2"},
    {0x40189, "3"},
    {0x4018A, "4"},
    {0x4018B, "5"},
    {0x4018C, "6"},
    {0x4018D, "7"},
    {0x4018E, "8"},
    {0x4018F, "9"},
    {0x40190, "0"},
    {0x40191, "-"},
    {0x40192, "&"},
    {0x40193, "\xC3\xA9"},
    {0x40194, "\""},
    {0x40195, "'"},
    {0x40196, "("},
    {0x40197, "-"},
    {0x40198, "\xC3\xA8"},
    {0x40199, "_"},
    {0x4019A, "\xC3\xA7"},
    {0x4019B, "\xC3\xA0"},
    {0x4019C, ")"},
    {0x4019D, "="},
    {0x4019F, "Backspace"},
    {0x401A0, "Q"},
    {0x401A1, "W"},
    {0x401A2, "E"},
    {0x401A3, "R"},
    {0x401A4, "T"},
    {0x401A5, "Y"},
    {0x401A6, "U"},
    {0x401A7, "I"},
    {0x401A8, "O"},
    {0x401A9, "P"},
    {0x401AA, "A"},
    {0x401AB, "S"},
    {0x401AC, "D"},
    {0x401AD, "F"},
    {0x401AE, "G"},
    {0x401AF, "H"},
    {0x401B0, "J"},
    {0x401B1, "K"},
    {0x401B2, "L"},
    {0x401B3, "Z"},
    {0x401B4, "X"},
    {0x401B5, "C"},
    {0x401B6, "V"},
    {0x401B7, "B"},
    {0x401B8, "N"},
    {0x401B9, "M"},
    {0x401BA, ","},
    {0x401BB, ","},
    {0x401BC, ";"},
    {0x401BD, "."},
    {0x401BE, ":"},
    {0x401BF, "/"},
    {0x401C0, "!"},
    {0x401C1, "'"},
    {0x401C2, "\xC3\xB9"},
    {0x401C4, "\\"},
    {0x401C5, "*"},
    {0x401C6, "="},
    {0x401C7, "["},
    {0x401C8, "]"},
    {0x401C9, "^"},
    {0x401CA, ";"},
    {0x401CB, "$"},
    {0x401CC, "<"},
    {0x401CD, "Space"},
    {0x401CE, "Insert"},
    {0x401CF, "Delete"},
    {0x401D0, "Home"},
    {0x401D1, "End"},
    {0x401D2, "Page Up"},
    {0x401D3, "Page Down"},
    {0x401D4, "Tab"},
    {0x401D5, "Num ,"},
    {0x401D6, "Num *"},
    {0x401D8, "Num +"},
    {0x401DA, "Num 1"},
    {0x401DB, "Num 2"},
    {0x401DC, "Num 3"},
    {0x401DD, "Num 4"},
    {0x401DE, "Num 5"},
    {0x401DF, "Num 6"},
    {0x401E0, "Num 7"},
    {0x401E1, "Num 8"},
    {0x401E2, "Num 9"},
    {0x401E3, "Num 0"},
    {0x401E5, "F1"},
    {0x401E6, "F2"},
    {0x401E7, "F3"},
    {0x401E8, "F4"},
    {0x401E9, "F5"},
    {0x401EA, "F6"},
    {0x401EB, "F7"},
    {0x401EC, "F8"},
    {0x401ED, "F9"},
    {0x401EE, "F10"},
    {0x401EF, "F11"},
    {0x401F0, "F12"},
    {0x401F1, "Taken"},
    {0x401F2, "Not set"},
    // ---- section 6 "TrackSelectionMenu": the track names, by track id 1
    // to 10 ----
    {0x6000C, "Abandoned Yard"},
    {0x6000D, "Desert Run"},
    {0x6000E, "Dominican Coast"},
    {0x6000F, "Favelas"},
    {0x60010, "Hong Kong"},
    {0x60011, "Multi Level I"},
    {0x60012, "Multi Level II"},
    {0x60013, "Rio"},
    {0x60014, "Rio Streets"},
    {0x60015, "Rio by Night"},
    // ---- section 2: the display page's title ----
    {0x20002, "Display"},
    // ---- section 10 "PauseMenu" ----
    {0xA0000, "Resume"},
    {0xA0001, "Restart"},
    {0xA0002, "Quit"},
    {0xA0003, "Options"},
    {0xA0004, "Back"},
    {0xA000E, "Exit the game?"},
    // ---- section 12 "Tutorials": the touch steering zones ----
    {0xC0001, "Steer left"},
    {0xC0002, "Steer right"},

    // ---- section 4: the front end's captions ----
    {0x40000, "OK"},
    {0x40002, "Back"},
    {0x40005, "Buy"},
    {0x40006, "Shop"},
    {0x40011, "No"},
    {0x40012, "Yes"},
    {0x40014, "On"},
    {0x40015, "Off"},
    {0x40025, "More games"},
    {0x4002F, "Choose your car"},
    {0x40040, "points"},
    // The race types (0x4004A to 0x4004E) and their descriptions (+0xDB).
    {0x4004A, "Race"},
    {0x4004B, "Drag"},
    {0x4004C, "Time attack"},
    {0x4004D, "Drift"},
    {0x4004E, "Beat 'em all"},
    {0x4004F, "Reverse"},
    {0x40125, "Finish first against nine rivals."},
    {0x40126, "Shift at the right time on a straight run."},
    {0x40127, "Beat the clock, lap after lap."},
    {0x40128, "Slide through the bends for points."},
    {0x40129, "Take down every rival before the end."},
    // The credits' second line, which the game follows with its version.
    {0x80001, "Version"},
    // The title screen's blinking line, shown while it waits for a click.
    {0x4008E, "Click to start"},
    {0x400B2, "The end. Thanks for playing!"},
    // The main menu.
    {0x400DC, "Free race"},
    {0x400DD, "Career"},
    {0x400DE, "Multiplayer"},
    {0x400DF, "Options"},
    {0x400E1, "Quit"},
    // Multiplayer and online.
    {0x400E2, "Online"},
    {0x40204, "Local"},
    {0x400E5, "Create"},
    {0x400E6, "Join"},
    {0x400E7, "Game"},
    {0x400E8, "Track"},
    // The server list's columns: the players against the room's size, the
    // cars' class and the race type.
    {0x400E9, "Players"},
    {0x400EA, "Class"},
    {0x400EB, "Mode"},
    {0x400EC, "Player"},
    {0x400ED, "Car"},
    {0x400EE, "Ready"},
    // The career's event page.
    {0x400EF, "Bonuses"},
    {0x400F0, "Garage"},
    {0x400F1, "Story"},
    // The bonuses' names (0x400F2 to 0x400F9, 0x400FB to 0x400FD) and
    // descriptions (0x4012A to 0x40131, 0x40133 to 0x40135), by bonus id.
    {0x400F2, "Calm rivals"},
    {0x400F3, "Fewer rivals"},
    {0x400F4, "Grid shuffle"},
    {0x400F5, "Lucky charm"},
    {0x400F6, "Stall rivals"},
    {0x400F7, "No nitro"},
    {0x400F8, "Extra nitro"},
    {0x400F9, "Double nitro"},
    {0x400FB, "Time cut"},
    {0x400FC, "More rewinds"},
    {0x400FD, "Nitro and rewinds"},
    {0x4012A, "The rivals drive more calmly."},
    {0x4012B, "Only seven rivals start the race."},
    {0x4012C, "Your place on the starting grid changes."},
    {0x4012D, "A little luck for the next race."},
    {0x4012E, "A rival put back on the road may stall for two seconds."},
    {0x4012F, "Race without nitro."},
    {0x40130, "One more nitro charge."},
    {0x40131, "Twice the nitro charges."},
    {0x40133, "The time goal is 30 seconds shorter."},
    {0x40134, "One nitro charge less, four rewinds."},
    {0x40135, "One more nitro charge, two rewinds."},
    // The garage and its shop.
    {0x400FF, "Upgrades"},
    // The second category opens the engine, tyre, nitro and colour choices.
    {0x40100, "Customise"},
    {0x40101, "Stock"},
    {0x40102, "Engine"},
    {0x40103, "Tyres"},
    {0x40104, "Nitro"},
    {0x40106, "Colour"},
    {0x4013B, "Level 1"},
    {0x4013C, "Level 2"},
    {0x4013D, "Level 3"},
    {0x4013E, "Standard"},
    {0x4013F, "Sport"},
    {0x40140, "Racing"},
    // The race's on-screen messages (title, text, third line): a nitro zone
    // driven through, a pickup collected, the rabbit taken over.
    {0x40141, "Nitro zone!"},
    {0x40142, "Nitro charge gained"},
    {0x40143, "Use it on a straight"},
    {0x40144, "Pickup!"},
    {0x40145, "Bonus collected"},
    {0x40146, "Keep racing"},
    {0x40147, "You are the rabbit!"},
    {0x40148, "Keep the others behind you"},
    {0x40149, "Stay away from the chasers"},
    {0x40158, "Upgrades"},
    {0x40159, "Customise"},
    {0x4015A, "Engine"},
    {0x4015B, "Tyres"},
    {0x4015C, "Nitro"},
    {0x4015D, "Paint"},
    // The garage's three ratings of the car shown.
    {0x4015E, "Speed"},
    {0x4015F, "Acceleration"},
    {0x40160, "Handling"},
    {0x4014D, "Bonus:"},
    {0x4014F, "Cash"},
    {0x40150, "Fame points"},
    {0x40163, "Reach %fame fame in chapter %chapter to unlock."},
    {0x40164, "Reach %fame fame in chapter %chapter to unlock this track."},
    {0x40165, "OK"},
    {0x4016E, "OK"},
    {0x4016F, "Not enough money."},
    {0x40170, "Not enough money. Race online to earn more."},
    // The options pages.
    {0x40108, "Controls"},
    {0x40109, "Display"},
    {0x4010A, "Tutorials"},
    {0x4010B, "Language"},
    // The tutorials page: every lesson, then one lesson each (controls,
    // drift, crash and rewind, nitro), then the practice drag race.
    {0x4010E, "All lessons"},
    {0x4010F, "Steering and camera"},
    {0x40110, "Crash and rewind"},
    {0x40111, "Nitro"},
    {0x40112, "Practice race"},
    {0x40113, "Drifting"},
    {0x40120, "Garage"},
    {0x40137, "Play the tutorial"},
    {0x40138, "Skip it"},
    {0x40139, "Fame"},
    {0x4013A, "Medals"},
    // The key bindings' actions in the keyboard page's row order (its rows
    // skip 0x40177 and 0x40178, the gamepad page's second steering rows)
    // and their hint.
    {0x40173, "Steer left"},
    {0x40174, "Steer right"},
    {0x40175, "Accelerate"},
    {0x40176, "Brake"},
    {0x40177, "Stick left"},
    {0x40178, "Stick right"},
    {0x40179, "Camera"},
    {0x4017A, "Nitro"},
    {0x4017B, "Look back"},
    {0x4017C, "Rewind"},
    {0x4017D, "Second left"},
    {0x4017E, "Second right"},
    {0x4017F, "Second up"},
    {0x40180, "Second down"},
    {0x40182, "Press a key for the action"},
    // The titles of the career, event, track and race-type pages and the
    // display page's value texts (which the page replaces).
    {0x40121, "Chapter events"},
    {0x40122, "Career"},
    {0x40123, "Choose a track"},
    {0x40124, "Choose a race type"},
    {0x40152, "XP"},
    {0x40154, "Pick an offer from the list."},
    {0x40157, "Your purchase is ready in the garage."},
    {0x40161, "About"},
    {0x40169, "Buying..."},
    {0x4016A, "Purchase complete. Thank you!"},
    {0x4016C, "The purchase could not be completed."},
    {0x40171, "Win career events to earn bonuses."},
    {0x4014A, "New car unlocked!"},
    {0x4014B, "New track unlocked!"},
    {0x4016B, "A sample game world for Drivon."},
    {0x40200, "Try our other racing game?"},
    {0x40201, "Later"},
    {0x40202, "Full screen"},
    {0x40203, "Windowed"},
    // ---- section 5 "Multiplayer" ----
    {0x50006, "Log in"},
    {0x50007, "Logging in..."},
    {0x50008, "Waiting for the other players..."},
    {0x50009, "Kick"},
    {0x5000B, "Conditions"},
    {0x5000E, "Leaderboards"},
    {0x5000F, "Back"},
    {0x50018, "Create an account"},
    {0x50019, "Forgot your password?"},
    {0x50031, "Ready"},
    {0x50032, "Start race"},
    {0x50037, "Invite"},
    {0x50038, "Invitation sent."},
    {0x5003D, "The online services are not available."},
    {0x5003E, "The login was refused."},
    {0x5003F, "Please enter your name."},
    {0x50040, "Please enter your password."},
    {0x50041, "Wrong name or password."},
    {0x50043, "The online services reported an error."},
    {0x50047, "The game is full."},
    {0x50048, "The lobby is not available."},
    {0x50049, "The connection was lost."},
    {0x5004A, "You were removed from the game."},
    {0x5004E, "The game could not be hosted."},
    {0x5004F, "The game could not be joined."},
    {0x50052, "The lobby reported an error."},
    {0x5006C, "Name"},
    {0x5006D, "Password"},
    {0x5007B, "No game to join was found."},
    {0x5007F, "Refresh"},
    {0x50080, "Track:"},
    {0x50081, "Race"},
    {0x50082, "Rabbit"},
    {0x50083, "Last man standing"},
    {0x50084, "Drag"},
    {0x50085, "2 players"},
    {0x50086, "3 players"},
    {0x50087, "4 players"},
    {0x50088, "5 players"},
    {0x50089, "6 players"},
    {0x5008A, "7 players"},
    {0x5008B, "8 players"},
    {0x5008C, "9 players"},
    {0x5008D, "10 players"},
    {0x5005B, "No network connection."},
    {0x5008E, "Any class"},
    {0x5008F, "Class C"},
    {0x50090, "Class B"},
    {0x50091, "Class A"},
    {0x50092, "Computer cars"},
    {0x50093, "Start"},
    {0x50095, "Any type"},
    {0x50096, "Any track"},
    {0x50097, "Remember me"},
    {0x5009A, "Best racers"},
    {0x5009B, "Best drifters"},
    {0x5009C, "Most wins"},
    {0x5009D, "Best times:"},
    {0x5009E, "Experience"},
    {0x5009F, "Best drift"},
    {0x500A0, "Longest jump"},
    {0x500A1, "Most takedowns"},
    {0x500A2, "Around me"},
    {0x500A3, "Top"},
    {0x500A4, "Status"},
    {0x500A5, "Waiting"},
    {0x500A6, "Ready"},
    {0x500A7, "Racing"},
    {0x500A8, "Pos"},
    {0x500A9, "Player"},
    {0x500AA, "Time"},
    {0x500AB, "Continue"},
    {0x500AC, "No player"},
    {0x500AD, "Still racing"},
    // Why a multiplayer race ends early: the host left it, or every other
    // player left the host's.
    {0x500AE, "The host left the race."},
    {0x500AF, "The other players left the race."},
    {0x500B1, "Out of the race"},
    {0x500B2, "Poor connection"},
    {0x500B6, "Stop waiting"},
    {0x500BD, "No network connection: the page cannot be opened."},
    // ---- section 12: the tutorial's lessons, one text per lesson step that
    // shows one; the keys named are the default ones ----
    {0xC0003, "Hold Up arrow or W to accelerate."},
    {0xC0004, "For now the car accelerates by itself."},
    {0xC0005, "Steer with the Left and Right arrows or A and D."},
    {0xC0006, "Steer with the Left and Right arrows or A and D."},
    {0xC0007, "Steer hard with the Left or Right arrow, or A or D."},
    {0xC0008, "Press Down arrow or S to brake."},
    {0xC0009, "Press Down arrow or S to brake."},
    {0xC000A, "Press Down arrow or S to brake."},
    {0xC000B, "Watch the road: a crash is coming."},
    {0xC000C, "Crashed! Press C to rewind."},
    {0xC000D, "Rewinding: hold Left arrow to go further back, press C to drive on."},
    {0xC000E, "Nitro fills up as you drive."},
    {0xC000F, "Press Space for a nitro boost."},
    {0xC0010, "Press V to change the camera."},
    {0xC0011, "Hold B to look back."},
    {0xC0012, "Drift lesson: take the bend fast."},
    {0xC0013, "Hold Up arrow or W to speed up, steer hard with the Left or Right arrow and tap Down arrow or S to drift."},
    {0xC0014, "At the limit: steer the other way to come out of the drift!"},
    {0xC0015, "The car spun out: steer the other way sooner."},
    {0xC0016, "Try the drift again."},
    {0xC0017, "The drift broke off. Try again."},
    {0xC0018, "That is the drift. On to the next lesson."},
    {0xC0019, "Tutorial complete!"},
    // The multiplayer races' hints, shown once each: the elimination race's,
    // the rabbit race's at its start and when the player takes the zone.
    {0xC001A, "The last car is out at every interval. Stay ahead!"},
    {0xC001B, "Drive through the zone to become the rabbit."},
    {0xC001C, "You are the rabbit! Keep the chasers behind you."},
    // The pause menu's information on those two races.
    {0xC001D, "Last man standing: the last car is out at every interval."},
    {0xC001E, "Rabbit: take the zone, then keep the chasers behind you."},
    // ---- the race HUD's further texts (the notice: one "%s", the player's name) ----
    {0x5004C, "%s has left the race"},
};

// The achievements (section 0): the heading of the popup that shows one,
// then each achievement's name (index + 1) and, after the 24 names, its
// description (index + 25). The online trophies (section 14) carry the same
// names.
constexpr const char* kAchievementHeading = "Achievement unlocked!";
struct AchievementText {
    const char* name;
    const char* description;
};
constexpr AchievementText kAchievements[] = {
    {"Chapter 1 podium", "Finish the main race of chapter 1 in the top three."},
    {"Chapter 2 podium", "Finish the main race of chapter 2 in the top three."},
    {"Chapter 3 podium", "Finish the main race of chapter 3 in the top three."},
    {"Chapter 4 podium", "Finish the main race of chapter 4 in the top three."},
    {"Chapter 5 podium", "Finish the main race of chapter 5 in the top three."},
    {"Chapter 6 podium", "Finish the main race of chapter 6 in the top three."},
    {"Chapter 7 podium", "Finish the main race of chapter 7 in the top three."},
    {"Chapter 8 podium", "Finish the main race of chapter 8 in the top three."},
    {"Chapter 9 podium", "Finish the main race of chapter 9 in the top three."},
    {"Chapter 10 podium", "Finish the main race of chapter 10 in the top three."},
    {"First place", "Win a race."},
    {"Second place", "Finish a race in second place."},
    {"Third place", "Finish a race in third place."},
    {"New wheels", "Buy a car."},
    {"Collector", "Own all 15 cars."},
    {"Explorer", "Unlock the first eight tracks."},
    {"All-rounder", "Play a race, a time attack, a beat 'em all, a drift and a drag race."},
    {"Drift king", "Score more than 10,000 points in one drift."},
    {"Crash test", "Crash more than 50 times."},
    {"Millionaire", "Earn more than $999,999 in all."},
    {"Big spender", "Spend more than $999,999."},
    {"Clean race", "Finish a lap race with hardly a scratch on your car."},
    {"Fully tuned", "Own every car with every upgrade."},
    {"Golden season", "Win gold in every side event of the career."},
};

// What the texts no screen names by id read as, by section: the section's
// word and the text's number.
constexpr const char* kSectionWords[BarWriter::kSections] = {
    "Achievement", "Race", "Account", "Story",    "Menu",     "Multiplayer", "Track", "Event",
    "Credits",     "Unlocked", "Pause", "Upgrade", "Tutorial", "Car",         "Trophy"};

// The other languages: their own name (with the language page's title), the
// main menu and the race HUD in their own words and script. Everything else
// reads as in English.
struct LanguageTexts {
    int language; // 2 to 9, in the string files' order
    std::array<const char*, 14> texts;
};
// The ids of LanguageTexts::texts, in order.
constexpr std::array<int, 14> kTranslatedIds = {0x4010B, 0x400DC, 0x400DD, 0x400DE, 0x400DF, 0x40025, 0x400E1,
                                                0x10043, 0x10046, 0x10076, 0x10077, 0x10075, 0x10078, 0x10079};
constexpr LanguageTexts kTranslations[] = {
    // French
    {2,
     {"Langue : Fran\xC3\xA7" "ais", "Course libre", "Carri\xC3\xA8re", "Multijoueur", "Options", "Plus de jeux",
      "Quitter", "Temps", "Position", "Pos", "Tour", "Mauvais sens !", "Devant", "Derri\xC3\xA8re"}},
    // German
    {3,
     {"Sprache: Deutsch", "Freies Rennen", "Karriere", "Mehrspieler", "Optionen", "Mehr Spiele", "Beenden", "Zeit",
      "Position", "Pos", "Runde", "Falsche Richtung!", "Vorne", "Hinten"}},
    // Spanish
    {4,
     {"Idioma: Espa\xC3\xB1ol", "Carrera libre", "Trayectoria", "Multijugador", "Opciones", "M\xC3\xA1s juegos",
      "Salir", "Tiempo", "Posici\xC3\xB3n", "Pos", "Vuelta", "\xC2\xA1Sentido contrario!", "Delante", "Detr\xC3\xA1s"}},
    // Italian
    {5,
     {"Lingua: Italiano", "Gara libera", "Carriera", "Multigiocatore", "Opzioni", "Altri giochi", "Esci", "Tempo",
      "Posizione", "Pos", "Giro", "Senso vietato!", "Davanti", "Dietro"}},
    // Japanese
    {6,
     {"\xE8\xA8\x80\xE8\xAA\x9E\xEF\xBC\x9A\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
      "\xE3\x83\x95\xE3\x83\xAA\xE3\x83\xBC\xE3\x83\xAC\xE3\x83\xBC\xE3\x82\xB9",
      "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xAA\xE3\x82\xA2",
      "\xE3\x83\x9E\xE3\x83\xAB\xE3\x83\x81\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4",
      "\xE3\x82\xAA\xE3\x83\x97\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3",
      "\xE3\x81\xBB\xE3\x81\x8B\xE3\x81\xAE\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
      "\xE3\x81\x8A\xE3\x82\x8F\xE3\x82\x8B", "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\xA0",
      "\xE3\x81\x98\xE3\x82\x85\xE3\x82\x93\xE3\x81\x84", "\xE3\x81\x98\xE3\x82\x85\xE3\x82\x93\xE3\x81\x84",
      "\xE3\x83\xA9\xE3\x83\x83\xE3\x83\x97",
      "\xE3\x81\x8E\xE3\x82\x83\xE3\x81\x8F\xE3\x81\x9D\xE3\x81\x86\xEF\xBC\x81", "\xE3\x81\xBE\xE3\x81\x88",
      "\xE3\x81\x86\xE3\x81\x97\xE3\x82\x8D"}},
    // Brazilian Portuguese
    {7,
     {"Idioma: Portugu\xC3\xAAs", "Corrida livre", "Carreira", "Multijogador", "Op\xC3\xA7\xC3\xB5" "es",
      "Mais jogos", "Sair", "Tempo", "Posi\xC3\xA7\xC3\xA3o", "Pos", "Volta", "Contram\xC3\xA3o!", "\xC3\x80 frente",
      "Atr\xC3\xA1s"}},
    // Chinese (simplified)
    {8,
     {"\xE8\xAF\xAD\xE8\xA8\x80\xEF\xBC\x9A\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87",
      "\xE8\x87\xAA\xE7\x94\xB1\xE8\xB5\x9B", "\xE7\x94\x9F\xE6\xB6\xAF",
      "\xE5\xA4\x9A\xE4\xBA\xBA\xE6\xB8\xB8\xE6\x88\x8F", "\xE9\x80\x89\xE9\xA1\xB9",
      "\xE6\x9B\xB4\xE5\xA4\x9A\xE6\xB8\xB8\xE6\x88\x8F", "\xE9\x80\x80\xE5\x87\xBA", "\xE6\x97\xB6\xE9\x97\xB4",
      "\xE5\x90\x8D\xE6\xAC\xA1", "\xE5\x90\x8D\xE6\xAC\xA1", "\xE5\x9C\x88", "\xE9\x80\x86\xE8\xA1\x8C\xEF\xBC\x81",
      "\xE9\xA2\x86\xE5\x85\x88", "\xE8\x90\xBD\xE5\x90\x8E"}},
    // Korean
    {9,
     {"\xEC\x96\xB8\xEC\x96\xB4: \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
      "\xEC\x9E\x90\xEC\x9C\xA0 \xEB\xA0\x88\xEC\x9D\xB4\xEC\x8A\xA4", "\xEC\xBB\xA4\xEB\xA6\xAC\xEC\x96\xB4",
      "\xEB\xA9\x80\xED\x8B\xB0\xED\x94\x8C\xEB\xA0\x88\xEC\x9D\xB4", "\xEC\x98\xB5\xEC\x85\x98",
      "\xEB\x8D\x94 \xEB\xA7\x8E\xEC\x9D\x80 \xEA\xB2\x8C\xEC\x9E\x84", "\xEC\xA2\x85\xEB\xA3\x8C",
      "\xEC\x8B\x9C\xEA\xB0\x84", "\xEC\x88\x9C\xEC\x9C\x84", "\xEC\x88\x9C\xEC\x9C\x84", "\xEB\x9E\xA9",
      "\xEC\x97\xAD\xEC\xA3\xBC\xED\x96\x89!", "\xEC\x95\x9E", "\xEB\x92\xA4"}},
};

// The story's dialog lines (section 3), the tutorial's pages (section 12)
// and the credits (section 8) no screen names by id read as lines of their
// kind, in turn.
constexpr const char* kDialogLines[] = {
    "Welcome to the city. Show us what you can drive.",
    "Nice run. The crews are starting to notice you.",
    "Stay on the racing line and keep your speed up.",
    "The next race is harder. Upgrade your car first.",
    "You made it. Now take the title.",
};
constexpr const char* kTutorialLines[] = {
    "Hold Up to accelerate, Down to brake.",
    "Steer with Left and Right.",
    "Brake before the bend, accelerate out of it.",
    "Use nitro on the straights.",
    "Drift through tight bends for points.",
};
constexpr const char* kCreditLines[] = {
    "Drivon", "Programming", "Art", "Sound", "Testing", "Thanks for playing!",
};

// The sample career's chapters: name (short enough for a row of the
// career's list) and description.
constexpr std::array<std::array<const char*, 2>, kSampleChapters> kChapters = {{
    {"1. First Steps", "Win your first races in the yard and make a name for yourself."},
    {"2. Desert Heat", "The crews race far out of town. Keep your engine cool."},
    {"3. Coast Road", "Fast bends along the sea. Brake late, exit fast."},
    {"4. Up the Hill", "Narrow streets and steep climbs. Every rival knows them."},
    {"5. City Lights", "The big city races at night. Stay out of the walls."},
    {"6. Levels", "Ramps and tunnels over several floors. Watch your line."},
    {"7. Going Up", "The best crews want to see you race. Do not let them down."},
    {"8. Carnival", "The whole town comes out to watch. Give them a show."},
    {"9. Back Streets", "Tight corners and no second chances."},
    {"10. The Title", "One last season. Beat them all and take the title."},
}};

// The English text of an id of kEnglish; empty when it has none.
std::string English(int id) {
    for (const SampleText& entry : kEnglish)
        if (entry.id == id) return entry.text;
    return "";
}

// The sample career's chapter names and descriptions and its side events' titles.
void SetCareerTexts(BarWriter& writer) {
    const auto set = [&writer](int id, const std::string& text) { writer.set(id >> 16, id & 0xffff, text); };
    const std::vector<CareerEventFile> career = SampleCareer();
    for (int c = 0; c < kSampleChapters; ++c) {
        set(SampleChapterNameText(c), kChapters[static_cast<std::size_t>(c)][0]);
        set(SampleChapterDescriptionText(c), kChapters[static_cast<std::size_t>(c)][1]);
        const auto& events = career[static_cast<std::size_t>(c)].subEvents;
        for (int e = 0; e < kSampleSideEvents && e < static_cast<int>(events.size()); ++e) {
            // Named after its track: short enough for the upper line of an
            // event's row (its medals take the lower one).
            const CareerRaceFields& race = events[static_cast<std::size_t>(e)];
            set(SampleEventTitleText(c, e), English(0x6000B + race.trackId));
        }
    }
}

template <std::size_t N>
std::string InTurn(const char* const (&lines)[N], int k) {
    return lines[static_cast<std::size_t>(k) % N];
}

} // namespace

BarWriter SampleTexts(int language) {
    BarWriter writer;
    for (int s = 0; s < BarWriter::kSections; ++s)
        for (int k = 0; k < BarWriter::kSectionTexts[static_cast<std::size_t>(s)]; ++k)
            writer.set(s, k,
                       s == 3    ? InTurn(kDialogLines, k)
                       : s == 12 ? InTurn(kTutorialLines, k)
                       : s == 8  ? InTurn(kCreditLines, k)
                                 : std::string(kSectionWords[s]) + " " + std::to_string(k + 1));
    for (const SampleText& entry : kEnglish) writer.set(entry.id >> 16, entry.id & 0xffff, entry.text);
    writer.set(0, 0, kAchievementHeading);
    constexpr int kAchievementCount = static_cast<int>(std::size(kAchievements));
    for (int a = 0; a < kAchievementCount; ++a) {
        const AchievementText& achievement = kAchievements[static_cast<std::size_t>(a)];
        writer.set(0, 1 + a, achievement.name);
        writer.set(0, 1 + kAchievementCount + a, achievement.description);
        writer.set(14, a, achievement.name);
    }
    SetCareerTexts(writer);
    for (const LanguageTexts& own : kTranslations) {
        if (own.language != language) continue;
        for (std::size_t i = 0; i < kTranslatedIds.size(); ++i)
            writer.set(kTranslatedIds[i] >> 16, kTranslatedIds[i] & 0xffff, own.texts[i]);
    }
    return writer;
}

BarWriter EnglishSampleTexts() { return SampleTexts(1); }

} // namespace testsupport
