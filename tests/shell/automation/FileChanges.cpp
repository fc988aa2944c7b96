/*
 * Lists named changes that tools and other programs make to an open project file, each applied by
 * a function that takes the file's path. Only the entries with othersBytes set leave new content
 * in the file: a save renamed over it, or a write in place whose times are put back. The helpers
 * read and write whole files, flip one byte of the content and build sibling names. The list is
 * built once, and a test applies the entries one after another to the same file.
 */
#include "shell/automation/FileChanges.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace automation_test {

namespace fs = std::filesystem;

namespace {

struct stat StatOf(const fs::path& file)
{
    struct stat st{};
    // On failure this records a test failure and returns a zeroed struct.
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
}

// Sets the access and modification times (as touch, tar and cp -p do).
void SetTimes(const fs::path& file, const struct timespec& access, const struct timespec& modified)
{
    const struct timespec times[2] = {access, modified};
    // With UTIME_NOW or UTIME_OMIT in tv_nsec, tv_sec is ignored; flag 0 follows symlinks.
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// A byte of the middle of the file changed: another program's edit.
std::string Edited(std::string bytes)
{
    EXPECT_FALSE(bytes.empty());
    // Flipping bit 0x20 always changes the byte, so the content always differs; for a 10-byte
    // file, index 5 changes.
    if (!bytes.empty()) bytes[bytes.size() / 2] ^= 0x20;
    return bytes;
}

// Appends to the whole name: "a.trv" with ".bak" gives "a.trv.bak", where replace_extension would
// give "a.bak".
fs::path Beside(const fs::path& file, const std::string& suffix) { return fs::path(file.string() + suffix); }

}  // namespace

std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads up to end of file; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutFileBytes(const fs::path& file, const std::string& bytes)
{
    // Truncates and writes the existing file, so its inode stays the same.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    EXPECT_TRUE(out.good()) << file;
}

std::string SaveOfAnotherProgram(const fs::path& file)
{
    const std::string theirs = Edited(FileBytes(file));
    // Writing the bytes beside the file and renaming them over it replaces the file in one step
    // under a new inode.
    PutFileBytes(Beside(file, ".theirs"), theirs);
    EXPECT_EQ(::rename(Beside(file, ".theirs").c_str(), file.c_str()), 0);
    return theirs;
}

const std::vector<FileChange>& FileChanges()
{
    static const std::vector<FileChange> changes = {
        {"chmod to the mode it has",
         [](const fs::path& f) { EXPECT_EQ(::chmod(f.c_str(), StatOf(f).st_mode & 07777), 0); }},
        {"chown to the owner and group it has",
         [](const fs::path& f) {
             const struct stat st = StatOf(f);
             EXPECT_EQ(::chown(f.c_str(), st.st_uid, st.st_gid), 0);
         }},
        {"touch -a", [](const fs::path& f) { SetTimes(f, {0, UTIME_NOW}, {0, UTIME_OMIT}); }},
        {"a backup by tar --atime-preserve=replace",
         [](const fs::path& f) {
             const struct stat st = StatOf(f);
             (void)FileBytes(f);
             SetTimes(f, st.st_atim, st.st_mtim);
         }},
        {"a hard-link backup",
         [](const fs::path& f) {
             const fs::path backups = f.parent_path() / "backups";
             fs::create_directories(backups);
             fs::path link = backups / f.filename();
             // Takes the first free name (name.1, name.2 and so on) when earlier links already
             // hold one.
             for (int n = 1; fs::exists(link); ++n) link = backups / (f.filename().string() + "." + std::to_string(n));
             EXPECT_EQ(::link(f.c_str(), link.c_str()), 0);
         }},
        {"touch", [](const fs::path& f) { SetTimes(f, {0, UTIME_NOW}, {0, UTIME_NOW}); }},
        {"a cp -p backup restored with cp -p",
         [](const fs::path& f) {
             const struct stat st = StatOf(f);
             const std::string bytes = FileBytes(f);
             PutFileBytes(Beside(f, ".bak"), bytes);
             SetTimes(Beside(f, ".bak"), st.st_atim, st.st_mtim);
             PutFileBytes(f, FileBytes(Beside(f, ".bak")));  // in place, as cp writes an existing file
             SetTimes(f, st.st_atim, st.st_mtim);
             fs::remove(Beside(f, ".bak"));
         }},
        {"a rename away and back",
         [](const fs::path& f) {
             EXPECT_EQ(::rename(f.c_str(), Beside(f, ".away").c_str()), 0);
             EXPECT_EQ(::rename(Beside(f, ".away").c_str(), f.c_str()), 0);
         }},
        {"a copy of the same bytes renamed over it",
         [](const fs::path& f) {
             PutFileBytes(Beside(f, ".same"), FileBytes(f));
             EXPECT_EQ(::rename(Beside(f, ".same").c_str(), f.c_str()), 0);
         }},
        {"another program's save, renamed over it", [](const fs::path& f) { SaveOfAnotherProgram(f); }, true},
        {"another program's write in place of the same size, its times put back",
         [](const fs::path& f) {
             const struct stat st = StatOf(f);
             const std::string theirs = Edited(FileBytes(f));
             // Opening for in and out without trunc overwrites the same number of bytes in the
             // same inode.
             std::fstream in(f, std::ios::binary | std::ios::in | std::ios::out);
             in.write(theirs.data(), static_cast<std::streamsize>(theirs.size()));
             in.close();
             // An ASSERT inside the lambda leaves only the lambda, not the test.
             ASSERT_EQ(StatOf(f).st_ino, st.st_ino);
             // Putting the old times back leaves only the content as a sign of the change.
             SetTimes(f, st.st_atim, st.st_mtim);
         },
         true},
    };
    return changes;
}

}  // namespace automation_test
