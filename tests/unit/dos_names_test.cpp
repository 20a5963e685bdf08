// DOS names over host folders: resolution, containment, current directories,
// directory operations, opening files and the wildcard search.
#include "platform/dos_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zantic {
namespace {

namespace fs = std::filesystem;

// A scratch tree made for each test:
//   c/  SCORES.TXT(5) alpha.txt(1) Beta.TXT(2) gamma.txt(3) readme(0) archive.tar.gz(4)
//       .hidden.txt  folder.txt/  pipe.txt (a FIFO)
//       Data/ Report.Dat sub/      Basic/      dups/ DUP.TXT Dup.txt dup.TXT
//       link.txt -> SCORES.TXT     inner -> Data
//       leak.txt -> ../outside/secret.txt   escape -> ../outside   dangling -> ../outside/none
//   d/  x.bas  SubD/
//   outside/ secret.txt
class DosNames : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with a fresh tree and its own changes can't
  // disturb another. A failed ASSERT here makes GoogleTest skip the test body, while TearDown
  // still runs.
  void SetUp() override {
    char pattern[] = "/tmp/dos_names_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char canonical[PATH_MAX];
    // The tests compare whole host paths as text, and a drive folder is taken at its real place.
    // If /tmp were itself a link, an unresolved top_ would differ from each path that comes back.
    ASSERT_NE(realpath(pattern, canonical), nullptr);
    top_ = canonical;
    c_ = top_ + "/c";
    d_ = top_ + "/d";
    outside_ = top_ + "/outside";
    // Parents come before their children, because create_directory makes one level and throws when
    // the parent is missing.
    for (const char* dir : {"c", "c/Data", "c/Data/sub", "c/Basic", "c/dups", "c/folder.txt", "d",
                            "d/SubD", "outside"}) {
      fs::create_directory(top_ + "/" + dir);
    }
    // The lengths matter: the wildcard test expects these sizes from the search, for example 5 for
    // "12345" and 1 for "a".
    Write(c_ + "/SCORES.TXT", "12345");
    Write(c_ + "/alpha.txt", "a");
    Write(c_ + "/Beta.TXT", "bb");
    Write(c_ + "/gamma.txt", "ccc");
    Write(c_ + "/readme", "");
    Write(c_ + "/archive.tar.gz", "dddd");
    Write(c_ + "/.hidden.txt", "h");
    Write(c_ + "/Data/Report.Dat", "report");
    // These three names exist side by side only on a case-sensitive host file system. Elsewhere
    // the later writes would land in the first file and the tie-breaking checks would fail.
    Write(c_ + "/dups/DUP.TXT", "1");
    Write(c_ + "/dups/Dup.txt", "2");
    Write(c_ + "/dups/dup.TXT", "3");
    Write(d_ + "/x.bas", "10 PRINT");
    Write(outside_ + "/secret.txt", "secret");
    // The .txt name makes the FIFO match "*.txt", so it has to be left out for its kind and not
    // for its name. Opening a FIFO to read normally blocks until a writer comes, so code that
    // opened it blindly would hang the test.
    ASSERT_EQ(mkfifo((c_ + "/pipe.txt").c_str(), 0644), 0);
    // Link texts are relative to the folder that holds the link. From c/, "SCORES.TXT" stays
    // inside the drive, while "../outside" climbs out to the sibling of c/.
    fs::create_symlink("SCORES.TXT", c_ + "/link.txt");
    fs::create_directory_symlink("Data", c_ + "/inner");
    fs::create_symlink("../outside/secret.txt", c_ + "/leak.txt");
    fs::create_directory_symlink("../outside", c_ + "/escape");
    fs::create_symlink("../outside/none", c_ + "/dangling");

    DriveMap map = DefaultDriveMap(c_);
    // The folders are indexed by letter counted from A, so D is entry 3. E: gets no folder here,
    // and the tests use it as the drive that doesn't exist.
    map.hostFolders['D' - 'A'] = d_;
    std::string problem;
    std::optional<DosFileSystem> made = DosFileSystem::Create(map, &problem);
    // Create reports failure through an empty optional, so this check must come before the value
    // is moved out on the next line.
    ASSERT_TRUE(made.has_value()) << problem;
    dos_.emplace(std::move(*made));
  }

  void TearDown() override {
    // top_ stays empty when mkdtemp or realpath failed, and then there is nothing to remove.
    // remove_all deletes symbolic links themselves and doesn't follow them, so the links in c/ do
    // no harm here.
    if (!top_.empty()) fs::remove_all(top_);
  }

  static void Write(const std::string& path, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is in the file when
    // Write returns. An existing file is emptied first, which lets a test replace content.
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // An empty or missing file inserts no characters, so both come back as "". Where the
    // difference matters, the tests also ask fs::exists.
    text << in.rdbuf();
    return text.str();
  }
  static std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order. Sorting by bytes puts capitals before small
    // letters, so expected lists must be written that way: "VICTIM.TXT" before "secret.txt".
    std::sort(names.begin(), names.end());
    return names;
  }

  DosFileSystem& dos() { return *dos_; }

  std::string top_, c_, d_, outside_;
  // Optional because the fixture object is constructed before SetUp has made the folders that
  // Create needs.
  std::optional<DosFileSystem> dos_;
};

// Every row is resolved against the same object. The loop changes no current directory, so
// relative names count from the root of C: and the rows don't depend on their order.
TEST_F(DosNames, ResolvesWithoutRegardToCaseSeparatorsAndDrives) {
  struct Case {
    const char* dosName;
    NamePurpose purpose;
    DosOutcome outcome;
    const char* hostPath;  // below the scratch tree; "" when the name fails
    EntryKind kind;
  };
  // The two purposes differ when the last component is missing: kExisting gives kNotFound, while
  // kMayBeNew gives kOk with kind kNone and the name spelled as typed. A missing folder before the
  // last component is kPathNotFound for both.
  constexpr NamePurpose kOld = NamePurpose::kExisting;
  constexpr NamePurpose kNew = NamePurpose::kMayBeNew;
  // In the dups rows "Dup.txt" has an exact match and wins. "dup.txt" has none among DUP.TXT,
  // Dup.txt and dup.TXT, so byte order decides: 'D' sorts before 'd', then 'U' before 'u', which
  // gives DUP.TXT.
  const Case cases[] = {
      {"scores.txt", kOld, DosOutcome::kOk, "c/SCORES.TXT", EntryKind::kFile},
      {"SCORES.TXT", kOld, DosOutcome::kOk, "c/SCORES.TXT", EntryKind::kFile},
      {"C:\\DATA\\REPORT.DAT", kOld, DosOutcome::kOk, "c/Data/Report.Dat", EntryKind::kFile},
      {"c:/data/report.dat", kOld, DosOutcome::kOk, "c/Data/Report.Dat", EntryKind::kFile},
      {"c:\\data/Report.dat", kOld, DosOutcome::kOk, "c/Data/Report.Dat", EntryKind::kFile},
      {"Data\\\\SUB", kOld, DosOutcome::kOk, "c/Data/sub", EntryKind::kDirectory},
      {"data\\sub\\", kOld, DosOutcome::kOk, "c/Data/sub", EntryKind::kDirectory},
      {"D:X.BAS", kOld, DosOutcome::kOk, "d/x.bas", EntryKind::kFile},
      {"d:\\X.Bas", kOld, DosOutcome::kOk, "d/x.bas", EntryKind::kFile},
      {"C:", kOld, DosOutcome::kOk, "c", EntryKind::kDirectory},
      {"C:\\", kOld, DosOutcome::kOk, "c", EntryKind::kDirectory},
      {"/", kOld, DosOutcome::kOk, "c", EntryKind::kDirectory},
      {"E:X", kOld, DosOutcome::kNoSuchDrive, "", EntryKind::kNone},
      {"e:\\", kNew, DosOutcome::kNoSuchDrive, "", EntryKind::kNone},
      // ".." is clamped at the drive's root.
      {"..\\..\\scores.txt", kOld, DosOutcome::kOk, "c/SCORES.TXT", EntryKind::kFile},
      {"\\..\\Data\\..\\..\\SCORES.TXT", kOld, DosOutcome::kOk, "c/SCORES.TXT", EntryKind::kFile},
      {"D:..\\x.bas", kOld, DosOutcome::kOk, "d/x.bas", EntryKind::kFile},
      {".\\data\\.\\report.dat", kOld, DosOutcome::kOk, "c/Data/Report.Dat", EntryKind::kFile},
      // Missing names.
      {"C:\\NOPE\\X.TXT", kOld, DosOutcome::kPathNotFound, "", EntryKind::kNone},
      {"C:\\NOPE\\X.TXT", kNew, DosOutcome::kPathNotFound, "", EntryKind::kNone},
      {"SCORES.TXT\\X", kNew, DosOutcome::kPathNotFound, "", EntryKind::kNone},
      {"missing.txt", kOld, DosOutcome::kNotFound, "", EntryKind::kNone},
      {"missing.txt", kNew, DosOutcome::kOk, "c/missing.txt", EntryKind::kNone},
      {"DATA\\NewFile.Txt", kNew, DosOutcome::kOk, "c/Data/NewFile.Txt", EntryKind::kNone},
      {"d:subd\\Y.txt", kNew, DosOutcome::kOk, "d/SubD/Y.txt", EntryKind::kNone},
      // A trailing dot is an empty extension.
      {"SCORES.TXT.", kOld, DosOutcome::kOk, "c/SCORES.TXT", EntryKind::kFile},
      {"readme.", kOld, DosOutcome::kOk, "c/readme", EntryKind::kFile},
      {"NewName.", kNew, DosOutcome::kOk, "c/NewName", EntryKind::kNone},
      {"...", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      // Names DOS would not take.
      {"", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      {"A*B", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      {"X?.TXT", kOld, DosOutcome::kBadName, "", EntryKind::kNone},
      {"a<b", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      {"a|b", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      {"a\"b", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      {"C:\\x:y", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      {"1:X", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      {"x\ty", kNew, DosOutcome::kBadName, "", EntryKind::kNone},
      // Devices are no host files.
      {"NUL", kNew, DosOutcome::kDevice, "", EntryKind::kNone},
      {"prn", kNew, DosOutcome::kDevice, "", EntryKind::kNone},
      {"C:\\DATA\\con.txt", kNew, DosOutcome::kDevice, "", EntryKind::kNone},
      {"LPT1", kOld, DosOutcome::kDevice, "", EntryKind::kNone},
      {"nullity.txt", kNew, DosOutcome::kOk, "c/nullity.txt", EntryKind::kNone},
      {"COM5", kNew, DosOutcome::kOk, "c/COM5", EntryKind::kNone},
      // Links: inside the drive they are followed, outside refused.
      {"link.txt", kOld, DosOutcome::kOk, "c/link.txt", EntryKind::kFile},
      {"inner\\report.dat", kOld, DosOutcome::kOk, "c/Data/Report.Dat", EntryKind::kFile},
      {"inner\\..\\scores.txt", kOld, DosOutcome::kOk, "c/SCORES.TXT", EntryKind::kFile},
      {"leak.txt", kOld, DosOutcome::kOutsideDrive, "", EntryKind::kNone},
      {"leak.txt", kNew, DosOutcome::kOutsideDrive, "", EntryKind::kNone},
      {"escape\\secret.txt", kOld, DosOutcome::kOutsideDrive, "", EntryKind::kNone},
      {"escape\\new.txt", kNew, DosOutcome::kOutsideDrive, "", EntryKind::kNone},
      {"dangling", kNew, DosOutcome::kOutsideDrive, "", EntryKind::kNone},
      // Of names that differ only in case, the exact one, else the first in byte order.
      {"dups\\Dup.txt", kOld, DosOutcome::kOk, "c/dups/Dup.txt", EntryKind::kFile},
      {"dups\\dup.txt", kOld, DosOutcome::kOk, "c/dups/DUP.TXT", EntryKind::kFile},
  };
  for (const Case& test : cases) {
    // Adds the DOS name to any failure message below, since all rows share the same EXPECT lines.
    SCOPED_TRACE(test.dosName);
    const HostName host = dos().Resolve(test.dosName, test.purpose);
    EXPECT_EQ(host.outcome, test.outcome);
    EXPECT_EQ(host.kind, test.kind);
    // A failing row has no expected path. Its "" would otherwise be compared as the scratch tree's
    // top folder with a slash added.
    if (test.outcome == DosOutcome::kOk) {
      EXPECT_EQ(host.path, top_ + "/" + test.hostPath);
    }
  }
  // A link inside names itself and leads to its file.
  const HostName link = dos().Resolve("LINK.TXT", NamePurpose::kExisting);
  // The table expects path to keep the last link's own name, c/link.txt, whereas target is the
  // file behind it. A link in the middle of a name is different: inner\report.dat has
  // c/Data/Report.Dat as its path.
  EXPECT_EQ(link.target, c_ + "/SCORES.TXT");
}

// Goes through the ways a map can be refused: a folder that is missing, a path that is a file, and
// a current drive without a folder. Then it shows that an indirect path to a real folder is
// accepted.
TEST_F(DosNames, CreateChecksTheDriveMap) {
  std::string problem;
  DriveMap missing = DefaultDriveMap(top_ + "/none");
  EXPECT_FALSE(DosFileSystem::Create(missing, &problem).has_value());
  // The message has to name the drive at fault, so that a user with several drives can tell which
  // folder is wrong.
  EXPECT_NE(problem.find("C:"), std::string::npos);

  DriveMap aFile = DefaultDriveMap(c_ + "/SCORES.TXT");
  EXPECT_FALSE(DosFileSystem::Create(aFile, &problem).has_value());

  DriveMap noCurrent = DefaultDriveMap(c_);
  // This map has a folder for C: and none for D:, so the object would start on a drive that isn't
  // there.
  noCurrent.currentDrive = 'D';
  EXPECT_FALSE(DosFileSystem::Create(noCurrent, &problem).has_value());

  // A folder given through ".." or a link is taken at its real place, so that
  // containment holds on it.
  DriveMap roundabout = DefaultDriveMap(top_ + "/d/../c/inner/..");
  // A small drive letter is accepted, and the current directory below still reports it as a
  // capital.
  roundabout.currentDrive = 'c';
  std::optional<DosFileSystem> made = DosFileSystem::Create(roundabout, &problem);
  ASSERT_TRUE(made.has_value()) << problem;
  EXPECT_EQ(made->CurrentDirectory(), "C:\\");
  EXPECT_EQ(made->Resolve("scores.txt", NamePurpose::kExisting).path, c_ + "/SCORES.TXT");
  // d/x.bas really exists next to c/, so a ".." that escaped would find it. Clamped at the root,
  // the name becomes d\x.bas inside c/, which has no folder d, hence kPathNotFound and not
  // kNotFound.
  EXPECT_EQ(made->Resolve("..\\d\\x.bas", NamePurpose::kExisting).outcome,
            DosOutcome::kPathNotFound);
}

// A drive may be the host's whole tree: its names are then host paths.
TEST_F(DosNames, DriveAtTheHostRoot) {
  std::string problem;
  DriveMap map = DefaultDriveMap("/");
  std::optional<DosFileSystem> made = DosFileSystem::Create(map, &problem);
  ASSERT_TRUE(made.has_value()) << problem;
  // The root must come out as a single "/". Joining a root of "/" with further components is the
  // case where a doubled or lost slash would show.
  EXPECT_EQ(made->Resolve("C:\\", NamePurpose::kExisting).path, "/");
  std::string dosTop = top_;
  // top_ begins with "/", so dosTop begins with a backslash and names a path from the root,
  // whatever the current directory is.
  std::replace(dosTop.begin(), dosTop.end(), '/', '\\');
  EXPECT_EQ(made->Resolve(dosTop + "\\C\\scores.txt", NamePurpose::kExisting).path,
            c_ + "/SCORES.TXT");
  // The leading ".." is clamped at the root and the doubled backslash after it counts as one
  // separator. leak.txt isn't refused here as in the fixture's drive, because its target also lies
  // below "/".
  EXPECT_EQ(made->Resolve("\\..\\" + dosTop + "\\c\\leak.txt", NamePurpose::kExisting).target,
            outside_ + "/secret.txt");
  EXPECT_EQ(made->ChangeDirectory(dosTop + "\\D"), DosOutcome::kOk);
  // The directory was typed as "D" and is reported as the host spells it, "d".
  EXPECT_EQ(made->CurrentDirectory(), "C:" + dosTop + "\\d");
  // The pattern has no folder, so this finds d/x.bas only if the search starts from the directory
  // just entered.
  EXPECT_EQ(made->FindFirst("*.bas"), "x.bas");
}

// One long sequence on one object: each step starts from the directory the steps before it left,
// so lines can't be moved or dropped alone.
TEST_F(DosNames, CurrentDirectoryFollowsChangeDirectory) {
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\");
  EXPECT_EQ(dos().CurrentDrive(), 'C');

  EXPECT_EQ(dos().ChangeDirectory("data"), DosOutcome::kOk);
  // The host's spelling is reported, not the "data" that was typed.
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\Data");
  EXPECT_EQ(dos().Resolve("report.dat", NamePurpose::kExisting).path, c_ + "/Data/Report.Dat");
  // A drive letter without a separator after it still means that drive's current directory. A
  // leading separator, as on the next line, starts at the root.
  EXPECT_EQ(dos().Resolve("C:report.dat", NamePurpose::kExisting).path, c_ + "/Data/Report.Dat");
  EXPECT_EQ(dos().Resolve("\\scores.txt", NamePurpose::kExisting).path, c_ + "/SCORES.TXT");
  EXPECT_EQ(dos().ChangeDirectory("SUB\\"), DosOutcome::kOk);
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\Data\\sub");
  // From C:\Data\sub the first two ".." reach the root and the other two stay there.
  EXPECT_EQ(dos().ChangeDirectory("..\\..\\..\\.."), DosOutcome::kOk);
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\");
  // The ".." is worked out before the directory is kept, so C:\Data is reported and not the text
  // with SUB\.. in it.
  EXPECT_EQ(dos().ChangeDirectory("c:/DATA/SUB/.."), DosOutcome::kOk);
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\Data");

  // Failures leave the directory as it was.
  EXPECT_EQ(dos().ChangeDirectory("nope"), DosOutcome::kNotFound);
  EXPECT_EQ(dos().ChangeDirectory("\\scores.txt"), DosOutcome::kWrongKind);
  EXPECT_EQ(dos().ChangeDirectory("\\escape"), DosOutcome::kOutsideDrive);
  EXPECT_EQ(dos().ChangeDirectory("E:\\"), DosOutcome::kNoSuchDrive);
  EXPECT_EQ(dos().ChangeDirectory(""), DosOutcome::kBadName);
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\Data");

  // A link inside is entered under its own name; ".." goes back by the text.
  EXPECT_EQ(dos().ChangeDirectory("\\INNER"), DosOutcome::kOk);
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\inner");
  EXPECT_EQ(dos().Resolve("..\\readme", NamePurpose::kExisting).path, c_ + "/readme");

  // Another drive's directory changes; the current drive stays.
  EXPECT_EQ(dos().ChangeDirectory("D:subd"), DosOutcome::kOk);
  EXPECT_EQ(dos().CurrentDirectory(), "C:\\inner");
  // Each drive keeps a directory of its own. It can be asked for while another drive is current,
  // and in either letter case.
  EXPECT_EQ(dos().CurrentDirectoryOf('d'), std::optional<std::string>("D:\\SubD"));
  // Y.TXT doesn't exist, so it needs kMayBeNew. The folder part takes the host's spelling SubD,
  // while the new name keeps its capitals.
  EXPECT_EQ(dos().Resolve("D:Y.TXT", NamePurpose::kMayBeNew).path, d_ + "/SubD/Y.TXT");
  EXPECT_EQ(dos().Resolve("D:..\\X.BAS", NamePurpose::kExisting).path, d_ + "/x.bas");
  EXPECT_FALSE(dos().CurrentDirectoryOf('E').has_value());
  EXPECT_FALSE(dos().SetCurrentDrive('E'));
  EXPECT_TRUE(dos().SetCurrentDrive('d'));
  // Switching drives picks up the directory set on D: while C: was current, and doesn't go back to
  // the root.
  EXPECT_EQ(dos().CurrentDirectory(), "D:\\SubD");
  EXPECT_EQ(dos().Resolve("..\\x.bas", NamePurpose::kExisting).path, d_ + "/x.bas");
}

// The steps build on each other: what is made first is removed later, and files deleted on the way
// are gone for the steps below.
TEST_F(DosNames, MakeRemoveAndDelete) {
  EXPECT_EQ(dos().MakeDirectory("NewDir"), DosOutcome::kOk);
  EXPECT_TRUE(fs::is_directory(c_ + "/NewDir"));
  // The host would allow "newdir" next to "NewDir", so this answer depends on a match without
  // regard to case before anything is made.
  EXPECT_EQ(dos().MakeDirectory("newdir"), DosOutcome::kExists);
  EXPECT_EQ(dos().MakeDirectory("NEWDIR\\Deeper"), DosOutcome::kOk);
  EXPECT_TRUE(fs::is_directory(c_ + "/NewDir/Deeper"));
  // A file of that name blocks a new directory as well.
  EXPECT_EQ(dos().MakeDirectory("scores.txt"), DosOutcome::kExists);
  EXPECT_EQ(dos().MakeDirectory("nope\\x"), DosOutcome::kPathNotFound);
  EXPECT_EQ(dos().MakeDirectory("\\"), DosOutcome::kExists);
  EXPECT_EQ(dos().MakeDirectory("escape\\x"), DosOutcome::kOutsideDrive);
  EXPECT_EQ(dos().MakeDirectory("AUX"), DosOutcome::kDevice);
  // The outcome alone doesn't show that nothing was made, so the folder behind the link is looked
  // at too.
  EXPECT_FALSE(fs::exists(outside_ + "/x"));

  EXPECT_EQ(dos().RemoveDirectory("newdir"), DosOutcome::kHostRefused);  // not empty
  // Removal works from the inside out, because the line above shows that a directory with
  // something in it is refused.
  EXPECT_EQ(dos().RemoveDirectory("newdir\\DEEPER"), DosOutcome::kOk);
  EXPECT_EQ(dos().RemoveDirectory("NEWDIR"), DosOutcome::kOk);
  EXPECT_FALSE(fs::exists(c_ + "/NewDir"));
  EXPECT_EQ(dos().RemoveDirectory("newdir"), DosOutcome::kNotFound);
  EXPECT_EQ(dos().RemoveDirectory("scores.txt"), DosOutcome::kWrongKind);
  EXPECT_EQ(dos().RemoveDirectory("C:\\"), DosOutcome::kHostRefused);
  EXPECT_EQ(dos().RemoveDirectory("escape"), DosOutcome::kOutsideDrive);
  // A link to a directory is not a way to remove the directory.
  EXPECT_EQ(dos().RemoveDirectory("data\\sub"), DosOutcome::kOk);
  EXPECT_EQ(dos().RemoveDirectory("inner\\..\\basic"), DosOutcome::kOk);
  // With sub already removed above, this leaves Data empty. The refusal below therefore comes from
  // inner being a link, and can't be explained by a directory that still has content.
  fs::remove(c_ + "/Data/Report.Dat");
  EXPECT_EQ(dos().RemoveDirectory("inner"), DosOutcome::kWrongKind);
  EXPECT_TRUE(fs::is_directory(c_ + "/Data"));
  // Nor is a drive's current directory removed.
  EXPECT_EQ(dos().ChangeDirectory("D:SUBD"), DosOutcome::kOk);
  // C: is the current drive here, so the rule covers the current directory of other drives too.
  // SubD is empty, which leaves that rule as the reason for the refusal.
  EXPECT_EQ(dos().RemoveDirectory("D:\\SubD"), DosOutcome::kHostRefused);
  EXPECT_TRUE(fs::is_directory(d_ + "/SubD"));

  EXPECT_EQ(dos().DeleteFile("scores.TXT"), DosOutcome::kOk);
  EXPECT_FALSE(fs::exists(c_ + "/SCORES.TXT"));
  EXPECT_EQ(dos().DeleteFile("scores.txt"), DosOutcome::kNotFound);
  EXPECT_EQ(dos().DeleteFile("nope\\scores.txt"), DosOutcome::kPathNotFound);
  EXPECT_EQ(dos().DeleteFile("Data"), DosOutcome::kWrongKind);
  EXPECT_EQ(dos().DeleteFile("pipe.txt"), DosOutcome::kWrongKind);
  // A separator at the end marks a directory, so a file name that ends in one is refused, although
  // alpha.txt exists. Wildcards are refused as well: one call deletes at most one file.
  EXPECT_EQ(dos().DeleteFile("alpha.txt\\"), DosOutcome::kBadName);
  EXPECT_EQ(dos().DeleteFile("*.txt"), DosOutcome::kBadName);
  EXPECT_EQ(dos().DeleteFile("leak.txt"), DosOutcome::kOutsideDrive);
  EXPECT_EQ(Read(outside_ + "/secret.txt"), "secret");
  // Deleting a link removes the link, never what it leads to.
  fs::create_symlink("gamma.txt", c_ + "/toGamma");
  EXPECT_EQ(dos().DeleteFile("TOGAMMA"), DosOutcome::kOk);
  // is_symlink looks at the link itself. exists follows it, so it would also be false if the
  // target had been deleted and the link left behind.
  EXPECT_FALSE(fs::is_symlink(c_ + "/toGamma"));
  EXPECT_EQ(Read(c_ + "/gamma.txt"), "ccc");
  // A read-only file stays, as DOS kept it.
  fs::permissions(c_ + "/Beta.TXT", fs::perms::owner_read | fs::perms::group_read);
  // A POSIX host checks write permission on the folder and not on the file when it unlinks, so the
  // deletion itself would succeed. The answer must come from looking at the file's own mode.
  EXPECT_EQ(dos().DeleteFile("beta.txt"), DosOutcome::kReadOnly);
  EXPECT_TRUE(fs::exists(c_ + "/Beta.TXT"));
}

// Follows one file through create, append, read and overwrite under four spellings. The blocks end
// each handle before the content is read back, since buffered text reaches the file when it is
// closed.
TEST_F(DosNames, OpenFileMatchesOnceAndCreatesAsWritten) {
  {
    OpenedFile created = dos().OpenFile("data\\NewFile.Txt", FileMode::kWrite);
    ASSERT_TRUE(created.file) << static_cast<int>(created.outcome);
    std::fputs("hi", created.file.get());
  }
  // The new file has the spelling given at its creation, and capitals sort first in this list.
  EXPECT_EQ(Listing(c_ + "/Data"), (std::vector<std::string>{"NewFile.Txt", "Report.Dat", "sub"}));
  {
    // A different spelling must find the existing file. Were the name taken literally, the host
    // would create a second file and "hi!" would not come together.
    OpenedFile appended = dos().OpenFile("DATA\\newfile.TXT", FileMode::kAppend);
    ASSERT_TRUE(appended.file);
    std::fputs("!", appended.file.get());
  }
  EXPECT_EQ(Read(c_ + "/Data/NewFile.Txt"), "hi!");
  {
    OpenedFile read = dos().OpenFile("C:/DATA/NEWFILE.TXT", FileMode::kRead);
    ASSERT_TRUE(read.file);
    char buffer[8] = {};
    // Three bytes are read into a zeroed buffer of eight, so the text is terminated for the
    // comparison that follows.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, read.file.get()), 3u);
    EXPECT_STREQ(buffer, "hi!");
  }
  {
    OpenedFile emptied = dos().OpenFile("data\\NEWFILE.txt", FileMode::kWriteBinary);
    ASSERT_TRUE(emptied.file);
    std::fputs("\r\n", emptied.file.get());
  }
  // The old "hi!" is gone, so the write mode emptied the file, and both bytes of the line end
  // arrive unchanged.
  EXPECT_EQ(Read(c_ + "/Data/NewFile.Txt"), "\r\n");
  EXPECT_EQ(Listing(c_ + "/Data").size(), 3u);
  {
    // Append creates a file that is missing, and "D:" without a separator places it in that
    // drive's current directory, still the root here.
    OpenedFile appendNew = dos().OpenFile("D:Log.Txt", FileMode::kAppend);
    ASSERT_TRUE(appendNew.file);
    OpenedFile binary = dos().OpenFile("d:x.BAS", FileMode::kReadBinary);
    ASSERT_TRUE(binary.file);
    EXPECT_EQ(std::fgetc(binary.file.get()), '1');
  }
  EXPECT_TRUE(fs::exists(d_ + "/Log.Txt"));
  // Through a link inside, the file it leads to is written.
  {
    OpenedFile throughLink = dos().OpenFile("link.txt", FileMode::kAppend);
    ASSERT_TRUE(throughLink.file);
    std::fputs("6", throughLink.file.get());
  }
  EXPECT_EQ(Read(c_ + "/SCORES.TXT"), "123456");

  struct Failure {
    const char* dosName;
    FileMode mode;
    DosOutcome outcome;
  };
  // Many of these rows use a mode that would create or empty a file. They are followed by checks
  // of the folders, because a refusal must also leave no trace.
  const Failure failures[] = {
      {"missing.txt", FileMode::kRead, DosOutcome::kNotFound},
      {"missing.txt", FileMode::kReadBinary, DosOutcome::kNotFound},
      {"nope\\x.txt", FileMode::kWrite, DosOutcome::kPathNotFound},
      {"Data", FileMode::kRead, DosOutcome::kWrongKind},
      {"Data", FileMode::kWrite, DosOutcome::kWrongKind},
      {"pipe.txt", FileMode::kRead, DosOutcome::kWrongKind},
      {"scores.txt\\", FileMode::kRead, DosOutcome::kBadName},
      {"new.txt\\", FileMode::kWrite, DosOutcome::kBadName},
      {"*.txt", FileMode::kRead, DosOutcome::kBadName},
      {"NUL", FileMode::kWrite, DosOutcome::kDevice},
      {"leak.txt", FileMode::kRead, DosOutcome::kOutsideDrive},
      {"leak.txt", FileMode::kWrite, DosOutcome::kOutsideDrive},
      {"escape\\made.txt", FileMode::kWrite, DosOutcome::kOutsideDrive},
      {"dangling", FileMode::kWrite, DosOutcome::kOutsideDrive},
      {"E:x.txt", FileMode::kWrite, DosOutcome::kNoSuchDrive},
  };
  for (const Failure& test : failures) {
    SCOPED_TRACE(test.dosName);
    OpenedFile opened = dos().OpenFile(test.dosName, test.mode);
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.outcome, test.outcome);
  }
  // "dangling" is the telling row: its target outside/none doesn't exist, so a plain host open for
  // writing would follow the link and create it there.
  EXPECT_EQ(Listing(outside_), (std::vector<std::string>{"secret.txt"}));
  EXPECT_EQ(Read(outside_ + "/secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(c_ + "/NUL"));

  // A read-only file reads but is not written, not even by root.
  fs::permissions(c_ + "/gamma.txt", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(dos().OpenFile("GAMMA.TXT", FileMode::kRead).file);
  // Root passes the host's permission checks, so an open attempt alone would succeed in a test run
  // as root. The refusal has to rest on the file's mode bits.
  for (FileMode mode : {FileMode::kWrite, FileMode::kAppend, FileMode::kWriteBinary}) {
    OpenedFile opened = dos().OpenFile("GAMMA.TXT", mode);
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.outcome, DosOutcome::kReadOnly);
  }
  // A write mode that truncated before it refused would have left the file empty.
  EXPECT_EQ(Read(c_ + "/gamma.txt"), "ccc");
}

// The name and the extension are matched apart, a host name split at its last
// dot; "*" takes the rest of its part, "?" one character or the part's end.
TEST(DosWildcard, MatchesLikeFindFirst) {
  // The match is a plain function of two strings, so this test needs neither the fixture nor any
  // files.
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // The pattern is split at its last dot as well. "*.tar.gz" becomes "*.tar" and "gz"; the "*"
  // ends the first part, so ".tar" is ignored and "other.gz" matches. "archive.*" has the first
  // part "archive", which isn't the "archive.tar" of archive.tar.gz, so it fails.
  const Case cases[] = {
      // "*" alone is "????????" with a blank extension: names without one.
      {"*", "README", true},
      {"*", "SCORES.TXT", false},
      {"*", "file.", true},
      {"*.", "README", true},
      {"*.", "SCORES.TXT", false},
      {"*.*", "README", true},
      {"*.*", "SCORES.TXT", true},
      {"*.*", "archive.tar.gz", true},
      {"????????.???", "scores.txt", true},
      {"????????.???", "readme", true},
      // Extension-only patterns, either case.
      {"*.TXT", "scores.txt", true},
      {"*.txt", "SCORES.TXT", true},
      {"*.TXT", "scores.txtx", false},
      {"*.TXT", "scores", false},
      {"*.TX", "scores.txt", false},
      {"*.TX?", "scores.txt", true},
      {"*.TX?", "scores.tx", true},
      {"*.?", "readme", true},
      {"*.?", "a.c", true},
      {"*.?", "a.cc", false},
      {"*.", "a.c", false},
      // "?" inside a part needs a character; at its end it may have none.
      {"S?ORES.TXT", "scores.txt", true},
      {"SCORE?.TXT", "SCORE.TXT", true},
      {"SCORE??.TXT", "SCORE.TXT", true},
      {"SC?RES.TXT", "SCRES.TXT", false},
      {"???.*", "abc.txt", true},
      {"???.*", "ab", true},
      {"???.*", "scores.txt", false},
      {"?", "", true},
      // "*" ends its part: what follows it there is ignored.
      {"S*X.TXT", "scores.txt", true},
      {"S*.TXT", "TSCORES.TXT", false},
      {"*S.TXT", "alpha.txt", true},
      {"*.T*X", "a.tab", true},
      // Plain names.
      {"readme", "README", true},
      {"readme", "README.TXT", false},
      {"scores.txt", "SCORES.TXT", true},
      {"scores.txt", "SCORES.TX", false},
      {"a b.txt", "A B.TXT", true},
      {".txt", "x.txt", false},
      // Long host names: split at the last dot, every character counts.
      {"verylongname.txt", "VeryLongName.TXT", true},
      {"????????.txt", "verylongname.txt", false},
      {"*.txt", "verylongname.txt", true},
      {"archive.tar.gz", "ARCHIVE.TAR.GZ", true},
      {"*.gz", "archive.tar.gz", true},
      {"*.tar", "archive.tar.gz", false},
      {"archive.*", "archive.tar.gz", false},
      {"archive.tar.*", "archive.tar.gz", true},
      {"*.tar.gz", "other.gz", true},
      {"*.json", "report.2024.json", true},
      // Only ASCII letters fold.
      {"\xC4.txt", "\xE4.txt", false},
      {"\xC4.txt", "\xC4.TXT", true},
  };
  for (const Case& test : cases) {
    // Both strings are needed to find the row, since many rows share a pattern.
    SCOPED_TRACE(std::string(test.pattern) + " / " + test.name);
    EXPECT_EQ(MatchesDosPattern(test.pattern, test.name), test.matches);
  }
}

TEST_F(DosNames, FindFirstAndFindNextWalkRegularFilesInNameOrder) {
  // Without regard to case: alpha, Beta, gamma, link (to SCORES.TXT), SCORES.
  // Excluded: .hidden.txt, folder.txt (a directory), pipe.txt, leak.txt (outside).
  const std::pair<const char*, uint64_t> expected[] = {
      {"alpha.txt", 1}, {"Beta.TXT", 2}, {"gamma.txt", 3}, {"link.txt", 5}, {"SCORES.TXT", 5},
  };
  // Before the first search there is no entry at all, which differs from the state after a search
  // that found nothing.
  EXPECT_FALSE(dos().LastFound().has_value());
  EXPECT_EQ(dos().FindFirst("*.TXT"), expected[0].first);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].first);
    // The first name was already delivered by FindFirst, so FindNext is called from the second
    // entry on.
    if (i > 0) {
      EXPECT_EQ(dos().FindNext(), expected[i].first);
    }
    ASSERT_TRUE(dos().LastFound().has_value());
    EXPECT_EQ(dos().LastFound()->name, expected[i].first);
    // link.txt has size 5, that of SCORES.TXT behind it. The link's own size would be 10, the
    // length of its target text.
    EXPECT_EQ(dos().LastFound()->size, expected[i].second);
  }
  EXPECT_EQ(dos().FindNext(), "");
  // Asking again after the end gives "" again and doesn't start the search over.
  EXPECT_EQ(dos().FindNext(), "");
  EXPECT_EQ(dos().LastFound()->name, "SCORES.TXT");  // the end keeps the last entry

  // A search that finds nothing ends the old one and keeps the entry.
  EXPECT_EQ(dos().FindFirst("nomatch*.xyz"), "");
  EXPECT_EQ(dos().FindNext(), "");
  EXPECT_EQ(dos().LastFound()->name, "SCORES.TXT");

  struct Search {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Search searches[] = {
      {"*", {"readme"}},
      {"*.", {"readme"}},
      {"*.*", {"alpha.txt", "archive.tar.gz", "Beta.TXT", "gamma.txt", "link.txt", "readme",
               "SCORES.TXT"}},
      {"?????.*", {"alpha.txt", "Beta.TXT", "gamma.txt", "link.txt"}},
      {"S*", {}},
      {"s*.*", {"SCORES.TXT"}},
      {"*.gz", {"archive.tar.gz"}},
      {"scores.txt", {"SCORES.TXT"}},
      {"scores.txt.", {"SCORES.TXT"}},
      {"DATA\\*.*", {"Report.Dat"}},
      {"c:/data/", {}},
      {"inner\\R*.D?T", {"Report.Dat"}},
      {"\\DUPS\\dup.txt", {"DUP.TXT", "Dup.txt", "dup.TXT"}},
      {"D:*.BAS", {"x.bas"}},
      {"d:\\subd\\*.*", {}},
      {"C:\\NOPE\\*.*", {}},
      {"escape\\*.*", {}},
      {"E:*.*", {}},
      {"*\\*.*", {}},
      {"", {}},
      {".*", {}},
      {"*.hidden*", {}},
      {"folder.txt", {}},
      {"pipe.txt", {}},
      {"leak.txt", {}},
      {"dangling", {}},
  };
  for (const Search& search : searches) {
    SCOPED_TRACE(search.pattern);
    std::vector<std::string> found;
    // The empty string serves as the end mark, which works because no file has an empty name. Each
    // FindFirst begins a new search, so the rows don't affect each other.
    for (std::string name = dos().FindFirst(search.pattern); !name.empty();
         name = dos().FindNext()) {
      found.push_back(name);
    }
    EXPECT_EQ(found, search.names);
  }
}

TEST_F(DosNames, FindNextLooksAtEachEntryWhenItsTurnComes) {
  EXPECT_EQ(dos().FindFirst("*.txt"), "alpha.txt");
  // The change falls between two calls of one search. Beta.TXT would be next, and since it is gone
  // the search must pass over it without ending.
  fs::remove(c_ + "/Beta.TXT");
  Write(c_ + "/gamma.txt", "grown longer");
  EXPECT_EQ(dos().FindNext(), "gamma.txt");
  // "grown longer" has 12 characters. The 3 that gamma.txt had when the search began would mean
  // its size was noted too early.
  EXPECT_EQ(dos().LastFound()->size, 12u);
  // Searches relative to the current directory, once it changed.
  EXPECT_EQ(dos().ChangeDirectory("data"), DosOutcome::kOk);
  EXPECT_EQ(dos().FindFirst("*.*"), "Report.Dat");
  EXPECT_EQ(dos().LastFound()->size, 6u);
}

TEST_F(DosNames, FoundEntryHoldsDosDateTimeAndAttributes) {
  // 4 July 1995, 13:45:31 local time: date (15 << 9) | (7 << 5) | 4 = 7908,
  // time (13 << 11) | (45 << 5) | (31 / 2) = 28079.
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 95 and 6 mean July 1995. The DOS date counts
  // years from 1980, hence the 15 in the sum above.
  local.tm_year = 95;
  local.tm_mon = 6;
  local.tm_mday = 4;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  // A negative value lets mktime find out whether summer time applied on that day. A fixed 0 could
  // shift the hour by one in some time zones.
  local.tm_isdst = -1;
  const time_t when = mktime(&local);
  // utimes takes the access time first and the modification time second; giving both the same
  // value leaves no doubt about which one is read.
  const timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes((c_ + "/alpha.txt").c_str(), times), 0);
  fs::permissions(c_ + "/Beta.TXT", fs::perms::owner_read);

  EXPECT_EQ(dos().FindFirst("ALPHA.TXT"), "alpha.txt");
  // Copied, because the next search replaces the last entry while these values are still being
  // checked.
  const FoundEntry alpha = *dos().LastFound();
  EXPECT_EQ(alpha.dosDate, 7908);
  // DOS keeps seconds in steps of two, so 31 is stored as 15 and would read back as 30. The full
  // time remains available in modified, checked next.
  EXPECT_EQ(alpha.dosTime, 28079);
  EXPECT_EQ(alpha.modified, static_cast<int64_t>(when));
  EXPECT_EQ(alpha.attributes, kAttributeArchive);
  EXPECT_EQ(dos().FindFirst("beta.*"), "Beta.TXT");
  EXPECT_EQ(dos().LastFound()->attributes, kAttributeArchive | kAttributeReadOnly);

  // Before 1980 DOS has no date: the first day it knows, 1 January 1980.
  const timeval early[2] = {{0, 0}, {0, 0}};
  // Zero is the start of 1970 in UTC, or the last evening of 1969 west of it. Both lie before
  // 1980, so the time zone doesn't matter here.
  ASSERT_EQ(utimes((c_ + "/gamma.txt").c_str(), early), 0);
  EXPECT_EQ(dos().FindFirst("gamma.txt"), "gamma.txt");
  // The year field is 0 for 1980, and month 1 and day 1 give 32 + 1 = 33.
  EXPECT_EQ(dos().LastFound()->dosDate, (1 << 5) | 1);
  EXPECT_EQ(dos().LastFound()->dosTime, 0);
}

TEST_F(DosNames, ExistsMatchesWithoutTouchingTheSearch) {
  struct Case {
    const char* pattern;
    bool exists;
  };
  // The answers follow the search's rules: directories, dot files, the FIFO and links that lead
  // outside don't count. "SCORES" fails for want of its extension, and "Data\*." fails because
  // Report.Dat has one and sub is a directory.
  const Case cases[] = {
      {"*.txt", true},       {"scores.txt", true},  {"SCORES", false},
      {"*", true},           {"readme.", true},      {"Data", false},
      {"folder.txt", false}, {".hidden.txt", false}, {"pipe.txt", false},
      {"leak.txt", false},   {"link.txt", true},     {"D:x.bas", true},
      {"d:\\*.*", true},     {"E:*.*", false},       {"nope\\*.*", false},
      {"", false},           {"data\\report.dat", true}, {"Data\\*.", false},
      {"escape\\secret.txt", false}, {"NUL", false},
  };
  // Leaves a search open at its first entry, so that the checks after the loop can tell whether
  // Exists disturbed it.
  EXPECT_EQ(dos().FindFirst("*.txt"), "alpha.txt");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.pattern);
    EXPECT_EQ(dos().Exists(test.pattern), test.exists);
  }
  EXPECT_EQ(dos().LastFound()->name, "alpha.txt");
  // The next name is the second match of "*.txt" from before the loop, so position and pattern
  // have both survived.
  EXPECT_EQ(dos().FindNext(), "Beta.TXT");
}

// This function takes a host path with "/" and needs no drive map. It returns the whole path with
// its last component spelled as on the host, or nothing.
TEST_F(DosNames, ProgramFileOnTheHostCommandLine) {
  EXPECT_EQ(MatchHostFileName(c_ + "/SCORES.TXT"), std::optional<std::string>(c_ + "/SCORES.TXT"));
  EXPECT_EQ(MatchHostFileName(c_ + "/scores.txt"), std::optional<std::string>(c_ + "/SCORES.TXT"));
  EXPECT_EQ(MatchHostFileName(c_ + "/Data/REPORT.DAT"),
            std::optional<std::string>(c_ + "/Data/Report.Dat"));
  EXPECT_EQ(MatchHostFileName(d_ + "/X.BAS"), std::optional<std::string>(d_ + "/x.bas"));
  // Of several spellings, the first in byte order; the exact one when given.
  EXPECT_EQ(MatchHostFileName(c_ + "/dups/dUP.txt"),
            std::optional<std::string>(c_ + "/dups/DUP.TXT"));
  EXPECT_EQ(MatchHostFileName(c_ + "/dups/dup.TXT"),
            std::optional<std::string>(c_ + "/dups/dup.TXT"));
  // Only the last component is matched; a directory is no program file.
  EXPECT_FALSE(MatchHostFileName(c_ + "/DATA/Report.Dat").has_value());
  // "data" does match Data without regard to case, so it is the kind of the entry that rules it
  // out.
  EXPECT_FALSE(MatchHostFileName(c_ + "/data").has_value());
  EXPECT_FALSE(MatchHostFileName(c_ + "/nothing.bas").has_value());
  EXPECT_FALSE(MatchHostFileName("").has_value());
}

// A second process (here a thread) swaps a folder of the drive with a link to
// a folder outside it, as fast as it can, while the program appends to a file
// in that folder, makes and removes a folder and deletes a file there: each
// lands inside the drive or fails, none reaches outside.
TEST_F(DosNames, AFolderSwappedForALinkMidWayNeverLeadsOutside) {
  fs::create_directory(c_ + "/swap");
  // Bait for DeleteFile: c/swap holds no VICTIM.TXT, so a deletion that succeeds must have gone
  // through the link.
  Write(outside_ + "/VICTIM.TXT", "v");
  fs::create_directory_symlink("../outside", c_ + "/swapLink");
  // The flag carries no other data between the threads, so the relaxed load in the loop is enough.
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    // RENAME_EXCHANGE swaps the two names in one step, so "swap" exists at every moment, as a
    // folder or as a link. Two ordinary renames would leave gaps in which the name is missing.
    while (!done.load(std::memory_order_relaxed)) {
      ::renameat2(AT_FDCWD, (c_ + "/swap").c_str(), AT_FDCWD, (c_ + "/swapLink").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  int landed = 0;
  for (int i = 0; i < 20000; ++i) {
    for (FileMode mode : {FileMode::kAppend, FileMode::kRead}) {
      OpenedFile opened = dos().OpenFile("SWAP\\LOG.TXT", mode);
      // Failure is a proper result while the link is in place. The loop goes on without an ASSERT,
      // which would return from the test and destroy a running thread object, and that ends the
      // process.
      if (!opened.file) continue;
      if (mode == FileMode::kAppend) {
        std::fputs("line\n", opened.file.get());
        ++landed;
      }
    }
    // The results here and below are ignored because they depend on the moment of the swap. What
    // counts is the state of the outside folder at the end.
    dos().Exists("SWAP\\*.TXT");
    if (i % 8 == 0) {
      dos().MakeDirectory("SWAP\\MADE");
      dos().RemoveDirectory("SWAP\\MADE");
      dos().DeleteFile("SWAP\\VICTIM.TXT");
    }
  }
  done = true;
  // The thread uses done and c_ by reference, so it must end before the test returns and before
  // TearDown removes the tree.
  swapper.join();
  // Without this the test would also pass if each open had failed and nothing had been put to the
  // proof.
  EXPECT_GT(landed, 0);
  EXPECT_FALSE(fs::exists(outside_ + "/LOG.TXT"));
  // The whole listing covers all the operations at once: no LOG.TXT or MADE has appeared, and
  // VICTIM.TXT is still there.
  EXPECT_EQ(Listing(outside_), (std::vector<std::string>{"VICTIM.TXT", "secret.txt"}));
}

}  // namespace
}  // namespace zantic
