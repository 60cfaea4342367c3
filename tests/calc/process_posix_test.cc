// The process's own host facilities: standard descriptors opened when closed, and the
// registry of temporary paths that a signal removes, each tried in a child process.
#include "calc/host/process_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace netcalc {
namespace {

namespace fs = std::filesystem;

// Runs body in a child; its exit status, or 128 + the signal that ended it.
template <typename Body>
int inChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    // _exit ends the child at once, so it never returns into the test runner and carries on with
    // the parent's tests; a body that simply returns counts as status 0.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by signal 15 gives 128 + 15 = 143, the same number as one that calls _exit(143),
  // so callers can't tell the two apart.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProcessTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  const int status = inChild([] {
    close(0);
    close(2);
    openMissingStandardDescriptors();
    struct stat in {
    }, err{}, null{};
    stat("/dev/null", &null);
    // Descriptor 1 stays what it was; 0 and 2 are /dev/null, and the next file opened
    // takes 3 or above.
    if (fstat(0, &in) != 0 || fstat(2, &err) != 0) _exit(10);
    if (in.st_rdev != null.st_rdev || err.st_rdev != null.st_rdev) _exit(11);
    if ((fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY) _exit(12);
    if ((fcntl(2, F_GETFL) & O_ACCMODE) != O_WRONLY) _exit(13);
    // open takes the lowest free number, so 3 or above shows that 0, 1 and 2 are all in use.
    const int next = open("/dev/null", O_RDONLY);
    _exit(next >= 3 ? 0 : 14);
  });
  EXPECT_EQ(status, 0);
}

TEST(ProcessTest, ASignalRemovesTheRegisteredPathsAndEndsWithItsStatus) {
  char pattern[] = "/tmp/netcalc-process-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
  const fs::path root = mkdtemp(pattern);
  const fs::path folder = root / "netcalc-run";
  const fs::path inside = folder / "netcalc.$$$";
  const fs::path half = root / "half.dat";
  const fs::path done = root / "done.dat";
  const fs::path error = root / "stderr";
  for (int signal : kInterruptSignals) {
    SCOPED_TRACE(strsignal(signal));
    const int status = inChild([&] {
      const int fd = open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Descriptor 2 now leads to the file, where the parent can read what the handler writes.
      dup2(fd, 2);
      fs::create_directory(folder);
      for (const fs::path& file : {inside, half, done})
        close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
      installInterruptHandlers("interrupted\n");
      registerTemporaryPath(folder, TemporaryKind::kFolder);  // before the file it holds
      registerTemporaryPath(inside, TemporaryKind::kFile);
      registerTemporaryPath(half, TemporaryKind::kFile);
      // Registered and released at once: this file must outlive the signal, unlike the others.
      unregisterTemporaryPath(registerTemporaryPath(done, TemporaryKind::kFile));
      raise(signal);
      // Reached only if raise returns, and 99 then fails the status check.
      _exit(99);
    });
    EXPECT_EQ(status, 128 + signal);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(half));
    EXPECT_TRUE(fs::exists(done));
    // The buffer is longer than the expected text, so anything written after it would show in the
    // comparison.
    std::string message(64, '\0');
    const int fd = open(error.c_str(), O_RDONLY);
    message.resize(static_cast<std::size_t>(read(fd, message.data(), message.size())));
    close(fd);
    EXPECT_EQ(message, "interrupted\n");
    // Removed so that the next signal's check rests on a file its own child made.
    fs::remove(done);
  }
  fs::remove_all(root);
}

TEST(ProcessTest, TheRegistryRefusesWhatItCannotHold) {
  EXPECT_EQ(registerTemporaryPath(std::string(5000, 'x'), TemporaryKind::kFile), -1);
  // Filling every slot needs an empty registry here; the earlier test registers its paths only in
  // child processes, whose memory is separate.
  int handles[kTemporaryPathSlots];
  for (int& handle : handles) {
    handle = registerTemporaryPath("/nonexistent/x", TemporaryKind::kFile);
    EXPECT_GE(handle, 0);
  }
  EXPECT_EQ(registerTemporaryPath("/nonexistent/y", TemporaryKind::kFile), -1);
  for (int handle : handles) unregisterTemporaryPath(handle);
  // Succeeds only if the released slots can be used again.
  const int again = registerTemporaryPath("/nonexistent/z", TemporaryKind::kFile);
  EXPECT_GE(again, 0);
  unregisterTemporaryPath(again);
}

}  // namespace
}  // namespace netcalc
