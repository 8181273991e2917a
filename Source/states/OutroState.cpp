/*
 * Plays the story ending that follows a career chapter. Entering picks a kind from the career
 * slot, medals and profile, makes sure the in-game menus exist, and fills their storyboard with
 * panels and timed cues from a fixed table. Each update runs the menus until the continue button
 * is activated, which tears them down and switches to the main menu's loading screen. The kind
 * ties the parts together: it indexes the table and selects the storyboard row to load.
 */
#include "states/OutroState.h"

#include <algorithm>
#include <vector>

#include "application/ScreenIds.h"
#include "menus/MenuStoryboard.h"
#include "menuscreens/InGameMenuScreens.h"
#include "menuscreens/StoryScripts.h"
#include "states/FrontEndAccess.h"
#include "states/MenuMainState.h"
#include "ui/SpriteManager.h"

using namespace frontend;
using menuscreens::StoryCue;

namespace {

// The storyboard row is this plus the kind, so kind 3 loads row 13.
constexpr int kFirstOutroRow = 10;
constexpr int kFirstPanelFrame = 9;
constexpr const char* kMenuElements = "Sprites/2D_menu_elements.bsprite";
constexpr const char* kMenuElementsTexture = "Sprites/2D_menu_elements.NOMIPMAP.NOPVR.tga";

StoryCue Caption(float time, int box, int text, float duration, int voice) {
    return StoryCue{StoryCue::kCaption, time, box, text, duration, voice};
}
// A pan needs only a time and a panel; the remaining cue fields keep their default values.
StoryCue Pan(float time, int panel) { return StoryCue{StoryCue::kPanel, time, panel}; }

// Per kind: the last panel frame (the first is 9) and the cues in the order
// they play; a cue is taken once its time has passed and every cue before
// it was taken.
struct Outro {
    int lastPanelFrame;
    std::vector<StoryCue> cues;
};

// Indexed by kind, so the order of entries matters and each kind up to kFinalKind needs one. Voice
// numbers cannot be worked out from text ids: in the eighth entry the text jumps from 0x3006F to
// 0x30072 while the voice goes from 528 to 529.
const std::vector<Outro>& Outros() {
    static const std::vector<Outro> outros = {
        {17,
         {Caption(1.0f, 0, 0x30005, 4.0f, 422), Caption(6.0f, 1, 0x30006, 2.0f, 423),
          Caption(9.0f, 2, 0x30007, 2.0f, 424), Pan(12.0f, 2), Caption(13.0f, 3, 0x30008, 2.0f, 425),
          Caption(16.0f, 4, 0x30009, 2.0f, 426), Caption(19.0f, 5, 0x3000A, 2.0f, 427), Pan(22.0f, 3),
          Caption(23.0f, 6, 0x3000B, 2.0f, 428), Caption(26.0f, 7, 0x3000C, 2.0f, 429),
          Caption(28.0f, 8, 0x3000D, 2.0f, 430)}},
        {13,
         {Caption(1.0f, 0, 0x30016, 4.0f, 439), Caption(6.0f, 1, 0x30017, 2.0f, 440),
          Caption(9.0f, 2, 0x30018, 2.0f, 441), Pan(12.0f, 2), Caption(13.0f, 3, 0x30019, 2.0f, 442),
          Caption(16.0f, 4, 0x3001A, 2.0f, 443)}},
        {17,
         {Caption(1.0f, 0, 0x30029, 4.0f, 458), Caption(6.0f, 1, 0x3002A, 2.0f, 459),
          Caption(9.0f, 2, 0x3002B, 2.0f, 460), Pan(12.0f, 2), Caption(13.0f, 3, 0x3002C, 2.0f, 461),
          Caption(16.0f, 4, 0x3002D, 2.0f, 462), Caption(19.0f, 5, 0x3002E, 2.0f, 463),
          Caption(22.0f, 6, 0x3002F, 2.0f, 464), Caption(25.0f, 7, 0x30030, 2.0f, 465),
          Caption(28.0f, 8, 0x30031, 2.0f, 466)}},
        {11,
         {Caption(1.0f, 0, 0x3003C, 4.0f, 477), Caption(6.0f, 1, 0x3003D, 2.0f, 478),
          Caption(9.0f, 2, 0x3003E, 2.0f, 479)}},
        {11,
         {Caption(1.0f, 0, 0x30046, 4.0f, 487), Caption(6.0f, 1, 0x30047, 3.0f, 488), Pan(10.0f, 2),
          Caption(11.0f, 2, 0x30048, 2.0f, 489)}},
        {14,
         {Caption(1.0f, 0, 0x30050, 4.0f, 497), Caption(6.0f, 1, 0x30051, 2.0f, 498),
          Caption(9.0f, 2, 0x30052, 2.0f, 499), Pan(12.0f, 2), Caption(13.0f, 3, 0x30053, 2.0f, 500),
          Caption(16.0f, 4, 0x30054, 2.0f, 501), Caption(19.0f, 5, 0x30055, 2.0f, 502)}},
        {16,
         {Caption(1.0f, 0, 0x3005D, 3.0f, 510), Caption(5.0f, 1, 0x3005E, 3.0f, 511),
          Caption(9.0f, 2, 0x3005F, 3.0f, 512), Pan(13.0f, 2), Caption(14.0f, 3, 0x30060, 3.0f, 513),
          Caption(18.0f, 4, 0x30061, 3.0f, 514), Caption(22.0f, 5, 0x30062, 3.0f, 515), Pan(24.0f, 3),
          Caption(25.0f, 6, 0x30063, 3.0f, 516), Caption(29.0f, 7, 0x30064, 99.0f, 517)}},
        // The second pan is listed with 12.0 s after the 19.0 s caption, so
        // it follows that caption at once.
        {17,
         {Caption(1.0f, 0, 0x30069, 4.0f, 522), Caption(6.0f, 1, 0x3006A, 2.0f, 523),
          Caption(9.0f, 2, 0x3006B, 2.0f, 524), Pan(12.0f, 2), Caption(13.0f, 3, 0x3006C, 2.0f, 525),
          Caption(16.0f, 4, 0x3006D, 2.0f, 526), Caption(19.0f, 5, 0x3006E, 2.0f, 527), Pan(12.0f, 3),
          Caption(22.0f, 6, 0x3006F, 2.0f, 528), Caption(25.0f, 7, 0x30072, 2.0f, 529),
          Caption(28.0f, 8, 0x30073, 2.0f, 530)}},
        {13,
         {Caption(1.0f, 0, 0x30078, 4.0f, 535), Caption(6.0f, 1, 0x30079, 2.0f, 536), Pan(9.0f, 2),
          Caption(10.0f, 2, 0x3007A, 2.0f, 537), Caption(13.0f, 3, 0x3007B, 2.0f, 538),
          Caption(16.0f, 4, 0x3007C, 2.0f, 539)}},
        {12,
         {Caption(1.0f, 0, 0x30087, 4.0f, 550), Caption(6.0f, 1, 0x30088, 2.0f, 551), Pan(9.0f, 2),
          Caption(10.0f, 2, 0x30089, 2.0f, 552), Caption(13.0f, 3, 0x3008A, 2.0f, 553)}},
        {9, {Caption(1.0f, 0, 0x400B2, 999.0f, -1)}},
    };
    return outros;
}

MenuStoryboard* Storyboard() {
    InGameMenuScreens* screens = InGameScreens();
    return screens ? screens->m_outroStoryboard : nullptr;
}

} // namespace

// The final ending needs a slot above 45, all four medals and no earlier showing. Otherwise five
// slots share a kind: slot 12 gives 12 / 5 = 2.
int GS_Outro::ChooseKind(int careerSlot, bool finalSeen, const unsigned char* lastChapterMedals) {
    bool allMedals = lastChapterMedals != nullptr;
    // Stops at the first missing medal and does not touch a null array, since allMedals then
    // starts out false.
    for (int i = 0; allMedals && i < 4; ++i) allMedals = lastChapterMedals[i] != 0;
    if (careerSlot > 45 && allMedals && !finalSeen) return kFinalKind;
    // A slot outside the career's 50 keeps to the chapters there are.
    return std::clamp(careerSlot / 5, 0, kFinalKind - 1);
}

// The medal pointer skips nine chapters of five events and the first event of the tenth, which
// leaves indices 46 to 49, the same slots that pass the test for the final ending.
int GS_Outro::ChooseKindFor(int careerSlot, const PlayerProfile* profile) {
    // The four side events of the last chapter.
    const unsigned char* lastChapter = profile ? profile->medals + 9 * 5 + 1 : nullptr;
    const bool seen = profile && profile->oneTimeFlags[kFinalEndingSeenFlag];
    return ChooseKind(careerSlot, seen, lastChapter);
}

void GS_Outro::BuildStoryboard(int kind) {
    MenuStoryboard* storyboard = Storyboard();
    if (!storyboard || kind < 0 || kind > kFinalKind) return;
    const Outro& outro = Outros()[static_cast<std::size_t>(kind)];
    storyboard->Load(kFirstOutroRow + kind);
    // One bubble is added per panel frame: a last frame of 13 gives the five frames 9 to 13.
    for (int frame = kFirstPanelFrame; frame <= outro.lastPanelFrame; ++frame)
        storyboard->AddBubble(1, frame, 0, -1, -1.0f);
    // Cues are handed over in table order and must not be sorted by time, because one pan is
    // deliberately listed after a later caption.
    for (const StoryCue& cue : outro.cues) {
        if (cue.kind == StoryCue::kPanel)
            storyboard->AddPanEvent(cue.time, cue.target);
        else
            storyboard->AddCaptionEvent(cue.time, cue.target, cue.textId, cue.duration, cue.voiceSound);
    }
}

void GS_Outro::Enter() {
    GameState::Enter();
    if (SoundManager* sound = SoundManager::Peek()) {
        sound->PlayMusic(kOutroMusic, 0.1f);
        sound->SetMusicPlaying(true, 0.1f);
    }
    Game* game = Game::GetInstance();
    PlayerProfile* profile = Profile();
    const int slot = game ? game->GetCareerEventIndex() : 0;
    const int kind = ChooseKindFor(slot, profile);
    if (kind == kFinalKind && profile) {
        // Set only after the kind was chosen, as ChooseKindFor() reads this flag. Saving at once
        // means the final ending counts as seen even if the player does not finish it.
        profile->oneTimeFlags[kFinalEndingSeenFlag] = 1;
        SaveProfile();
    }
    // The debriefing takes the race's menus with it when it leaves, and the
    // storyboard lives on the in-game pages: they are built again.
    if (game && !game->GetMenuManager()) {
        MenuManager* menus = game->CreateMenuManager();
        menus->SetInGame(true);
        // Loads the menus completely within this call, since the storyboard is needed right below.
        while (!menus->LoadStep(true)) {
        }
        menus->Start(true);
    }
    // Has to follow the rebuilding of the menus: without a storyboard the call returns and the
    // outro would have no content.
    BuildStoryboard(kind);
    if (SpriteManager* sprites = SpriteManager::Peek()) sprites->LoadSprite(kMenuElements, kMenuElementsTexture, false);
}

void GS_Outro::Update(int dtMs) {
    MenuManager* menus = Menus();
    if (menus) menus->Update(dtMs, true);
    InGameMenuScreens* screens = InGameScreens();
    if (!screens || !Activated(screens->m_outroContinue)) return;
    // Voices are stopped while the storyboard still exists; the menus it belongs to are destroyed
    // a few lines below.
    if (MenuStoryboard* storyboard = screens->m_outroStoryboard) storyboard->StopVoices();
    ChapterClosedFlag = 1;
    Game* game = Game::GetInstance();
    if (!game) return;
    game->DestroyMenuManager();
    if (StateManager* states = game->GetStateManager()) {
        states->ChangeState(screenid::kMenuMainLoad);
        // Carries out the requested change within this call, so the outro gets no further update
        // without its menus.
        states->ApplyPending();
    }
}

// Stops the music that Enter() started and destroys the menus here too, which covers leaving by a
// way other than the continue button.
void GS_Outro::Exit(bool leaving) {
    GameState::Exit(leaving);
    if (SoundManager* sound = SoundManager::Peek()) sound->SetMusicPlaying(false, 0.1f);
    if (Game* game = Game::GetInstance()) game->DestroyMenuManager();
}
