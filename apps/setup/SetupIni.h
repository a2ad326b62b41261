// The text settings files the setup program edits ("local.ini", "mirk_extra.ini"):
// lines of key=value, edited in place so that every other line stays as it was.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Replaces the first line whose key (SplitKeyValue, core/SExtraSettings.h)
// equals key by key=value, else appends that line.
void SetIniValue(std::vector<std::string>& lines, const std::string& key, const std::string& value);
// The file's lines (CR, LF or CR LF ends); none when the file is missing.
std::vector<std::string> ReadIniLines(const std::filesystem::path& path);
// The lines of a file's text by the same rule.
std::vector<std::string> SplitIniText(const std::string& text);
// Writes the lines through a temporary file renamed into place; false when that failed.
bool WriteIniLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
