/*
 * Keeps a recording on disk through one descriptor and the length of its whole lines.
 * checkRecordingPath only looks; createRecording opens the file and writes the first line,
 * writeRecordingLine appends, and closeRecording ends it. A descriptor of -1 means no file is
 * open, as before creation, after a failed write or after closing: lines are then refused, while
 * closing succeeds.
 */
#include "session/recording.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "script/gate.hpp"

static int recordingFile = -1;
static off_t wholeLines = 0;  // the file's length up to its last whole line

// "take" gives ".", "/take" gives "/" and "runs/take" gives "runs".
static std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool checkRecordingPath(const char* path, bool force, std::string& problem) {
    struct stat status;
    if (stat(path, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            problem = "cannot write " + shownName(path) + ": " + std::strerror(EISDIR);
            return false;
        }
        if (!force) {
            problem = shownName(path) + " exists; pass --force to replace it";
            return false;
        }
        return true;
    }
    if (access(folderOf(path).c_str(), W_OK) != 0) {
        problem = "cannot write " + shownName(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool createRecording(const char* path, bool force, const std::string& firstLine,
                     std::string& problem) {
    // Without force, O_EXCL makes open fail on an existing path, even one that appeared after
    // checkRecordingPath looked.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
    recordingFile = open(path, flags, 0666);
    if (recordingFile < 0) {
        problem = errno == EEXIST ? shownName(path) + " exists; pass --force to replace it"
                                  : "cannot write " + shownName(path) + ": " + std::strerror(errno);
        return false;
    }
    // A file replaced in place (--force on a regular file) starts empty; a device stays one.
    wholeLines = lseek(recordingFile, 0, SEEK_END);
    // A pipe cannot seek; the length then counts from 0, and only regular files are ever cut to
    // it.
    if (wholeLines < 0) wholeLines = 0;
    if (!writeRecordingLine(firstLine, problem)) {
        problem = "cannot write " + shownName(path) + ": " + problem;
        return false;
    }
    return true;
}

bool writeRecordingLine(const std::string& line, std::string& problem) {
    if (recordingFile < 0) {
        problem = "the recording has stopped";
        return false;
    }
    const std::string whole = line + '\n';
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t wrote = write(recordingFile, whole.data() + done, whole.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // Read before the calls below can change errno; a write of 0 bytes sets none, so it is
            // reported as a full disk.
            problem = std::strerror(wrote < 0 ? errno : ENOSPC);
            struct stat status;
            const bool regular = fstat(recordingFile, &status) == 0 && S_ISREG(status.st_mode);
            // With 100 bytes of whole lines and 7 bytes of the next written, the file goes back to
            // 100.
            if (regular && ftruncate(recordingFile, wholeLines) != 0)
                problem += "; and the torn last line could not be cut off";
            close(recordingFile);
            recordingFile = -1;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    wholeLines += static_cast<off_t>(whole.size());
    return true;
}

bool closeRecording(std::string& problem) {
    if (recordingFile < 0) return true;
    const int file = recordingFile;
    // Cleared before closing, so a failed close is not tried again on the same descriptor.
    recordingFile = -1;
    if (close(file) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}
