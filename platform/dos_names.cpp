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

// The entry of the folder `directory` that `wanted` names without regard to
// case: the exact spelling when it exists, else the first match in byte order.
std::optional<std::string> FindEntry(int directory, const std::string& wanted) {
  struct stat info;
  if (fstatat(directory, wanted.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return wanted;
  const int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (SameWithoutCase(name, wanted) && (!found || name < *found)) found = std::string(name);
  }
  closedir(entries);
  return found;
}

// Every host entry is reached from a descriptor of its drive's root, one
// part at a time, each folder opened without following a link (O_NOFOLLOW):
// the host never resolves a path string of ours, so a folder swapped for a
// link meanwhile is refused instead of followed. A link is followed by the
// walk itself, part by part from the folder that holds it, and only while it
// stays below the drive's root.
using Levels = std::vector<DirectoryLevel>;

// Links followed within one name at most, as the host allows.
constexpr int kMaxLinkDepth = 40;

int OpenFolderAt(int directory, const std::string& name) {
  return openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Goes down into the folder `name` of levels.back(), which is no link.
bool Descend(Levels& levels, const std::string& name) {
  const int fd = OpenFolderAt(levels.back().fd->get(), name);
  if (fd < 0) return false;
  levels.push_back({std::make_shared<const HostDescriptor>(fd), JoinHost(levels.back().path, name)});
  return true;
}

// Where the link `leaf` of levels.back() leads, inside the drive whose root is
// levels.front(): on success `levels` and `leaf` name the entry it reaches (an
// empty leaf: levels.back() itself) and `info` describes it. A link that
// leads out of the drive, nowhere, or round in circles fails.
bool FollowLink(Levels& levels, std::string& leaf, struct stat& info, int depth) {
  if (depth >= kMaxLinkDepth) return false;
  char buffer[PATH_MAX];
  const ssize_t n = readlinkat(levels.back().fd->get(), leaf.c_str(), buffer, sizeof buffer);
  if (n <= 0 || size_t(n) >= sizeof buffer) return false;
  std::string_view text(buffer, size_t(n));
  if (text.front() == '/') {
    const std::string& root = levels.front().path;
    if (root != "/") {
      if (text.compare(0, root.size(), root) != 0) return false;
      text.remove_prefix(root.size());
      if (!text.empty() && text.front() != '/') return false;
    }
    levels.resize(1);
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    if (part == "..") {
      if (levels.size() == 1) return false;  // above the drive's root
      levels.pop_back();
      continue;
    }
    struct stat partInfo;
    if (fstatat(levels.back().fd->get(), part.c_str(), &partInfo, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
    std::string partLeaf = part;
    if (S_ISLNK(partInfo.st_mode) && !FollowLink(levels, partLeaf, partInfo, depth + 1)) return false;
    if (last) {
      leaf = partLeaf;
      info = partInfo;
      return true;
    }
    if (!S_ISDIR(partInfo.st_mode)) return false;
    if (!partLeaf.empty() && !Descend(levels, partLeaf)) return false;
  }
  // The link ends in a folder named by "..", ".", "/" or the root itself.
  leaf.clear();
  return fstat(levels.back().fd->get(), &info) == 0;
}

// A regular file of the folder levels.back(), directly or through a link
// inside the drive; its details in *info.
bool RegularFileAt(const Levels& folder, const std::string& name, struct stat* info) {
  if (fstatat(folder.back().fd->get(), name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(info->st_mode)) {
    Levels levels = folder;
    std::string leaf = name;
    if (!FollowLink(levels, leaf, *info, 0)) return false;
  }
  return S_ISREG(info->st_mode);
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

DosDevice DeviceOf(std::string_view dosName) {
  size_t cut = dosName.size();
  while (cut > 0 && !IsSeparator(dosName[cut - 1]) && dosName[cut - 1] != ':') --cut;
  std::string_view base = dosName.substr(cut);
  base = base.substr(0, base.find('.'));
  struct Named {
    std::string_view name;
    DosDevice device;
  };
  static constexpr Named kOpenable[] = {
      {"NUL", DosDevice::kNull},     {"CON", DosDevice::kConsole}, {"PRN", DosDevice::kPrinter},
      {"LPT1", DosDevice::kPrinter}, {"AUX", DosDevice::kSerial},  {"COM1", DosDevice::kSerial},
  };
  for (const Named& named : kOpenable) {
    if (SameWithoutCase(base, named.name)) return named.device;
  }
  return DosDevice::kNone;
}

HostDescriptor::~HostDescriptor() {
  if (fd_ >= 0) close(fd_);
}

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
    const int fd = open(canonical->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (problem) *problem = "Drive " + letter + ": folder " + folder + " cannot be opened";
      return std::nullopt;
    }
    fileSystem.roots_[drive] = {std::make_shared<const HostDescriptor>(fd), *canonical};
  }
  const char current = FoldCase(map.currentDrive);
  if (current < 'A' || current > 'Z' || !fileSystem.roots_[current - 'A'].fd) {
    if (problem) *problem = std::string("Current drive ") + map.currentDrive + ": has no folder";
    return std::nullopt;
  }
  fileSystem.currentDrive_ = current;
  return fileSystem;
}

// A name walked down from its drive's root: the host name, and the directory
// path below the root in host spellings (what CHDIR keeps).
struct DosFileSystem::Walked {
  HostName host;
  int drive = -1;
  bool trailingSeparator = false;
  std::vector<std::string> components;
  // The entry itself: its folder and its host name there (a new name too).
  Levels folder;
  std::string leaf;
  // Where it leads: the same, unless it is a link; an empty targetLeaf is
  // the folder targetFolder.back() itself (a drive's root, a link to a folder
  // given by "..").
  Levels targetFolder;
  std::string targetLeaf;
  // The folder the entry is, when it is one, with its own level last.
  bool EnterTarget() {
    if (!targetLeaf.empty() && !Descend(targetFolder, targetLeaf)) return false;
    targetLeaf.clear();
    return true;
  }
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
  if (!roots_[drive].fd) return fail(DosOutcome::kNoSuchDrive);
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

  Levels levels{roots_[drive]};
  for (size_t i = 0; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    const int here = levels.back().fd->get();
    const std::optional<std::string> found = FindEntry(here, path[i]);
    if (!found) {
      if (!last) return fail(DosOutcome::kPathNotFound);
      if (purpose == NamePurpose::kExisting) return fail(DosOutcome::kNotFound);
      walked.host.path = JoinHost(levels.back().path, path[i]);
      walked.leaf = path[i];
      walked.folder = std::move(levels);
      walked.components = path;
      return walked;
    }
    path[i] = *found;
    struct stat info;
    if (fstatat(here, found->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(DosOutcome::kPathNotFound);
    }
    Levels target = levels;
    std::string targetLeaf = *found;
    if (S_ISLNK(info.st_mode) && !FollowLink(target, targetLeaf, info, 0)) {
      return fail(DosOutcome::kOutsideDrive);
    }
    if (!last) {
      if (!S_ISDIR(info.st_mode)) return fail(DosOutcome::kPathNotFound);
      if (!targetLeaf.empty() && !Descend(target, targetLeaf)) return fail(DosOutcome::kPathNotFound);
      levels = std::move(target);
      continue;
    }
    walked.host.path = JoinHost(levels.back().path, *found);
    walked.host.target =
        targetLeaf.empty() ? target.back().path : JoinHost(target.back().path, targetLeaf);
    walked.host.kind = KindOf(info);
    walked.host.readOnly = S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
    walked.leaf = *found;
    walked.folder = std::move(levels);
    walked.targetLeaf = std::move(targetLeaf);
    walked.targetFolder = std::move(target);
    walked.components = std::move(path);
    return walked;
  }
  // The drive's root itself.
  walked.host.path = walked.host.target = levels.back().path;
  walked.host.kind = EntryKind::kDirectory;
  walked.targetFolder = levels;
  walked.folder = std::move(levels);
  walked.components = std::move(path);
  return walked;
}

HostName DosFileSystem::Resolve(std::string_view dosName, NamePurpose purpose) const {
  return Walk(dosName, purpose).host;
}

std::optional<std::string> DosFileSystem::CurrentDirectoryOf(char drive) const {
  const char letter = FoldCase(drive);
  if (letter < 'A' || letter > 'Z' || !roots_[letter - 'A'].fd) return std::nullopt;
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
  if (letter < 'A' || letter > 'Z' || !roots_[letter - 'A'].fd) return false;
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
  const Walked walked = Walk(dosName, NamePurpose::kMayBeNew);
  if (!walked.host.ok()) return walked.host.outcome;
  if (walked.host.exists() || walked.leaf.empty()) return DosOutcome::kExists;
  if (mkdirat(walked.folder.back().fd->get(), walked.leaf.c_str(), 0777) != 0) {
    return DosOutcome::kHostRefused;
  }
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
    if (!roots_[drive].fd) continue;
    std::string current = roots_[drive].path;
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
  if (unlinkat(walked.folder.back().fd->get(), walked.leaf.c_str(), AT_REMOVEDIR) != 0) {
    return DosOutcome::kHostRefused;
  }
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
  if (unlinkat(walked.folder.back().fd->get(), walked.leaf.c_str(), 0) != 0) {
    return DosOutcome::kHostRefused;
  }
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
  // The entry is opened in the folder the walk reached, and O_NOFOLLOW
  // refuses a link put in its place meanwhile; O_NONBLOCK keeps a pipe from
  // stopping the open.
  const int folder = host.exists() ? walked.targetFolder.back().fd->get() : walked.folder.back().fd->get();
  const std::string& leaf = host.exists() ? walked.targetLeaf : walked.leaf;
  const int fd = openat(folder, leaf.c_str(), flags, 0666);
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
// their names sorted (or the first one met), and the folder's levels.
bool DosFileSystem::ListMatches(std::string_view pattern, bool firstOnly, Levels* folder,
                                std::vector<std::string>* names) const {
  if (pattern.empty() || pattern.find('\0') != std::string_view::npos) return false;
  std::string_view rest;
  const int drive = SplitDrive(pattern, currentDrive_, &rest);
  if (drive < 0 || !roots_[drive].fd) return false;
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
  Walked walked = Walk(drivePrefix + std::string(rest.substr(0, cut)), NamePurpose::kExisting);
  if (!walked.host.ok() || walked.host.kind != EntryKind::kDirectory || !walked.EnterTarget()) {
    return false;
  }
  *folder = std::move(walked.targetFolder);

  const int listing = openat(folder->back().fd->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return false;
  }
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.' || !MatchesDosPattern(wanted, name)) continue;
    struct stat info;
    if (!RegularFileAt(*folder, name, &info)) continue;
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
    if (!RegularFileAt(searchFolder_, name, &info)) continue;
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
  Levels folder;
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
