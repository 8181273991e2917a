#pragma once
// The animated sprite button, the menus' most used widget: it appears,
// idles in a looping animation, shows a pressed animation under the finger
// and plays an activation animation when the finger lifts on it; when that
// ends it is clicked for one update, moves on in its caption list and, with
// a target, asks the menu manager for the page. It can carry a caption (a
// text of its own, a text id or a list of text ids to cycle through) and
// half-size icon frames. The controls screens also use it to bind a gamepad
// button (states 5 and 6).
//
// States: 0 hidden, 1 appearing, 2 normal, 3 pressed, 4 activated,
// 5 waiting for a button, 6 binding, 7 disappearing.
#include <string>
#include <vector>

#include "menus/MenuItem.h"
#include "zorvex/video/SColor.h"

class MenuSprite : public MenuItem {
public:
    static constexpr int kDefaultStringId = 0x40000;
    static constexpr int kDefaultSound = 347;
    // The online login screen, on which a second press is accepted.
    // The gamepad button that cancels a binding.
    static constexpr int kCancelButton = 8;

    struct Icon {
        int x;
        int y;
        int frame;
        zorvex::video::SColor colour;
    };

    MenuSprite(MenuItem* parent, int id, int kind);
    ~MenuSprite() override;

    void Update(int dtMs) override;
    void Draw() override;
    void OnTouchBegan(float x, float y) override;
    void OnTouchEnded(float x, float y) override;
    void OnTouchMoved(float x, float y) override;
    void CancelPress() override;
    // "SetSprite <name>", "SetAllAnimationsId <n>", "SetStringId <n>" and
    // "SetString <name>".
    void OnCommand(const std::string& text, float arg) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ClearEvents() override { m_clicked = false; }

    virtual void SetLayout(int spriteRow, int layoutFrame, int layoutElement, int appearAnim, int normalAnim,
                           int pressedAnim, int activatedAnim, int hideAnim, int stringId, int font,
                           int verticalAlign, int horizontalAlign, int sound);
    // The sprite row the layout was taken from.
    int GetLayoutRow() const { return m_layoutRow; }
    virtual void SetState(int state);
    virtual int GetState() const { return m_state; }
    virtual int GetTextX() const;
    virtual int GetTextY() const;
    virtual int GetTextFlags() const;
    // The menu font its caption is drawn in.
    int GetFont() const { return m_font; }
    virtual int GetListIndex() const { return m_listIndex; }
    virtual void SetListIndex(int index) { m_listIndex = index; }
    virtual int GetStringId() const { return m_stringId; }
    // -1 outside the list.
    virtual int GetStringIdAt(int index) const;
    virtual void SetStringId(int id);
    virtual void AddStringId(int id);
    virtual void ClearStringIds() { m_stringIds.clear(); }
    virtual void SetText(const char* text);
    virtual const std::string& GetText() const { return m_text; }
    virtual void SetAnimations(int appear, int normal, int pressed, int activated, int hide);
    virtual void SetAllAnimations(int animation);
    virtual bool WasClicked() const { return m_clicked; }
    virtual void SetTarget(int screen, bool replace);
    // An icon at the top-left corner of frame module `module` of the frame
    // the normal animation starts with.
    virtual void AddIcon(int frame, int module, const zorvex::video::SColor* colour);
    // An index past the icons is ignored.
    virtual void SetIconColor(int index, const zorvex::video::SColor* colour);
    virtual void SetIconFrame(int index, int frame);

    // The text shown as the caption now; null when none.
    const char* GetCaption() const;
    int GetStringIdCount() const { return static_cast<int>(m_stringIds.size()); }
    bool IsLiteral() const { return m_literal; }
    int GetNextState() const { return m_nextState; }
    int GetTargetScreen() const { return m_target; }
    bool GetReplace() const { return m_replace; }
    const std::vector<Icon>& GetIcons() const { return m_icons; }
    int GetAnimation(int which) const { return m_animations[which]; }

    // The action states 5 and 6 bind a gamepad button to; set by the owner.
    int m_boundAction = 0;

private:
    enum Animation { kAppear, kNormal, kPressed, kActivated, kHide };

    void OnTouch(float x, float y, int phase);
    void Bind();

    std::string m_text;
    bool m_literal = false;
    std::vector<int> m_stringIds;
    int m_state = 0;
    int m_nextState = 0;
    int m_listIndex = 0;
    bool m_clicked = false;
    int m_target = 0;
    bool m_replace = false;
    int m_layoutRow = 0;
    int m_drawingRow = 0;
    int m_layoutFrame = 2;
    int m_layoutElement = 0;
    // Appear, normal, pressed, activated, hide.
    int m_animations[5] = {0, 0, 0, 0, 0};
    int m_stringId = kDefaultStringId;
    int m_font = 0;
    int m_verticalAlign = 0;
    int m_horizontalAlign = 0;
    int m_sound = kDefaultSound;
    std::vector<Icon> m_icons;
};
