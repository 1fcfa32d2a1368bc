// Another program writing to the disk while the fill is under way: mtools
// takes no lock. The fill's FAT and entry stay in memory until its close; a
// FAT or root sector that changed on the medium since the driver last read
// or wrote it is never written over: the close's look finds the disk
// changed, or the read before each write back finds the sector changed,
// and nothing of the fill's metadata reaches the medium.
#include <gtest/gtest.h>

#include <algorithm>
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
  // When the other program writes: before the data write of the fourth
  // chunk (after the chunk's look), or in the close, between its look at
  // the disk and the read that comes before its first write back.
  enum class When { BeforeTheChunksData, InTheClose };
  struct Case {
    const char* name;
    Change change;
    When when;
    unsigned failingWrite;        // the host write that fails by itself (0: none)
    std::uint16_t chunkStatus;
    std::uint16_t closeStatus;
    unsigned closeWrites;  // host writes of the close
  };
  const Case cases[] = {
      {"a new entry in the fill file's root sector", NewEmptyEntry, When::BeforeTheChunksData, 0,
       0, DosInvalidHandle, 0},
      {"a new file in the cluster the chunk takes", NewFileInTheNextCluster,
       When::BeforeTheChunksData, 0, 0, DosInvalidHandle, 0},
      // The close compares every sector it writes back, in every copy,
      // before the first goes out: the second copy's is another program's
      // now.
      {"the second FAT copy", SecondFatCopyOnly, When::BeforeTheChunksData, 0, 0,
       DosAccessDenied, 0},
      // The chunk's data write fails: the FAT in memory takes the chunk
      // back, and the close must still not write over the other's change.
      {"after a failed data write", NewFileInTheNextCluster, When::BeforeTheChunksData, 1,
       DosWriteFault, DosInvalidHandle, 0},
      // The read before the first write back compares it with what the
      // driver last read there.
      {"a new file between the close's look and its write back", NewFileInTheNextCluster,
       When::InTheClose, 0, 0, DosAccessDenied, 0},
      {"a new entry between the close's look and its write back", NewEmptyEntry, When::InTheClose,
       0, 0, DosAccessDenied, 0},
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
      if (!theirs.empty()) return;
      const Room room = RoomOf(*memory, layout);
      c.change(*memory, layout, room);
      theirs.assign(memory->begin(), memory->begin() + static_cast<long>(layout.dataOffset));
    };
    DeviceFaults faults;
    faults.failWriteNumber = c.failingWrite;
    bool closing = false;
    unsigned readsAtClose = 0;
    faults.beforeAccess = [&](char access, unsigned number) {
      if (c.when == When::BeforeTheChunksData && access == 'w' && number == 1) interfere();
      if (c.when == When::InTheClose && closing && access == 'r' && number == readsAtClose + 2)
        interfere();
    };
    const ImageBytes ours(memory->begin(), memory->begin() + static_cast<long>(layout.dataOffset));
    SetDriveFaults(1, faults);
    WriteRecords(fill, buffer.data(), 64, written);
    EXPECT_EQ(TakeFileStatus(), c.chunkStatus);
    EXPECT_EQ(written, c.chunkStatus == 0 ? 64 : 0);
    // The chunk writes its data and nothing else.
    EXPECT_EQ(DriveFaults(1).writes, 1u);
    closing = true;
    readsAtClose = DriveFaults(1).reads;

    CloseRecordFile(fill);
    EXPECT_EQ(TakeFileStatus(), c.closeStatus);
    CloseAllDosFiles();
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(DriveFaults(1).writes, 1u + c.closeWrites) << "the close wrote";
    // Every metadata sector the other program changed holds what it wrote.
    for (std::size_t at = 0; at < layout.dataOffset; at += layout.sectorBytes) {
      if (std::memcmp(&theirs[at], &ours[at], layout.sectorBytes) == 0) continue;
      EXPECT_EQ(std::memcmp(&(*memory)[at], &theirs[at], layout.sectorBytes), 0)
          << "sector at " << at << " written over";
    }
  }
}

}  // namespace
