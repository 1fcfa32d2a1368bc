// Another program writing to the disk while the fill is under way: mtools
// takes no lock. A FAT or root sector that changed on the medium since the
// driver last read or wrote it is never written over: the call that would
// write it fails with access denied, and nothing more of it reaches the
// medium, the close included.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/dos/dos_services.h"
#include "tests/fixtures/disk_images.h"
#include "tests/fixtures/fat_patching.h"
#include "tests/fixtures/keep_disk.h"
#include "tests/support/test_media.h"

namespace {

// Where the other program finds room: the slot after the fill file's entry
// and the lowest free cluster, which is also the next chunk's first.
struct Room {
  std::size_t slot = 0;
  std::uint32_t cluster = 0;
};

Room RoomOf(const ImageBytes& image, const ImageLayout& layout) {
  Room room;
  room.slot = RootEntryOffset(image, layout, FillFileDirName) + 32;
  room.cluster = 2;
  while (FatValue(image, layout, room.cluster) != 0) ++room.cluster;
  return room;
}

void PutEntry(ImageBytes& image, std::size_t slot, std::uint32_t cluster, std::uint32_t size) {
  std::memset(&image[slot], 0, 32);
  std::memcpy(&image[slot], "OTHER   TXT", 11);
  image[slot + 11] = 0x20;
  SetEntryFirstCluster(image, slot, cluster);
  SetEntryFileSize(image, slot, size);
}

// What the other program writes, as mcopy writes a file.
using Change = std::function<void(ImageBytes&, const ImageLayout&, const Room&)>;

const Change NewEmptyEntry = [](ImageBytes& image, const ImageLayout&, const Room& room) {
  PutEntry(image, room.slot, 0, 0);
};
const Change NewFileInTheNextCluster = [](ImageBytes& image, const ImageLayout& layout,
                                          const Room& room) {
  SetFatValue(image, layout, room.cluster, 0xFFF);
  PutEntry(image, room.slot, room.cluster, 1000);
};
// A program that writes the second FAT copy last is caught between them.
const Change SecondFatCopyOnly = [](ImageBytes& image, const ImageLayout& layout,
                                    const Room& room) {
  ImageBytes first(image.begin() + static_cast<long>(layout.fatOffset),
                   image.begin() + static_cast<long>(layout.fatOffset + layout.fatBytes));
  SetFatValue(image, layout, room.cluster, 0xFFF);
  std::copy(first.begin(), first.end(), image.begin() + static_cast<long>(layout.fatOffset));
};

class AnotherWriter : public KeepDiskTest {};

TEST_F(AnotherWriter, WhatItWroteIntoTheFatOrTheRootIsNeverWrittenOver) {
  struct Case {
    const char* name;
    Change change;
    // The host write of the chunk that fails by itself (0: none), and
    // whether the other program writes in the middle of the chunk (before
    // its data write) or after the failed chunk, before the close.
    unsigned failingWrite;
    bool duringTheChunk;
    std::uint16_t chunkStatus;
    unsigned writesOfTheChunk;  // host writes tried, the failed one included
  };
  const Case cases[] = {
      // Data, both FAT copies; the root sector is not written.
      {"a new entry in the fill file's root sector", NewEmptyEntry, 0, true, DosAccessDenied, 3},
      // Data only.
      {"a new file in the cluster the chunk takes", NewFileInTheNextCluster, 0, true,
       DosAccessDenied, 1},
      // Data and the first copy.
      {"the second FAT copy", SecondFatCopyOnly, 0, true, DosAccessDenied, 2},
      // The first FAT copy fails: its sector stays to be written, and the
      // close must not write it over what the other program wrote since.
      {"a FAT sector left to write by a failed write", NewFileInTheNextCluster, 2, false,
       DosWriteFault, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDosServices();
    auto memory = std::make_shared<ImageBytes>(ReadBytes(image));
    const ImageLayout layout = LayoutOf(*memory);
    AssignMemoryDrive(1, memory);
    RecordFile fill;
    NameFile(fill, FillFilePathOn('A'));
    CreateRecordFile(fill, 512);
    ASSERT_EQ(TakeFileStatus(), 0);
    const std::vector<std::uint8_t> buffer(32768, 0xF6);
    std::uint16_t written = 0;
    for (int chunk = 0; chunk < 3; ++chunk) {
      WriteRecords(fill, buffer.data(), 64, written);
      ASSERT_EQ(TakeFileStatus(), 0);
    }

    // The metadata as the other program leaves it.
    ImageBytes theirs;
    const auto interfere = [&] {
      const Room room = RoomOf(*memory, layout);
      c.change(*memory, layout, room);
      theirs.assign(memory->begin(), memory->begin() + static_cast<long>(layout.dataOffset));
    };
    DeviceFaults faults;
    faults.failWriteNumber = c.failingWrite;
    if (c.duringTheChunk)
      faults.beforeAccess = [&](char access, unsigned number) {
        if (access == 'w' && number == 1) interfere();
      };
    const ImageBytes ours(memory->begin(), memory->begin() + static_cast<long>(layout.dataOffset));
    SetDriveFaults(1, faults);
    WriteRecords(fill, buffer.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), c.chunkStatus);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(DriveFaults(1).writes, c.writesOfTheChunk);
    if (!c.duringTheChunk) interfere();
    ASSERT_FALSE(theirs.empty());

    CloseRecordFile(fill);
    TakeFileStatus();
    CloseAllDosFiles();
    EXPECT_EQ(DriveFaults(1).writes, c.writesOfTheChunk) << "the close wrote";
    // Every metadata sector the other program changed holds what it wrote.
    for (std::size_t at = 0; at < layout.dataOffset; at += layout.sectorBytes) {
      if (std::memcmp(&theirs[at], &ours[at], layout.sectorBytes) == 0) continue;
      EXPECT_EQ(std::memcmp(&(*memory)[at], &theirs[at], layout.sectorBytes), 0)
          << "sector at " << at << " written over";
    }
  }
}

}  // namespace
