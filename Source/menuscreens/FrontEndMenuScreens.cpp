/*
 * Builds a front-end screen from its id, fills the story page from a chapter's script and ties the
 * menu's 3D anchors to dummy nodes in the scene. Screen 8 must be built before SetupStoryboard,
 * which works on the storyboard made there. AttachSlotsToScene needs the menu manager and a loaded
 * scene, and binds one model to each dummy it finds. ReleaseSlotModels has the manager destroy its
 * models again.
 */
#include "menuscreens/FrontEndMenuScreens.h"

#include <string>

#include "application/Application.h"
#include "application/Game.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuStoryboard.h"
#include "menuscreens/StoryScripts.h"
#include "zorvex/core/quaternion.h"
#include "ui/UiHost.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

// Anchors of the garage scene: move time and the dummies' size.
constexpr int kSlotMoveTime = 200;
constexpr float kDummyScale = 0.05f;
// The turn of the second group's slots about the vertical, in radians.
constexpr float kSecondGroupTurn = 1.2f;

// Group 1, slot 2 gives menu_screen_dummy_slot1_02_node. The zero before the slot is fixed text,
// so the number has two digits only for slots 0 to 9.
std::string DummyName(int group, int slot) {
    return "menu_screen_dummy_slot" + std::to_string(group) + "_0" + std::to_string(slot) + "_node";
}

std::string GroupName(int group) { return "slot" + std::to_string(group); }

} // namespace

FrontEndMenuScreens::FrontEndMenuScreens() {
    Game* game = Game::GetInstance();
    // Stays null when there is no game. The two slot methods at the end ask MenuManager::Peek()
    // instead of using this member.
    m_menus = game ? game->GetMenuManager() : nullptr;
}

// An unknown id builds nothing. The builders repeat their number in the call that makes the page,
// such as 10 in BuildGarage, so renumber both together. Ids 35 to 37 share one builder, which is
// told the id.
void FrontEndMenuScreens::Build(int screenId) {
    switch (screenId) {
    case 1: BuildSampleList(); break;
    case 2: BuildBackOnly(); break;
    case 3: BuildConfirm(); break;
    case 4: BuildMessage(); break;
    case 5: BuildMain(); break;
    case 6: BuildCareer(); break;
    case 7: BuildEvent(); break;
    case 8: BuildStory(); break;
    case 9: BuildBonus(); break;
    case 10: BuildGarage(); break;
    case 11: BuildOptions(); break;
    case 12: BuildSound(); break;
    case 13: BuildDisplay(); break;
    case 14: BuildControls(); break;
    case 15: BuildKeys(); break;
    case 16: BuildPad(); break;
    case 17: BuildLessons(); break;
    case 18: BuildLanguage(); break;
    case 19: BuildExtras(); break;
    case 20: BuildAbout(); break;
    case 21: BuildShop(); break;
    case 22: BuildShopBuy(); break;
    case 23: BuildShopConfirm(); break;
    case 24: BuildShopInfo(); break;
    case 25: BuildMpMain(); break;
    case 26: BuildOnlineLogin(); break;
    case 27: BuildLoginPanel(); break;
    case 28: BuildOnlineMain(); break;
    case 29: BuildLeaderboard(); break;
    case 30: BuildRaceSearch(); break;
    case 31: BuildRaceConditions(); break;
    case 32: BuildLobby(); break;
    case 33: BuildFriends(); break;
    case 34: BuildInviteSent(); break;
    case 35:
    case 36:
    case 37: BuildWaiting(screenId); break;
    case 38: BuildMessageBox(); break;
    case 39: BuildLocalWifi(); break;
    case 40: BuildHostJoin(); break;
    case 41: BuildCreateGame(); break;
    case 42: BuildLocalJoin(); break;
    case 43: BuildGameRoom(); break;
    case 44: BuildTrackSelect(); break;
    case 45: BuildRaceType(); break;
    case 46: BuildTutorialOffer(); break;
    default: break;
    }
}

// Chapters 1 to 9 map to themselves; any other value, such as 0 or 10, falls back to storyboard 0.
int FrontEndMenuScreens::StoryboardIndex(int chapter) { return chapter >= 1 && chapter <= 9 ? chapter : 0; }

void FrontEndMenuScreens::SetupStoryboard(int chapter) {
    if (!m_storyboard) return;
    const int index = StoryboardIndex(chapter);
    const menuscreens::StoryScript& script = menuscreens::GetStoryScript(index);
    // Caption boxes and panels lie in frame 1 of the storyboard's sprite.
    constexpr int kFrame = 1;
    m_storyboard->Load(index);
    // Both ends are included: a script with modules 3 to 5 gets three boxes, and one whose last
    // module is below its first gets none.
    for (int module = script.firstBoxModule; module <= script.lastBoxModule; ++module) {
        // Only the opening box of storyboard 0 is given a wrap width of its own; the rest pass -1
        // for both settings.
        const bool first = index == 0 && module == script.firstBoxModule;
        m_storyboard->AddBubble(kFrame, module, 0, first ? 0 : -1,
                                     first ? static_cast<float>(menuscreens::kFirstBoxWrapWidth) : -1.0f);
    }
    for (const menuscreens::StoryCue& cue : script.cues) {
        // Any kind other than kPanel is handled as a caption, so a new kind of cue needs its own
        // branch here.
        if (cue.kind == menuscreens::StoryCue::kPanel)
            m_storyboard->AddPanEvent(cue.time, cue.target);
        else
            m_storyboard->AddCaptionEvent(cue.time, cue.target, cue.textId, cue.duration, cue.voiceSound);
    }
    // The end time is the same for each chapter and is not derived from the last cue.
    m_storyboard->AddEndEvent(menuscreens::kStoryEndTime);
}

// Can be called again for a newly loaded scene: an anchor that already exists is given the new
// node, and only a missing one is created.
void FrontEndMenuScreens::AttachSlotsToScene() {
    MenuManager* menus = MenuManager::Peek();
    zorvex::scene::CSceneManager* scene = uihost::SceneManager();
    zorvex::scene::ISceneNode* sceneRoot = scene ? scene->getRootSceneNode() : nullptr;
    if (!menus || !sceneRoot) return;
    Application* app = Application::GetInstance();
    // A scale of zero is replaced by 1 because the next line divides by it. With a scale of 2 the
    // dummies get 0.05 / 2 = 0.025.
    const float scaleY = app && app->GetScaleY() != 0.0f ? app->GetScaleY() : 1.0f;
    const float scale = kDummyScale / scaleY;
    bool found = true;
    // The first missing dummy ends both loops, so the nodes must be numbered without gaps. If
    // group 1 lacks slot 2, its slots 0 and 1 are still attached, but group 2 is not tried.
    for (int group = 0; found; ++group) {
        for (int slot = 0; slot < MenuManager::kSlotCount; ++slot) {
            zorvex::scene::ISceneNode* node = sceneRoot->getSceneNodeFromName(DummyName(group, slot).c_str());
            if (!node) {
                found = false;
                break;
            }
            node->setScale(zorvex::core::vector3df(scale, scale, scale));
            if (MenuModel* model = menus->FindAnchor(slot, GroupName(group)))
                model->SetNode(node, false);
            else
                new MenuModel(node, -1, GroupName(group), kSlotMoveTime, true, MenuItem::kKindModel);
        }
    }
    // The second group rests where the first does, turned towards the
    // camera. A slot without both anchors is left as it is.
    zorvex::core::quaternion turn;
    turn.setFromEulerAngles(0.0f, kSecondGroupTurn, 0.0f);
    for (int slot = 0; slot < MenuManager::kSlotCount; ++slot) {
        MenuModel* first = menus->FindAnchor(slot, GroupName(0));
        MenuModel* second = menus->FindAnchor(slot, GroupName(1));
        if (!first || !second || !first->GetNode() || !second->GetNode()) continue;
        // The copy must come before setRotation, as it carries the first node's rotation with it
        // and would otherwise overwrite the turn.
        second->GetNode()->setRelativeTransformation(first->GetNode()->getRelativeTransformation());
        second->GetNode()->setRotation(turn);
    }
    // A page in flight re-enters on the new anchors.
    if (menus->Is3DMode() && menus->IsBusy()) {
        // The update moves the running transition on by kInstantStepMs before the shown pages are
        // placed on the new nodes.
        menus->Update(MenuManager::kInstantStepMs, false);
        menus->PlaceShownPages();
    }
}

void FrontEndMenuScreens::ReleaseSlotModels() {
    if (MenuManager* menus = MenuManager::Peek()) menus->DestroyModels();
}
