#pragma once
// The menus before a race (screens 1 to 46): main menu, dialogs, options,
// tutorial, language, extras, credits and the quick-race choice. The
// container holds one pointer per widget the game states read; the widgets
// belong to their overlay or page, which the menu manager owns, so the
// container deletes nothing. Screens not built here keep their members null.
// It also binds the menu slots to the garage scene's dummy nodes and sets up
// the story screen's storyboard for a chapter.
#include <string>
#include <vector>

class MenuButton;
class MenuCredits;
class MenuList;
class MenuManager;
class MenuOverlay;
class MenuPage;
class MenuPicture;
class MenuScrollText;
class MenuSlider;
class MenuSprite;
class MenuStoryboard;
class MenuText;
class MenuToggle;

class FrontEndMenuScreens {
public:
    static constexpr int kFirstScreen = 1;
    static constexpr int kLastScreen = 46;
    static constexpr int kLanguageCount = 9;
    // Quick race: the tracks offered are those with this column set to 1.
    static constexpr int kQuickRaceColumn = 28;
    static constexpr int kFirstTrackId = 1;
    static constexpr int kLastTrackId = 10;
    static constexpr int kFirstRaceTypeText = 0x4004A;
    static constexpr int kRaceTypeCount = 5;

    FrontEndMenuScreens();
    virtual ~FrontEndMenuScreens() = default;
    FrontEndMenuScreens(const FrontEndMenuScreens&) = delete;
    FrontEndMenuScreens& operator=(const FrontEndMenuScreens&) = delete;

    // Builds screen screenId; ids this container does not build and ids
    // outside 1 to 46 build nothing.
    void Build(int screenId);
    // After the last screen; nothing to do.
    void Finish() {}
    // Loads the intro storyboard of a story chapter (1 to 9; any other
    // chapter the first) into the story screen's storyboard and queues its
    // caption boxes and cues.
    void SetupStoryboard(int chapter);
    // Binds the menu slots to the garage scene's dummy nodes: group g's slot
    // i is the node "menu_screen_dummy_slot<g>_0<i>_node" and the i-th anchor
    // named "slot<g>" (made when missing); each "slot1" node then takes its
    // slot's "slot0" transformation, turned by 1.2 rad about the vertical.
    void AttachSlotsToScene();
    // Deletes every slot anchor the menu manager holds.
    void ReleaseSlotModels();

    // The text of screen 13's mode line for the profile's display mode.
    static int DisplayModeTextId(float mode);
    // The storyboard index of a story chapter.
    static int StoryboardIndex(int chapter);

    // Screen 3, confirmation (yes/no).
    MenuOverlay* m_confirmRoot = nullptr;
    MenuPage* m_confirmPage = nullptr;
    MenuScrollText* m_confirmText = nullptr;
    MenuSprite* m_confirmYes = nullptr;
    MenuSprite* m_confirmNo = nullptr;
    // The opener's answer variable: 1 for yes, 0 for no.
    int* m_confirmResult = nullptr;
    // Screen 4, message.
    MenuOverlay* m_messageRoot = nullptr;
    MenuPage* m_messagePage = nullptr;
    MenuScrollText* m_messageText = nullptr;
    MenuSprite* m_messageBack = nullptr;
    // Screen 5, main menu.
    MenuOverlay* m_mainRoot = nullptr;
    MenuPage* m_mainPage = nullptr;
    MenuButton* m_mainTracks = nullptr;
    MenuButton* m_mainCareer = nullptr;
    MenuButton* m_mainMultiplayer = nullptr;
    MenuButton* m_mainOptions = nullptr;
    MenuButton* m_mainQzp = nullptr;
    MenuSprite* m_mainOnline = nullptr;
    MenuSprite* m_mainInfo = nullptr;
    MenuSprite* m_mainQuit = nullptr;
    // Screen 8, story: the storyboard the chapters play in.
    MenuStoryboard* m_storyStoryboard = nullptr;
    // Screens 6 (chapters), 7 (a chapter's events) and 8 (its intro): the
    // widgets the main menu reads. This container does not build these
    // screens yet, so they stay null until the career screens are built.
    MenuList* m_careerEvents = nullptr;
    MenuScrollText* m_careerDescription = nullptr;
    MenuSprite* m_careerScrollNext = nullptr;
    MenuSprite* m_careerScrollPrev = nullptr;
    MenuSprite* m_careerNext = nullptr;
    MenuList* m_eventRaces = nullptr;
    MenuScrollText* m_eventDescription = nullptr;
    MenuScrollText* m_eventStars = nullptr;
    MenuSprite* m_eventGarage = nullptr;
    MenuSprite* m_eventStory = nullptr;
    MenuSprite* m_eventScrollNext = nullptr;
    MenuSprite* m_eventScrollPrev = nullptr;
    MenuSprite* m_eventBack = nullptr;
    MenuSprite* m_eventStart = nullptr;
    MenuSprite* m_storyBack = nullptr;
    MenuSprite* m_storyStart = nullptr;
    // Screen 9, the bonuses (the same: null until built).
    MenuSprite* m_eventBonus = nullptr;
    MenuList* m_bonusList = nullptr;
    MenuSprite* m_bonusBack = nullptr;
    MenuSprite* m_bonusNext = nullptr;
    MenuScrollText* m_bonusDescription = nullptr;
    MenuScrollText* m_bonusDetails = nullptr;
    MenuPicture* m_bonusImageA = nullptr;
    MenuPicture* m_bonusImageB = nullptr;
    MenuSprite* m_bonusScrollPrev = nullptr;
    MenuSprite* m_bonusScrollNext = nullptr;
    MenuText* m_bonusNote = nullptr;
    // Screen 11, options.
    MenuOverlay* m_optionsRoot = nullptr;
    MenuPage* m_optionsPage = nullptr;
    MenuSprite* m_optionsBack = nullptr;
    MenuButton* m_optionsSound = nullptr;
    MenuButton* m_optionsDisplay = nullptr;
    MenuButton* m_optionsControls = nullptr;
    MenuButton* m_optionsLanguage = nullptr;
    MenuButton* m_optionsTutorials = nullptr;
    // Screen 12, sound options.
    MenuOverlay* m_soundRoot = nullptr;
    MenuPage* m_soundPage = nullptr;
    MenuSprite* m_soundBack = nullptr;
    MenuSlider* m_soundMaster = nullptr;
    MenuSlider* m_soundGroup2 = nullptr;
    MenuSlider* m_soundGroup20008 = nullptr;
    MenuSlider* m_soundGroup5fff4 = nullptr;
    // Screen 13, display options.
    MenuOverlay* m_displayRoot = nullptr;
    MenuPage* m_displayPage = nullptr;
    MenuSprite* m_displayBack = nullptr;
    MenuSprite* m_displayResolutionLeft = nullptr;
    MenuSprite* m_displayResolutionRight = nullptr;
    MenuSprite* m_displayModeLeft = nullptr;
    MenuSprite* m_displayModeRight = nullptr;
    MenuText* m_displayResolutionText = nullptr;
    MenuText* m_displayModeText = nullptr;
    MenuSprite* m_displayApply = nullptr;
    MenuText* m_displayTitle = nullptr;
    // Screen 14, controls.
    MenuOverlay* m_controlsRoot = nullptr;
    MenuPage* m_controlsPage = nullptr;
    MenuSprite* m_controlsBack = nullptr;
    MenuButton* m_controlsKeyboard = nullptr;
    MenuButton* m_controlsGamepad = nullptr;
    // Screen 17, tutorial lessons.
    MenuOverlay* m_lessonsRoot = nullptr;
    MenuPage* m_lessonsPage = nullptr;
    MenuSprite* m_lessonsBack = nullptr;
    MenuButton* m_lessonsAll = nullptr;
    MenuButton* m_lessonsMask1 = nullptr;
    MenuButton* m_lessonsMask8 = nullptr;
    MenuButton* m_lessonsMask2 = nullptr;
    MenuButton* m_lessonsMask4 = nullptr;
    MenuButton* m_lessonsRace = nullptr;
    // Screen 18, language choice (laid out by its state, the back sprite
    // aside).
    MenuOverlay* m_languageRoot = nullptr;
    MenuPage* m_languagePage = nullptr;
    MenuText* m_languageTitle = nullptr;
    MenuSprite* m_languageFlags[kLanguageCount] = {};
    MenuSprite* m_languageBack = nullptr;
    // Screen 19, extras.
    MenuOverlay* m_extrasRoot = nullptr;
    MenuPage* m_extrasPage = nullptr;
    MenuButton* m_extrasAbout = nullptr;
    MenuSprite* m_extrasWebLink = nullptr;
    MenuSprite* m_extrasBack = nullptr;
    // Screen 20, about.
    MenuOverlay* m_aboutRoot = nullptr;
    MenuPage* m_aboutPage = nullptr;
    MenuCredits* m_aboutCredits = nullptr;
    MenuSprite* m_aboutBack = nullptr;
    // Screen 29, message box of the multiplayer screens.
    MenuScrollText* m_messageBoxText = nullptr;
    // Screen 31: the tracks of the online race search.
    std::vector<int> m_searchTrackIds;
    int m_searchTrackIndex = 0;
    // Screen 41: the tracks of a new online race.
    std::vector<int> m_createTrackIds;
    int m_createTrackIndex = 0;
    // Screen 44, quick race: track.
    MenuOverlay* m_trackSelectRoot = nullptr;
    MenuPage* m_trackSelectPage = nullptr;
    MenuPicture* m_trackSelectImage = nullptr;
    MenuList* m_trackSelectList = nullptr;
    MenuScrollText* m_trackSelectDescription = nullptr;
    MenuText* m_trackSelectTitle = nullptr;
    MenuSprite* m_trackSelectUp = nullptr;
    MenuSprite* m_trackSelectDown = nullptr;
    MenuSprite* m_trackSelectBack = nullptr;
    MenuSprite* m_trackSelectNext = nullptr;
    // Screen 45, quick race: race type.
    MenuOverlay* m_raceTypeRoot = nullptr;
    MenuPage* m_raceTypePage = nullptr;
    MenuList* m_raceTypeList = nullptr;
    MenuText* m_raceTypeTitle = nullptr;
    MenuSprite* m_raceTypeUp = nullptr;
    MenuSprite* m_raceTypeDown = nullptr;
    MenuToggle* m_raceTypeOption = nullptr;
    MenuScrollText* m_raceTypeDescription = nullptr;
    MenuSprite* m_raceTypeBack = nullptr;
    MenuSprite* m_raceTypeNext = nullptr;
    // Screen 46, tutorial offer.
    MenuOverlay* m_tutorialOfferRoot = nullptr;
    MenuPage* m_tutorialOfferPage = nullptr;
    MenuSprite* m_tutorialOfferBack = nullptr;
    MenuButton* m_tutorialOfferPlay = nullptr;
    MenuButton* m_tutorialOfferSkip = nullptr;

    MenuManager* m_menus = nullptr;

    // ---- p100: widgets of screens not built here yet (null until then) ----
    // Screen 15, keyboard bindings (row order; row captions as pictures).
    static constexpr int kKeyRows = 12;
    MenuPicture* m_keysRowImages[kKeyRows] = {};
    MenuButton* m_keysBindingButtons[kKeyRows] = {};
    MenuSprite* m_keysDefaults = nullptr;
    MenuSprite* m_keysBack = nullptr;
    // Screen 16, gamepad bindings.
    static constexpr int kPadRows = 14;
    MenuPicture* m_padRowImages[kPadRows] = {};
    MenuPicture* m_padBindingIcons[kPadRows] = {};
    MenuSprite* m_padBindingButtons[kPadRows] = {};
    MenuSprite* m_padDefaults = nullptr;
    MenuSprite* m_padBack = nullptr;
    // Screen 38, message box: its OK (back) sprite.
    MenuSprite* m_messageBoxBack = nullptr;

private:
    void BuildConfirm();
    void BuildMessage();
    void BuildMain();
    void BuildOptions();
    void BuildSound();
    void BuildDisplay();
    void BuildControls();
    void BuildLessons();
    void BuildLanguage();
    void BuildExtras();
    void BuildAbout();
    void BuildTrackSelect();
    void BuildRaceType();
    void BuildTutorialOffer();
};
