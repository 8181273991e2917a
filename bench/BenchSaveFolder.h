#pragma once
// A temporary save folder for benchmarks that run the application: the
// shell seam answers save paths inside it while it exists, and it is removed
// with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "profile/ProfileSeams.h"

class BenchSaveFolder : public ShellSeam {
public:
    BenchSaveFolder() {
        char pattern[] = "/tmp/drivon-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_folder = made ? std::string(made) + "/" : std::string("/tmp/");
        SetShellSeam(this);
    }
    ~BenchSaveFolder() override {
        SetShellSeam(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BenchSaveFolder(const BenchSaveFolder&) = delete;
    BenchSaveFolder& operator=(const BenchSaveFolder&) = delete;
    std::string GetSaveFilePath(const char* name) const override { return m_folder + name; }
    const std::string& path() const { return m_folder; }

private:
    std::string m_folder;
};
