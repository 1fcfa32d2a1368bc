// What an interrupted change of one root file can leave on a volume (the
// program killed, the power cut, a drive pulled out), told apart from
// damage that something else did, and the cure for it.
//
// The write order of fat_file.h lets an interruption (each 512-byte sector
// of a span between two flushes landed or not) leave only these traces of
// a file that grew or was being deleted:
// - lost clusters, held by no entry, that hold the file's byte: new
//   clusters whose entry was not on the medium yet, or the clusters of a
//   deleted entry not yet freed, as a whole chain or in pieces where a FAT
//   write landed only in part, with links that a FAT12 entry across two
//   sectors, half new, points anywhere (into another file's clusters too);
// - FAT copies that differ, where a write reached one copy and not the
//   next, in exactly such clusters.
// The earlier write order (a FAT and entry write per chunk) left these as
// well, and they are still cured:
// - its chain longer than its size: clusters linked before the new size
//   reached the entry;
// - on an image file, its size ahead of a chain that ends in a proper end
//   mark: the entry of a chunk landed before that chunk's FAT;
// - a file without its attributes whose chain runs, at a torn link, into
//   another file's clusters, a free cluster or its own: cut at the tear.
// Everything else (such a chain of a finished protection; copies that
// differ anywhere else; lost clusters that hold anything but the file's
// byte) is damage the survey names, with the other files it touches, and
// the cure never touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/dos_codes.h"
#include "platform/disk/dos_names.h"
#include "platform/disk/fat_volume.h"

// The file's chain against its size, in one FAT copy.
enum ChainShape : std::uint8_t {
  ChainMatchesSize,  // as many clusters as the size needs
  ChainPastSize,     // more, ending in an end mark
  ChainShortOfSize,  // fewer, ending in an end mark (or no cluster at all)
  ChainBroken,       // leaves the data area, or reaches a free, bad or reserved entry
  ChainLoops,        // comes back to one of its own clusters
  ChainShared,       // reaches a cluster that another entry holds
};

// Whether an interruption can have left the file's chain so: then all of
// it is the file's alone.
inline bool ChainIsTheFilesOwn(ChainShape shape) {
  return shape == ChainMatchesSize || shape == ChainPastSize || shape == ChainShortOfSize;
}

struct FileLeftovers {
  // The file (not a directory or label) of the name in the root.
  bool found = false;
  std::uint32_t index = 0;
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  // The worst shape any copy gives its chain (the order of ChainShape).
  ChainShape shape = ChainMatchesSize;
  // The volume's clusters, and the bytes of one.
  std::uint32_t clusterCount = 0;
  std::uint32_t clusterBytes = 0;
  // In the first copy, the one DOS reads: the file's clusters as far as
  // its chain is its own; the lost clusters that are provably the file's;
  // the lost clusters that are not; the free clusters.
  std::uint32_t chainClusters = 0;
  std::uint32_t lostClusters = 0;
  std::uint32_t strayClusters = 0;
  std::uint32_t freeClusters = 0;
  // FAT entries that differ between the copies; whether any of them lies
  // in the file's chain, and whether any lies outside the file's chain,
  // its lost clusters and free entries (or in the FAT's first two entries
  // or its bytes past the last cluster).
  std::uint32_t differingClusters = 0;
  bool differInChain = false;
  bool differElsewhere = false;
  // A file without its read-only attribute whose chain is not its own
  // (ChainShared, ChainBroken, ChainLoops) and holds nothing but the fill
  // byte up to where it goes wrong: a link torn by an interruption, which a
  // cure cuts there.
  bool chainCut = false;
  // What a cure frees: the file's chain (up to a cut) and its lost
  // clusters, as any copy gives them.
  std::vector<std::uint32_t> chain;
  std::vector<std::uint32_t> lost;
  // The other files and directories that the findings touch: the one a
  // ChainShared chain runs into, those whose entries differ between the
  // copies where the cure cannot prove them its own ("SUB\INNER.DAT").
  std::vector<std::string> involved;
};

// Looks at the file of the name in the root of a volume mounted with
// copiesMayDiffer, in every FAT copy. fillByte is the one byte the file's
// data holds: a lost cluster is the file's only when it holds nothing else
// and is linked as the file's own writes link clusters (see the .cpp).
// Takes the further FAT copies as the mount or the volume's latest look
// read them, and reads the directories and the lost clusters; writes
// nothing. A read's failure is its code.
DosCode SurveyLeftovers(FatVolume& volume, const std::uint8_t name[DirNameBytes],
                        std::uint8_t fillByte, FileLeftovers& found);

// Frees what found (just surveyed on this volume) shows to be the file's:
// its lost clusters, and with takeFile the file itself (its entry marked
// deleted first, a barrier, then its chain up to a cut), and makes the FAT
// copies alike in every entry that differed. Refused as DosGeneralFailure,
// with nothing written, when the copies differ elsewhere, when the file's
// chain is not its own and not to be cut (with takeFile), or when they
// differ in its chain (without). The caller flushes.
DosCode ClearLeftovers(FatVolume& volume, const FileLeftovers& found, bool takeFile);
