#include "program/leftover_words.h"

#include <vector>

#include "platform/disk/fat_directory.h"
#include "program/fill_leftovers.h"
#include "program/report_words.h"

namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string ChainUnitsText(const FileLeftovers& found) {
  return UnitsText(
      static_cast<std::uint32_t>(std::uint64_t{found.chainClusters} * found.clusterBytes / 512));
}

std::string Mends(const std::string& path) {
  return "; " + CommandOn("fsck.fat -a", path) + " mends it";
}

// "KEEP.BIN", "KEEP.BIN and SUB\\INNER.DAT", "A, B and C".
std::string NamesText(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// What zelbor says where it cannot cure without cutting a user's file:
// which files are involved, and that it leaves them alone. No command is
// advised: fsck.fat cuts one of two files whose chains meet, and which one
// it cuts is not for zelbor to choose.
std::string LeftAlone(const FileLeftovers& found) {
  if (found.involved.empty()) return "; zelbor changes nothing on it";
  return std::string("; ") + (found.involved.size() == 1 ? "the file involved is " : "the files involved are ") +
         NamesText(found.involved) + "; zelbor changes nothing on it: copy " +
         (found.involved.size() == 1 ? "that file" : "those files") + " off the disk first";
}

}  // namespace

bool IsCompleteProtection(const FileLeftovers& found) {
  return found.found && (found.attributes & AttrReadOnly) != 0;
}

LeftoverState StateOf(const FileLeftovers& found) {
  if (found.differElsewhere) return LeftoverState::CopiesDiffer;
  const bool complete = IsCompleteProtection(found);
  if (found.found && !ChainIsTheFilesOwn(found.shape))
    return !complete && found.chainCut ? LeftoverState::Interrupted : LeftoverState::Damaged;
  // A complete protection went through a flush of every FAT write before
  // its attributes were set: no interruption leaves it out of step.
  if (complete && (found.shape != ChainMatchesSize || found.differInChain))
    return LeftoverState::Damaged;
  if (found.found && !complete && (found.shape != ChainMatchesSize || found.differingClusters != 0))
    return LeftoverState::Interrupted;
  if (!found.lost.empty()) return LeftoverState::Interrupted;
  return LeftoverState::None;
}

std::string LeftoverText(const FileLeftovers& found) {
  const std::string lost = UnitsText(LostUnitsOf(found));
  if (found.found && !IsCompleteProtection(found)) {
    std::vector<std::string> details;
    // Where the copies differ in its chain, each copy has a shape of its own.
    if (found.shape == ChainPastSize && !found.differInChain)
      details.push_back("its clusters run past its size");
    if (found.shape == ChainShortOfSize && !found.differInChain)
      details.push_back("its size runs past its clusters");
    if (found.shape == ChainShared)
      details.push_back("a torn link of its chain points into the clusters of " +
                        NamesText(found.involved) + ", which stay as they are");
    if (found.shape == ChainBroken || found.shape == ChainLoops)
      details.push_back("a torn link of its chain points nowhere it may");
    if (found.lostClusters != 0) details.push_back(lost + " of it in clusters that no entry holds");
    if (found.differingClusters != 0) details.push_back("the FAT copies differ in its clusters");
    return "an interrupted protection file is left (" + UnitsText(FillUnitsOf(found)) +
           (details.empty() ? ")" : "): " + Joined(details));
  }
  const std::string left = "an interrupted protection left " + lost +
                           " in clusters that no file holds" +
                           (found.differingClusters != 0 ? ", the FAT copies differ in them" : "");
  return found.found ? "protected, " + ChainUnitsText(found) + " of fill, but " + left : left;
}

std::string InterruptedText(const FileLeftovers& found, const std::string& path) {
  const std::string remove = CommandOn("zelbor --remove", path);
  if (found.found && !IsCompleteProtection(found))
    return LeftoverText(found) + "; " + remove + " takes it away";
  if (found.found)
    return LeftoverText(found) + "; " + remove + " takes them away with the protection";
  return LeftoverText(found) + "; " + remove + " frees them";
}

std::string DamagedText(const FileLeftovers& found, const std::string& path) {
  std::string what;
  // Where the copies differ in its chain, the shape is one copy's: the
  // difference is the finding.
  const ChainShape shape =
      ChainIsTheFilesOwn(found.shape) && found.differInChain ? ChainMatchesSize : found.shape;
  switch (shape) {
    case ChainShared:
      what = "its clusters run into another file's";
      return std::string(IsCompleteProtection(found) ? "the protection file is damaged: "
                                                     : "the interrupted protection file is damaged: ") +
             what + LeftAlone(found);
    case ChainLoops:
      what = "its chain of clusters runs in a loop";
      break;
    case ChainBroken:
      what =
          "its chain of clusters is broken (it reaches a free, bad or reserved entry, or leaves "
          "the disk)";
      break;
    case ChainPastSize:
      what = found.size == 0 ? "its size is 0, but it holds " + ChainUnitsText(found)
                             : "it holds " + ChainUnitsText(found) + ", more than its size of " +
                                   Grouped(found.size) + " bytes needs";
      break;
    case ChainShortOfSize:
      what = "its size of " + Grouped(found.size) + " bytes needs more than the " +
             ChainUnitsText(found) + " it holds";
      break;
    case ChainMatchesSize:
      what = "the FAT copies differ in its clusters";
      break;
  }
  return std::string(IsCompleteProtection(found) ? "the protection file is damaged: "
                                                 : "the interrupted protection file is damaged: ") +
         what + Mends(path);
}

std::string CopiesDifferText(const FileLeftovers& found, const std::string&) {
  // fsck.fat -a takes the first copy, which may be the one that cuts a
  // file short: zelbor says what it found and advises nothing.
  return "the FAT copies differ in " + std::to_string(found.differingClusters) +
         (found.differingClusters == 1 ? " entry" : " entries") +
         ", not only in zelbor's own clusters: a damaged medium (DOS error 157)" + LeftAlone(found);
}

std::string StrayText(const FileLeftovers& found, const std::string& path) {
  if (found.strayClusters == 0) return "";
  // fsck.fat -a keeps lost chains as files rather than free them: they
  // may be what is left of someone's file.
  return "; " + UnitsText(StrayUnitsOf(found)) +
         " lie in clusters that no file holds and that zelbor cannot prove its own: " +
         CommandOn("fsck.fat -a", path) + " saves them as FSCKnnnn.REC files";
}
