#include "program/device_access_hint.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "program/report_words.h"

namespace {

// A name from the user or group database that may stand as it is in a
// command to paste: the characters of portable user and group names, none
// that a shell would change, and no leading dash that would read as an
// option. Anything else (quotes, blanks, control characters, made
// by hand) is not put into a command or a line at all.
bool PastableName(const std::string& name) {
  if (name.empty() || name[0] == '-' || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

}  // namespace

DeviceAccess LookAtDeviceAccess(const std::string& path) {
  DeviceAccess access;
  access.path = path;
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return access;
  access.blockDevice = true;
  access.mode = info.st_mode & 07777;
  access.superuser = ::geteuid() == 0;
  access.mayRead = ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  access.mayWrite = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  if (const group* entry = ::getgrgid(info.st_gid)) access.groupName = entry->gr_name;
  const passwd* user = ::getpwuid(::geteuid());
  if (user != nullptr) access.userName = user->pw_name;

  access.inGroupNow = ::getegid() == info.st_gid;
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    if (got > 0) groups.resize(static_cast<std::size_t>(got));
    access.inGroupNow =
        access.inGroupNow || std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
  }
  if (user != nullptr) {
    int listed = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(listed));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &listed) < 0 && listed > 0) {
      groups.resize(static_cast<std::size_t>(listed));
      if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &listed) < 0) listed = 0;
    }
    groups.resize(static_cast<std::size_t>(std::max(listed, 0)));
    access.inGroupListed = std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
  }
  return access;
}

std::string DeviceAccessHint(const DeviceAccess& access, bool forWriting) {
  if (!access.blockDevice || access.superuser) return "";
  if (forWriting ? access.mayWrite : access.mayRead) return "";
  const mode_t groupMay = forWriting ? S_IWGRP : S_IRGRP;
  // A group that may not either, or one the process has already: no
  // membership would help.
  if ((access.mode & groupMay) == 0 || access.groupName.empty() || access.inGroupNow) return "";
  const std::string start =
      std::string("you may not ") + (forWriting ? "write to " : "read ") + ShellWord(access.path);
  if (!PastableName(access.groupName))
    return start + ", only its group may: ask the system's administrator to add you to it";
  const std::string& group = access.groupName;
  const std::string hint = start + "; the group " + group + " may";
  if (access.inGroupListed)
    return hint +
           ", and you were added to it after this session began: log in again (or run "
           "newgrp " +
           group + ")";
  if (!PastableName(access.userName))
    return hint + ": ask the system's administrator to add you to it";
  return hint + ": sudo usermod -aG " + group + " " + access.userName +
         " adds you to it (from your next login on)";
}

std::string AccessHintForOutcome(const std::string& path, ImageOutcome outcome) {
  if (outcome != ImageOutcome::CannotOpen && outcome != ImageOutcome::WriteProtected) return "";
  return DeviceAccessHint(LookAtDeviceAccess(path), outcome == ImageOutcome::WriteProtected);
}
