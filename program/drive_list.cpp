#include "program/drive_list.h"

#include <cerrno>
#include <cstring>

#include "program/report_words.h"

std::string DriveLetterOf(std::size_t index) {
  if (index == 0) return "A:";
  if (index == 1) return "B:";
  return "";
}

std::string DriveKindText(const FloppyDrive& drive) {
  if (drive.kind == FloppyDriveKind::ControllerDrive) return "floppy controller drive";
  std::string text = "USB floppy drive";
  // Most devices repeat their maker at the start of the product's name.
  std::string name = drive.vendor;
  if (name.empty() || drive.product.rfind(drive.vendor, 0) == 0)
    name = drive.product;
  else if (!drive.product.empty())
    name += " " + drive.product;
  if (!name.empty()) text += " " + name;
  if (!drive.usbId.empty()) text += " (" + drive.usbId + ")";
  return text;
}

std::string DriveMediumText(const FloppyDrive& drive) {
  switch (drive.medium) {
    case FloppyMedium::Present:
      return "medium in, " + Grouped(drive.mediumBytes) + " bytes";
    case FloppyMedium::Absent:
      return "no medium";
    case FloppyMedium::Unknown:
      break;
  }
  return drive.kind == FloppyDriveKind::ControllerDrive ? "medium not known until the drive is read"
                                                        : "medium not known";
}

std::string DriveLine(std::size_t index, const FloppyDrive& drive) {
  const std::string letter = DriveLetterOf(index);
  return (letter.empty() ? "--" : letter) + " " + drive.device + ": " + DriveKindText(drive) +
         "; " + DriveMediumText(drive) +
         (letter.empty() ? "; no drive letter (zelbor has drives A: and B: only)" : "");
}

std::string DriveJson(std::size_t index, const FloppyDrive& drive) {
  const auto field = [](std::string& json, const char* name, const std::string& value) {
    json += ",\"";
    json += name;
    json += "\":";
    if (value.empty())
      json += "null";
    else
      JsonString(json, value);
  };
  std::string json = "{\"letter\":";
  const std::string letter = DriveLetterOf(index);
  if (letter.empty())
    json += "null";
  else
    JsonString(json, letter);
  field(json, "device", drive.device);
  field(json, "kind", drive.kind == FloppyDriveKind::ControllerDrive ? "floppy_controller" : "usb");
  field(json, "vendor", drive.vendor);
  field(json, "product", drive.product);
  field(json, "usb_id", drive.usbId);
  field(json, "bus_path", drive.busPath);
  field(json, "medium",
        drive.medium == FloppyMedium::Present  ? "in"
        : drive.medium == FloppyMedium::Absent ? "none"
                                               : "unknown");
  json += ",\"medium_bytes\":";
  json += drive.medium == FloppyMedium::Present ? std::to_string(drive.mediumBytes) : "null";
  json += '}';
  return json;
}

std::string FoundDrivesText(const FloppyDriveFinder& finder) {
  if (finder.drives().empty()) {
    return finder.problem().empty() ? "no floppy drive was found in " + finder.root()
                                    : "no floppy drive was found: " + finder.problem();
  }
  std::string text;
  for (std::size_t i = 0; i < finder.drives().size(); ++i) {
    const FloppyDrive& drive = finder.drives()[i];
    const std::string letter = DriveLetterOf(i);
    if (!text.empty()) text += ", ";
    text += (letter.empty() ? "" : letter + " ") + drive.device + " (" + DriveKindText(drive) + ")";
  }
  return text;
}

int ListDrives(FloppyDriveFinder& finder, bool json, bool quiet, std::FILE* out, std::FILE* err) {
  finder.Find();
  if (finder.drives().empty()) {
    if (!quiet) std::fprintf(err, "zelbor: %s\n", FoundDrivesText(finder).c_str());
    return 1;
  }
  if (quiet) return 0;
  for (std::size_t i = 0; i < finder.drives().size(); ++i) {
    const std::string text =
        (json ? DriveJson(i, finder.drives()[i]) : DriveLine(i, finder.drives()[i])) + "\n";
    std::fputs(text.c_str(), out);
  }
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "zelbor: standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return 0;
}
