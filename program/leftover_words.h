// What the command line says of a disk whose fill file, lost clusters or
// FAT copies the survey of fill_leftovers.h found out of step: which of
// zelbor's own interruptions it shows and how it is cured, or what damage
// it shows and which command mends it.
#pragma once

#include <string>

#include "platform/disk/fat_leftovers.h"

enum class LeftoverState {
  None,          // nothing but what the system's own probe tells right
  Interrupted,   // zelbor's own leftovers: zelbor --remove takes them away
  Damaged,       // the fill file's chain or FAT copies, as no interruption leaves them
  CopiesDiffer,  // FAT copies that differ where zelbor cannot prove its own
};

LeftoverState StateOf(const FileLeftovers& found);
// Whether the fill file found is a complete protection (read-only).
bool IsCompleteProtection(const FileLeftovers& found);

// The words of each state after "PATH: ", for --status. The ones of an
// interrupted run end with the command that cures it; LeftoverText is
// what it left, without the command.
std::string LeftoverText(const FileLeftovers& found);
std::string InterruptedText(const FileLeftovers& found, const std::string& path);
std::string DamagedText(const FileLeftovers& found, const std::string& path);
std::string CopiesDifferText(const FileLeftovers& found, const std::string& path);
// "" when no cluster is lost but zelbor's; otherwise "; " and what else
// is lost, with the command that frees it.
std::string StrayText(const FileLeftovers& found, const std::string& path);
