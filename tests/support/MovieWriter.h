#pragma once
// The intro movie of the sample data: a QuickTime file (MPEG-4 part 2
// pictures, 16-bit PCM stereo sound) written with FFmpeg's encoders.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct MovieShape {
    int width = 320;
    int height = 180;
    int framesPerSecond = 25;
    int frames = 50;       // two seconds
    bool sound = true;     // a tone for the movie's length
    int soundRate = 44100; // its frames per second
};

// The movie's file bytes; empty (error says why) when it cannot be encoded.
std::vector<std::uint8_t> WriteMovieFile(const MovieShape& shape, std::string& error);

// The sample data's intro movie ("LOGO_Quorvel_1280x720.mov"), written
// once per process.
const std::vector<std::uint8_t>& IntroMovieFile();

// The colour (RGB) the movie's frame `index` shows at its centre.
void MovieFrameCentreColour(int index, std::uint8_t rgb[3]);

} // namespace testsupport
