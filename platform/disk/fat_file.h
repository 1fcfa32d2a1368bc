// The changes of a file's clusters and directory entry, each ordered so
// that a stop at any moment leaves every other file intact: what gets new
// clusters writes data, then the FAT copies, then the entry; what gives
// clusters back writes the entry first, so that no entry ever points at a
// cluster the FAT calls free. A file whose chain is damaged (broken, not
// as long as its size needs, or sharing clusters with another entry) gets
// DosGeneralFailure from each of them, with nothing written.
//
// A stop of the program keeps that order by itself: what it wrote is in
// the host's cache and reaches the medium as written. A power cut or a
// drive pulled out keeps only what a flush made sure of, in any mix of
// what came after it; so where a step relies on the one before it, a
// flush (a barrier) comes between them:
// - a delete or an emptying: the entry, a barrier, then the freed FAT;
// - a growth: the FAT entries of the new clusters, a barrier, then the
//   link to them (the entry's first cluster, or the old end's FAT entry),
//   whenever the link goes out in another write than they do (on a medium
//   of strict order: in another sector), so that no entry or chain ever
//   reaches a cluster the FAT on the medium calls free;
// - on a medium with a strict write order (a block device) also a barrier
//   before each new size in the entry: after a power cut a file is never
//   longer than its chain. An image file goes without that one, which
//   would cost a flush per chunk: its size may then be ahead of its chain,
//   which fsck.fat puts right by cutting the file, the only file touched.
// A new or emptied entry needs no barrier of its own: nothing relies on
// it having reached the medium before the file's first growth, whose
// barrier comes before the entry names a cluster (platform/dos_services.cpp
// leaves the create's flush to that barrier or to the file's close, which
// flushes everything the file wrote before whatever comes after it, such
// as the attributes that mark a protection as finished).
#pragma once

#include <cstdint>

#include "platform/disk/fat_volume.h"

// Writes length bytes at position of the file whose root entry is index,
// taking free clusters first-fit from the lowest as it grows. A full volume
// gives a short count (written) and no error. On an error nothing of the
// file's entry changes and written is 0. A free cluster that another entry
// holds all the same (its first cluster, or its chain runs into it) is never
// taken: the write is refused as DosGeneralFailure before anything is
// written.
DosCode WriteFileData(FatVolume& volume, std::uint32_t index, std::uint32_t position,
                      const std::uint8_t* data, std::uint32_t length, std::uint32_t& written);

// The look at the medium that a write of length bytes at position of the
// file relies on: the boot sector, and the FAT sectors of the chain's end
// and of the clusters first fit is about to take (the entry's root sector
// is compared when it is written back). The whole look while the file's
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
// DOS does) and its clusters are freed.
DosCode DeleteFile(FatVolume& volume, std::uint32_t index);

// Writes the entry's sector after a change of the entry in memory.
DosCode WriteRootEntry(FatVolume& volume, std::uint32_t index);
