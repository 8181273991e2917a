#pragma once
// The menus shown over a race: the pause menu with its options, sound,
// keyboard and gamepad screens, the outro storyboard, the message and
// question boxes, the cross-promotion question, the multiplayer results,
// the tutorial message and the two debrief screens (screens 1 to 13, their
// overlays 14 to 26). The container holds one pointer per widget the game
// states read; the widgets belong to their overlay or page, which the menu
// manager owns, so the container deletes nothing. A widget built only under
// a condition stays null otherwise.
#include <array>
#include <string>

class MenuButton;
class MenuManager;
class MenuOverlay;
class MenuPage;
class MenuPicture;
class MenuScrollText;
class MenuSelector;
class MenuSlider;
class MenuSprite;
class MenuStoryboard;
class MenuText;

class InGameMenuScreens {
public:
    // The overlay of screen n has the id n + kRootIdOffset.
    static constexpr int kRootIdOffset = 13;
    static constexpr int kFirstScreen = 1;
    static constexpr int kLastScreen = 13;
    static constexpr int kKeyRows = 12;
    static constexpr int kPadRows = 14;

    InGameMenuScreens();
    virtual ~InGameMenuScreens() = default;
    InGameMenuScreens(const InGameMenuScreens&) = delete;
    InGameMenuScreens& operator=(const InGameMenuScreens&) = delete;

    // Builds screen screenId (1 to 13); any other id builds nothing.
    void Build(int screenId);
    // After the last screen: four anchors named "slot0" on the default
    // model, registered with the menu manager.
    void CreateSlotModels();

    // The key names of a keyboard binding row: the key of the first action,
    // then "/" and the key of the second where the row has one.
    static std::string KeyBindingLabel(int row);

    // Screen 1, pause menu.
    MenuOverlay* m_pauseRoot = nullptr;
    MenuPage* m_pausePage = nullptr;
    MenuButton* m_pauseResume = nullptr;
    MenuButton* m_pauseRestart = nullptr;
    MenuButton* m_pauseOptions = nullptr;
    MenuButton* m_pauseQuit = nullptr;
    MenuButton* m_pauseExit = nullptr;
    MenuButton* m_pauseMultiplayerInfo = nullptr;
    MenuButton* m_pauseExtra = nullptr;
    // Screen 2, options.
    MenuOverlay* m_optionsRoot = nullptr;
    MenuPage* m_optionsPage = nullptr;
    MenuButton* m_optionsBack = nullptr;
    MenuButton* m_optionsSound = nullptr;
    MenuButton* m_optionsKeyboard = nullptr;
    MenuButton* m_optionsGamepad = nullptr;
    // Screen 3, sound volumes.
    MenuOverlay* m_soundRoot = nullptr;
    MenuPage* m_soundPage = nullptr;
    MenuButton* m_soundBack = nullptr;
    MenuSlider* m_soundMaster = nullptr;
    MenuSlider* m_soundVolumeA = nullptr;
    MenuSlider* m_soundVolumeB = nullptr;
    MenuSlider* m_soundVolumeC = nullptr;
    // Screen 4, keyboard controls.
    MenuOverlay* m_keysRoot = nullptr;
    MenuPage* m_keysPage = nullptr;
    MenuButton* m_keysBack = nullptr;
    std::array<MenuPicture*, kKeyRows> m_keysCap{};
    std::array<MenuText*, kKeyRows> m_keysLabel{};
    std::array<MenuButton*, kKeyRows> m_keysBinding{};
    MenuSprite* m_keysDefaults = nullptr;
    MenuText* m_keysHint = nullptr;
    // Screen 5, gamepad controls.
    MenuOverlay* m_padRoot = nullptr;
    MenuPage* m_padPage = nullptr;
    std::array<MenuPicture*, kPadRows> m_padCap{};
    std::array<MenuText*, kPadRows> m_padLabel{};
    std::array<MenuPicture*, kPadRows> m_padBinding{};
    MenuSprite* m_padDefaults = nullptr;
    MenuText* m_padHint = nullptr;
    std::array<MenuSprite*, kPadRows> m_padRebind{};
    MenuButton* m_padBack = nullptr;
    // Screen 6, outro storyboard.
    MenuOverlay* m_outroRoot = nullptr;
    MenuPage* m_outroPage = nullptr;
    MenuStoryboard* m_outroStoryboard = nullptr;
    MenuButton* m_outroContinue = nullptr;
    // Screen 7, message box.
    MenuOverlay* m_messageRoot = nullptr;
    MenuPage* m_messagePage = nullptr;
    MenuButton* m_messageOk = nullptr;
    MenuScrollText* m_messageText = nullptr;
    // Screen 8, question box.
    MenuOverlay* m_questionRoot = nullptr;
    MenuPage* m_questionPage = nullptr;
    MenuButton* m_questionNo = nullptr;
    MenuButton* m_questionYes = nullptr;
    MenuScrollText* m_questionText = nullptr;
    // Screen 9, cross-promotion question.
    MenuOverlay* m_promoRoot = nullptr;
    MenuPage* m_promoPage = nullptr;
    MenuScrollText* m_promoText = nullptr;
    MenuSprite* m_promoNo = nullptr;
    MenuSprite* m_promoYes = nullptr;
    MenuSprite* m_promoLater = nullptr;
    // Screen 10, multiplayer results.
    MenuOverlay* m_mpResultsRoot = nullptr;
    MenuPage* m_mpResultsPage = nullptr;
    MenuPicture* m_mpResultsImage = nullptr;
    MenuButton* m_mpResultsContinue = nullptr;
    MenuSelector* m_mpResultsTable = nullptr;
    MenuText* m_mpResultsTitle = nullptr;
    // Screen 11, tutorial message.
    MenuOverlay* m_tutorialRoot = nullptr;
    MenuPage* m_tutorialPage = nullptr;
    MenuButton* m_tutorialSkip = nullptr;
    MenuButton* m_tutorialNext = nullptr;
    MenuScrollText* m_tutorialText = nullptr;
    // Screen 12, race debrief.
    MenuOverlay* m_debriefRoot = nullptr;
    MenuPage* m_debriefPage = nullptr;
    MenuButton* m_debriefLeft = nullptr;
    MenuButton* m_debriefRight = nullptr;
    std::array<MenuText*, 3> m_debriefLine{};
    // Screen 13, debrief continuation.
    MenuOverlay* m_debriefNextRoot = nullptr;
    MenuPage* m_debriefNextPage = nullptr;
    MenuButton* m_debriefNextContinue = nullptr;

    MenuManager* m_menus = nullptr;

private:
    void BuildPause();
    void BuildOptions();
    void BuildSound();
    void BuildKeys();
    void BuildPad();
    void BuildOutro();
    void BuildMessage();
    void BuildQuestion();
    void BuildPromo();
    void BuildMultiplayerResults();
    void BuildTutorial();
    void BuildDebrief();
    void BuildDebriefNext();
};
