#pragma once
// The platform's audio output: the default playback device at 44,100 frames
// per second, signed 16-bit little-endian interleaved stereo, pulling blocks
// from a callback on the platform's audio thread.
#include <cstdint>

namespace platform {

// Fills bytes bytes of the block at stream. The block is not cleared first.
using AudioFill = void (*)(void* user, std::uint8_t* stream, int bytes);

// Opens the default output, paused, asking for 512-frame blocks and allowing
// no changes of the format. Gives the device (0 when it cannot be opened;
// LastError() says why) and, in blockFrames, the block size obtained.
std::uint32_t OpenAudioOutput(AudioFill fill, void* user, std::uint32_t& blockFrames);
// Lets the device pull blocks. False when the device does not play.
bool StartAudioOutput(std::uint32_t device);
// Stops pulling blocks; a block being filled completes first.
void StopAudioOutput(std::uint32_t device);
// Closes the device (waiting for a block being filled) and releases the
// audio subsystem taken by the open.
void CloseAudioOutput(std::uint32_t device);

} // namespace platform
