// Output names that are not plain files: written through symbolic links,
// into devices and FIFOs, and refused where nothing could take a picture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output/atomic_file.h"
#include "output/output_target.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// Sorted because directory_iterator gives no fixed order and the tests compare whole lists.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat looks at the link itself, where stat would follow it. A path that does not exist gives
// false.
bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(OutputTarget, SymbolicLinksAreWrittenThroughAndStay) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points to
        const char* file;                                         // where the data must land
    };
    // A relative link counts from the directory that holds it: real/hop.png pointing to "pic.png"
    // means real/pic.png, not a pic.png beside out.png. In the dangling case real/new.png does not
    // exist yet, and the write has to create it.
    const Case cases[] = {
        {"relative", {{"out.png", "real/pic.png"}}, "real/pic.png"},
        {"chain", {{"out.png", "hop.png"}, {"hop.png", "real/pic.png"}}, "real/pic.png"},
        {"relative from the link's directory", {{"out.png", "real/hop.png"}, {"real/hop.png", "pic.png"}},
         "real/pic.png"},
        {"dangling", {{"out.png", "real/new.png"}}, "real/new.png"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.file("real"));
        // The existing picture makes the first three cases replacements, while the dangling one
        // creates a new file next to it.
        testsupport::WritePng(dir.file("real/pic.png"), {0x00FF0000u}, 1, 1);
        for (const auto& [link, to] : c.links) std::filesystem::create_symlink(to, dir.file(link));
        ASSERT_TRUE(WriteFileAtomically(dir.file("out.png"), "picture", 7)) << c.name;
        EXPECT_EQ(testsupport::ReadFile(dir.file(c.file)), "picture") << c.name;
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(IsLink(dir.file(link))) << c.name << " " << link;
            // The link must keep its exact text; one recreated with a resolved path would still be
            // a link but fail here.
            EXPECT_EQ(std::filesystem::read_symlink(dir.file(link)).string(), to) << c.name;
        }
        // The temporary file went into the target's directory and is gone.
        for (const std::string& entry : Entries(dir.path()))
            EXPECT_EQ(entry.find(".tmp"), std::string::npos) << c.name << " " << entry;
        for (const std::string& entry : Entries(dir.file("real")))
            EXPECT_EQ(entry.find(".tmp"), std::string::npos) << c.name << " " << entry;
    }
}

TEST(OutputTarget, AHardLinkThroughASymbolicLinkReplacesItsTarget) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir.file("a"), "AAAA", 4));
    ASSERT_TRUE(WriteFileAtomically(dir.file("c"), "CC", 2));
    std::filesystem::create_symlink("c", dir.file("b"));
    std::filesystem::create_symlink("a", dir.file("via"));
    // Both names are links: "via" leads to a, "b" to c. The result must be c as a second name of
    // a's file, with both symbolic links untouched.
    ASSERT_TRUE(ReplaceWithHardLink(dir.file("via"), dir.file("b")));
    EXPECT_TRUE(IsLink(dir.file("b")));
    EXPECT_TRUE(IsLink(dir.file("via")));
    struct stat sa, sc;
    ASSERT_EQ(::stat(dir.file("a").c_str(), &sa), 0);
    // lstat, not stat: had c become a link to a, stat would follow it and report the same inode.
    ASSERT_EQ(::lstat(dir.file("c").c_str(), &sc), 0);
    EXPECT_TRUE(S_ISREG(sc.st_mode));
    EXPECT_EQ(sa.st_ino, sc.st_ino);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a", "b", "c", "via"}));
}

TEST(OutputTarget, DevicesAndFifosAreWrittenIntoAndNeverReplaced) {
    struct stat before, after;
    // The inode is noted before the write because a file renamed over the device would change it.
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    EXPECT_TRUE(WriteFileAtomically("/dev/null", "picture", 7));
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(before.st_ino, after.st_ino);

    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening either end waits for the other, so the reader sees the whole
    // write whichever thread gets there first.
    std::string received;
    std::thread reader([&] { received = testsupport::ReadFile(fifo); });
    const bool written = WriteFileAtomically(fifo, "picture", 7);
    // Should the write not have opened the FIFO, the reader still waits
    // for a writer: it gets its end of file instead.
    const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK, opening a FIFO for writing fails at once if nobody reads. A negative result
    // is therefore normal when the reader has already finished.
    if (release >= 0) ::close(release);
    // The join must come before received is read, since the other thread writes it.
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, "picture");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A repeated frame is never linked over a FIFO or a device.
    ASSERT_TRUE(WriteFileAtomically(dir.file("a"), "AAAA", 4));
    // Cleared first so that ENOTSUP can only come from the call below, not from an earlier one.
    errno = 0;
    EXPECT_FALSE(ReplaceWithHardLink(dir.file("a"), fifo));
    EXPECT_EQ(errno, ENOTSUP);
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a", "pipe"}));
}

TEST(OutputTarget, DirectoriesAndSocketsAreRefusedAndLeftAlone) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("adir"));
    const std::string socketPath = dir.file("sock");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the terminating zero that strcpy adds to the
    // fixed-size sun_path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the directory.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("adir", dir.file("todir"));
    struct Case {
        std::string name;
        const char* what;
    };
    const Case cases[] = {
        {dir.file("adir"), "a directory"}, {socketPath, "a socket"}, {dir.file("todir"), "a directory"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(WriteFileAtomically(c.name, "picture", 7)) << c.name;
        // For the link "todir" the message shows the name that was passed in, but describes the
        // directory it leads to.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.name + ": Is " + c.what + "\n");
    }
    ::close(s);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("adir")));
    // Closing a socket does not remove its name, so the entry must still be there.
    EXPECT_TRUE(std::filesystem::is_socket(socketPath));
    // Empty also means that no temporary was left inside the directory, which could happen if it
    // were taken as a place to write into.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("adir")));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"adir", "sock", "todir"}));
}

TEST(OutputTarget, NamesThatCanNeverBeAFile) {
    // What counts is the part after the last slash: nothing in "sub/", "." in "a/." and ".." in
    // "a/..". None of these can name a file, whatever exists on disk.
    for (const char* name : {"", ".", "..", "/", "sub/", "a/.", "a/..", "//"})
        EXPECT_TRUE(NamesNoFile(name)) << name;
    // Dots matter only when they make up the whole last part, so "..a", "a.." and ".a" are
    // ordinary names, and "../a" ends in "a".
    for (const char* name : {"a", "a.png", "./a", "../a", "/a", ".a", "..a", "a..", "sub/a"})
        EXPECT_FALSE(NamesNoFile(name)) << name;
}

}  // namespace
