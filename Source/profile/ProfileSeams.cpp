#include "profile/ProfileSeams.h"

#include "platform/Platform.h"

std::string ShellSeam::GetSaveFilePath(const char* fileName) const {
    const std::string folder = platform::SaveDir();
    // Without a folder the bare name would be a path in the working directory.
    if (folder.empty() || !fileName) return {};
    return folder + fileName;
}

namespace {
SoundSeam g_soundStandIn;
MenuSeam g_menuStandIn;
AppSeam g_appStandIn;
ShellSeam g_shellStandIn;
SoundSeam* g_sound = nullptr;
MenuSeam* g_menu = nullptr;
AppSeam* g_app = nullptr;
ShellSeam* g_shell = nullptr;
} // namespace

SoundSeam& GetSoundSeam() { return g_sound ? *g_sound : g_soundStandIn; }
MenuSeam& GetMenuSeam() { return g_menu ? *g_menu : g_menuStandIn; }
AppSeam& GetAppSeam() { return g_app ? *g_app : g_appStandIn; }
ShellSeam& GetShellSeam() { return g_shell ? *g_shell : g_shellStandIn; }
void SetSoundSeam(SoundSeam* seam) { g_sound = seam; }
void SetMenuSeam(MenuSeam* seam) { g_menu = seam; }
void SetAppSeam(AppSeam* seam) { g_app = seam; }
void SetShellSeam(ShellSeam* seam) { g_shell = seam; }
