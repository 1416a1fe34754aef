// The recorder's file. It is checked before the window opens but created only once it has
// opened, exclusively unless --force replaces it, so a failed start never touches an existing
// file and two recorders never share one. Every line goes out whole in one write, flushed by
// being written; a write that does not complete cuts the file back to the end of the last
// whole line, so the file is always a valid prefix of the session.
#pragma once

#include <string>

// Whether `path` could be recorded to: refused when it exists (unless `force`), is a
// folder, or lies in a folder that cannot be written.
bool checkRecordingPath(const char* path, bool force, std::string& problem);

// Creates the file and writes its first line.
bool createRecording(const char* path, bool force, const std::string& firstLine,
                     std::string& problem);

// Appends one line and its '\n'; on failure the file ends at its last whole line.
bool writeRecordingLine(const std::string& line, std::string& problem);

bool closeRecording(std::string& problem);
