#pragma once
// The language choice (screen 34, over menu page 18): nine flags, one per
// language. A flag switches the whole front end at once: texts, profile,
// localised sprites, fonts and the layout-dependent key bindings. A new
// profile whose system language is none of the nine is sent here first and
// cannot leave before choosing.
#include "states/GameState.h"

class GS_Language : public GameState {
public:
    static constexpr int kLanguages = 9;
    static constexpr int kFrench = 2;

    const char* GetName() const override { return "GS_Language"; }
    void Enter() override;
    void Update(int dtMs) override;

    // Applies a language (1 to 9) as a flag does.
    static void ChooseLanguage(int language);

    // Set when the forced choice was made: the state leaves on the next frame.
    bool m_bLeaveNextFrame = false;
};
