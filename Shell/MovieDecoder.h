#pragma once
// Demuxing and decoding of a movie file with FFmpeg's libraries: its default
// video stream (the one FFmpeg ranks best) as RGBA pictures (fitted into
// 1280 x 720, aspect kept) and the audio stream that goes with it as
// interleaved signed 16-bit stereo at 44,100 frames per second. Pictures
// wider than 1920 or taller than 1088 are refused at the open. One decoder
// is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

struct MovieFrame {
    int index = 0;        // 0 for the first picture of the movie
    double time = 0.0;    // seconds from the start of the movie
    double duration = 0.0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

class MovieDecoder {
public:
    static constexpr int kMaxWidth = 1280;
    static constexpr int kMaxHeight = 720;
    static constexpr int kAudioRate = 44100;

    enum class Output { Video, Audio, End, Error };

    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens a movie file, or a movie held in memory (read in place: the
    // bytes outlive the decoder). False, with the reason in error, when it
    // cannot be read or has no video stream it can decode.
    bool OpenFile(const std::string& path, std::string& error);
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string& error);

    bool HasAudio() const;
    // The pictures' size after fitting.
    int Width() const;
    int Height() const;

    // Decodes on until a picture (into frame) or a block of sound (appended
    // to audio, interleaved stereo samples) is out. End once every stream is
    // drained; Error when the data cannot be read on (error says why).
    Output Next(MovieFrame& frame, std::vector<std::int16_t>& audio, std::string& error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace desktop
