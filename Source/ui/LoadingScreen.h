#pragma once
// The loading screen: a full-screen splash picture chosen by language and
// screen aspect, with a looping animation near the bottom edge. The loading
// states set it up when entered (Init, Start), draw it from their render step
// and from long loading work (Draw), and take it down when left (Stop,
// Unload). Main thread only.
namespace LoadingScreen {

// Mode 0: the language's splash; 1: the language-neutral splash.
void Init(int mode);
void Start();
void Stop();
// Draws one complete 2D frame; the first argument has no effect.
void Draw(int ignored, bool withAnimation);
void Unload();

// What the screen shows: the splash's sprite name and the number of frames
// drawn since the set-up.
const char* GetSplashName();
int GetFrameCounter();

} // namespace LoadingScreen
