// Loading a module from the bytes the executable carries: through a memory file, and where the
// system refuses memory files, through a private file that is checked before it is loaded.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/testing/temp_dir.h"
#include "shell/module_file.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Read in binary mode because the loader and the digest need the exact bytes. TEST_MODULE is a
// path the build has to define.
std::string module_bytes() {
    std::ifstream in(TEST_MODULE, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A missing symbol gives -1, which cannot pass for the expected 42.
int answer(void* handle) {
    auto fn = reinterpret_cast<int (*)()>(::dlsym(handle, "tw_test_module_answer"));
    return fn ? fn() : -1;
}

// EPERM rather than EINVAL matters: EINVAL makes load_module_bytes ask again with fewer flags,
// while other errors lead straight to the private file.
int refuse_memory_files(const char*, unsigned int) {
    errno = EPERM;
    return -1;
}

// The directory test comes first because is_empty throws on a path that does not exist.
bool empty_folder(const std::string& path) { return fs::is_directory(path) && fs::is_empty(path); }

TEST(ModuleFile, LoadsFromAMemoryFileAndWritesNothing) {
    test::TempDir tmp;
    ModuleFileOptions options;
    options.privateFolders = {tmp / "private"};
    auto handle = load_module_bytes(module_bytes(), "the test module", options);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(answer(*handle), 42);
    // The private way creates its folder before anything else, so a folder that is still missing
    // shows that way was not taken.
    EXPECT_FALSE(fs::exists(tmp / "private"));
}

TEST(ModuleFile, WhereMemoryFilesAreRefusedLoadsAPrivateFileInTheFirstFolderThatIsOurs) {
    test::TempDir tmp;
    std::ofstream(tmp / "a-file") << "x";
    const std::string others = tmp / "others", ours = tmp / "runtime/tarn-wick";
    fs::create_directories(others);
    fs::create_directories(ours);
    ::chmod(ours.c_str(), 0755);  // made wider by someone: narrowed again
    // Only root can give a folder to another user, so the check of a foreign folder runs only
    // then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    }

    ModuleFileOptions options;
    options.createMemoryFile = refuse_memory_files;
    // The first folder lies below a regular file, so making it fails and the loop moves on to the
    // next.
    options.privateFolders = {tmp / "a-file/tarn-wick", ours};
    // Put at index 1, between the two, so the foreign folder is tried and turned down before
    // `ours` is reached.
    if (root) options.privateFolders.insert(options.privateFolders.begin() + 1, others);
    auto handle = load_module_bytes(module_bytes(), "the test module", options);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(answer(*handle), 42);
    struct stat st {};
    ASSERT_EQ(::stat(ours.c_str(), &st), 0);
    // 0755 leaves group and other bits set (0755 & 077 is 055), which makes private_folder narrow
    // the mode to 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(empty_folder(ours)) << "the private file was left behind";
    if (root) {
        EXPECT_TRUE(empty_folder(others)) << "a folder of another user was used";
    }
}

TEST(ModuleFile, APrivateFileChangedBeforeItIsLoadedIsRefused) {
    test::TempDir tmp;
    ModuleFileOptions options;
    options.createMemoryFile = refuse_memory_files;
    options.privateFolders = {tmp / "private"};
    std::string written;
    // Another process of the user's changes one byte of the copy.
    options.afterPrivateWrite = [&](const std::string& path) {
        // The file's name is made up at run time, and the expected error text needs it.
        written = path;
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // Overwrites one byte in place, so the length stays the same and only the digest can tell.
        // The module must be longer than 200 bytes and hold another value there.
        ASSERT_EQ(::pwrite(fd, "\x01", 1, 200), 1);
        ::close(fd);
    };
    auto handle = load_module_bytes(module_bytes(), "the test module", options);
    ASSERT_FALSE(handle);
    // The text arrives without the "could not be written" wrapping, because a mismatch ends the
    // attempt instead of counting as a folder that could not take the file.
    EXPECT_EQ(handle.error(), "the test module could not be loaded: its private copy " + written + " does not match the module");
    EXPECT_TRUE(empty_folder(tmp / "private"));
}

TEST(ModuleFile, WhereNoFolderTakesThePrivateFileTheErrorSaysBothWhys) {
    test::TempDir tmp;
    std::ofstream(tmp / "a-file") << "x";
    ModuleFileOptions options;
    options.createMemoryFile = refuse_memory_files;
    options.privateFolders = {tmp / "a-file/tarn-wick"};
    auto handle = load_module_bytes(module_bytes(), "the test module", options);
    ASSERT_FALSE(handle);
    // The first reason is the errno saved before the private way began; the second is from the
    // last folder tried. Making `a-file` itself answers EEXIST, which is tolerated, so the failure
    // is reported for the path below it.
    EXPECT_EQ(handle.error(), "the test module could not be written: memory files are refused (Operation not permitted "
                              "(os error 1)) and no private copy could be made (" +
                                  tmp / "a-file/tarn-wick: Not a directory (os error 20))");
}

}  // namespace
}  // namespace tw
