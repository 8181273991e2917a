#pragma once
// The menus before a race (screens 1 to 46): main menu, dialogs, career,
// garage, options, key bindings, tutorial, language, extras, credits, shop,
// multiplayer and online pages and the quick-race choice. The container
// holds one pointer per widget the game states read; the widgets belong to
// their overlay or page, which the menu manager owns, so the container
// deletes nothing.
// It also binds the menu slots to the garage scene's dummy nodes and sets up
// the story screen's storyboard for a chapter.
#include <string>
#include <vector>

#include "zorvex/video/SColor.h"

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
class MenuSelector;
class MenuToggle;
class MenuTouchPad;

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
    static constexpr int kKeyRows = 12;
    static constexpr int kPadRows = 14;
    static constexpr int kSampleRows = 30;
    static constexpr int kGarageRatings = 3;
    static constexpr int kGarageRatingSteps = 3;
    static constexpr int kGarageColours = 10;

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
    // The label of keyboard row `row` of screen 15: the key names of its
    // bindings as the profile holds them now, the second after "/".
    static std::string KeyBindingLabel(int row);
    // The two colours (alpha, red, green, blue) of garage colour entry i.
    static zorvex::video::SColor GarageColourA(int entry);
    static zorvex::video::SColor GarageColourB(int entry);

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
    // Screen 1, the sample list page (its list has no member).
    MenuOverlay* m_sampleRoot = nullptr;
    MenuPage* m_samplePage = nullptr;
    // Screen 2, a page with only a back control.
    MenuOverlay* m_backOnlyRoot = nullptr;
    MenuPage* m_backOnlyPage = nullptr;
    MenuSprite* m_backOnlyBack = nullptr;
    // Screen 6, the career events.
    MenuOverlay* m_careerRoot = nullptr;
    MenuPage* m_careerPage = nullptr;
    MenuList* m_careerEvents = nullptr;
    MenuSprite* m_careerBack = nullptr;
    MenuSprite* m_careerNext = nullptr;
    MenuScrollText* m_careerDescription = nullptr;
    MenuText* m_careerTitle = nullptr;
    MenuSprite* m_careerScrollNext = nullptr;
    MenuSprite* m_careerScrollPrev = nullptr;
    // Screen 7, one career event and its races.
    MenuOverlay* m_eventRoot = nullptr;
    MenuPage* m_eventPage = nullptr;
    MenuList* m_eventRaces = nullptr;
    MenuSprite* m_eventBack = nullptr;
    MenuSprite* m_eventStart = nullptr;
    MenuScrollText* m_eventDescription = nullptr;
    MenuScrollText* m_eventInfoText = nullptr;
    MenuScrollText* m_eventStars = nullptr;
    MenuSprite* m_eventBonus = nullptr;
    MenuSprite* m_eventGarage = nullptr;
    MenuSprite* m_eventStory = nullptr;
    MenuSprite* m_eventScrollNext = nullptr;
    MenuSprite* m_eventScrollPrev = nullptr;
    MenuText* m_eventTitle = nullptr;
    // Screen 8, a chapter's story intro: the storyboard the chapters play
    // in.
    MenuOverlay* m_storyRoot = nullptr;
    MenuPage* m_storyPage = nullptr;
    MenuSprite* m_storyBack = nullptr;
    MenuSprite* m_storyStart = nullptr;
    MenuStoryboard* m_storyboard = nullptr;
    // Screen 9, the bonus to take into a race.
    MenuOverlay* m_bonusRoot = nullptr;
    MenuPage* m_bonusPage = nullptr;
    MenuSprite* m_bonusBack = nullptr;
    MenuSprite* m_bonusNext = nullptr;
    MenuList* m_bonusList = nullptr;
    // The row of the bonus list the player picked; -1 for none.
    int m_bonusSelection = -1;
    MenuScrollText* m_bonusDescription = nullptr;
    MenuScrollText* m_bonusDetails = nullptr;
    MenuPicture* m_bonusImageA = nullptr;
    MenuPicture* m_bonusImageB = nullptr;
    MenuSprite* m_bonusScrollPrev = nullptr;
    MenuSprite* m_bonusScrollNext = nullptr;
    MenuText* m_bonusTitle = nullptr;
    MenuText* m_bonusNote = nullptr;
    // Screen 10, the garage.
    MenuOverlay* m_garageRoot = nullptr;
    MenuPage* m_garagePage = nullptr;
    MenuText* m_garageTextTop = nullptr;
    MenuText* m_garageHint = nullptr;
    MenuText* m_garageIconText = nullptr;
    MenuTouchPad* m_garageDragArea = nullptr;
    MenuSprite* m_garagePrevCar = nullptr;
    MenuSprite* m_garageNextCar = nullptr;
    MenuSprite* m_garageIcon = nullptr;
    MenuList* m_garageCategories = nullptr;
    MenuList* m_garageShopA = nullptr;
    MenuList* m_garageOptions = nullptr;
    MenuList* m_garageShopB = nullptr;
    MenuList* m_garageColours = nullptr;
    MenuSprite* m_garageBack = nullptr;
    MenuSprite* m_garageBuy = nullptr;
    MenuSprite* m_garageActionB = nullptr;
    MenuSprite* m_garageStart = nullptr;
    MenuSprite* m_garageScrollPrev = nullptr;
    MenuSprite* m_garageScrollNext = nullptr;
    MenuPicture* m_garageRatingBackA = nullptr;
    MenuPicture* m_garageRatingBackB = nullptr;
    MenuText* m_garageRatingLabels[kGarageRatings] = {};
    MenuPicture* m_garageRatingBars[kGarageRatings][kGarageRatingSteps] = {};
    MenuPicture* m_garageMessageImage = nullptr;
    MenuScrollText* m_garageMessageText = nullptr;
    MenuSprite* m_garageMessageBack = nullptr;
    MenuSprite* m_garageMessageOk = nullptr;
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
    // Screen 15, keyboard bindings (rows top to bottom).
    MenuOverlay* m_keysRoot = nullptr;
    MenuPage* m_keysPage = nullptr;
    MenuPicture* m_keysRowImages[kKeyRows] = {};
    MenuText* m_keysActionLabels[kKeyRows] = {};
    MenuButton* m_keysBindingButtons[kKeyRows] = {};
    MenuSprite* m_keysDefaults = nullptr;
    MenuText* m_keysHint = nullptr;
    MenuSprite* m_keysBack = nullptr;
    // Screen 16, gamepad bindings.
    MenuOverlay* m_padRoot = nullptr;
    MenuPage* m_padPage = nullptr;
    MenuPicture* m_padRowImages[kPadRows] = {};
    MenuText* m_padActionLabels[kPadRows] = {};
    MenuPicture* m_padBindingIcons[kPadRows] = {};
    MenuSprite* m_padDefaults = nullptr;
    MenuText* m_padHint = nullptr;
    MenuSprite* m_padBindingButtons[kPadRows] = {};
    MenuSprite* m_padBack = nullptr;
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
    // Screen 21, the shop's entry.
    MenuOverlay* m_shopRoot = nullptr;
    MenuPage* m_shopPage = nullptr;
    MenuSprite* m_shopSectionA = nullptr;
    MenuSprite* m_shopSectionB = nullptr;
    MenuSprite* m_shopBack = nullptr;
    // Screen 22, the purchase page.
    MenuOverlay* m_shopBuyRoot = nullptr;
    MenuPage* m_shopBuyPage = nullptr;
    MenuButton* m_shopBuyTitle = nullptr;
    MenuScrollText* m_shopBuyDescription = nullptr;
    MenuList* m_shopBuyList = nullptr;
    MenuButton* m_shopBuyAction = nullptr;
    MenuScrollText* m_shopBuyInfoA = nullptr;
    MenuScrollText* m_shopBuyInfoB = nullptr;
    MenuScrollText* m_shopBuyInfoC = nullptr;
    MenuScrollText* m_shopBuyInfoD = nullptr;
    MenuSprite* m_shopBuyBack = nullptr;
    // Screen 23, the purchase confirmation.
    MenuOverlay* m_shopConfirmRoot = nullptr;
    MenuPage* m_shopConfirmPage = nullptr;
    MenuScrollText* m_shopConfirmText = nullptr;
    MenuSprite* m_shopConfirmBack = nullptr;
    MenuSprite* m_shopConfirmOk = nullptr;
    // Screen 24, the shop's information page.
    MenuOverlay* m_shopInfoRoot = nullptr;
    MenuPage* m_shopInfoPage = nullptr;
    MenuScrollText* m_shopInfoText = nullptr;
    MenuSprite* m_shopInfoBack = nullptr;
    // Screen 25, the multiplayer entry.
    MenuOverlay* m_mpMainRoot = nullptr;
    MenuPage* m_mpMainPage = nullptr;
    MenuButton* m_mpMainOnline = nullptr;
    MenuButton* m_mpMainLocal = nullptr;
    MenuButton* m_mpMainThird = nullptr;
    MenuSprite* m_mpMainBack = nullptr;
    // Screen 26, the online login form.
    MenuOverlay* m_onlineLoginRoot = nullptr;
    MenuPage* m_onlineLoginPage = nullptr;
    MenuText* m_onlineLoginNameLabel = nullptr;
    MenuText* m_onlineLoginPasswordLabel = nullptr;
    MenuSprite* m_onlineLoginName = nullptr;
    MenuSprite* m_onlineLoginPassword = nullptr;
    MenuSprite* m_onlineLoginSubmit = nullptr;
    MenuSprite* m_onlineLoginLinkA = nullptr;
    MenuSprite* m_onlineLoginLinkB = nullptr;
    MenuToggle* m_onlineLoginRemember = nullptr;
    MenuSprite* m_onlineLoginBack = nullptr;
    // Screen 27, the login in progress.
    MenuOverlay* m_loginPanelRoot = nullptr;
    MenuPage* m_loginPanelPage = nullptr;
    MenuSprite* m_loginPanelBack = nullptr;
    MenuScrollText* m_loginPanelText = nullptr;
    // Screen 28, the online main page.
    MenuOverlay* m_onlineMainRoot = nullptr;
    MenuPage* m_onlineMainPage = nullptr;
    MenuButton* m_onlineMainQuickRace = nullptr;
    MenuButton* m_onlineMainCreate = nullptr;
    MenuButton* m_onlineMainJoin = nullptr;
    MenuButton* m_onlineMainLeaderboard = nullptr;
    MenuSprite* m_onlineMainBack = nullptr;
    // Screen 29, the online leaderboard.
    MenuOverlay* m_leaderboardRoot = nullptr;
    MenuPage* m_leaderboardPage = nullptr;
    MenuText* m_leaderboardTitle = nullptr;
    MenuSprite* m_leaderboardPrev = nullptr;
    MenuSprite* m_leaderboardNext = nullptr;
    MenuSelector* m_leaderboardTable = nullptr;
    MenuButton* m_leaderboardView = nullptr;
    MenuSprite* m_leaderboardBack = nullptr;
    // Screen 30, the race search results.
    MenuOverlay* m_raceSearchRoot = nullptr;
    MenuPage* m_raceSearchPage = nullptr;
    MenuSelector* m_raceSearchTable = nullptr;
    MenuButton* m_raceSearchRefresh = nullptr;
    MenuButton* m_raceSearchJoin = nullptr;
    MenuButton* m_raceSearchConditions = nullptr;
    MenuSprite* m_raceSearchBack = nullptr;
    // Screen 31, the race search conditions (its overlay's id is 31).
    MenuOverlay* m_raceConditionsRoot = nullptr;
    MenuPage* m_raceConditionsPage = nullptr;
    MenuPicture* m_raceConditionsTrackImage = nullptr;
    MenuText* m_raceConditionsTrackName = nullptr;
    MenuSprite* m_raceConditionsChoiceA = nullptr;
    MenuSprite* m_raceConditionsChoiceB = nullptr;
    MenuSprite* m_raceConditionsPrevTrack = nullptr;
    MenuSprite* m_raceConditionsNextTrack = nullptr;
    MenuSprite* m_raceConditionsOk = nullptr;
    MenuSprite* m_raceConditionsBack = nullptr;
    // Screen 32, the online lobby room.
    MenuOverlay* m_lobbyRoot = nullptr;
    MenuPage* m_lobbyPage = nullptr;
    MenuSelector* m_lobbyPlayers = nullptr;
    MenuButton* m_lobbyGarage = nullptr;
    MenuButton* m_lobbyControls = nullptr;
    MenuButton* m_lobbyStart = nullptr;
    MenuButton* m_lobbyKick = nullptr;
    MenuButton* m_lobbyFriends = nullptr;
    MenuSprite* m_lobbyBack = nullptr;
    // Screen 33, the friends list.
    MenuOverlay* m_friendsRoot = nullptr;
    MenuPage* m_friendsPage = nullptr;
    MenuSelector* m_friendsTable = nullptr;
    MenuButton* m_friendsInvite = nullptr;
    MenuSprite* m_friendsBack = nullptr;
    // Screen 34, an invitation sent.
    MenuOverlay* m_inviteSentRoot = nullptr;
    MenuPage* m_inviteSentPage = nullptr;
    MenuSprite* m_inviteSentBack = nullptr;
    MenuScrollText* m_inviteSentText = nullptr;
    // Screens 35 to 37, waiting for the race server, the race start and a
    // local game.
    MenuOverlay* m_serverWaitRoot = nullptr;
    MenuPage* m_serverWaitPage = nullptr;
    MenuScrollText* m_serverWaitText = nullptr;
    MenuOverlay* m_startWaitRoot = nullptr;
    MenuPage* m_startWaitPage = nullptr;
    MenuScrollText* m_startWaitText = nullptr;
    MenuOverlay* m_joinWaitRoot = nullptr;
    MenuPage* m_joinWaitPage = nullptr;
    MenuScrollText* m_joinWaitText = nullptr;
    // Screen 38, the message box of the multiplayer, controls, garage and
    // shop screens.
    MenuOverlay* m_messageBoxRoot = nullptr;
    MenuPage* m_messageBoxPage = nullptr;
    MenuSprite* m_messageBoxBack = nullptr;
    MenuScrollText* m_messageBoxText = nullptr;
    // Screen 39, hosting or joining a local game.
    MenuOverlay* m_localWifiRoot = nullptr;
    MenuPage* m_localWifiPage = nullptr;
    MenuButton* m_localWifiCreate = nullptr;
    MenuButton* m_localWifiJoin = nullptr;
    MenuSprite* m_localWifiBack = nullptr;
    // Screen 40, a second host-or-join page that moves on by itself.
    MenuOverlay* m_hostJoinRoot = nullptr;
    MenuPage* m_hostJoinPage = nullptr;
    MenuButton* m_hostJoinCreate = nullptr;
    MenuButton* m_hostJoinJoin = nullptr;
    MenuSprite* m_hostJoinBack = nullptr;
    // Screen 41, the details of a new game.
    MenuOverlay* m_createGameRoot = nullptr;
    MenuPage* m_createGamePage = nullptr;
    MenuPicture* m_createGameTrackImage = nullptr;
    MenuText* m_createGameTrackName = nullptr;
    MenuSprite* m_createGameChoiceA = nullptr;
    MenuSprite* m_createGameChoiceB = nullptr;
    MenuSprite* m_createGameChoiceC = nullptr;
    MenuToggle* m_createGameToggleA = nullptr;
    MenuToggle* m_createGameToggleB = nullptr;
    MenuSprite* m_createGamePrevTrack = nullptr;
    MenuSprite* m_createGameNextTrack = nullptr;
    MenuSprite* m_createGameStart = nullptr;
    MenuSprite* m_createGameBack = nullptr;
    // Screen 42, the local games found.
    MenuOverlay* m_localJoinRoot = nullptr;
    MenuPage* m_localJoinPage = nullptr;
    MenuSelector* m_localJoinTable = nullptr;
    MenuButton* m_localJoinRefresh = nullptr;
    MenuButton* m_localJoinJoin = nullptr;
    MenuSprite* m_localJoinBack = nullptr;
    // Screen 43, a local game's room.
    MenuOverlay* m_gameRoomRoot = nullptr;
    MenuPage* m_gameRoomPage = nullptr;
    MenuSelector* m_gameRoomPlayers = nullptr;
    MenuButton* m_gameRoomGarage = nullptr;
    MenuButton* m_gameRoomControls = nullptr;
    MenuButton* m_gameRoomStart = nullptr;
    MenuSprite* m_gameRoomBack = nullptr;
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
    void BuildSampleList();
    void BuildBackOnly();
    void BuildCareer();
    void BuildEvent();
    void BuildStory();
    void BuildBonus();
    void BuildGarage();
    void BuildKeys();
    void BuildPad();
    void BuildShop();
    void BuildShopBuy();
    void BuildShopConfirm();
    void BuildShopInfo();
    void BuildMpMain();
    void BuildOnlineLogin();
    void BuildLoginPanel();
    void BuildOnlineMain();
    void BuildLeaderboard();
    void BuildRaceSearch();
    void BuildRaceConditions();
    void BuildLobby();
    void BuildFriends();
    void BuildInviteSent();
    void BuildWaiting(int screenId);
    void BuildMessageBox();
    void BuildLocalWifi();
    void BuildHostJoin();
    void BuildCreateGame();
    void BuildLocalJoin();
    void BuildGameRoom();
};
