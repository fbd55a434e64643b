// The Debian package as cpack builds it from this build tree: its control
// fields, its file list (dpkg-deb -c) and a packaged program that runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "shared/version.h"
#include "support/ftn_check.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ShellQuote;
using testing_support::TempDir;

// Standard output of a shell command, and its exit status.
std::pair<int, std::string> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

bool OnPath(const char* program) { return Shell(std::string("command -v ") + program).first == 0; }

// One run of cpack for every check: building the package is the slow part.
TEST(Package, BuiltFromThisTreeHoldsWhatASysopNeeds) {
  if (!OnPath("dpkg-deb") || !OnPath("cpack")) GTEST_SKIP() << "dpkg-deb or cpack is not installed";
  TempDir out;
  // The libraries' package names are not looked up here: that is slow and
  // says nothing about what the package holds.
  const auto cpack = Shell("cpack -G DEB --config " + ShellQuote(std::string(VORN_BINARY_DIR) + "/CPackConfig.cmake") +
                           " -B " + ShellQuote(out.str()) + " -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF");
  std::string deb;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << cpack.second;

  {
    SCOPED_TRACE("control fields");
    EXPECT_EQ(Shell("dpkg-deb -f " + ShellQuote(deb) + " Package").second, "vorn\n");
    EXPECT_EQ(Shell("dpkg-deb -f " + ShellQuote(deb) + " Version").second, testing_support::kRelease + "\n");
    const std::string maintainer = Shell("dpkg-deb -f " + ShellQuote(deb) + " Maintainer").second;
    EXPECT_EQ(maintainer.find("localhost"), std::string::npos) << maintainer;
    EXPECT_NE(maintainer.find('@'), std::string::npos) << maintainer;
    EXPECT_EQ(Shell("dpkg-deb --ctrl-tarfile " + ShellQuote(deb) + " | tar -xOf - ./conffiles").second,
              "/etc/logrotate.d/vorn\n/etc/vorn/vorn-run.conf\n");
    // The description names every program of the package.
    const std::string description = Shell("dpkg-deb -f " + ShellQuote(deb) + " Description").second;
    for (const char* program : {"vorn ", "setvorn", "vorn-run", "vorn-forms", "vorn-watch", "mkdropfiles"}) {
      EXPECT_NE(description.find(program), std::string::npos) << program << " in " << description;
    }
    // The changelog's newest entry is this release.
    const std::string changelog =
        Shell("dpkg-deb --fsys-tarfile " + ShellQuote(deb) + " | tar -xOf - ./usr/share/doc/vorn/changelog.gz | gzip -dc")
            .second;
    EXPECT_EQ(changelog.rfind("vorn (" + std::string(kVornRelease) + ") ", 0), 0u) << changelog;
  }

  {
    SCOPED_TRACE("dpkg-deb -c");
    // Path in the package ("./usr/bin/vorn") -> the size column.
    std::map<std::string, std::string> files;
    std::istringstream lines(Shell("dpkg-deb -c " + ShellQuote(deb)).second);
    std::string permissions, owner, size, date, time, path;
    std::map<std::string, std::string> modes;
    while (lines >> permissions >> owner >> size >> date >> time >> path) {
      files[path] = size;
      modes[path] = permissions;
    }
    // Donors' names are in the form and netmail directories: not for others.
    EXPECT_EQ(modes["./var/lib/vorn/forms/"], "drwxrwx---");
    EXPECT_EQ(modes["./var/lib/vorn/netmail/"], "drwxrwx---");

    std::vector<std::string> expected = {
        "./usr/bin/vorn", "./usr/bin/setvorn", "./usr/bin/mkdropfiles", "./usr/bin/vorn-forms",
        "./usr/bin/vorn-run", "./usr/bin/vorn-watch",
        "./usr/share/man/man1/vorn.1.gz", "./usr/share/man/man1/setvorn.1.gz",
        "./usr/share/vorn/SetVorn.CFG",
        "./usr/share/doc/vorn/README.md", "./usr/share/doc/vorn/sysop-manual.md",
        "./usr/share/doc/vorn/images/sysop-screen.png",
        "./var/lib/vorn/", "./var/lib/vorn/forms/", "./var/lib/vorn/netmail/",
        "./usr/share/doc/vorn/copyright", "./usr/share/doc/vorn/changelog.gz", "./etc/logrotate.d/vorn",
        "./etc/vorn/vorn-run.conf", "./usr/share/lintian/overrides/vorn",
    };
    // Every manual page, screen and drop file of the source tree.
    for (const auto& entry : fs::directory_iterator(testing_support::SourceDir() / "docs" / "man")) {
      expected.push_back("./usr/share/man/man1/" + entry.path().filename().string() + ".gz");
    }
    for (const auto& entry : fs::directory_iterator(testing_support::SourceDir() / "examples")) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".ans") expected.push_back("./usr/share/vorn/screens/" + name);
      for (const char* drop_file : {".def", ".sys", ".txt", ".drp"}) {
        if (entry.path().extension() == drop_file) expected.push_back("./usr/share/vorn/drop-files/" + name);
      }
    }
    for (const char* drop_file : {"door32-local.sys", "door32-stdio.sys", "door32-socket.sys", "door.sys",
                                  "chain.txt", "bbsdev.drp"}) {
      EXPECT_TRUE(files.contains(std::string("./usr/share/vorn/drop-files/") + drop_file)) << drop_file;
    }
    for (const std::string& wanted : expected) EXPECT_TRUE(files.contains(wanted)) << wanted;
    EXPECT_EQ(files["./usr/share/vorn/SetVorn.CFG"], "168");
    for (const auto& [name, bytes] : files) {
      EXPECT_TRUE(name.starts_with("./usr/") || name.starts_with("./var/") || name.starts_with("./etc/logrotate.d/") ||
                  name.starts_with("./etc/vorn/") || name == "./etc/")
          << name;
    }
  }

  {
    SCOPED_TRACE("unpacked");
    TempDir root;
    ASSERT_EQ(Shell("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(root.str())).first, 0);
    EXPECT_EQ(Shell(ShellQuote((root.path() / "usr/bin/vorn").string()) + " --version").second, "vorn " + testing_support::kRelease + "\n");
    EXPECT_EQ(Shell(ShellQuote((root.path() / "usr/bin/setvorn").string()) + " --version").second,
              "setvorn " + testing_support::kRelease + "\n");
    // The rotation takes every node's error logs in the door directory.
    const std::string rotation = testing_support::ReadFileBytes(root.path() / "etc/logrotate.d/vorn");
    EXPECT_NE(rotation.find("/var/lib/vorn/ERROR*.ERR /var/lib/vorn/ERROR*.LOG {"), std::string::npos) << rotation;
    EXPECT_NE(rotation.find("/var/lib/vorn/CALLS.LOG {"), std::string::npos) << rotation;
    // vorn-run's settings name the packaged door directory.
    EXPECT_NE(testing_support::ReadFileBytes(root.path() / "etc/vorn/vorn-run.conf").find("\ndir = /var/lib/vorn\n"),
              std::string::npos);
    for (const char* page : {"vorn.1.gz", "setvorn.1.gz"}) {
      auto [code, text] = Shell("gzip -dc " + ShellQuote((root.path() / "usr/share/man/man1" / page).string()));
      EXPECT_EQ(code, 0) << page;
      EXPECT_EQ(text.rfind(".TH ", 0), 0u) << page;
    }
  }

  {
    SCOPED_TRACE("licence");
    // The machine-readable copyright a distribution checks, naming the
    // licence of the source tree's LICENSE.
    const std::string copyright =
        Shell("dpkg-deb --fsys-tarfile " + ShellQuote(deb) + " | tar -xOf - ./usr/share/doc/vorn/copyright").second;
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
        << copyright;
    EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos) << copyright;
    const std::string licence = testing_support::ReadFileBytes(testing_support::SourceDir() / "LICENSE");
    EXPECT_EQ(licence.rfind("MIT License\n", 0), 0u) << licence;
  }

  if (OnPath("dpkg")) {
    SCOPED_TRACE("dpkg -i, -r, -P");
    // Installed into a directory of its own with a database of its own, the
    // maintainer scripts run on the host with DPKG_ROOT naming that directory.
    TempDir root;
    const std::string dpkg = "dpkg --instdir=" + ShellQuote((root.path() / "root").string()) + " --admindir=" +
                             ShellQuote((root.path() / "admin").string()) +
                             " --force-script-chrootless --force-not-root --force-bad-path --force-depends"
                             " --log=/dev/null ";
    fs::create_directories(root.path() / "root");
    fs::create_directories(root.path() / "admin" / "updates");
    fs::create_directories(root.path() / "admin" / "info");
    testing_support::WriteFileBytes(root.path() / "admin" / "status", "");
    const fs::path door_dir = root.path() / "root/var/lib/vorn";
    auto [installed, install_output] = Shell(dpkg + "-i " + ShellQuote(deb));
    ASSERT_EQ(installed, 0) << install_output;
    ASSERT_TRUE(fs::is_directory(door_dir / "forms"));
    // What a door directory holds after calls: a form, a log, a configuration.
    testing_support::WriteFileBytes(door_dir / "forms" / "Jansen_1.DON", "form\r\n");
    testing_support::WriteFileBytes(door_dir / "ERROR01.LOG", "log\r\n");
    testing_support::WriteFileBytes(door_dir / "SetVorn.CFG", std::string(168, '\0'));
    auto [removed, remove_output] = Shell(dpkg + "-r vorn");
    ASSERT_EQ(removed, 0) << remove_output;
    EXPECT_FALSE(fs::exists(root.path() / "root/usr/bin/vorn"));
    EXPECT_TRUE(fs::exists(door_dir / "forms" / "Jansen_1.DON")) << "a removal keeps the donors' forms";
    EXPECT_TRUE(fs::exists(door_dir / "SetVorn.CFG"));
    auto [purged, purge_output] = Shell(dpkg + "-P vorn");
    ASSERT_EQ(purged, 0) << purge_output;
    EXPECT_FALSE(fs::exists(door_dir)) << purge_output;
    EXPECT_FALSE(fs::exists(root.path() / "root/etc/logrotate.d/vorn"));
  }

  if (OnPath("lintian")) {
    SCOPED_TRACE("lintian");
    // No error and no warning: what the package does on purpose (the donors'
    // directories of mode 0770) is overridden in the package, with its reason.
    const auto lintian = Shell("lintian --suppress-tags running-with-root-privileges " + ShellQuote(deb));
    EXPECT_EQ(lintian.second.find("E: "), std::string::npos) << lintian.second;
    EXPECT_EQ(lintian.second.find("W: "), std::string::npos) << lintian.second;
  }
}

// `cmake --install --prefix P` writes under P and nowhere else (the door
// directory and the log rotation are the package's, outside any prefix).
TEST(Install, UnderThePrefixOnly) {
  if (!OnPath("cmake")) GTEST_SKIP() << "cmake is not installed";
  TempDir prefix;
  const auto install = Shell("cmake --install " + ShellQuote(VORN_BINARY_DIR) + " --prefix " +
                             ShellQuote(prefix.str()));
  ASSERT_EQ(install.first, 0) << install.second;
  std::istringstream manifest(testing_support::ReadFileBytes(fs::path(VORN_BINARY_DIR) / "install_manifest.txt"));
  int files = 0;
  for (std::string path; std::getline(manifest, path); ++files) {
    EXPECT_TRUE(path.starts_with(prefix.str() + "/")) << path;
  }
  EXPECT_GT(files, 10);
  EXPECT_TRUE(fs::exists(prefix.path() / "bin/vorn-run"));
  EXPECT_FALSE(fs::exists(prefix.path() / "etc"));
}

// BUILD_TESTING off: CMake configures the programs with no pkg-config, no
// GoogleTest and no libvterm to be found, and sets up no tests.
TEST(BuildWithoutTests, ConfiguresWithCompilerCMakeAndNcurseswAlone) {
  if (!OnPath("cmake")) GTEST_SKIP() << "cmake is not installed";
  TempDir build;
  const auto configure = Shell("cmake -S " + ShellQuote(testing_support::SourceDir().string()) + " -B " +
                               ShellQuote(build.str()) +
                               " -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON"
                               " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON");
  ASSERT_EQ(configure.first, 0) << configure.second;
  EXPECT_TRUE(fs::exists(build.path() / "CPackConfig.cmake"));
  EXPECT_FALSE(fs::exists(build.path() / "CTestTestfile.cmake"));
}

}  // namespace
