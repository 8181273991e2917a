// The saved online login "profile.sav" with arbitrary bytes, read through the
// online-services object from a save folder of its own (no account store).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Network/OnlineServices.h"
#include "profile/ProfileSeams.h"

namespace {

class FolderSeam : public ShellSeam {
public:
    FolderSeam() {
        char pattern[] = "/tmp/drivon-credentials-XXXXXX";
        if (const char* made = mkdtemp(pattern)) folder = std::string(made) + "/";
    }
    std::string GetSaveFilePath(const char* name) const override { return folder.empty() ? folder : folder + name; }
    std::string folder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FolderSeam seam;
    SetShellSeam(&seam);
    const std::string path = seam.GetSaveFilePath(OnlineServices::kCredentialsFile);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    OnlineServices online;
    const bool loaded = online.LoadCredentials();
    // A file that opens counts as read, whatever its length.
    if (!loaded) std::abort();
    // The name field is read back within its buffer, terminated or not.
    volatile std::size_t sink = strnlen(online.m_savedUserName, sizeof online.m_savedUserName);
    sink = sink + strnlen(online.m_savedPassword, sizeof online.m_savedPassword);
    SetShellSeam(nullptr);
    return 0;
}
