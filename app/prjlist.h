// The list of the projects on the SD card for the PC (command 8): group members first.
#pragma once

#include <string>

constexpr size_t kPrjListRoom = 8192;
constexpr size_t kPrjListLimit = 8071;

// Builds the list text.
std::string BuildPrjList();
// Builds the list and sends record 135 and the text.
void PrjLists();
