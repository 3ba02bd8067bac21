#pragma once
// Temporary files that stand in for a file being written until they replace it. Each is
// named "<target name>.<process id>.<number>.vqtmp" in a folder the caller picks, created
// exclusively, so two processes (or two writers of one process) never share one; the
// name says whose it is and which target it belongs to, so the temporaries a killed
// writer left are found and removed when that target is next written. A target name
// past 200 bytes is cut to 191 and followed by "~" and a checksum of the whole, so that
// the temporary's name fits in 255 bytes as the target's does.
#include <functional>
#include <string>
#include <string_view>

class PlatformTempFile {
public:
    // Offers fresh names in `folder` (an engine path ending in a separator, or empty) to
    // `create`, which makes the file exclusively and answers false when it cannot; a name
    // already taken (EEXIST) is passed over. The path made, or empty (last error set).
    static std::string Create(std::string_view folder, std::string_view targetName,
                              const std::function<bool(const std::string& path)>& create);
    // Deletes the temporaries of `targetName` in `folder` whose process is gone; answers
    // how many went. Those of live processes (this one included) stay.
    static int RemoveStale(std::string_view folder, std::string_view targetName);
    // Whether `entry` is a temporary of `targetName` (letter case ignored); its process
    // id goes to `pid`.
    static bool IsTemporaryOf(std::string_view entry, std::string_view targetName, long& pid);
};
