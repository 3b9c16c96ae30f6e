/*
 * TestTempDir.h --
 *
 *	A fresh temporary folder for a native test, under $TMPDIR (or /tmp),
 *	removed with what is left in it when the owner goes.
 */

#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

class TempDir {
public:
    explicit TempDir(const char *prefix = "orlith-test")
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        path_ = mkdtemp(name.data()) ? name : "";
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            (void)!system(command.c_str());
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};
