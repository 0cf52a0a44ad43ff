#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rs::test {

// A ClamAV signature database of the test's own, written as the lines of
// .ndb and .hdb files (no freshclam, no network).
struct ClamavDatabase {
  std::vector<std::string> body_lines;  // .ndb: Name:TargetType:Offset:HexSignature
  std::vector<std::string> hash_lines;  // .hdb: MD5:Size:Name
};

// The .ndb line that finds these bytes anywhere in a file of any type.
std::string body_signature(const std::string& name, const std::vector<uint8_t>& bytes);
// The .hdb line of a whole file, as sigtool of Debian's clamav package makes it.
std::string hash_signature_of_file(const std::string& path, const std::string& name);

// Writes the database into `folder` (made when missing).
void write_clamav_database(const std::string& folder, const ClamavDatabase& database);

// A real clamd, started by the test on a unix socket in a folder of its own
// with a database and a configuration file of the test's own (archive
// unpacking off, as retroscan opens the containers itself), stopped when it
// goes. `more_config` are further lines of clamd.conf.
class ClamdDaemon {
 public:
  explicit ClamdDaemon(const ClamavDatabase& database, const std::vector<std::string>& more_config = {});
  ~ClamdDaemon();
  ClamdDaemon(const ClamdDaemon&) = delete;
  ClamdDaemon& operator=(const ClamdDaemon&) = delete;

  // Whether it answered PING once started.
  bool ready() const { return ready_; }
  const std::string& socket() const { return socket_; }
  const std::string& folder() const { return folder_; }
  // Stops and resumes the process (SIGSTOP, SIGCONT): a clamd that holds its
  // socket open and answers nothing.
  void pause() const;
  void resume() const;

 private:
  std::string folder_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// The answer of a clamd on `socket` to a command ("zPING"), or empty.
std::string clamd_answer(const std::string& socket, const std::string& command);

}  // namespace rs::test
