// What the mount's checks of the media entry and the FAT copies cannot see:
// a FAT size field one sector too large on a volume with one FAT. With two
// FATs such a field moves the second copy, and the copies differ; with one,
// the FAT's last sector is the root's first one, the root is looked for a
// sector late and the data area with it, and a write by that layout lands
// on the last sectors of the real files.
#pragma once

#include <string>

#include "platform/base/dos_codes.h"
#include "platform/disk/disk_io.h"
#include "platform/disk/fat_volume.h"

// DosOk, or DosUnknownMedium with refusal filled in: the FAT holds bytes
// beyond the entry of the last cluster (which every formatter leaves zero)
// and its last sector holds directory entries (the real root), or the root
// where the boot sector puts it does not look like a directory.
DosCode CheckFatLayout(const FatVolume& volume, RefusalNote& refusal);
// Which of the mount's checks of the FAT's place a volume failed, in words
// that say what is wrong and what mends it; "its copies differ" when it
// passes them all but the comparison of the copies.
std::string DamagedFatDetail(const FatVolume& volume);
