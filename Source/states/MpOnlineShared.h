#pragma once
// What the online screens share: the menus' page time, the Escape key with
// its sound, the error page, screen and page moves, and the online objects.
#include "states/FrontEndAccess.h"

class CQVLive;
class GameStatsComponent;

namespace mponline {

using frontend::ChangeState;
using frontend::GotoPage;

bool FrenchLayout();
// The menus' page time: add a frame, read, restart.
void Tick(int dtMs);
int Elapsed();
void ResetClock();
// Escape released this frame (its sound played).
bool EscapeSound();
// The error page's message, with the queued page commands run.
void SetErrorText(int textId);
// The error page's back sprite, or Escape after 500 ms.
bool ErrorPageClosed(bool escape);
void ChangeScreen(int screen);
// The automatic test login under way: the online screens press their
// buttons themselves.
bool AutoLoginRunning();
// Ends the automatic test login (every way back to a menu does).
void EndAutoLogin();
// Opens a page: at once under the automatic test login, else queued.
void OpenPage(int page);
// The shop's return mode: -1 unless the online screens were opened from the shop.
int ShopReturnMode();
CQVLive* Account();
GameStatsComponent* Stats();
// Deletes the online services' statistics and lobby objects.
void DropLobbyAndStats();

} // namespace mponline
