// A leaderboard avatar text as the online services send it: the length
// limit, the Base64 decoding after the first character and the decoded
// bytes as a picture through the texture manager, under the name the
// leaderboard gives it. A one-byte input also tries a text just over the
// limit, which must be refused without decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzVideoDriver.h"
#include "states/OnlineTexts.h"
#include "zorvex/io/CFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zorvex::io::CFileSystem* files = new zorvex::io::CFileSystem();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<char> bytes;
    const bool decoded = mponline::DecodeAvatarText(text.c_str(), bytes);
    if (decoded != !bytes.empty()) std::abort();
    if (decoded && bytes.size() > text.size()) std::abort();
    if (size == 1) {
        const std::string tooLong(mponline::kAvatarTextMax + 2, 'A');
        if (mponline::DecodeAvatarText(tooLong.c_str(), bytes) || !bytes.empty()) std::abort();
    }
    if (decoded) {
        zorvex::video::CTextureManager* textures = fuzzsupport::VideoDriver()->getTextureManager();
        auto texture = mponline::LoadAvatarTexture(*textures, *files, data[0] % 10, bytes);
        texture.reset();
        fuzzsupport::ForgetInput();
    }
    return 0;
}
