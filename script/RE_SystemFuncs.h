// System script functions: including scripts, logs, folders and save
// folders, settings variables, field of view, volume and texts. The pieces
// below are what the functions compute, named for their tests.
#pragma once
#include <string>
#include <vector>

// Hours, minutes, seconds and milliseconds run together, each number of one
// digit given a leading "0" (9:05:03.007 gives "09050307").
std::string TimeDigits(int hours, int minutes, int seconds, int milliseconds);
// The names of the entries of a folder that match the mask's last part
// (wildcards "*" and "?", letter case ignored; "." and ".." too when they
// match), sorted by name. The folder part is found in any letter case.
std::vector<std::string> DirContent(const std::string& mask);
// Whether a save name is one folder name: not empty, no separator, not "."
// or "..".
bool IsSaveName(const std::string& name);
// The path in any letter case: "\" reads as "/"; where the exact name of a
// part is absent, a part that matches it without regard to case is taken.
// An unmatched path comes back with "/" separators.
std::string ScriptPath(const std::string& path);
