// DOS names on the host: drive letters, current directories, case-insensitive
// matching, containment in the drive's folder, and the DOS wildcard search.
#include "platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace zantic {

namespace {

// The names DOS took for its character devices, whatever the extension.
constexpr std::string_view kDeviceNames[] = {
    "AUX", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "CON",
    "LPT1", "LPT2", "LPT3", "NUL", "PRN",
};

// DOS dates count from 1980 and keep the year in 7 bits.
constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = kDosFirstYear + 127;

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// Order of a search's entries: without regard to case, ties in byte order.
bool NameBefore(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const char fa = FoldCase(a[i]), fb = FoldCase(b[i]);
    if (fa != fb) return static_cast<unsigned char>(fa) < static_cast<unsigned char>(fb);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters no DOS name may hold; the wildcards are allowed in a pattern.
bool ForbiddenInName(char c, bool pattern) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  switch (c) {
    case '"': case '<': case '>': case '|': case ':': return true;
    case '*': case '?': return !pattern;
    default: return false;
  }
}

bool IsDeviceName(std::string_view component) {
  const std::string_view base = component.substr(0, component.find('.'));
  for (std::string_view device : kDeviceNames) {
    if (SameWithoutCase(base, device)) return true;
  }
  return false;
}

// A name's drive letter ("X:"), as an index, and the text after it. The
// current drive when there is none; -1 for a ":" that is no drive.
int SplitDrive(std::string_view dosName, char currentDrive, std::string_view* rest) {
  if (dosName.size() >= 2 && dosName[1] == ':') {
    const char letter = FoldCase(dosName[0]);
    if (letter < 'A' || letter > 'Z') return -1;
    *rest = dosName.substr(2);
    return letter - 'A';
  }
  *rest = dosName;
  return currentDrive - 'A';
}

struct SplitName {
  bool valid = false;
  bool absolute = false;           // starts at the drive's root
  bool trailingSeparator = false;  // ends in "\" or "/"
  std::vector<std::string> components;
};

// The components of the text after the drive. Empty components (doubled
// separators) are skipped; "." and ".." are kept for the caller.
SplitName SplitComponents(std::string_view rest) {
  SplitName split;
  split.absolute = !rest.empty() && IsSeparator(rest.front());
  split.trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) split.components.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (std::string& component : split.components) {
    for (char c : component) {
      if (ForbiddenInName(c, false)) return split;
    }
    if (component == "." || component == "..") continue;
    while (!component.empty() && component.back() == '.') component.pop_back();
    if (component.empty()) return split;
  }
  split.valid = true;
  return split;
}

std::string JoinHost(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::optional<std::string> Canonical(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

EntryKind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// The entry of `folder` that `wanted` names without regard to case: the exact
// spelling when it exists, else the first match in byte order.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& wanted) {
  struct stat info;
  if (lstat(JoinHost(folder, wanted).c_str(), &info) == 0) return wanted;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (SameWithoutCase(name, wanted) && (!found || name < *found)) found = std::string(name);
  }
  closedir(directory);
  return found;
}

// A pattern or name part: text of the name before its last dot, or after it.
struct NameParts {
  std::string_view name;
  std::string_view extension;
};

NameParts SplitAtLastDot(std::string_view text) {
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// One part with FCB rules: "?" matches a character or the part's end, "*" the
// rest of the part, every other character itself (letters in either case).
bool MatchPart(std::string_view pattern, std::string_view name) {
  for (size_t i = 0;; ++i) {
    if (i >= pattern.size()) return i >= name.size();
    const char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= name.size() || FoldCase(p) != FoldCase(name[i])) return false;
  }
}

uint16_t DosDate(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < kDosFirstYear) return (0 << 9) | (1 << 5) | 1;
  if (year > kDosLastYear) return (127 << 9) | (12 << 5) | 31;
  return static_cast<uint16_t>(((year - kDosFirstYear) << 9) | ((local.tm_mon + 1) << 5) |
                               local.tm_mday);
}

uint16_t DosTime(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < kDosFirstYear) return 0;
  if (year > kDosLastYear) return (23 << 11) | (59 << 5) | 29;
  const int second = std::min(local.tm_sec, 59);  // a leap second
  return static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view hostName) {
  const NameParts p = SplitAtLastDot(pattern);
  const NameParts n = SplitAtLastDot(hostName);
  return MatchPart(p.name, n.name) && MatchPart(p.extension, n.extension);
}

DriveMap DefaultDriveMap(std::string hostFolder) {
  DriveMap map;
  map.hostFolders['C' - 'A'] = std::move(hostFolder);
  map.currentDrive = 'C';
  return map;
}

std::optional<DosFileSystem> DosFileSystem::Create(const DriveMap& map, std::string* problem) {
  DosFileSystem fileSystem;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const std::string& folder = map.hostFolders[drive];
    if (folder.empty()) continue;
    const std::string letter(1, static_cast<char>('A' + drive));
    const std::optional<std::string> canonical = Canonical(folder);
    struct stat info;
    if (!canonical || stat(canonical->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      if (problem) *problem = "Drive " + letter + ": folder " + folder + " is not a directory";
      return std::nullopt;
    }
    fileSystem.roots_[drive] = *canonical;
  }
  const char current = FoldCase(map.currentDrive);
  if (current < 'A' || current > 'Z' || fileSystem.roots_[current - 'A'].empty()) {
    if (problem) *problem = std::string("Current drive ") + map.currentDrive + ": has no folder";
    return std::nullopt;
  }
  fileSystem.currentDrive_ = current;
  return fileSystem;
}

bool DosFileSystem::Inside(int drive, const std::string& canonical) const {
  const std::string& root = roots_[drive];
  if (root == "/") return true;
  return canonical == root ||
         (canonical.size() > root.size() && canonical.compare(0, root.size(), root) == 0 &&
          canonical[root.size()] == '/');
}

// A name walked down from its drive's root: the host name, and the directory
// path below the root in host spellings (what CHDIR keeps).
struct DosFileSystem::Walked {
  HostName host;
  int drive = -1;
  bool trailingSeparator = false;
  std::vector<std::string> components;
};

DosFileSystem::Walked DosFileSystem::Walk(std::string_view dosName, NamePurpose purpose) const {
  Walked walked;
  auto fail = [&walked](DosOutcome outcome) {
    walked.host = HostName{};
    walked.host.outcome = outcome;
    return walked;
  };
  if (dosName.empty() || dosName.find('\0') != std::string_view::npos) {
    return fail(DosOutcome::kBadName);
  }
  std::string_view rest;
  const int drive = SplitDrive(dosName, currentDrive_, &rest);
  if (drive < 0) return fail(DosOutcome::kBadName);
  if (roots_[drive].empty()) return fail(DosOutcome::kNoSuchDrive);
  const SplitName split = SplitComponents(rest);
  if (!split.valid) return fail(DosOutcome::kBadName);
  walked.drive = drive;
  walked.trailingSeparator = split.trailingSeparator;

  // "." and ".." are taken by the text alone, as DOS did; ".." stops at the root.
  std::vector<std::string> path;
  if (!split.absolute) path = currentDirectories_[drive];
  for (const std::string& component : split.components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!path.empty()) path.pop_back();
      continue;
    }
    path.push_back(component);
  }
  if (!path.empty() && IsDeviceName(path.back())) return fail(DosOutcome::kDevice);

  std::string folder = roots_[drive];
  for (size_t i = 0; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    const std::optional<std::string> found = FindEntry(folder, path[i]);
    if (!found) {
      if (!last) return fail(DosOutcome::kPathNotFound);
      if (purpose == NamePurpose::kExisting) return fail(DosOutcome::kNotFound);
      walked.host.path = JoinHost(folder, path[i]);
      walked.components = path;
      return walked;
    }
    path[i] = *found;
    const std::string entry = JoinHost(folder, *found);
    struct stat info;
    if (lstat(entry.c_str(), &info) != 0) return fail(DosOutcome::kPathNotFound);
    std::string target = entry;
    if (S_ISLNK(info.st_mode)) {
      const std::optional<std::string> canonical = Canonical(entry);
      if (!canonical || !Inside(drive, *canonical) || stat(canonical->c_str(), &info) != 0) {
        return fail(DosOutcome::kOutsideDrive);
      }
      target = *canonical;
    }
    if (!last) {
      if (!S_ISDIR(info.st_mode)) return fail(DosOutcome::kPathNotFound);
      folder = target;
      continue;
    }
    walked.host.path = entry;
    walked.host.target = target;
    walked.host.kind = KindOf(info);
    walked.host.readOnly = S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
  }
  if (path.empty()) {  // the drive's root itself
    walked.host.path = walked.host.target = folder;
    walked.host.kind = EntryKind::kDirectory;
  }
  walked.components = std::move(path);
  return walked;
}

HostName DosFileSystem::Resolve(std::string_view dosName, NamePurpose purpose) const {
  return Walk(dosName, purpose).host;
}

std::optional<std::string> DosFileSystem::CurrentDirectoryOf(char drive) const {
  const char letter = FoldCase(drive);
  if (letter < 'A' || letter > 'Z' || roots_[letter - 'A'].empty()) return std::nullopt;
  std::string text(1, letter);
  text += ":\\";
  const std::vector<std::string>& components = currentDirectories_[letter - 'A'];
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
  }
  return text;
}

// Create and SetCurrentDrive let only a mapped drive be current.
std::string DosFileSystem::CurrentDirectory() const { return *CurrentDirectoryOf(currentDrive_); }

bool DosFileSystem::SetCurrentDrive(char drive) {
  const char letter = FoldCase(drive);
  if (letter < 'A' || letter > 'Z' || roots_[letter - 'A'].empty()) return false;
  currentDrive_ = letter;
  return true;
}

DosOutcome DosFileSystem::ChangeDirectory(std::string_view dosName) {
  Walked walked = Walk(dosName, NamePurpose::kExisting);
  if (!walked.host.ok()) return walked.host.outcome;
  if (walked.host.kind != EntryKind::kDirectory) return DosOutcome::kWrongKind;
  currentDirectories_[walked.drive] = std::move(walked.components);
  return DosOutcome::kOk;
}

DosOutcome DosFileSystem::MakeDirectory(std::string_view dosName) {
  const HostName host = Resolve(dosName, NamePurpose::kMayBeNew);
  if (!host.ok()) return host.outcome;
  if (host.exists()) return DosOutcome::kExists;
  if (mkdir(host.path.c_str(), 0777) != 0) return DosOutcome::kHostRefused;
  return DosOutcome::kOk;
}

DosOutcome DosFileSystem::RemoveDirectory(std::string_view dosName) {
  const Walked walked = Walk(dosName, NamePurpose::kExisting);
  if (!walked.host.ok()) return walked.host.outcome;
  if (walked.components.empty()) return DosOutcome::kHostRefused;  // a drive's root
  if (walked.host.kind != EntryKind::kDirectory || walked.host.path != walked.host.target) {
    return DosOutcome::kWrongKind;  // a link to a directory is not removed through it
  }
  // DOS refused to remove the current directory of a drive, or one above it.
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (roots_[drive].empty()) continue;
    std::string current = roots_[drive];
    for (const std::string& component : currentDirectories_[drive]) {
      current = JoinHost(current, component);
    }
    const std::optional<std::string> canonical = Canonical(current);
    if (canonical && (*canonical == walked.host.path ||
                      canonical->compare(0, walked.host.path.size() + 1,
                                         walked.host.path + "/") == 0)) {
      return DosOutcome::kHostRefused;
    }
  }
  if (rmdir(walked.host.path.c_str()) != 0) return DosOutcome::kHostRefused;
  return DosOutcome::kOk;
}

DosOutcome DosFileSystem::DeleteFile(std::string_view dosName) {
  const Walked walked = Walk(dosName, NamePurpose::kExisting);
  if (!walked.host.ok()) return walked.host.outcome;
  if (walked.trailingSeparator) return DosOutcome::kBadName;
  if (walked.host.kind != EntryKind::kFile) return DosOutcome::kWrongKind;
  const bool link = walked.host.path != walked.host.target;
  if (walked.host.readOnly && !link) return DosOutcome::kReadOnly;
  // A link is removed itself, never the file it leads to.
  if (unlink(walked.host.path.c_str()) != 0) return DosOutcome::kHostRefused;
  return DosOutcome::kOk;
}

OpenedFile DosFileSystem::OpenFile(std::string_view dosName, FileMode mode) const {
  const bool reading = mode == FileMode::kRead || mode == FileMode::kReadBinary;
  const Walked walked =
      Walk(dosName, reading ? NamePurpose::kExisting : NamePurpose::kMayBeNew);
  OpenedFile opened;
  const HostName& host = walked.host;
  if (!host.ok()) {
    opened.outcome = host.outcome;
    return opened;
  }
  if (walked.trailingSeparator) {
    opened.outcome = DosOutcome::kBadName;
    return opened;
  }
  if (host.exists() && host.kind != EntryKind::kFile) {
    opened.outcome = DosOutcome::kWrongKind;
    return opened;
  }
  if (!reading && host.readOnly) {  // also for root, whom the host would let write
    opened.outcome = DosOutcome::kReadOnly;
    return opened;
  }
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  const char* streamMode = "r";
  switch (mode) {
    case FileMode::kRead: flags |= O_RDONLY; streamMode = "r"; break;
    case FileMode::kReadBinary: flags |= O_RDONLY; streamMode = "rb"; break;
    case FileMode::kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; streamMode = "w"; break;
    case FileMode::kWriteBinary: flags |= O_WRONLY | O_CREAT | O_TRUNC; streamMode = "wb"; break;
    case FileMode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; streamMode = "a"; break;
  }
  // The target has no link left in it: O_NOFOLLOW refuses one that appears
  // meanwhile, and O_NONBLOCK keeps a pipe from stopping the open.
  const std::string& path = host.exists() ? host.target : host.path;
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    opened.outcome = DosOutcome::kHostRefused;
    return opened;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    opened.outcome = DosOutcome::kWrongKind;
    return opened;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  opened.file.reset(fdopen(fd, streamMode));
  if (!opened.file) {
    close(fd);
    opened.outcome = DosOutcome::kHostRefused;
  }
  return opened;
}

// The regular files of a pattern's folder that match its last component:
// their names sorted (or the first one met), and the folder's host path.
bool DosFileSystem::ListMatches(std::string_view pattern, bool firstOnly, std::string* folder,
                                std::vector<std::string>* names) const {
  if (pattern.empty() || pattern.find('\0') != std::string_view::npos) return false;
  std::string_view rest;
  const int drive = SplitDrive(pattern, currentDrive_, &rest);
  if (drive < 0 || roots_[drive].empty()) return false;
  size_t cut = rest.size();
  while (cut > 0 && !IsSeparator(rest[cut - 1])) --cut;
  std::string_view wanted = rest.substr(cut);
  // Trailing dots go as in a plain name: "FILE." is FILE, "*." is "*".
  while (!wanted.empty() && wanted.back() == '.') wanted.remove_suffix(1);
  if (wanted.empty()) return false;
  for (char c : wanted) {
    if (ForbiddenInName(c, true)) return false;
  }
  // The folder part, with its drive, names an existing directory.
  const std::string drivePrefix{static_cast<char>('A' + drive), ':'};
  const HostName host =
      Resolve(drivePrefix + std::string(rest.substr(0, cut)), NamePurpose::kExisting);
  if (!host.ok() || host.kind != EntryKind::kDirectory) return false;
  *folder = host.target;

  DIR* directory = opendir(folder->c_str());
  if (directory == nullptr) return false;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.' || !MatchesDosPattern(wanted, name)) continue;
    const std::optional<std::string> canonical = Canonical(JoinHost(*folder, name));
    struct stat info;
    if (!canonical || !Inside(drive, *canonical) || stat(canonical->c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    names->push_back(name);
    if (firstOnly) break;
  }
  closedir(directory);
  std::sort(names->begin(), names->end(), NameBefore);
  return !names->empty();
}

std::string DosFileSystem::FindFirst(std::string_view pattern) {
  searchFolder_.clear();
  searchNames_.clear();
  searchNext_ = 0;
  ListMatches(pattern, false, &searchFolder_, &searchNames_);
  return FindNext();
}

std::string DosFileSystem::FindNext() {
  while (searchNext_ < searchNames_.size()) {
    const std::string& name = searchNames_[searchNext_++];
    // The entry is looked at now: it may have gone or changed since the listing.
    struct stat info;
    if (stat(JoinHost(searchFolder_, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    FoundEntry found;
    found.name = name;
    found.size = static_cast<uint64_t>(info.st_size);
    found.modified = static_cast<int64_t>(info.st_mtime);
    std::tm local{};
    const time_t modified = info.st_mtime;
    if (localtime_r(&modified, &local) != nullptr) {
      found.dosDate = DosDate(local);
      found.dosTime = DosTime(local);
    }
    found.attributes = kAttributeArchive;
    if ((info.st_mode & S_IWUSR) == 0) found.attributes |= kAttributeReadOnly;
    lastFound_ = std::move(found);
    return name;
  }
  return std::string();
}

bool DosFileSystem::Exists(std::string_view pattern) const {
  std::string folder;
  std::vector<std::string> names;
  return ListMatches(pattern, true, &folder, &names);
}

std::optional<std::string> MatchHostFileName(std::string_view hostPath) {
  if (hostPath.empty() || hostPath.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string path(hostPath);
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) return path;
  const size_t slash = path.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string wanted = path.substr(prefix.size());
  if (wanted.empty()) return std::nullopt;
  DIR* directory = opendir(prefix.empty() ? "." : prefix.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (!SameWithoutCase(name, wanted) || (found && name >= *found)) continue;
    const std::string candidate = prefix + std::string(name);
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found = std::string(name);
  }
  closedir(directory);
  if (!found) return std::nullopt;
  return prefix + *found;
}

}  // namespace zantic
