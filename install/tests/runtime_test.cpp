#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install/extract_memory.h"
#include "install/extract_paths.h"
#include "install/tests/support.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace tw::test;

const char* const kJdk = "/usr/lib/jvm/java-17-openjdk-amd64";

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RuntimeFolder, SafeVersionNames) {
    struct Case {
        std::string version;
        std::optional<std::string> folder;
    };
    for (const auto& c : std::vector<Case>{
             {"21.0.5+11", "/h/runtime/21.0.5_11"},
             {"21 beta/2", "/h/runtime/21_beta_2"},
             {"j\u00e9-21", "/h/runtime/j_-21"},  // one "_" per character, not per byte
             {"A-z_0.9", "/h/runtime/A-z_0.9"},
             {"..", "/h/runtime/__"},  // never the home folder itself
             {".", "/h/runtime/_"},
             {"../x", "/h/runtime/.._x"},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(runtime_folder("/h", c.version), c.folder) << c.version;
    }
}

TEST(ContainedPath, EntryNames) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    for (const auto& c : std::vector<Case>{
             {"jdk/bin/java", "jdk/bin/java"},
             {"./jdk/./bin/", "jdk/bin"},
             {"jdk/../bin/java", "bin/java"},
             {"../evil", std::nullopt},
             {"jdk/../../evil", std::nullopt},
             {"/etc/evil", std::nullopt},
             {std::string("ok\0/../../x", 11), std::nullopt},
             {"a/..", ""},
         }) {
        EXPECT_EQ(install_detail::contained_path(c.name), c.path) << c.name;
    }
}

class Locator : public ::testing::Test {
protected:
    RuntimeLocator locator() {
        LauncherConfig config;
        config.home = home.path();
        RuntimeLocator l(config);
        l.getenv = [this](const std::string& name) -> std::optional<std::string> {
            if (name == "JAVA_HOME" && javaHome) return *javaHome;
            return std::nullopt;
        };
        l.userHome = [this]() -> std::optional<std::string> { return user.path(); };
        l.systemBundleRuntime = (system / "Tarn-Wick.app/Contents/runtime");
        l.javaHomeTool = tool;
        return l;
    }
    std::string label(std::optional<std::string> preferred = std::nullopt, RuntimeLocator* l = nullptr) {
        auto found = l ? l->locate(preferred) : locator().locate(preferred);
        return found ? found->label + " -> " + found->java : "nothing";
    }

    TempDir home, user, system, other;
    std::optional<std::string> javaHome;
    std::string tool = "/nonexistent/java_home";
};

TEST_F(Locator, SearchOrderWithRealFolders) {
    EXPECT_EQ(label(), "nothing");

    // The java_home tool's answer (trimmed) is used last.
    make_java_home(other / "system-jdk");
    tool = other / "java_home";
    write_text(tool, "#!/bin/sh\n[ \"$1 $2\" = \"-v 21\" ] || exit 3\necho '  " + (other / "system-jdk") + "  '\necho noise >&2\n");
    fs::permissions(tool, fs::perms::owner_all);
    EXPECT_EQ(label(), "system Java (" + (other / "system-jdk") + ") -> " + other / "system-jdk/bin/java");

    // A JAVA_HOME without bin/java moves the search on to the tool.
    javaHome = other / "empty";
    fs::create_directories(*javaHome);
    EXPECT_EQ(label().rfind("system Java (", 0), 0u);
    make_java_home(other / "jh");
    javaHome = other / "jh";
    EXPECT_EQ(label().rfind("JAVA_HOME (" + other / "jh" + ")", 0), 0u);

    make_java_home(user / "Applications/Tarn-Wick.app/Contents/runtime");
    EXPECT_EQ(label().rfind("launcher 1 runtime -> " + user.path(), 0), 0u);
    make_java_home(system / "Tarn-Wick.app/Contents/runtime");
    EXPECT_EQ(label().rfind("launcher 1 runtime -> " + system.path(), 0), 0u);

    make_java_home(home / "runtime/v1");
    EXPECT_EQ(label().rfind("Tarn-Wick runtime (from launcher 1)", 0), 0u);

    // Managed runtimes: greatest name first, compared as text.
    make_java_home(home / "runtime/17");
    make_java_home(home / "runtime/21");
    fs::create_directories(home / "runtime/99-empty");
    write_text(home / "runtime/zz.zip", "not a folder");
    EXPECT_EQ(label(), "Tarn-Wick runtime -> " + home / "runtime/21/bin/java");
    make_java_home(home / "runtime/9");
    EXPECT_EQ(label(), "Tarn-Wick runtime -> " + home / "runtime/9/bin/java");

    // The preferred version, and only when it holds Java.
    EXPECT_EQ(label(std::string("17")).rfind("Tarn-Wick runtime 17 -> ", 0), 0u);
    EXPECT_EQ(label(std::string("22")).rfind("Tarn-Wick runtime -> ", 0), 0u);

    // The configured path wins, named as a home folder or as the executable.
    auto l = locator();
    l.configuredJava = other / "jh";
    EXPECT_EQ(label(std::string("17"), &l).rfind("configured (" + other / "jh" + ") -> ", 0), 0u);
    l.configuredJava = other / "jh/bin/java";
    EXPECT_EQ(label(std::nullopt, &l), "configured (" + other / "jh/bin/java" + ") -> " +
                                           other / "jh/bin/java");
    l.configuredJava = other / "nothing-here";
    EXPECT_EQ(label(std::nullopt, &l).rfind("Tarn-Wick runtime -> ", 0), 0u);
}

TEST_F(Locator, BundleLayoutAndFailingTool) {
    make_java_home(home / "runtime/21/Contents/Home");
    EXPECT_EQ(*find_java_in(home / "runtime/21"), home / "runtime/21/Contents/Home/bin/java");
    EXPECT_EQ(*runtime_java(home.path(), "21"), home / "runtime/21/Contents/Home/bin/java");

    fs::remove_all(home / "runtime");
    tool = other / "java_home";
    make_java_home(other / "jdk");
    write_text(tool, "#!/bin/sh\necho " + (other / "jdk") + "\nexit 1\n");
    fs::permissions(tool, fs::perms::owner_all);
    EXPECT_EQ(label(), "nothing");  // a non-zero exit ends the step
}

// ---- unpacking archives made by real tools --------------------------------------------------

class Extract : public ::testing::Test {
protected:
    // A small runtime tree: bin/java (a shell script), lib/jspawnhelper, lib/data.
    void make_tree(const std::string& root) {
        write_text(root + "/bin/java", "#!/bin/sh\necho java-ran\n");
        write_text(root + "/bin/keytool", "#!/bin/sh\n");
        write_text(root + "/lib/jspawnhelper", "helper");
        write_text(root + "/lib/data", pattern_bytes(100000));
        fs::permissions(root + "/bin/java", fs::perms(0644));
        fs::permissions(root + "/lib/data", fs::perms(0600));
    }
    Result<std::string> extract(const std::string& archive, const std::string& version = "21.0.5+11") {
        return extract_runtime(home.path(), archive, version);
    }

    TempDir home, work;
};

TEST_F(Extract, ArchivesFromRealTools) {
    make_tree(work / "src/jdk-21");
    struct Tool {
        const char* name;
        std::string command;  // makes work/rt.zip
        bool wrapped;
    };
    std::vector<Tool> tools{
        {"zip, one top folder", "cd " + work / "src" + " && zip -qr " + work / "rt.zip" + " jdk-21", true},
        {"zip, runtime at the top", "cd " + work / "src/jdk-21" + " && zip -qr " + work / "rt.zip" + " .", false},
        {"jar", "cd " + work / "src" + " && jar --create --no-manifest --file " + work / "rt.zip" + " jdk-21", true},
        {"python zipfile, stored", "cd " + work / "src" + " && python3 -c \"import zipfile,os\nwith zipfile.ZipFile('" +
                                       work / "rt.zip" +
                                       "','w',zipfile.ZIP_STORED) as z:\n for d,_,fs in os.walk('jdk-21'):\n  for f in fs: "
                                       "z.write(os.path.join(d,f))\"",
         true},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.name);
        fs::remove(work / "rt.zip");
        ASSERT_EQ(sh(t.command), 0);
        auto folder = extract(work / "rt.zip");
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(*folder, home / "runtime/21.0.5_11");
        EXPECT_EQ(sh_output("'" + *folder + "/bin/java'"), "java-ran\n");
        EXPECT_EQ(mode_of(*folder + "/bin/keytool"), 0755u);
        EXPECT_EQ(mode_of(*folder + "/lib/jspawnhelper"), 0755u);
        EXPECT_EQ(read_text(*folder + "/lib/data"), read_text(work / "src/jdk-21/lib/data"));
        EXPECT_FALSE(fs::exists(home / "runtime/21.0.5_11.tmp"));
        EXPECT_FALSE(fs::exists(work / "rt.zip"));  // the archive is deleted
    }
}

TEST_F(Extract, RecordedPermissions) {
    make_tree(work / "src/jdk");
    ASSERT_EQ(sh("cd " + work / "src" + " && zip -qr " + work / "unix.zip" + " jdk"), 0);
    auto folder = extract(work / "unix.zip", "1");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(mode_of(*folder + "/lib/data"), 0600u);  // the Unix mode recorded by zip

    // MS-DOS attributes: read-only gives 0444, plain gives 0664.
    ASSERT_EQ(sh("cd " + work.path() + " && python3 -c \"import zipfile\n"
                 "with zipfile.ZipFile('dos.zip','w') as z:\n"
                 " for n,a in (('bin/java',0x20),('ro',0x01),('plain',0x20)):\n"
                 "  i=zipfile.ZipInfo(n); i.create_system=0; i.external_attr=a; z.writestr(i,'x')\""),
              0);
    ::umask(022);
    folder = extract(work / "dos.zip", "2");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(mode_of(*folder + "/ro"), 0444u);
    EXPECT_EQ(mode_of(*folder + "/plain"), 0664u);
    EXPECT_EQ(mode_of(*folder + "/bin/java"), 0755u);
}

TEST_F(Extract, MacBundleLayout) {
    make_tree(work / "src/jdk-21.jdk/Contents/Home");
    ASSERT_EQ(sh("cd " + work / "src" + " && zip -qr " + work / "mac.zip" + " jdk-21.jdk"), 0);
    auto folder = extract(work / "mac.zip");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*find_java_in(*folder), *folder + "/Contents/Home/bin/java");
    EXPECT_EQ(*runtime_java(home.path(), "21.0.5+11"), *folder + "/Contents/Home/bin/java");
}

TEST_F(Extract, HostileArchivesWriteNothingOutside) {
    // Names that climb, an absolute name and a NUL (patched in after writing: the tool refuses it).
    ASSERT_EQ(sh("cd " + work.path() + " && python3 -c \"import zipfile\n"
                 "with zipfile.ZipFile('evil.zip','w') as z:\n"
                 " z.writestr('jdk/bin/java','ok')\n"
                 " z.writestr('../escaped','x')\n"
                 " z.writestr('jdk/../../escaped2','x')\n"
                 " z.writestr('/tmp/tw-absolute-escape','x')\n"
                 " z.writestr('jdk/nulXname','x')\n"
                 " z.writestr('jdk/../inside','x')\n"
                 "d=open('evil.zip','rb').read().replace(b'nulXname',b'nul\\x00name')\n"
                 "open('evil.zip','wb').write(d)\""),
              0);
    auto folder = extract(work / "evil.zip");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(tree(*folder), (std::vector<std::string>{"bin", "bin/java"}));
    EXPECT_EQ(tree(home.path()), (std::vector<std::string>{"runtime", "runtime/21.0.5_11", "runtime/21.0.5_11/bin",
                                                          "runtime/21.0.5_11/bin/java"}));
    EXPECT_FALSE(fs::exists("/tmp/tw-absolute-escape"));
    EXPECT_FALSE(fs::exists(home / "runtime/escaped"));
}

TEST_F(Extract, Failures) {
    make_java_home(home / "runtime/17");  // another version stays untouched
    ASSERT_EQ(sh("cd " + work.path() + " && mkdir -p x/doc && echo hi > x/doc/readme && zip -qr nojava.zip x"), 0);
    write_text(work / "garbage.zip", "this is not a zip archive at all, just text");
    write_text(work / "empty.zip", "");
    make_tree(work / "src/jdk");
    ASSERT_EQ(sh("cd " + work / "src" + " && zip -qr -P secret " + work / "enc.zip" + " jdk"), 0);
    ASSERT_EQ(sh("cd " + work / "src" + " && zip -qr -Z bzip2 " + work / "bz.zip" + " jdk"), 0);
    // A flipped byte inside a stored entry's data fails its CRC check.
    ASSERT_EQ(sh("cd " + work / "src" + " && zip -qr -0 " + work / "crc.zip" + " jdk"), 0);
    {
        std::string z = read_text(work / "crc.zip");
        size_t at = z.find(read_text(work / "src/jdk/lib/data").substr(5000, 32));
        ASSERT_NE(at, std::string::npos);
        z[at] = static_cast<char>(z[at] ^ 1);
        write_text(work / "crc.zip", z);
    }
    // Deflate entries are inflated whole and checked by us: a CRC that does not match (both
    // copies changed), and a stream that starts with a block type that does not exist.
    ASSERT_EQ(sh("cd " + work.path() + " && python3 -c \"import zipfile,struct,zlib\n"
                 "data=b'java '*20000\n"
                 "for name,crc in (('dcrc.zip',True),('dbad.zip',False)):\n"
                 " with zipfile.ZipFile(name,'w',zipfile.ZIP_DEFLATED) as z: z.writestr('jdk/bin/java',data)\n"
                 " d=bytearray(open(name,'rb').read())\n"
                 " n,m=struct.unpack('<HH',d[26:30])\n"
                 " if crc: d=d.replace(struct.pack('<I',zlib.crc32(data)),struct.pack('<I',zlib.crc32(data)^1))\n"
                 " else: d[30+n+m]=0xFF\n"
                 " open(name,'wb').write(d)\""),
              0);

    struct Case {
        std::string archive;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"nojava.zip", "The runtime archive has no bin/java."},
             {"missing.zip", "No such file or directory (os error 2)"},
             {"garbage.zip", "Bad runtime archive: Not a zip archive"},
             {"empty.zip", "Bad runtime archive: Not a zip archive"},
             {"enc.zip", "No password provided"},
             {"bz.zip", "Compression method not supported"},
             {"crc.zip", "CRC error"},
             {"dcrc.zip", "CRC error"},
             {"dbad.zip", "Compressed data invalid"},
         }) {
        SCOPED_TRACE(c.archive);
        auto r = extract(work / c.archive);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(find_java_in(home / "runtime/17"));
        EXPECT_FALSE(fs::exists(home / "runtime/21.0.5_11"));
    }
}

// Entries are written by several threads; what a single pass in central-directory order would
// leave is what they leave.
TEST_F(Extract, ManyThreadsLeaveWhatOnePassWould) {
    // A name given twice: the later entry wins.
    ASSERT_EQ(sh("cd " + work.path() + " && python3 -W ignore -c \"import zipfile\n"
                 "with zipfile.ZipFile('twice.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                 " z.writestr('jdk/bin/java','first'*100000)\n"
                 " for i in range(20): z.writestr('jdk/lib/f%d' % i, 'x')\n"
                 " z.writestr('jdk/bin/java','second')\""),
              0);
    auto folder = extract(work / "twice.zip", "1");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(read_text(*folder + "/bin/java"), "second");

    // Of two failing entries the first in the archive is reported, though the later one is
    // refused before anything is written and the first fails only at its end (its CRC).
    const std::string big = pattern_bytes(300000, 9);
    write_text(work / "big", big);
    ASSERT_EQ(sh("cd " + work.path() + " && python3 -c \"import zipfile\n"
                 "with zipfile.ZipFile('two.zip','w') as z:\n"
                 " z.write('big','jdk/lib/modules')\n"
                 " for i in range(20): z.writestr('jdk/lib/f%d' % i, 'x')\n"
                 " z.writestr('jdk/bin/java','x',compress_type=zipfile.ZIP_BZIP2)\""),
              0);
    std::string z = read_text(work / "two.zip");
    size_t at = z.find(big.substr(250000, 32));
    ASSERT_NE(at, std::string::npos);
    z[at] = static_cast<char>(z[at] ^ 1);
    write_text(work / "two.zip", z);
    auto r = extract(work / "two.zip", "2");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CRC error");
}

// Lowers the unpacking limits for one test, so that small archives take both paths.
struct LimitsFor {
    explicit LimitsFor(install_detail::UnpackLimits limits) : saved(install_detail::unpack_limits()) {
        install_detail::unpack_limits() = limits;
    }
    ~LimitsFor() { install_detail::unpack_limits() = saved; }
    install_detail::UnpackLimits saved;
};

// An entry's data must come to exactly the size the archive declares for it, whether it is
// inflated whole, inflated as a stream or stored; nothing past that size is written.
TEST_F(Extract, EntriesMatchTheirDeclaredSize) {
    // zipfile writes the entry; its declared size (local header and central directory) is
    // then patched, the CRC left that of the real data.
    auto make = [&](const std::string& name, bool deflated, size_t dataSize, uint64_t declared) {
        ASSERT_EQ(sh("cd " + work.path() + " && python3 -c \"import zipfile,struct,random\n"
                     "data=random.Random(3).randbytes(" + std::to_string(dataSize / 2) + ")*2\n"
                     "with zipfile.ZipFile('" + name + "','w',zipfile." + (deflated ? "ZIP_DEFLATED" : "ZIP_STORED") +
                     ") as z: z.writestr('jdk/bin/java',data)\n"
                     "d=bytearray(open('" + name + "','rb').read())\n"
                     "c=d.find(b'PK\\x01\\x02')\n"
                     "d[22:26]=d[c+24:c+28]=struct.pack('<I'," + std::to_string(declared) + ")\n"
                     "open('" + name + "','wb').write(d)\""),
                  0);
    };
    const install_detail::UnpackLimits small{256u << 10, 1u << 20};
    struct Case {
        std::string archive;
        bool deflated;
        size_t dataSize;
        uint64_t declared;
        install_detail::UnpackLimits limits;  // streamed when the declared size is above limits.wholeEntry
        std::string error;
    };
    const std::string entry = "The runtime archive's entry jdk/bin/java is ";
    for (const auto& c : std::vector<Case>{
             {"whole-longer.zip", true, 200000, 100000, {}, entry + "longer than the 100000 bytes it declares."},
             {"whole-shorter.zip", true, 200000, 300000, {}, entry + "shorter than the 300000 bytes it declares."},
             {"stream-longer.zip", true, 1000000, 600000, small, entry + "longer than the 600000 bytes it declares."},
             {"stream-shorter.zip", true, 1000000, 300u << 20, {},
              entry + "shorter than the 314572800 bytes it declares."},
             {"stored-longer.zip", false, 1000000, 600000, {}, entry + "longer than the 600000 bytes it declares."},
             {"stored-shorter.zip", false, 1000000, 1200000, {}, entry + "shorter than the 1200000 bytes it declares."},
         }) {
        SCOPED_TRACE(c.archive);
        make(c.archive, c.deflated, c.dataSize, c.declared);
        LimitsFor limits(c.limits);
        auto r = extract(work / c.archive);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        const std::string written = home / "runtime/21.0.5_11.tmp/jdk/bin/java";
        if (fs::exists(written)) {
            EXPECT_LE(fs::file_size(written), c.declared);
        }
    }
}

// Entries inflated whole hold their buffers within one cap for all threads together; larger
// entries are streamed. The test lowers both limits so that a few small entries meet them.
TEST_F(Extract, WholeEntriesStayWithinTheMemoryCap) {
    LimitsFor limits({512u << 10, 1u << 20});
    ASSERT_EQ(sh("cd " + work.path() + " && python3 -c \"import zipfile,random\n"
                 "r=random.Random(5)\n"
                 "with zipfile.ZipFile('rt.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                 " z.writestr('jdk/bin/java','#!/bin/sh\\n')\n"
                 " for i in range(12): z.writestr('jdk/lib/part%d' % i, r.randbytes(400000))\n"
                 " z.writestr('jdk/lib/modules', r.randbytes(3000000))\""),
              0);
    ASSERT_EQ(sh("mkdir -p " + work / "expected" + " && cd " + work / "expected" + " && bsdtar -xf ../rt.zip"), 0);
    auto folder = extract(work / "rt.zip", "1");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_GT(install_detail::last_unpack_peak(), 0u);
    EXPECT_LE(install_detail::last_unpack_peak(), 1u << 20);
    EXPECT_EQ(sh("diff -r " + work / "expected/jdk" + " " + *folder), 0);
}

// The machine's own JDK, zipped under one top folder, becomes a runtime that runs.
TEST_F(Extract, MachineJdkRuns) {
    if (!fs::exists(std::string(kJdk) + "/bin/java")) GTEST_SKIP() << "no JDK at " << kJdk;
    // jmods and docs are not needed to run and only make the archive slow to build.
    // Links are followed (the JDK links into /etc); dangling ones (src.zip) are left out.
    sh("cd " + work.path() + " && mkdir jdk-17 && cp -rL " + kJdk + "/bin " + kJdk + "/conf " + kJdk + "/lib " + kJdk +
       "/release jdk-17/ 2>/dev/null");
    ASSERT_EQ(sh("cd " + work.path() + " && test -f jdk-17/bin/java && zip -qr -1 jdk.zip jdk-17 && rm -rf jdk-17"), 0);
    auto folder = extract(work / "jdk.zip", "17.0.99");
    ASSERT_TRUE(folder) << folder.error();
    std::string out = sh_output("'" + *folder + "/bin/java' -version 2>&1");
    EXPECT_NE(out.find("version \"17"), std::string::npos) << out;
}

}  // namespace
}  // namespace tw
