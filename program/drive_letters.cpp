#include "program/drive_letters.h"

#include "program/drive_list.h"

std::uint8_t DriveLetterNamed(const std::string& word) {
  if (word.size() != 2 || word[1] != ':') return 0;
  if (word[0] == 'a' || word[0] == 'A') return 1;
  if (word[0] == 'b' || word[0] == 'B') return 2;
  return 0;
}

const std::vector<FloppyDrive>& DrivesOnDemand::drives() {
  if (!searched_) finder_.Find();
  searched_ = true;
  return finder_.drives();
}

std::string PutDevicesForLetters(const std::vector<std::string*>& words, DrivesOnDemand& found) {
  for (std::string* word : words) {
    const std::uint8_t letter = DriveLetterNamed(*word);
    if (letter == 0) continue;
    const std::vector<FloppyDrive>& drives = found.drives();
    if (letter <= drives.size()) {
      *word = drives[letter - 1].device;
      continue;
    }
    return *word + " names drive " + DriveLetterOf(letter - 1u) + ", but " +
           (drives.empty()
                ? FoundDrivesText(found.finder())
                : "only one floppy drive was found: " + FoundDrivesText(found.finder())) +
           "; a file of that name is ./" + *word;
  }
  return "";
}

void PutFoundDrivesInPlace(std::string& driveA, std::string& driveB, std::size_t named,
                           const std::vector<FloppyDrive>& found) {
  std::string* drives[] = {&driveA, &driveB};
  for (std::size_t i = named; i < 2 && i < found.size(); ++i)
    if (*drives[1 - i] != found[i].device) *drives[i] = found[i].device;
}
