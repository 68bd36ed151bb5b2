// kvexport given small crafted files and folders, as an attacker would make them: each is refused, or passed
// over, at once and in little memory, and nothing that kvexport did not make is touched.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/platform.h"
#include "support/host_test.h"
#include "support/outside_tools.h"

namespace kv::test {
namespace {

// Generous bounds: each of these inputs once cost seconds to minutes, and gigabytes.
constexpr double kMostSeconds = 2;
constexpr long kMostKilobytes = 256 * 1024;
// What a run that hangs is given before it is killed, so that the test ends and says so.
constexpr int kKilledAfterSeconds = 20;

struct MeasuredRun {
  int exitStatus = -1;  // -1 when a signal ended it
  std::string errors;
  double seconds = 0;
  long peakKilobytes = 0;
};

class HostileInput : public ::testing::Test {
 protected:
  // Runs kvexport in the fixture's folder, alone in its process, and measures the time that it takes and the
  // most memory that it holds. Its standard error goes outside the folder.
  MeasuredRun run(const std::string& arguments) const {
    const std::string errorsFile = outside_.file("errors");
    const std::string command = "exec timeout -s KILL " + std::to_string(kKilledAfterSeconds) + " " +
                                program_ + " " + arguments + " 2>'" + errorsFile + "' >/dev/null </dev/null";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder_.path().c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      _exit(127);
    }
    MeasuredRun measured;
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return measured;
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The usage of a child that has ended takes in that of the children that it waited for.
    measured.peakKilobytes = usage.ru_maxrss;
    measured.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> errors = ReadFile(errorsFile);
    measured.errors.assign(errors.begin(), errors.end());
    return measured;
  }

  bool shell(const std::string& command) const {
    return RunProgram("cd '" + folder_.path() + "' && " + command).clean();
  }
  std::string listing(const std::string& folders) const {
    return RunProgram("cd '" + folder_.path() + "' && ls -A " + folders).text();
  }

  static void ExpectQuick(const MeasuredRun& run) {
    EXPECT_LT(run.seconds, kMostSeconds);
    EXPECT_LT(run.peakKilobytes, kMostKilobytes);
  }

  const ScratchFolder folder_;
  const ScratchFolder outside_;
  const std::string program_ =
      "'" + std::filesystem::path(ExecutablePath()).replace_filename("kvexport").string() + "'";
};

// A stale staging folder whose lock or output's name is not the file that kvexport writes there is left,
// with what is in it, and the export goes on: nothing is followed, waited on or read without end.
TEST_F(HostileInput, AStagingFolderWithWhatKvexportDidNotPutThereIsLeft) {
  ASSERT_TRUE(shell("mkdir elsewhere && echo theirs > elsewhere/file"));
  const std::string longName(kMostFileNameBytes + 1, 'n');
  const struct {
    const char* made;  // what stands in the folder's place of the lock or of the output's name
    const char* stays;
  } kCases[] = {
      {"mkdir .kvexport-1/kvexport.output", "kvexport.output"},
      {"ln -s ../elsewhere .kvexport-1/kvexport.output", "kvexport.output"},
      {"mkfifo .kvexport-1/kvexport.output", "kvexport.output"},
      {"ln -s /dev/zero .kvexport-1/kvexport.output", "kvexport.output"},
      {"printf %s ${LONG} > .kvexport-1/kvexport.output", "kvexport.output"},
      {"ln -s ../elsewhere/file .kvexport-1/kvexport.lock", "kvexport.lock"},
      {"mkfifo .kvexport-1/kvexport.lock", "kvexport.lock"},
      {"mkdir .kvexport-1/kvexport.lock", "kvexport.lock"},
  };
  for (const auto& [made, stays] : kCases) {
    SCOPED_TRACE(made);
    // The other of the two is as kvexport writes it, and goes.
    const std::string other = std::string(stays) == "kvexport.lock"
                                  ? "printf out.wav > .kvexport-1/kvexport.output"
                                  : "touch .kvexport-1/kvexport.lock";
    ASSERT_TRUE(shell("rm -rf .kvexport-1 out.wav && mkdir .kvexport-1 && " + other + " && LONG=" + longName +
                      " && " + made));
    const MeasuredRun exported = run("out.wav");
    EXPECT_EQ(exported.exitStatus, 0);
    EXPECT_EQ(
        exported.errors,
        "kvexport: left .kvexport-1, the folder of an ended export, since it holds what kvexport did not "
        "put there: " +
            std::string(stays) + "\n");
    ExpectQuick(exported);
    EXPECT_EQ(listing(". .kvexport-1 elsewhere"), ".:\n.kvexport-1\nelsewhere\nout.wav\n\n.kvexport-1:\n" +
                                                      std::string(stays) + "\n\nelsewhere:\nfile\n");
    EXPECT_EQ(ReadFile(folder_.file("elsewhere/file")),
              (std::vector<uint8_t>{'t', 'h', 'e', 'i', 'r', 's', '\n'}));
  }
}

// An output that is a loop of links names no file: it is refused in the system's words, and the links stay.
TEST_F(HostileInput, AnOutputInALoopOfLinksIsRefused) {
  ASSERT_TRUE(shell("ln -s b.wav a.wav && ln -s a.wav b.wav && ln -s 'c 01.png' 'c 01.png'"));
  const std::pair<const char*, const char*> kCases[] = {
      {"a.wav", "kvexport: cannot write a.wav: too many levels of symbolic links\n"},
      {"b.wav", "kvexport: cannot write b.wav: too many levels of symbolic links\n"},
      {"c.png", "kvexport: cannot write c 01.png: too many levels of symbolic links\n"},
  };
  for (const auto& [output, refusal] : kCases) {
    const MeasuredRun refused = run(output);
    EXPECT_EQ(refused.exitStatus, 1) << output;
    EXPECT_EQ(refused.errors, refusal) << output;
    ExpectQuick(refused);
    EXPECT_EQ(std::filesystem::read_symlink(folder_.file("a.wav")), "b.wav");
    EXPECT_EQ(std::filesystem::read_symlink(folder_.file("b.wav")), "a.wav");
    EXPECT_EQ(listing("."), "a.wav\nb.wav\nc 01.png\n");
  }
}

}  // namespace
}  // namespace kv::test
