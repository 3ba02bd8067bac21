#pragma once
// Switches the process's number formatting to a locale with a decimal comma for the
// object's life: the installed "de_DE.UTF-8", else the one the build made (a test
// folder's deps.cmake defines ENGINE_TEST_LOCPATH).
#include <clocale>
#include <cstdlib>
#include <string>

class CommaLocale {
public:
    CommaLocale() {
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        mSaved = old ? old : "C";
        mActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
#ifdef ENGINE_TEST_LOCPATH
        if (!mActive) {
            const char* path = std::getenv("LOCPATH");
            mHadPath = path != nullptr;
            if (mHadPath) mSavedPath = path;
            setenv("LOCPATH", ENGINE_TEST_LOCPATH, 1);
            mSetPath = true;
            mActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
#endif
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, mSaved.c_str());
        if (mSetPath) {
            if (mHadPath) setenv("LOCPATH", mSavedPath.c_str(), 1);
            else unsetenv("LOCPATH");
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when no such locale could be had: the numbers are then checked in "C" only.
    bool Active() const { return mActive; }

private:
    std::string mSaved, mSavedPath;
    bool mActive = false, mHadPath = false, mSetPath = false;
};
