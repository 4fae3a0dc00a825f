#pragma once

#include <string>

// The process's one rolling log file. Records are written before the call returns, from any thread, and none is
// filtered. When the file's folder does not exist nothing is written and nothing fails.

/// APPDATA less its last 8 characters, then the fixed folders and the file's name.
std::string GetLogFilePath();

void LogDebug(const std::string& message, const std::string& function, const std::string& file, int line);
void LogInfo(const std::string& message, const std::string& function, const std::string& file, int line);
void LogWarning(const std::string& message, const std::string& function, const std::string& file, int line);
void LogError(const std::string& message, const std::string& function, const std::string& file, int line);
