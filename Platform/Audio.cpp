/*
 * Runs an SDL sound output that pulls its samples from a callback. Each successful open also holds
 * the SDL audio subsystem, so it needs one matching close. Device 0 means none.
 */
#include "platform/Audio.h"
#include "PlatformInternal.h"

#include <SDL.h>

#include <string>

namespace platform {

std::uint32_t OpenAudioOutput(AudioFill fill, void* user, std::uint32_t& blockFrames)
{
    blockFrames = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SetLastError(std::string("audio: ") + SDL_GetError());
        return 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 512;
    wanted.callback = fill;
    wanted.userdata = user;
    SDL_AudioSpec obtained{};
    // The final 0 allows no format changes, so SDL converts for the hardware and the callback
    // keeps filling 16-bit stereo at 44100 Hz.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        SetLastError(std::string("audio: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    // In frames, not bytes: 512 frames are 2048 bytes, about 11.6 ms.
    blockFrames = obtained.samples;
    return device;
}

bool StartAudioOutput(std::uint32_t device)
{
    if (device == 0)
        return false;
    // SDL opens devices paused, so the callback's sound starts only here.
    SDL_PauseAudioDevice(device, 0);
    return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING;
}

void StopAudioOutput(std::uint32_t device)
{
    if (device != 0)
        SDL_PauseAudioDevice(device, 1);
}

void CloseAudioOutput(std::uint32_t device)
{
    if (device == 0)
        return;
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace platform
