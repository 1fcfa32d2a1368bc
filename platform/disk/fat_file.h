// The changes of a file's clusters and directory entry, each ordered so
// that a stop at any moment leaves every other file intact: what gets new
// clusters writes data, then the FAT copies, then the entry; what gives
// clusters back writes the entry first, so that no entry ever points at a
// cluster the FAT calls free. A file whose chain is damaged (broken, not
// as long as its size needs, or sharing clusters with another entry) gets
// DosGeneralFailure from each of them, with nothing written.
//
// A file being written keeps its FAT and directory sectors in memory, as
// DOS does (write-behind): its data goes straight to the medium, chunk by
// chunk, into clusters that the FAT on the medium still calls free, and
// the FAT and the entry go out once, at its close (WriteBehindChanges), or
// before any other change of the volume. A power cut (or a drive pulled
// out) keeps only what a flush made sure of, and of what came after it
// any part, each 512-byte sector whole or not at all; so WriteBehindChanges
// writes
//   the data (already out), a flush,
//   the FAT copies, a flush,
//   the directory sectors (the entry with its first cluster and size), a flush,
// where the last flush may be left to the caller's next barrier: the entry
// relies on a FAT that is on the medium already, and what a caller writes
// before that barrier (the finished fill's attributes, a delete) is the
// same entry's sector again, each version of which describes a FAT that is
// there. A growth of a chain that the medium holds already writes the new
// clusters' entries, a flush, and only then the link to them. Between two
// flushes any part may have landed: the new clusters are then at worst
// clusters that no entry reaches and that hold the file's data (a FAT12
// entry that straddles two sectors may land half new, with a link that
// points anywhere; no entry reaches it either), or a chain longer than the
// size the entry gives. platform/disk/fat_leftovers.h knows these states.
// A delete or an emptying writes the entry, a barrier, then the freed FAT.
#pragma once

#include <cstdint>

#include "platform/disk/fat_volume.h"

// Writes length bytes at position of the file whose root entry is index,
// taking free clusters first-fit from the lowest as it grows: the data
// reaches the medium, the FAT and the entry only memory (see above). A full volume
// gives a short count (written) and no error. On an error nothing of the
// file's entry changes and written is 0. A free cluster that another entry
// holds all the same (its first cluster, or its chain runs into it) is never
// taken: the write is refused as DosGeneralFailure before anything is
// written.
DosCode WriteFileData(FatVolume& volume, std::uint32_t index, std::uint32_t position,
                      const std::uint8_t* data, std::uint32_t length, std::uint32_t& written);

// The look at the medium that a write of length bytes at position of the
// file relies on: the boot sector, and the FAT sectors of the chain's end
// and of the clusters first fit is about to take, which another program
// must not have taken meanwhile (the FAT and root sectors are compared
// again when they are written back). The whole look while the file's
// chain is not yet checked on this mount.
MediumLook WriteLook(const FatVolume& volume, std::uint32_t index, std::uint32_t position,
                     std::uint32_t length);

// Whether the file whose root entry is index (with newEntry: the new entry
// about to take the free slot index) can grow without sharing a cluster:
// DosGeneralFailure for a damaged chain of its own, as above, and for a
// volume where another entry starts at a cluster that the FAT calls free,
// or its chain runs into one. Every allocation would take such a cluster
// as free, and from then on the two files would share it: the growing one
// could never again be taken away without freeing the other's cluster.
// Nothing is written.
DosCode CheckRoomToGrow(FatVolume& volume, std::uint32_t index, bool newEntry);

// Empties the file and gives it the attributes, date and time, as a create
// over an existing file does.
DosCode TruncateFile(FatVolume& volume, std::uint32_t index, std::uint8_t attributes,
                     std::uint16_t date, std::uint16_t time);

// Deletes the file: its entry is marked deleted (keeping the rest of it, as
// DOS does) and its clusters are freed. Every sector it writes is compared
// before the first goes out; then the directory sectors (with whatever else
// waited in memory for them, such as a held attribute change of the same
// entry: one sector write), a flush, the FAT copies. The caller flushes.
DosCode DeleteFile(FatVolume& volume, std::uint32_t index);

// Writes what the volume holds in memory and the medium not yet, in the
// order above, ending with a flush (without flushEntries: the directory
// sectors last and not yet flushed); nothing when nothing is pending. Every
// change of the volume but a file's own growth makes it first.
DosCode WriteBehindChanges(FatVolume& volume, bool flushEntries = true);

// Writes the entry's sector after a change of the entry in memory.
DosCode WriteRootEntry(FatVolume& volume, std::uint32_t index);
