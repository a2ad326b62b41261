// The .cm reader proper: turns the bytes of a whole model file into records.
// It trusts nothing in the file: every header, size and count is checked
// against the bytes that are there and the kind of chunk before it is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/CM_Records.h"

// Parses a model file held in memory. On success fills out (which must be
// fresh) and returns true. On a damaged or unsupported file returns false
// with the report text in error; out is then to be thrown away whole.
// fileName only appears in the texts.
bool CMParseModel(const uint8_t* data, size_t size, const std::string& fileName, CMModelData& out,
                  std::string& error);

// The name of universal helper i of a shape: the shape's name for 0, the
// name + "0" + i for 1 to 9, the name + i from 10 on.
std::string CMShapePointName(const std::string& shapeName, size_t i);
