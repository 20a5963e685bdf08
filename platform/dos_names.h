// DOS names on the host: the drives, the current directories and the file
// names of a BASIC program, as MS-DOS knew them, over Linux folders.
//
// A program names files the DOS way: "C:\DATA\SCORES.TXT", "scores.txt",
// "..\X.BAS", "A:FILE". Each drive letter maps to a host folder; "\" and "/"
// both separate; names match existing entries without regard to case (ASCII
// letters only: other bytes compare as they are). A name never leads outside
// the folder of its drive: ".." at a drive's root stays at the root, and a
// symbolic link whose target lies outside the drive's folder (or that leads
// nowhere) is refused. A new entry is made with the last component spelled as
// the program wrote it; the directories on its way are the existing ones,
// found without regard to case.
//
// What counts as a name here:
// - 8.3 is not enforced: a long host name, several dots, spaces are all fine.
//   Bytes below 20h and the characters " * < > ? | are not allowed in a name
//   (wildcards only in a search pattern), nor ":" but after the drive letter.
// - A component's trailing dots are dropped, as DOS read "FILE." as FILE with
//   an empty extension; "..." thus names nothing.
// - The DOS device names (CON, PRN, AUX, NUL, CLOCK$, COM1-4, LPT1-3, with any
//   extension) are not host files: a name whose last component is one of them
//   fails to resolve, so no host file called NUL is ever made or opened.
// - Where several host entries differ only in case, the one spelled exactly as
//   asked wins, else the first in byte order.
// - Dot-files can be named exactly, but no search or EXISTS( ever finds them:
//   a name starting with "." is the host's hidden entry.
//
// The search of FINDFILE$( and FINDNEXT$ (FindFirst, FindNext) and EXISTS(
// (Exists) look at regular files only (no directories, no dot-files, no
// devices, pipes or sockets; a symbolic link counts as the regular file it
// leads to inside its drive). A pattern's last component holds the DOS
// wildcards with their FCB meaning:
// - The name and its extension are matched separately. A host name is split
//   at its last dot ("archive.tar.gz" has the name "archive.tar" and the
//   extension "gz"; "README" has an empty extension); the pattern likewise.
// - "?" matches any one character, or nothing where the part has ended: "A?"
//   matches A and AB, "A?B" does not match AB.
// - "*" matches the rest of its part, whatever follows it in that part is
//   ignored ("A*B" is "A*").
// - A pattern without a dot has an empty extension, which matches only an
//   empty one: "*" (like "*.") finds names without an extension, as DOS's
//   find-first did, since "*" became "????????" with a blank extension. "*.*"
//   finds every name; "*.?" finds extensions of at most one character.
// - Letters match without regard to case; other characters exactly.
// The entries of a search come in the order of their names, compared without
// regard to case (ties in byte order), so that results are the same on every
// host; DOS gave them in directory order.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantic {

constexpr int kDriveCount = 26;  // A: to Z:

// The host folders of the drives and the drive that is current at start.
struct DriveMap {
  std::array<std::string, kDriveCount> hostFolders;  // by letter - 'A'; "" = no such drive
  char currentDrive = 'C';
};

// C: is `hostFolder` (the folder the interpreter starts in) and is current.
DriveMap DefaultDriveMap(std::string hostFolder);

// Why a name or an operation failed. The interpreter turns any failure into
// its own error (53 or 76); the reasons serve tests and messages.
enum class DosOutcome : uint8_t {
  kOk,
  kBadName,       // empty, a forbidden character, a wildcard, a trailing "\" on a file name
  kNoSuchDrive,   // a drive letter without a host folder
  kPathNotFound,  // a directory on the way is missing or is no directory
  kNotFound,      // the last component must exist and does not
  kOutsideDrive,  // a symbolic link leads out of the drive's folder, or nowhere
  kDevice,        // a DOS device name
  kWrongKind,     // a directory where a file is wanted, or the reverse, or a special file
  kExists,        // MKDIR of an existing name
  kReadOnly,      // a read-only file (no owner write permission) to delete or write
  kHostRefused,   // the host call failed (permissions, a directory not empty...)
};

// What the last component of a name must be.
enum class NamePurpose : uint8_t {
  kExisting,  // open for reading, delete, CHDIR, RMDIR
  kMayBeNew,  // create, MKDIR
};

enum class EntryKind : uint8_t { kNone, kFile, kDirectory, kOther };

// A resolved name. `path` names the entry itself (its folder with every link
// followed, then its own host name), `target` where it leads: the same, unless
// the entry is a symbolic link (inside the drive). A new name has no target.
struct HostName {
  DosOutcome outcome = DosOutcome::kOk;
  std::string path;
  std::string target;
  EntryKind kind = EntryKind::kNone;  // of the target; kNone for a new name
  bool readOnly = false;              // a file without owner write permission
  bool ok() const { return outcome == DosOutcome::kOk; }
  bool exists() const { return kind != EntryKind::kNone; }
};

// DOS attribute bits of a found entry.
constexpr uint8_t kAttributeReadOnly = 0x01;
constexpr uint8_t kAttributeArchive = 0x20;  // always set: no file here was ever backed up

// The entry last found by a search, for FILESIZE and the find-first record.
struct FoundEntry {
  std::string name;       // as it is on the host, without its folder
  uint64_t size = 0;
  int64_t modified = 0;   // host time, seconds since 1970
  uint16_t dosDate = 0;   // (year - 1980) << 9 | month << 5 | day, local time
  uint16_t dosTime = 0;   // hour << 11 | minute << 5 | second / 2
  uint8_t attributes = 0;
};

enum class FileMode : uint8_t {
  kRead,         // must exist
  kWrite,        // created, or emptied when it exists
  kAppend,       // written at its end, created when missing
  kReadBinary,
  kWriteBinary,
};
// The host has no text mode: the binary modes differ from the text modes only
// for the caller, which does the CR LF and Ctrl-Z work of a text file itself.

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using HostFile = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedFile {
  HostFile file;  // null on failure
  DosOutcome outcome = DosOutcome::kOk;
};

// An open host descriptor, closed with its last owner.
class HostDescriptor {
 public:
  explicit HostDescriptor(int fd) : fd_(fd) {}
  ~HostDescriptor();
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A host folder reached by the walk: its descriptor and its host path (for
// messages and tests; nothing is opened by that path).
struct DirectoryLevel {
  std::shared_ptr<const HostDescriptor> fd;
  std::string path;
};

// One interpreter's drives, current directories and search record.
class DosFileSystem {
 public:
  // Fails, with a line for the user in *problem, when a mapped folder is not
  // an existing directory or the current drive has no folder.
  static std::optional<DosFileSystem> Create(const DriveMap& map, std::string* problem);

  HostName Resolve(std::string_view dosName, NamePurpose purpose) const;

  // The current drive and its directory: "C:\" at the root, "C:\BASIC\DATA"
  // below it; the directories spelled as on the host. For CWD$.
  std::string CurrentDirectory() const;
  // The same for any drive; nothing for a drive without a folder.
  std::optional<std::string> CurrentDirectoryOf(char drive) const;
  char CurrentDrive() const { return currentDrive_; }
  bool SetCurrentDrive(char drive);

  // CHDIR changes the current directory of the drive it names (the current
  // drive stays current, as in DOS).
  DosOutcome ChangeDirectory(std::string_view dosName);
  DosOutcome MakeDirectory(std::string_view dosName);
  DosOutcome RemoveDirectory(std::string_view dosName);
  DosOutcome DeleteFile(std::string_view dosName);

  OpenedFile OpenFile(std::string_view dosName, FileMode mode) const;

  // FINDFILE$( and FINDNEXT$: the host name of the next match, "" when there
  // is none. A new FindFirst ends the previous search. The entries are listed
  // when the search begins and each is looked at again when its turn comes.
  std::string FindFirst(std::string_view pattern);
  std::string FindNext();
  // The entry last found; a search that finds nothing leaves it as it was.
  const std::optional<FoundEntry>& LastFound() const { return lastFound_; }

  // EXISTS(: whether any regular file matches; the search is not touched.
  bool Exists(std::string_view pattern) const;

 private:
  struct Walked;
  DosFileSystem() = default;
  Walked Walk(std::string_view dosName, NamePurpose purpose) const;
  bool ListMatches(std::string_view pattern, bool firstOnly, std::vector<DirectoryLevel>* folder,
                   std::vector<std::string>* names) const;

  // The drives' root folders, canonical; no descriptor: no such drive.
  std::array<DirectoryLevel, kDriveCount> roots_;
  // Per drive, the current directory below the root, in host spellings.
  std::array<std::vector<std::string>, kDriveCount> currentDirectories_;
  char currentDrive_ = 'C';

  std::vector<DirectoryLevel> searchFolder_;  // the folder from its drive's root down
  std::vector<std::string> searchNames_;
  size_t searchNext_ = 0;
  std::optional<FoundEntry> lastFound_;
};

// The DOS character devices a program can open as files.
enum class DosDevice : uint8_t {
  kNone,
  kNull,     // NUL: writes dropped, reads at their end
  kConsole,  // CON: the screen and the keyboard
  kPrinter,  // PRN, LPT1: the printer device
  kSerial,   // AUX, COM1: the first serial port
};
// The device a name stands for: its last component, whatever its drive,
// folders or extension ("NUL", "c:\data\nul.txt"), or kNone. The other DOS
// device names (CLOCK$, COM2-4, LPT2-3) have nothing behind them here.
DosDevice DeviceOf(std::string_view dosName);

// Whether a host entry name matches a pattern component with the DOS
// wildcards described above. Exposed for the tests' table.
bool MatchesDosPattern(std::string_view pattern, std::string_view hostName);

// The interpreter's program file as the user gave it on the host command line
// ("/" separators, a host path): the path itself when it exists, else the
// regular file of its folder whose name matches the last component without
// regard to case; nothing when neither exists. No drive folder bounds it.
std::optional<std::string> MatchHostFileName(std::string_view hostPath);

}  // namespace zantic
